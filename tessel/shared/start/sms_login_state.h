// The sign-in page: phone number and a six-digit SMS code, a 60-second resend cooldown,
// the slider check when the server asks for it, the agreement tick, and the alternative
// panel (QR sign-in) the page opens on. Signing in and registering send the same request;
// the mode changes only the wording. No GTK: the page draws it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"

class SmsLoginState : public ScreenState {
 public:
  static constexpr int kCooldown = 60;
  static constexpr size_t kPhoneDigits = 11;
  static constexpr size_t kCodeDigits = 6;

  // `onLoggedIn` runs after a sign-in by either way while the page is open. `hasAlt`: the
  // page offers the alternative panel and opens on it.
  SmsLoginState(ApiClient& api, std::function<void()> onLoggedIn, bool hasAlt);

  // ---- state
  int mode() const { return mode_; }  // 0 sign in, 1 register
  bool agreed() const { return agreed_; }
  const std::string& phone() const { return phone_; }
  const std::string& code() const { return code_; }
  int countdown() const { return countdown_; }
  bool busy() const { return busy_; }
  bool hasAlt() const { return hasAlt_; }
  bool alt() const { return alt_; }

  // ---- what the page shows
  std::string sendLabel() const { return countdown_ < 1 ? "获取验证码" : std::to_string(countdown_) + "s"; }
  bool sendEnabled() const { return countdown_ < 1; }
  std::string loginLabel() const;
  bool loginEnabled() const { return !busy_; }

  // ---- edits (the fields keep what these return)
  // Digits only, at most 11; returns the field's text.
  const std::string& setPhone(std::string_view text);
  // Digits only, at most 6.
  const std::string& setCode(std::string_view text);
  void setMode(int mode);
  void setAgreed(bool agreed);
  // Switches between the alternative panel and the phone form; typed text stays.
  void showAlt(bool alt);

  // ---- actions
  // "获取验证码"; a 409 "captcha_required" opens the slider check.
  Task<void> sendCode(std::optional<int64_t> slide = std::nullopt, std::string ticket = "");
  Task<void> login();
  // The alternative panel signed the device in.
  void altLoggedIn();

  // Puts the slider check up: the position the user confirmed (0..100), or none when
  // cancelled or closed. The page fills it; unset counts as cancelled.
  std::function<Task<std::optional<double>>(int target)> askSlider;
  // Short messages for a snackbar (only while the page is open).
  sigc::signal<void(const std::string&)> toast;

  static bool validPhone(std::string_view phone);
  static bool validCode(std::string_view code);
  // The slider's position as the server wants it: rounded, halves up.
  static int64_t slideOf(double position);
  // The slider check's instruction and readout.
  static std::string sliderPrompt(int target);
  static std::string sliderReadout(double position);

 private:
  Task<void> showSlider();
  void say(const std::string& text);
  void startCooldown();

  ApiClient api_;  // its calls end with the page
  std::function<void()> onLoggedIn_;
  bool hasAlt_;
  int mode_ = 0;
  bool agreed_ = false;
  std::string phone_, code_;
  int countdown_ = 0;
  bool busy_ = false;
  bool alt_;
  timer::Handle cooldown_;
};
