/*
 * Listens to account events between start and stop and reacts when a login device is removed. A
 * matching stored record is forgotten, and if the session token names the removed device, the
 * session is cleared and the home is told. Only a pointer to the client is kept, so the client
 * must live until stop.
 */
#include "app/qr_login/qr_login_watcher.h"

#include <cmath>

#include "app/qr_login/qr_login.h"
#include "app/qr_login/qr_login_memory.h"
#include "shared/models/lenient.h"

QrLoginWatcher& QrLoginWatcher::instance() {
  static QrLoginWatcher w;
  return w;
}

void QrLoginWatcher::setHooks(Owner owner, std::function<void(const Json&)> present, std::function<void()> signedOut) {
  owner_ = owner;
  present_ = std::move(present);
  signedOut_ = std::move(signedOut);
}

bool QrLoginWatcher::clearHooks(Owner owner) {
  // A new home may set its hooks before the old one clears its own; the late call then has the
  // wrong owner and leaves the new hooks alone.
  if (owner_ != owner) return false;
  owner_ = nullptr;
  present_ = nullptr;
  signedOut_ = nullptr;
  return true;
}

void QrLoginWatcher::start(ApiClient& client, Broadcast<user_events::UserEvent>& events) {
  client_ = &client;
  if (!events_.connected()) events_ = events.listen([this](const user_events::UserEvent& e) { onEvent(e); });
  if (!lifecycle_.connected())
    lifecycle_ = lifecycle::state().listen([this] { didChangeAppLifecycleState(lifecycle::state().value()); });
  detach(check());
}

void QrLoginWatcher::stop() {
  events_.disconnect();
  lifecycle_.disconnect();
  client_ = nullptr;
}

Task<void> QrLoginWatcher::check() { co_return; }

void QrLoginWatcher::didChangeAppLifecycleState(lifecycle::State state) {
  if (state == lifecycle::State::resumed) detach(check());
}

void QrLoginWatcher::onEvent(const user_events::UserEvent& event) {
  if (event.type == "qr_login") {
    detach(check());
    return;
  }
  if (event.type != "login_device") return;
  const Json& revoked = lenient::at(event.data, "revoked");
  // Only a real boolean true counts as a removal; other login_device events are ignored.
  if (!revoked.is_boolean() || !revoked.get<bool>()) return;
  std::optional<int64_t> id;
  if (const std::optional<double> n = lenient::number(event.data, "id"); n && std::fabs(*n) < 9e18) id = static_cast<int64_t>(std::trunc(*n));
  detach(maybeSignOut(id));
}

Task<void> QrLoginWatcher::maybeSignOut(std::optional<int64_t> id) {
  if (client_ == nullptr || !id) co_return;
  ApiClient& client = *client_;
  // The record goes even when the session belongs to another device, so this comes before the
  // token check.
  if (const std::optional<QrLoginMemory> m = QrLoginMemory::load(); m && m->deviceId == *id) QrLoginMemory::clear();
  // A token without the claim gives none, which differs from any id, so that session stays.
  if (qr_login::loginDeviceOfToken(client.token()) != id) co_return;
  Task<void> clearing = client.clearSession();
  co_await std::move(clearing);
  // Read after the wait, so a hook cleared meanwhile is not called.
  if (signedOut_) signedOut_();
}
