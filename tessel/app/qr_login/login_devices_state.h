// The account's web and desktop sign-ins, apart from their page: the list, its rows'
// texts, and removal. Removing this device's own sign-in signs this app out.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

class LoginDevicesState : public ScreenState {
 public:
  using Json = ApiClient::Json;

  static constexpr const char* kNote =
      "用扫码登录过的Corvane网页版、电脑版。移除后,那台设备马上退出登录,也不能再一键登录。";
  static constexpr const char* kEmpty = "还没有用扫码登录过网页版或电脑版";
  static constexpr const char* kSignedOut = "这台设备已退出登录";

  struct Row {
    int64_t id = 0;
    std::string device = {};
    std::string title = {};   // the device, with "(这台)" for this one
    std::string detail = {};  // "最近使用 …" and "IP …", joined by " · "
    bool desktop = false;
    bool current = false;
  };

  explicit LoginDevicesState(ApiClient& client);

  bool loaded() const { return items_.has_value(); }
  const std::optional<std::string>& error() const { return error_; }
  std::vector<Row> rows() const;
  int64_t idleDays() const { return idleDays_; }
  // "" when the server retires nothing.
  std::string idleNote() const;

  // The removal question's title and text.
  static std::string askTitle(const Row& r) { return "移除「" + r.device + "」?"; }
  static std::string askText(const Row& r);

  Task<void> load();
  enum class Removed { failed, reloaded, signedOut };
  // After the user said yes: removes, then reloads or (this device) signs out.
  Task<Removed> remove(Row row);

  sigc::signal<void(const std::string&)> snack;

 private:
  ApiClient& root_;
  ApiClient api_;
  std::optional<std::vector<Json>> items_;
  int64_t idleDays_ = 0;
  std::optional<std::string> error_;
};
