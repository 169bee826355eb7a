/*
 * Keeps a polled list of running orders and turns it into banner texts. start() wires app resume,
 * sign-in ticks and a timer to the same load(), which fetches, filters, stores the result in
 * orders_ and emits changed for a view to redraw. It must be called after create(), because load()
 * uses shared_from_this(). close() undoes the wiring.
 */
#include "app/orders/active_orders.h"

#include <algorithm>
#include <cstdio>

#include "shared/service/order_filter.h"
#include "app/session.h"
#include "runtime/lifecycle.h"
#include "shared/models/iso_time.h"

namespace active_orders {

std::string clockText(kv_clock::WallTime t) {
  const iso_time::Local l = iso_time::local(t);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", l.hour, l.minute);
  return buf;
}

std::optional<std::string> localClock(const std::optional<std::string>& iso) {
  const auto t = iso ? iso_time::parse(*iso) : std::nullopt;
  if (!t) return std::nullopt;
  return clockText(*t);
}

std::optional<BannerText> bannerText(const std::vector<models::Order>& orders, std::optional<int64_t> running) {
  if (orders.empty()) return std::nullopt;
  const models::Order& first = orders.front();
  const std::string status(models::label(first.status));
  // The larger count wins: one listed order with `running` 3 gives n = 3 and the plural wording,
  // while a `running` below the list size has no effect.
  const int64_t n = std::max(static_cast<int64_t>(orders.size()), running.value_or(0));
  if (n == 1) {
    const auto eta = localClock(first.etaAt);
    return BannerText{first.merchantName + " · " + status, eta ? "预计 " + *eta + " 送达" : "点开看进度"};
  }
  return BannerText{std::to_string(n) + " 个订单进行中", "最新一单:" + first.merchantName + " · " + status};
}

ActiveOrdersState::ActiveOrdersState(ApiClient& client) : root_(client), api_(client.within(cancelScope())) {}

// The constructor is private, so std::make_shared cannot reach it; plain new inside a member can.
std::shared_ptr<ActiveOrdersState> ActiveOrdersState::create(ApiClient& client) {
  return std::shared_ptr<ActiveOrdersState>(new ActiveOrdersState(client));
}

ActiveOrdersState::~ActiveOrdersState() { close(); }

void ActiveOrdersState::start() {
  lifecycleConn_ = lifecycle::state().listen([this] {
    if (lifecycle::state().value() == lifecycle::State::resumed) detach(load());
  });
  authConn_ = session::authTick().listen([this] { detach(load()); });
  detach(load());
  // Runs whatever the lifecycle: the banner is current when the app comes back.
  timer_ = timer::every(kPollEvery, [this] { detach(load()); }, cancelScope());
}

// The callbacks capture a raw this, so they are cut here before the object goes. The bar calls
// this first and the destructor calls it again.
void ActiveOrdersState::close() {
  lifecycleConn_.disconnect();
  authConn_.disconnect();
  timer_.cancel();
  unmount();
}

Task<void> ActiveOrdersState::load() {
  // Holds the object across the co_await below, since a detached load has no other owner.
  auto keep = shared_from_this();
  if (!mounted()) co_return;
  // Each load is a new generation: a reply asked for before a sign-out never shows.
  const Ticket ticket = newGeneration();
  if (!root_.signedIn()) {
    if (!orders_.empty()) {
      orders_.clear();
      changed.emit();
    }
    co_return;
  }
  // The lambda captures nothing: the task is a parameter and so lives in the coroutine frame,
  // whereas captures would vanish with the temporary lambda at the end of this statement.
  Task<std::vector<models::Order>> call = [](Task<std::vector<models::Order>> all) -> Task<std::vector<models::Order>> {
    std::vector<models::Order> list = co_await std::move(all), running;
    for (auto& o : list)
      if (order_filter::matchesFood(OrderFilter::active, o)) running.push_back(std::move(o));
    co_return running;
  }(api_.myOrders());
  // A failure is silent: the last list stays.
  if (!co_await running_.load(*this, ticket, std::move(call)) || running_.error()) co_return;
  orders_ = *running_.data();
  changed.emit();
}

}  // namespace active_orders
