// The inbox's two account settings: muted, and the kinds its badge counts. The server
// keeps them under "notify" of the social profile; the device keeps a copy so they are
// known at once after start and without a chat session.
#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "shared/models/notify_item.h"
#include "runtime/task.h"

namespace video {

class VideoNotifyPrefs {
 public:
  static VideoNotifyPrefs& instance();

  // The social profile's calls while a chat session runs; none without one. The chat
  // store sets it.
  struct ProfileCalls {
    std::function<Task<Json>()> me;
    std::function<Task<Json>(Json fields)> patchMe;
  };
  std::function<std::optional<ProfileCalls>()> sessionProfile;

  bool muted = false;
  std::set<std::string> badgeKinds;  // all seven kinds at start
  sigc::signal<void()> changed;

  // The device copy once a run, then the server's whenever a chat session runs; never fails.
  Task<void> load();
  // A server copy: only a map has an effect, and only a different one notifies.
  void applyServer(const Json& notify);
  // Optimistic: shown at once, rolled back with the error on failure.
  Task<void> setMuted(bool muted);
  Task<void> setKind(std::string kind, bool on);

  Task<void> _patch(Json changes, std::function<void()> apply);
  void _cache() const;
  // Tests start a run afresh.
  void _resetForTest();

 private:
  VideoNotifyPrefs();
  bool localRead_ = false;
};

}  // namespace video
