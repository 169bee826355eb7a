/*
 * Checks the banner for orders under way: the words made from a list of orders, and the state
 * object that loads that list and keeps it current. The text tests pass hand-built orders to a
 * plain function. The others start the state against the fake platform, wait for its first load,
 * then move the clock, the lifecycle state or the sign-in and compare its list with the server's
 * data. Requests are counted from the last clearRequests(), so the expected numbers depend on
 * where a test clears them.
 */
#include "app/orders/active_orders.h"
#include "shared/service/order_filter.h"
#include "app/session.h"
#include "orders_fixture.h"
#include "runtime/lifecycle.h"
#include "shared/models/iso_time.h"

namespace {

using active_orders::ActiveOrdersState;

models::Order running(const std::string& merchant, const std::string& status, std::optional<std::string> eta) {
  models::Order o;
  o.merchantName = merchant;
  o.status = models::orderStatusFromValue(status);
  o.etaAt = std::move(eta);
  return o;
}

TEST(ActiveOrdersText, OneAndSeveral) {
  EXPECT_FALSE(active_orders::bannerText({}));
  // Times without a zone are local.
  const std::vector<std::pair<std::optional<std::string>, std::string>> etas = {
      {"2026-05-01T18:05:00", "预计 18:05 送达"},
      {"2026-05-01T09:07:00", "预计 09:07 送达"},
      {std::nullopt, "点开看进度"},
      {"soon", "点开看进度"},
  };
  // A time that cannot be read, such as "soon", gives the same subtitle as no time at all.
  for (const auto& [eta, subtitle] : etas) {
    const auto t = active_orders::bannerText({running("川味小馆", "picked_up", eta)});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title, "川味小馆 · 配送中");
    EXPECT_EQ(t->subtitle, subtitle);
  }
  const auto three = active_orders::bannerText(
      {running("面馆", "accepted", std::nullopt), running("B", "paid", std::nullopt), running("C", "ready", std::nullopt)});
  // The title counts the orders, while the subtitle describes the first in the list, which is
  // taken as the latest.
  EXPECT_EQ(three->title, "3 个订单进行中");
  EXPECT_EQ(three->subtitle, "最新一单:面馆 · 制作中");
  // Told how many run in all (more than the list holds), the title says that number.
  EXPECT_EQ(active_orders::bannerText({running("面馆", "accepted", std::nullopt)}, 4)->title, "4 个订单进行中");
  EXPECT_EQ(active_orders::bannerText({running("面馆", "accepted", std::nullopt)}, 1)->title, "面馆 · 制作中");
}

class ActiveOrdersTest : public OrdersTest {
 protected:
  // Runs before the base fixture is torn down, so the state closes while `api` still exists. The
  // resumed state is restored because one test leaves through hidden.
  ~ActiveOrdersTest() override {
    if (state) state->close();
    lifecycle::state().set(lifecycle::State::resumed);
  }
  void startBar() {
    state = ActiveOrdersState::create(api);
    state->start();
    waitLoads(1);
  }
  // `n` is a running total, not a number of new loads. A request is counted when it arrives, so
  // the extra settling gives its reply time to reach the state. False means that five seconds were
  // not enough.
  bool waitLoads(size_t n) {
    const bool done = test_loop::runUntil([&] { return count("GET", "/orders") >= n; }, std::chrono::seconds(5));
    test_loop::settle(std::chrono::milliseconds(100));
    return done;
  }
  std::shared_ptr<ActiveOrdersState> state;
};

TEST_F(ActiveOrdersTest, KeepsOnlyRunningOrders) {
  for (const char* s : {"pending_payment", "paid", "completed", "delivered", "cancelled", "ready"}) addOrder(s);
  startBar();
  // Paid, delivered and ready remain; an order awaiting payment does not count as running. The
  // query carries only a limit, so the filtering is done by the client.
  ASSERT_EQ(state->orders().size(), 3u);
  for (const auto& o : state->orders()) EXPECT_TRUE(order_filter::matchesFood(OrderFilter::active, o));
  EXPECT_EQ(fp.requestsTo("GET", "/orders").back().rawQuery, "limit=20");
}

TEST_F(ActiveOrdersTest, PollsInTheBackgroundAndKeepsTheListOnFailure) {
  // Must stand before startBar(), so that the poll timer is set on the virtual clock and advance()
  // can fire it.
  test_loop::VirtualClock clock;
  const std::string no = addOrder("paid");
  startBar();
  ASSERT_EQ(state->orders().size(), 1u);
  lifecycle::state().set(lifecycle::State::hidden);
  fp.clearRequests();
  kv_clock::advance(std::chrono::seconds(60));
  EXPECT_TRUE(waitLoads(1));
  // A failed poll keeps the banner.
  fp.fault("GET", "/orders", fake::Fault::reply(500, R"({"detail":"忙"})"));
  kv_clock::advance(std::chrono::seconds(60));
  EXPECT_TRUE(waitLoads(2));
  EXPECT_EQ(state->orders().size(), 1u);
  fp.clearFaults();
  // Back to the foreground: a load at once.
  orders().orders[no]["status"] = "completed";
  lifecycle::state().set(lifecycle::State::resumed);
  // The clock was not moved for this third load; the return to the foreground alone causes it.
  EXPECT_TRUE(waitLoads(3));
  EXPECT_TRUE(state->orders().empty());
}

TEST_F(ActiveOrdersTest, SignOutClearsAtOnceWithoutARequest) {
  addOrder("accepted");
  startBar();
  ASSERT_EQ(state->orders().size(), 1u);
  // The token goes before the tick is sent, so the state finds nobody signed in: it empties its
  // list and asks the server for nothing.
  api.testSession([&] {
    ApiClient::TestSession s = session();
    s.token.reset();
    return s;
  }());
  fp.clearRequests();
  session::bumpAuthTick();
  test_loop::spin(std::chrono::milliseconds(100));
  EXPECT_TRUE(state->orders().empty());
  EXPECT_EQ(count("GET", "/orders"), 0u);
}

}  // namespace
