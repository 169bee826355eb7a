// The running orders behind the feed's banner: a poll of the newest orders every 60 s
// (also in the background), on creation, on every sign-in change and on coming back to
// the foreground; and the banner's texts. No GTK here.
#pragma once

#include <sigc++/connection.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"
#include "shared/client/loadable.h"
#include "shared/models/order_models.h"

namespace active_orders {

inline constexpr auto kPollEvery = std::chrono::seconds(60);

struct BannerText {
  std::string title, subtitle;
};
// None for no orders. `running`: how many run in all when more than the list holds.
std::optional<BannerText> bannerText(const std::vector<models::Order>& orders, std::optional<int64_t> running = {});
// "HH:MM" of an instant in local time.
std::string clockText(kv_clock::WallTime t);
// "HH:MM" of a lenient ISO time in local time; none when it does not parse.
std::optional<std::string> localClock(const std::optional<std::string>& iso);

class ActiveOrdersState : public ScreenState {
 public:
  static std::shared_ptr<ActiveOrdersState> create(ApiClient& client);
  ~ActiveOrdersState() override;
  void start();
  void close();
  // Never throws; a failure keeps the last list.
  Task<void> load();

  ApiClient& client() const { return root_; }
  const std::vector<models::Order>& orders() const { return orders_; }

 private:
  explicit ActiveOrdersState(ApiClient& client);
  ApiClient& root_;
  ApiClient api_;
  Loadable<std::vector<models::Order>> running_;
  std::vector<models::Order> orders_;  // empty once signed out
  timer::Handle timer_;
  sigc::connection authConn_, lifecycleConn_;
};

}  // namespace active_orders
