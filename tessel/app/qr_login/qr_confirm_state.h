// The approval of another device's sign-in, apart from its page: what the scan reply
// says about the requester, and confirm, cancel and leave. Once decided (confirmed,
// failed or cancelled), leaving no longer declines the request.
#pragma once

#include <sigc++/signal.h>

#include <string>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

class QrConfirmState : public ScreenState {
 public:
  using Json = ApiClient::Json;

  static constexpr const char* kConfirmed = "已登录。可以在「设置 → 已登录的网页和电脑」里随时移除";

  QrConfirmState(ApiClient& client, Json session);

  // ---- the request
  std::string sid() const;
  std::string device() const;  // "一台设备" when missing
  bool desktop() const;        // else a web sign-in
  std::string ip() const;      // "未知" when missing
  bool sameNetwork() const;
  std::string requestedAt() const;  // "M 月 D 日 HH:MM", "" when no time
  bool oneClick() const;
  std::string question() const { return "在 " + device() + " 上登录Corvane?"; }

  // ---- state
  bool busy() const { return busy_; }
  bool decided() const { return decided_; }
  const std::string& error() const { return error_; }

  // "登录": true when the server took it (the page then shows kConfirmed and pops true).
  Task<bool> confirm();
  // "取消": declines once, failures ignored; the page then pops false.
  Task<void> cancel();
  // The page goes: an undecided request is declined, unawaited, on the run's client.
  void leave();

 private:
  ApiClient& root_;
  Json session_;
  bool busy_ = false;
  bool decided_ = false;
  std::string error_;
};
