// The desktop's QR and one-click sign-in: borrows the session of a phone where the same
// account is signed in. QR mode shows a code the phone scans; one-click mode asks the
// remembered account's phone to approve. Either way the session is long-polled until it
// is confirmed, cancelled or expired, then adopted into the client. No GTK: the panel
// draws it.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "app/qr_login/qr_login_memory.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

class QrLoginPanelState : public ScreenState {
 public:
  using Json = nlohmann::ordered_json;

  static constexpr int kMaxRenewals = 4;
  static constexpr auto kRetryDelay = std::chrono::seconds(3);
  static constexpr const char* kPlatform = "linux";
  static constexpr const char* kClient = "desktop";

  // `client` signs in; `onDone` runs once the device is signed in while the panel shows.
  QrLoginPanelState(ApiClient& client, std::function<void()> onDone);

  // ---- state
  bool loading() const { return loading_; }
  bool qrMode() const { return qrMode_; }
  const std::optional<QrLoginMemory>& remembered() const { return remembered_; }
  const std::optional<Json>& session() const { return session_; }
  const std::string& status() const { return status_; }
  const std::optional<Json>& scanningUser() const { return scanningUser_; }
  const std::string& errorText() const { return error_; }
  const std::string& noticeText() const { return notice_; }
  int renewals() const { return renewals_; }

  // ---- what the panel shows
  bool showsOneClick() const { return !loading_ && !qrMode_ && remembered_.has_value(); }
  bool waiting() const { return status_ == "sending" || status_ == "scanned"; }
  // One-click view.
  std::string statusLine() const;
  std::string mainLabel() const;
  std::string textLabel() const;  // "不等了" while waiting, else "切换账号"
  // QR view.
  std::string qrText() const;     // the session's code, "" without one
  double qrOpacity() const;       // 1 while pending, 0.12 otherwise
  bool showsSpinner() const;
  bool showsScannedBadge() const { return status_ == "scanned"; }
  std::string scannedName() const;  // the scanning user's name, "已扫码" without one
  std::string scannedAvatar() const;
  // A server's picture path as an address to load ("" stays "").
  std::string pictureUrl(const std::string& path) const { return path.empty() ? "" : root_.resolveUrl(path); }
  bool showsRefresh() const;
  std::string instruction() const;
  // The red line under the code: the error, else the notice.
  std::string redLine() const { return error_.empty() ? notice_ : error_; }
  // Where the phone app opens its scanner, after the chat tab's current name.
  static std::string chatTabMention();

  // ---- actions
  // Reads the remembered device; without one, starts a QR session.
  void init();
  // "一键登录".
  Task<void> startOneClick();
  // A new QR session; "切换账号" and "刷新二维码" start it manually.
  Task<void> startQr(bool manual, std::string notice = "");
  // The main and text buttons of the one-click view.
  void pressMain();
  void pressText();
  // "不等了": abandons the running request.
  void stopWaiting();

 private:
  Task<void> poll(Ticket ticket);
  // A session was created for `ticket`: show it and poll it.
  void follow(Json session, Ticket ticket);
  Task<void> finish(Json reply, Ticket ticket);
  void redraw() { changed.emit(); }

  ApiClient& root_;  // adoption runs on it, so leaving the panel never half-adopts
  ApiClient api_;    // creating and polling end with the panel
  std::function<void()> onDone_;
  bool loading_ = true;
  bool qrMode_ = false;
  std::optional<QrLoginMemory> remembered_;
  std::optional<Json> session_;
  std::string status_;
  std::optional<Json> scanningUser_;
  std::string error_;
  std::string notice_;
  int renewals_ = 0;
};
