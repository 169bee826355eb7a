/*
 * Runs the sign-in as a chain of coroutines: a start creates a session on the server, follow
 * stores it, poll asks for its status until it is decided, and finish adopts the grant and
 * remembers the device. Each start, and stopWaiting, begins a new generation; a resumed step whose
 * ticket is out of date leaves the shown state alone, apart from the cases noted below. Fields are
 * changed first and redraw is called after them, because the panel reads them during the signal.
 * Each coroutine that suspends holds the state through shared_from_this.
 */
#include "app/qr_login/qr_login_panel_state.h"

#include <glib.h>

#include "runtime/timer.h"
#include "shared/client/api_errors.h"
#include "shared/models/json_keys.h"
#include "shared/start/remote_copy.h"

namespace {

using Json = QrLoginPanelState::Json;

// A reply field as text: a string as it stands, nothing for null or absent, else written out.
std::string asText(const Json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A number field truncated toward zero; 0 when missing or not a number.
int64_t asInteger(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? 0 : json_keys::truncatedOf(*it).value_or(0);
}

}  // namespace

QrLoginPanelState::QrLoginPanelState(ApiClient& client, std::function<void()> onDone)
    : root_(client), api_(client.within(cancelScope())), onDone_(std::move(onDone)) {}

// ---------------------------------------------------------------- what the panel shows

std::string QrLoginPanelState::statusLine() const {
  if (status_ == "sending") return "正在发到你的手机…";
  if (status_ == "scanned") return "已发到你的手机,请在手机上点「登录」";
  if (status_ == "cancelled") return "你在手机上取消了这次登录";
  if (status_ == "expired") return "手机上没有确认,可以再点一次";
  return "这台设备上次登录的账号";
}

std::string QrLoginPanelState::mainLabel() const { return waiting() ? "等待手机确认…" : "一键登录"; }

std::string QrLoginPanelState::textLabel() const { return waiting() ? "不等了" : "切换账号"; }

std::string QrLoginPanelState::qrText() const { return session_ ? asText(*session_, "qr") : ""; }

// The status is "pending" only while the code can still be scanned; otherwise the code fades so
// that the badge or the refresh button over it stands out.
double QrLoginPanelState::qrOpacity() const { return status_ == "pending" ? 1.0 : 0.12; }

bool QrLoginPanelState::showsSpinner() const { return qrText().empty() && error_.empty(); }

std::string QrLoginPanelState::scannedName() const {
  const std::string name = scanningUser_ ? asText(*scanningUser_, "name") : "";
  return name.empty() ? "已扫码" : name;
}

std::string QrLoginPanelState::scannedAvatar() const {
  return scanningUser_ ? asText(*scanningUser_, "avatar_url") : "";
}

bool QrLoginPanelState::showsRefresh() const {
  // An error during polling leaves the session in place and offers no refresh, since poll retries
  // by itself. Only a failed creation, which leaves no session, needs the button.
  return status_ == "expired" || status_ == "cancelled" || (!session_ && !error_.empty());
}

std::string QrLoginPanelState::chatTabMention() {
  const std::string name = RemoteCopy::text("nav.chat", "聊天");
  // With the name "消息" the result is just that name in brackets; with "聊天" the older name is added
  // after it, for users whose app still shows that one.
  if (name == "消息") return "「消息」";
  return "「" + name + "」(旧版 App 里叫「消息」)";
}

std::string QrLoginPanelState::instruction() const {
  if (status_ == "scanned") return "已扫码,请在手机上点「登录」";
  if (status_ == "cancelled") return "你在手机上取消了这次登录";
  if (status_ == "expired") return "二维码已过期";
  return "打开Corvane App,在" + chatTabMention() + "右上角点「新建」,选「扫一扫」";
}

// ---------------------------------------------------------------- actions

void QrLoginPanelState::init() {
  if (!mounted()) return;
  remembered_ = QrLoginMemory::load();
  loading_ = false;
  // Without a remembered device the one-click view has nothing to show, so the panel goes straight
  // to the code.
  qrMode_ = !remembered_;
  redraw();
  if (!remembered_) detach(startQr(false));
}

void QrLoginPanelState::pressMain() {
  if (!waiting()) detach(startOneClick());
}

void QrLoginPanelState::pressText() {
  if (waiting()) {
    stopWaiting();
  } else {
    detach(startQr(true));
  }
}

Task<void> QrLoginPanelState::startOneClick() {
  if (!remembered_) co_return;
  auto self = shared_from_this();
  // Makes any earlier poll stale, so its late answer cannot overwrite this request.
  const Ticket ticket = newGeneration();
  status_ = "sending";
  error_.clear();
  redraw();
  // Copied because remembered_ may be reset while the request is suspended.
  const std::string key = remembered_->key;
  try {
    Json reply = co_await api_.createQrLogin(kPlatform, key);
    if (!isCurrent(ticket)) co_return;
    follow(std::move(reply), ticket);
  } catch (const ApiException& e) {
    if (e.status == 403) {
      // The server no longer knows this device: forget it for good and show the code.
      QrLoginMemory::clear();
      // This checks for the panel and not the ticket: the stored key has been refused and removed,
      // whichever request is current. The server's message goes along as the notice and so stays
      // visible in the code view.
      if (!mounted()) co_return;
      remembered_.reset();
      detach(startQr(true, e.message));
      co_return;
    }
    if (!isCurrent(ticket)) co_return;
    status_.clear();
    error_ = e.message;
    redraw();
  }
}

void QrLoginPanelState::follow(Json session, Ticket ticket) {
  // The status must be set before poll starts, because poll sends it with its first request.
  status_ = asText(session, "status");
  session_ = std::move(session);
  redraw();
  detach(poll(ticket));
}

Task<void> QrLoginPanelState::startQr(bool manual, std::string notice) {
  auto self = shared_from_this();
  const Ticket ticket = newGeneration();
  // Automatic starts keep both the count and the notice. The limit therefore holds across
  // renewals, and the reason for a refused one-click stays on screen until a manual start replaces
  // it.
  if (manual) renewals_ = 0;
  qrMode_ = true;
  session_.reset();
  status_.clear();
  scanningUser_.reset();
  error_.clear();
  if (manual) notice_ = std::move(notice);
  redraw();
  const std::string prev = remembered_ ? remembered_->key : "";
  try {
    Json reply = co_await api_.createQrLogin(kPlatform, "", prev);
    if (!isCurrent(ticket)) co_return;
    follow(std::move(reply), ticket);
  } catch (const ApiException& e) {
    if (!isCurrent(ticket)) co_return;
    error_ = e.message;
    redraw();
  }
}

Task<void> QrLoginPanelState::poll(Ticket ticket) {
  auto self = shared_from_this();
  while (isCurrent(ticket)) {
    if (!session_) co_return;
    // Sid, secret and status are copied before the wait, since a new start can reset session_
    // while the request is suspended.
    const std::string sid = asText(*session_, "sid");
    const std::string secret = asText(*session_, "secret");
    const std::string state = status_;
    Json reply;
    try {
      reply = co_await api_.pollQrLogin(sid, secret, state);
    } catch (const ApiException& e) {
      if (!isCurrent(ticket)) co_return;
      // A status of 0 means that no HTTP answer came, so the app's own retry line is shown instead
      // of the exception's message.
      error_ = e.status != 0 ? e.message : "网络不太顺,正在重试…";
      redraw();
      // Outside the handler: a coroutine may not suspend inside one.
      reply = nullptr;
    }
    // A null reply marks a failed attempt. The sleep ends with the panel's scope, and the loop
    // condition checks the ticket again before the next request.
    if (reply.is_null()) {
      co_await timer::sleep(kRetryDelay, cancelScope());
      continue;
    }
    if (!isCurrent(ticket)) co_return;
    const std::string status = asText(reply, "status");
    if (status == "confirmed") {
      detach(finish(std::move(reply), ticket));
      co_return;
    }
    if (status == "pending" || status == "scanned") {
      status_ = status;
      error_.clear();
      // A reply without a user keeps the one already known, so the scanned badge does not lose its
      // name.
      if (auto user = reply.find("user"); user != reply.end() && user->is_object()) scanningUser_ = *user;
      redraw();
      continue;
    }
    // With a limit of 4, the first code and four renewals make five codes; when the fifth expires
    // the status falls through and the refresh button appears. One-click requests are not renewed
    // here.
    if (status == "expired" && qrMode_ && renewals_ < kMaxRenewals) {
      ++renewals_;
      detach(startQr(false));
      co_return;
    }
    // Any other status, "cancelled" included, ends the polling and is left for the view to
    // explain.
    status_ = status;
    redraw();
    co_return;
  }
}

Task<void> QrLoginPanelState::finish(Json reply, Ticket ticket) {
  auto self = shared_from_this();
  try {
    co_await root_.adoptQrLogin(reply);
  } catch (const std::exception&) {
    if (isCurrent(ticket)) {
      // A grant of the wrong shape fails below HTTP: its own text is no line for the user.
      error_ = api_errors::messageOf(std::current_exception(), api_errors::kOther);
      redraw();
    }
    co_return;
  }
  QrLoginMemory memory;
  memory.key = asText(reply, "device_key");
  memory.deviceId = asInteger(reply, "device_id");
  memory.userId = asInteger(reply, "user_id");
  // The client's own name is preferred once the grant is adopted; the reply's name is the
  // fallback.
  memory.name = root_.name().value_or(asText(reply, "name"));
  memory.avatarUrl = asText(reply, "avatar_url");
  // Saved even when the panel has gone meanwhile: the sign-in happened.
  memory.save();
  // Called last, since the callback may take the panel down. It is skipped if the panel has moved
  // on, although the record above is saved.
  if (isCurrent(ticket) && onDone_) onDone_();
}

void QrLoginPanelState::stopWaiting() {
  // The new generation is what ends the running poll: it finds its ticket out of date and returns.
  // The mode and the remembered device stay, so the one-click view is ready for another try.
  newGeneration();
  status_.clear();
  session_.reset();
  redraw();
}
