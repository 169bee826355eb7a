// The app-wide watcher of this account's QR sign-ins: signs this device out at once when
// its own login device is removed elsewhere, and forgets the remembered device when that
// one goes. The home starts and stops it and owns its two hooks.
#pragma once

#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/lifecycle.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/client/user_events.h"

class QrLoginWatcher {
 public:
  using Json = ApiClient::Json;
  using Owner = const void*;

  static QrLoginWatcher& instance();

  // The home's hooks: present a confirmation, and this device was signed out.
  void setHooks(Owner owner, std::function<void(const Json&)> present, std::function<void()> signedOut);
  // Clears both when `owner` set them; whether it did.
  bool clearHooks(Owner owner);

  // Keeps the client; subscribes and observes the app's lifecycle once however often
  // it is started; then checks.
  void start(ApiClient& client, Broadcast<user_events::UserEvent>& events);
  void stop();
  // What a platform that presents confirmations would ask for; nothing on this one.
  Task<void> check();
  void didChangeAppLifecycleState(lifecycle::State state);

  bool subscribed() const { return events_.connected(); }
  bool observing() const { return lifecycle_.connected(); }

 private:
  QrLoginWatcher() = default;
  void onEvent(const user_events::UserEvent& event);
  Task<void> maybeSignOut(std::optional<int64_t> id);

  ApiClient* client_ = nullptr;
  sigc::connection events_, lifecycle_;
  Owner owner_ = nullptr;
  std::function<void(const Json&)> present_;
  std::function<void()> signedOut_;
};
