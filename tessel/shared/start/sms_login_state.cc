/*
 * Drives phone sign-in: filters what is typed, sends the code request, runs the slider check when
 * the server demands one, and logs in. sendCode() and showSlider() call each other: a refusal for
 * want of a check leads to a challenge, and its answer to a new sendCode() with position and
 * ticket. Mode, agreement, panel, countdown and busy changes go out through changed, messages
 * through say(). The page may close during a co_await, so the actions test mounted() before they
 * touch it again, while a shared pointer to itself keeps the object alive.
 */
#include "shared/start/sms_login_state.h"

#include <glib.h>

#include <cmath>

#include "runtime/text.h"
#include "shared/start/push_service.h"

namespace {

// Other characters are dropped and digits past the limit ignored: "12-34 5" with `most` 4 gives
// "1234".
std::string digitsOf(std::string_view text, size_t most) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9' && out.size() < most) out.push_back(c);
  }
  return out;
}

// True for an empty string, so callers test the length first.
bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

SmsLoginState::SmsLoginState(ApiClient& api, std::function<void()> onLoggedIn, bool hasAlt)
    : api_(api.within(cancelScope())), onLoggedIn_(std::move(onLoggedIn)), hasAlt_(hasAlt), alt_(hasAlt) {}

bool SmsLoginState::validPhone(std::string_view phone) {
  // The length test comes first, which makes phone[0] valid to read.
  return phone.size() == kPhoneDigits && phone[0] == '1' && allDigits(phone);
}

bool SmsLoginState::validCode(std::string_view code) { return code.size() == kCodeDigits && allDigits(code); }

// 42.5 gives 43 and 42.4 gives 42.
int64_t SmsLoginState::slideOf(double position) { return static_cast<int64_t>(std::floor(position + 0.5)); }

std::string SmsLoginState::sliderPrompt(int target) {
  return "请把滑块拖到高亮刻度处(" + std::to_string(target) + "%)";
}

std::string SmsLoginState::sliderReadout(double position) {
  return "当前 " + std::to_string(slideOf(position)) + "%";
}

std::string SmsLoginState::loginLabel() const {
  if (busy_) return mode_ == 0 ? "登录中…" : "注册中…";
  return mode_ == 0 ? "登录" : "注册";
}

const std::string& SmsLoginState::setPhone(std::string_view text) {
  phone_ = digitsOf(text, kPhoneDigits);
  return phone_;
}

const std::string& SmsLoginState::setCode(std::string_view text) {
  code_ = digitsOf(text, kCodeDigits);
  return code_;
}

void SmsLoginState::setMode(int mode) {
  if (mode == mode_ || (mode != 0 && mode != 1)) return;
  mode_ = mode;
  changed.emit();
}

void SmsLoginState::setAgreed(bool agreed) {
  if (agreed == agreed_) return;
  agreed_ = agreed;
  changed.emit();
}

void SmsLoginState::showAlt(bool alt) {
  if (alt == alt_ || (alt && !hasAlt_)) return;
  alt_ = alt;
  changed.emit();
}

void SmsLoginState::say(const std::string& text) {
  if (mounted()) toast.emit(text);
}

void SmsLoginState::startCooldown() {
  countdown_ = kCooldown;
  changed.emit();
  cooldown_.cancel();
  cooldown_ = timer::every(
      std::chrono::seconds(1),
      [this] {
        // The last tick stops the timer and still counts down: at 1 it cancels, then the countdown
        // reaches 0 and sending is enabled again, 60 seconds after the start.
        if (countdown_ <= 1) cooldown_.cancel();
        if (!mounted()) return;
        --countdown_;
        changed.emit();
      },
      cancelScope());
}

Task<void> SmsLoginState::sendCode(std::optional<int64_t> slide, std::string ticket) {
  auto self = shared_from_this();
  const std::string phone = text::trimmedAscii(phone_);
  if (!validPhone(phone)) {
    say("请输入 11 位手机号");
    co_return;
  }
  std::optional<std::string> devCode;
  // Kept for after the handler, because C++ does not allow co_await inside a catch block.
  std::optional<ApiException> refused;
  try {
    devCode = co_await api_.sendSmsCode(phone, ticket, slide);
  } catch (const ApiException& e) {
    refused = e;
  }
  if (!mounted()) co_return;
  if (refused) {
    if (refused->status == 409 && refused->serverText.find("captcha_required") != std::string::npos) {
      co_await showSlider();
    } else {
      say(refused->message);
    }
    co_return;
  }
  // The cooldown starts only once the server took the request.
  startCooldown();
  if (!devCode) {
    say("验证码已发送");
  } else {
    code_ = *devCode;
    changed.emit();
    say("开发模式:验证码 " + *devCode + " 已自动填入");
  }
}

Task<void> SmsLoginState::showSlider() {
  ApiClient::Json challenge;
  try {
    challenge = co_await api_.sliderChallenge();
  } catch (const ApiException& e) {
    say(e.message);
    co_return;
  }
  if (!mounted()) co_return;
  auto target = challenge.find("target");
  auto ticket = challenge.find("ticket");
  // A whole-number target and a text ticket are both required; a target of 40.0 or a missing
  // ticket ends in the format message.
  if (target == challenge.end() || !target->is_number_integer() || ticket == challenge.end() || !ticket->is_string()) {
    say(api_errors::kFormat);
    co_return;
  }
  const int percent = target->get<int>();
  const std::string ticketText = ticket->get<std::string>();
  if (!askSlider) co_return;
  const std::optional<double> position = co_await askSlider(percent);
  if (!position || !mounted()) co_return;
  // A further captcha refusal opens a fresh challenge, so this repeats until the server accepts,
  // refuses for another reason, or the user cancels.
  co_await sendCode(slideOf(*position), ticketText);
}

Task<void> SmsLoginState::login() {
  auto self = shared_from_this();
  const std::string phone = text::trimmedAscii(phone_);
  const std::string code = text::trimmedAscii(code_);
  if (!validPhone(phone)) {
    say("请输入 11 位手机号");
    co_return;
  }
  if (!validCode(code)) {
    say("请输入 6 位数字验证码");
    co_return;
  }
  if (!agreed_) {
    say("请先阅读并勾选同意《用户协议》和《隐私政策》");
    co_return;
  }
  if (busy_) co_return;
  busy_ = true;
  changed.emit();
  std::optional<std::string> failure;
  try {
    co_await api_.smsLogin(phone, code);
  } catch (const ApiException& e) {
    failure = e.message;
  }
  if (!failure) {
    // The push service is told even if the page closed meanwhile, since the sign-in itself
    // succeeded; detach() lets it run on without waiting.
    if (auto id = api_.userId()) detach(PushService::onLogin(*id));
    if (mounted() && onLoggedIn_) onLoggedIn_();
  } else {
    say(*failure);
  }
  // onLoggedIn_ may have closed the page, so mounted() is asked again.
  if (mounted()) {
    busy_ = false;
    changed.emit();
  }
}

void SmsLoginState::altLoggedIn() {
  if (!mounted()) return;
  if (auto id = api_.userId()) detach(PushService::onLogin(*id));
  if (onLoggedIn_) onLoggedIn_();
}
