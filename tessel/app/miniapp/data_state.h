// 小程序授权与数据: what each mini-app keeps for the user, its profile grant, and the
// export, clear, remove and withdraw actions; the developer switch for testers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/miniapp_models.h"

namespace prefs {
class Store;
}

namespace miniapp_data {

inline constexpr const char* kTesterKey = "miniapp_is_tester";
inline constexpr const char* kDebugKey = "miniapp_debug";

// A size in bytes or characters: "1023 B", "1.5 KB", "2.50 MB".
std::string _size(int64_t n);
// "云存储 <size> / 5 MB · <keys> 条", and " · <status label>" when not online.
std::string usageLine(const models::MiniAppDataItem& item);
// The texts of the clear and remove questions: title, then text.
std::pair<std::string, std::string> clearQuestion(const std::string& name, bool all);
// The JSON text an export puts on the clipboard (two spaces per level) and its message.
struct Export {
  std::string text, message;
};
Export exportOf(const std::string& name, const ApiClient::Json& reply);

class DataState : public ScreenState {
 public:
  DataState(ApiClient& client, prefs::Store& prefs);

  Task<void> load();
  // The flags of the preference store, read once when the page opens.
  void readPrefs();
  // After the user said yes: clear (all: remove), then reload. The failure's message.
  Task<std::optional<std::string>> clear(std::string appid, bool all);
  // The reply encoded for the clipboard, or the failure's message.
  Task<std::variant<Export, std::string>> exportData(std::string appid, std::string name);
  // Withdraws the profile grant, then reloads; a failure is silent.
  Task<void> revoke(std::string appid);
  // Writes `miniapp_debug`, then shows it.
  void setDebug(bool on);

  const std::optional<std::vector<models::MiniAppDataItem>>& items() const { return items_; }
  const std::optional<std::string>& error() const { return error_; }
  bool tester() const { return tester_; }
  bool debug() const { return debug_; }

 private:
  ApiClient api_;
  ApiClient& writes_;
  prefs::Store& prefs_;
  std::optional<std::vector<models::MiniAppDataItem>> items_;
  std::optional<std::string> error_;
  bool tester_ = false;
  bool debug_ = false;
};

}  // namespace miniapp_data
