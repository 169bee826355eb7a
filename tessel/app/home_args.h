// What the home hands the bodies of its 首页 and 我的 tabs (the entries `home.merchantFeed`
// and `home.profileView` of the destination table, app/destinations.h).
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shared/service/order_filter.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/models/records_fwd.h"
#include "shared/start/channels.h"

class ApiClient;
namespace Gtk {
class Widget;
}

// Lets others ask the merchant feed to open a business channel; the feed fills it.
struct FeedKey {
  std::function<void(const KvChannel&)> openChannel;
};

// What the home hands the merchant feed (the 首页 tab).
struct MerchantFeedArgs {
  // What the feed's pages stand on.
  PageContext ctx;
  ApiClient& client;
  std::string bizType;  // "food"
  // The delivery address chosen from the address book (none: around the device), and
  // its change; the feed reloads around a new one.
  std::function<const std::optional<models::Address>&()> address;
  sigc::signal<void()>& addressChanged;
  // The place name of the device's position, or failed when it could not be located.
  std::function<void(std::string name, bool failed)> onPlaceName;
  // "切到当前位置": back to the device's position.
  std::function<void()> onUseCurrentLocation;
  std::shared_ptr<FeedKey> key;
};

// What the home hands the profile (the 我的 tab).
struct ProfileArgs {
  PageContext ctx;
  ApiClient& client;
  std::function<void(const KvChannel&)> onOpenChannel;
  std::function<void(OrderFilter, std::optional<std::string> channel)> onOpenOrders;
};
