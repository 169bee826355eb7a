// The order list behind 我的订单: orders paged by creation time merged with the stay
// bookings, unread counts of the first open orders, the card texts, and the tab's
// throttled counts. No GTK here.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "shared/service/order_filter.h"
#include "runtime/kv_clock.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/client/api_client.h"
#include "shared/client/paged.h"
#include "shared/models/order_models.h"
#include "shared/models/stay_models.h"

namespace order_list {

inline constexpr size_t kPageSize = 20;
inline constexpr size_t kUnreadFirst = 6;
inline constexpr size_t kShortList = 6;
inline constexpr auto kCountsEvery = std::chrono::seconds(5);

// A shown entry: an order or a stay booking.
using Entry = std::variant<const models::Order*, const models::StayOrder*>;

// The entries under a filter and channel (none: all), newest first; stays created before
// the last loaded order are held back while more pages exist.
std::vector<Entry> visible(const std::vector<models::Order>& orders, const std::vector<models::StayOrder>& stays,
                           OrderFilter filter, const std::optional<std::string>& channel, bool noMore);

std::string statusText(const models::Order& o, kv_clock::WallTime now);
std::string cardTitle(const models::Order& o);
std::string placeShort(const std::string& text);
std::string cardLine(const models::Order& o);
std::string emptyText(const std::optional<std::string>& channel, OrderFilter filter);
// −1 for none or a key not in the channel table.
int channelIndex(const std::optional<std::string>& key);

class OrderListState : public ScreenState {
 public:
  static std::shared_ptr<OrderListState> create(ApiClient& client);
  ~OrderListState() override;
  ApiClient& client() const { return root_; }

  // The first page (with the stays and unread counts); what a reset restarts.
  void reset();
  // A later page: the scroll near the end, or the short-list rule (`automatic`), which
  // holds off after a failed page until a scroll, a pull or a reset.
  void loadMore(bool automatic);
  // Whether the short-list rule wants a page now.
  bool wantsShortListPage(size_t visibleCount, const std::optional<std::string>& channel) const;

  // The first page is on its way.
  bool loading() const { return orders_.loading(); }
  // The first page's failure (a later page's goes to onSnack).
  const std::optional<ApiException>& error() const { return orders_.error(); }
  const std::vector<models::Order>& orders() const { return orders_.items(); }
  const std::vector<models::StayOrder>& stays() const { return stays_; }
  int64_t unread(const std::string& orderNo) const;
  bool loadingMore() const { return orders_.loadingMore(); }
  bool noMore() const { return orders_.end(); }

  // The channel keys of what is loaded, after each load.
  std::function<void(std::set<std::string>)> onChannels;
  // A later page's failure message.
  std::function<void(const std::string&)> onSnack;

 private:
  // What the first page brings beside the orders; kept only when its page is taken.
  struct FirstExtras {
    std::vector<models::StayOrder> stays;
    std::map<std::string, int64_t> unread;
  };
  explicit OrderListState(ApiClient& client);
  Task<void> loadFirst();
  Task<Paged<models::Order>::Page> firstPage(std::shared_ptr<FirstExtras> extras);
  void reportChannels();
  ApiClient& root_;
  ApiClient api_;
  Paged<models::Order> orders_;
  std::shared_ptr<FirstExtras> nextExtras_;
  std::vector<models::StayOrder> stays_;
  std::map<std::string, int64_t> unread_;
};

// The tab's counts: at most one request per 5 whole seconds, stamped before it starts.
class CountsLoader {
 public:
  // Starts a request when signed in and allowed; the reply goes to `apply` unless the
  // owner has gone. Failures are silent.
  void load(ApiClient& client, WeakGuard owner, std::function<void(OrderCounts)> apply);
  std::optional<kv_clock::WallTime> countsAt;
};

}  // namespace order_list
