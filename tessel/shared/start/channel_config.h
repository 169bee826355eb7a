// Which business channels the home grid shows: the server's list (GET /channels), kept
// under `kv_visible_channels` so a second start shows the last list before the network
// answers; food and voucher until anything is known. Not tied to the signed-in user.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shared/start/channels.h"

class ApiClient;
namespace prefs {
class Store;
}

class ChannelConfig {
 public:
  static constexpr const char* kPrefKey = "kv_visible_channels";

  // Takes the stored list at once (unless it is missing or empty), then the server's;
  // never fails towards the caller. `store` keeps the list between starts.
  static Task<void> load(ApiClient& api, prefs::Store& store);
  // The rows of the table whose keys are listed, in table order.
  static std::vector<KvChannel> visible();
  // The list as it stands: none until the first load took one.
  static const std::optional<std::vector<std::string>>& keys();

#ifdef KV_TEST_HOOKS
  static void resetForTests();
#endif

 private:
  static std::optional<std::vector<std::string>>& list();
};
