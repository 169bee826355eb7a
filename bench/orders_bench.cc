// The order screens' costs against the fake platform on loopback: the order page's
// refresh of seven calls (median of 50), a pushed status frame to the state change that
// redraws the status, and building the list's entries over 2,000 orders and 300 stays.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/orders/order_detail_state.h"
#include "app/orders/order_list.h"
#include "area_order_live.h"
#include "area_orders.h"
#include "area_shops.h"
#include "fake_platform.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/models/iso_time.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Takes the samples by value, so sorting leaves the caller's order alone. There must be at least
// one sample, since the indexing and back() have no case for an empty vector.
void print(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  // The percentiles are picked by integer index without interpolation: 50 samples give v[25] and
  // v[47] (50 * 95 / 100 = 47), and 30 samples give v[15] and v[28].
  std::printf("%-40s p50 %.3f %s  p95 %.3f  max %.3f  (%zu samples)\n", what, v[v.size() / 2], unit,
              v[v.size() * 95 / 100], v.back(), v.size());
}
}  // namespace

int main() {
  TempDir dir;
  prefs::useStoreAt(dir.path() + "/prefs.sqlite");
  fake::FakePlatform fp;
  auto [user, token] = fp.signedInUser();
  auto& shops = fp.model<area_shops::Model>();
  shops.merchants[101] = area_shops::makeMerchant(101, "川味小馆", 30.66, 104.06);
  shops.dishes[101] = {area_shops::makeDish(1011, 101, "宫保鸡丁", 1500)};
  ApiClient api(fp.origin());
  api.testSession({.token = token, .userId = user.id, .name = user.name, .role = "customer"});

  // A delivered order with a refund: every one of the seven calls is made.
  const std::string no = area_orders::addOrder(fp, user.id, 101, {{1011, 2}}, "delivered");
  fp.model<area_orders::Model>().orders[no]["refund_cents"] = 100;
  auto state = order_detail::OrderDetailState::create(api, no);
  std::vector<double> refresh;
  for (int i = 0; i < 50; ++i) {
    const auto t = Clock::now();
    test_loop::await(state->refresh());
    refresh.push_back(msSince(t));
  }
  print("order page refresh (7 calls)", refresh, "ms");

  const std::string live = area_orders::addOrder(fp, user.id, 101, {{1011, 1}}, "paid");
  auto page = order_detail::OrderDetailState::create(api, live);
  page->start();
  // Waits for the order and for an open socket on the fake's side, so the first sample covers
  // neither the initial load nor the connection.
  test_loop::runUntil([&] { return page->_order && area_order_live::openSockets(fp, live) > 0; });
  std::vector<double> pushed;
  // The order starts as "paid" and each entry differs from the one before it, also where the list
  // wraps from "paid" to "accepted". A repeated status would satisfy the wait below at once and
  // time nothing. The 30 pushes make five rounds.
  const char* flow[] = {"accepted", "ready", "paid", "accepted", "ready", "paid"};
  for (int i = 0; i < 30; ++i) {
    const std::string to = flow[i % 6];
    const auto t = Clock::now();
    area_order_live::setStatus(fp, live, to);
    // `_order` is tested before it is dereferenced. The sample ends once the state's own status
    // has the pushed wire value, so no drawing is included.
    test_loop::runUntil([&] { return page->_order && models::wireValue(page->_order->status) == to; });
    pushed.push_back(msSince(t));
  }
  print("pushed frame to new status in state", pushed, "ms");
  page->close();

  std::vector<models::Order> orders(2000);
  std::vector<models::StayOrder> stays(300);
  const auto base = *iso_time::parse("2026-05-01T12:00:00Z");
  for (size_t i = 0; i < orders.size(); ++i) {
    // The remainder cycles through the enum values 0 to 7, which gives 250 orders of each status.
    orders[i].status = models::OrderStatus(int(i % 8));
    // Order i is 3 * i minutes older than the base, so the orders run from newest to oldest over
    // 5,997 minutes. The stays below step by 17 minutes over 5,083, so the two lists overlap in
    // time.
    orders[i].createdAt = iso_time::utcMillis(base - std::chrono::minutes(i * 3));
  }
  for (size_t i = 0; i < stays.size(); ++i) {
    stays[i].status = i % 2 ? "paid" : "completed";
    stays[i].createdAt = iso_time::utcMillis(base - std::chrono::minutes(i * 17));
  }
  std::vector<double> draws;
  size_t shown = 0;
  for (int i = 0; i < 50; ++i) {
    const auto t = Clock::now();
    // Adding up the sizes uses each result; the total divided by the 50 rounds is the entry count
    // printed at the end.
    shown += order_list::visible(orders, stays, OrderFilter::all, std::nullopt, false).size();
    // msSince returns milliseconds, and the factor of 1000 turns them into the microseconds that
    // the report names.
    draws.push_back(msSince(t) * 1000);
  }
  print("_visible, 2000 orders + 300 stays", draws, "us");
  std::printf("(%zu entries per draw)\n", shown / 50);
  return 0;
}
