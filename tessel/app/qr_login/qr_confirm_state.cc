/*
 * Reads a sign-in request's fields for display and carries the user's answer to the server.
 * decided_ marks the request as settled: cancel() and leave() set it before sending, confirm()
 * only once the reply is in, and after that none of the three sends anything.
 */
#include "app/qr_login/qr_confirm_state.h"

#include "app/qr_login/qr_login.h"
#include "shared/models/lenient.h"

QrConfirmState::QrConfirmState(ApiClient& client, Json session) : root_(client), session_(std::move(session)) {}

std::string QrConfirmState::sid() const {
  const Json& v = lenient::at(session_, "sid");
  // An id that is not text is written out as JSON, so the number 42 becomes "42"; null gives an
  // empty text.
  return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump();
}

std::string QrConfirmState::device() const {
  const std::string d = lenient::textOr(session_, "device");
  return d.empty() ? "一台设备" : d;
}

bool QrConfirmState::desktop() const { return lenient::textOr(session_, "client") == "desktop"; }

std::string QrConfirmState::ip() const { return lenient::textOr(session_, "ip", "未知"); }

bool QrConfirmState::sameNetwork() const { return lenient::flag(session_, "same_network"); }

std::string QrConfirmState::requestedAt() const { return qr_login::monthDayTime(lenient::textOr(session_, "created_at")); }

bool QrConfirmState::oneClick() const { return lenient::textOr(session_, "mode") == "oneclick"; }

namespace {

Task<void> settle(ApiClient& client, std::string sid, bool yes) {
  Task<ApiClient::Json> call = yes ? client.confirmQrLogin(std::move(sid)) : client.cancelQrLogin(std::move(sid));
  co_await std::move(call);
}

Task<void> declineQuietly(ApiClient& client, std::string sid) {
  // A failed decline is swallowed so that cancel() still returns and the page can close, and
  // because after leave() there is no page to show it.
  try {
    Task<void> call = settle(client, std::move(sid), false);
    co_await std::move(call);
  } catch (...) {
  }
}

}  // namespace

Task<bool> QrConfirmState::confirm() {
  auto self = shared_from_this();
  // busy_ is tested as well because decided_ stays false until the reply arrives.
  if (busy_ || decided_) co_return false;
  busy_ = true;
  changed.emit();
  try {
    Task<void> call = settle(root_, sid(), true);
    co_await std::move(call);
    decided_ = true;
    // False when the page closed meanwhile, although the confirmation itself went through.
    co_return mounted();
  } catch (const ApiException& e) {
    // A refused request is settled too, so leaving the page afterwards sends no decline.
    decided_ = true;
    if (mounted()) {
      busy_ = false;
      error_ = e.message;
      changed.emit();
    }
  }
  co_return false;
}

Task<void> QrConfirmState::cancel() {
  auto self = shared_from_this();
  if (decided_) co_return;
  decided_ = true;
  busy_ = true;
  changed.emit();
  Task<void> call = declineQuietly(root_, sid());
  co_await std::move(call);
}

void QrConfirmState::leave() {
  if (decided_) return;
  decided_ = true;
  // Detached because the page's destructor calls this and cannot wait. The task holds the root
  // client and its own copy of the id, not this object.
  detach(declineQuietly(root_, sid()));
}
