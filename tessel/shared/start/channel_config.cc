/*
 * Holds one process-wide list of channel keys and turns it into rows for display. load fills it
 * from the store, then replaces and saves it when the server answers; a failed request leaves it
 * as it stood. visible can be called at any time, before or during a load.
 */
#include "shared/start/channel_config.h"

#include <glib.h>

#include <algorithm>

#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/start/service_client.h"

std::optional<std::vector<std::string>>& ChannelConfig::list() {
  static std::optional<std::vector<std::string>> keys;
  return keys;
}

const std::optional<std::vector<std::string>>& ChannelConfig::keys() { return list(); }

// `store` is written after the await, so it must outlive the task.
Task<void> ChannelConfig::load(ApiClient& api, prefs::Store& store) {
  ApiClient client = service_client::of(api);  // before the first suspension
  if (auto stored = store.getStringList(kPrefKey); stored && !stored->empty()) list() = *stored;
  try {
    std::vector<std::string> enabled = co_await client.visibleChannels();
    store.setStringList(kPrefKey, enabled);
    list() = std::move(enabled);  // an empty answer is a real one: no channel shows
  } catch (const std::exception& e) {
    g_debug("channels: the server's list did not come: %s", e.what());
  }
}

std::vector<KvChannel> ChannelConfig::visible() {
  static const std::vector<std::string> kDefault{"food", "voucher"};
  // An unset list means the defaults, an empty one means no rows; a key the table lacks is
  // skipped.
  const std::vector<std::string>& keys = list() ? *list() : kDefault;
  std::vector<KvChannel> out;
  for (const auto& c : channels::all()) {
    if (std::find(keys.begin(), keys.end(), c.key) != keys.end()) out.push_back(c);
  }
  return out;
}

#ifdef KV_TEST_HOOKS
void ChannelConfig::resetForTests() { list().reset(); }
#endif
