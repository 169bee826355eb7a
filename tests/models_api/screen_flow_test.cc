// The shape of a screen against the fake platform: a page's state takes its client from
// the app's composition root, bound to its own cancel scope, so its loads and its
// long-running follow-up end with the page. A pattern later screens copy.
#include "calls_fixture.h"
#include "runtime/screen_state.h"
#include "runtime/timer.h"
#include "shared/client/loadable.h"
#include "shared/models/order_models.h"

namespace {

using namespace std::chrono_literals;

// app/orders/<screen>_state.h in a real screen: data, loading and error, actions. No GTK.
class OrdersState : public ScreenState {
 public:
  explicit OrdersState(AppContext& app) : api_(app.api().within(cancelScope())) {}

  const Loadable<std::vector<models::Order>>& orders() const { return orders_; }
  int polls() const { return polls_; }

  Task<void> load() {
    auto self = shared_from_this();  // alive across the awaits
    auto ticket = newGeneration();   // a newer load wins
    co_await orders_.load(*this, ticket, api_.myOrders());
  }

  // Follows one order: a status poll every 15 s until the page closes. The sleep and
  // the call in flight both end with the page's scope (Cancelled, dropped by detach).
  Task<void> follow(std::string orderNo) {
    auto self = shared_from_this();
    for (;;) {
      co_await timer::sleep(15s, cancelScope());
      co_await api_.getOrder(orderNo);
      ++polls_;
    }
  }

 private:
  ApiClient api_;
  Loadable<std::vector<models::Order>> orders_;
  int polls_ = 0;
};

class ScreenFlow : public CallsTest {
 protected:
  std::string order() {
    addShop();
    return area_orders::addOrder(fp, me.id, 101, {{1011, 2}}, "paid");
  }
};

TEST_F(ScreenFlow, LoadsThroughTheAppsClientAndRedrawsOnEachStep) {
  order();
  auto state = std::make_shared<OrdersState>(app);
  int redraws = 0;
  state->changed.connect([&] { ++redraws; });
  run(state->load());
  ASSERT_TRUE(state->orders().data());
  EXPECT_EQ(state->orders().data()->size(), 1u);
  EXPECT_FALSE(state->orders().loading());
  EXPECT_EQ(redraws, 2);  // loading, then the data

  // A wrong-shaped reply reaches the page as the fixed message, the old data kept.
  fp.fault("GET", "/orders", fake::Fault::reply(200, R"({"items":[]})"));
  run(state->load());
  ASSERT_TRUE(state->orders().error());
  EXPECT_EQ(state->orders().error()->message, api_errors::kFormat);
  EXPECT_EQ(state->orders().data()->size(), 1u);
}

// A page closed while it waits, in a sleep or in a held call, ends both at once on the
// virtual clock; nothing of it runs afterwards and other clients of the app go on.
TEST_F(ScreenFlow, AClosedPageEndsItsPollAndItsCallInFlight) {
  test_loop::VirtualClock clock;
  const std::string no = order();
  std::vector<std::shared_ptr<fake::Responder>> held;
  bool holding = false;
  fp.routeAsync("GET", "/orders/{no}", [&](fake::Request& r, std::shared_ptr<fake::Responder> reply) {
    if (holding) {
      held.push_back(reply);
      return;
    }
    reply->send(fake::Reply::json(area_orders::ownedOrder(fp, r)));
  });

  auto state = std::make_shared<OrdersState>(app);
  detach(state->follow(no));
  EXPECT_EQ(timer::pendingVirtual(), 1u);
  kv_clock::advance(15s);
  ASSERT_TRUE(test_loop::runUntil([&] { return state->polls() == 1; }));

  // Closed during the sleep: the timer goes at once.
  state->unmount();
  EXPECT_EQ(timer::pendingVirtual(), 0u);
  kv_clock::advance(60s);
  test_loop::spin(50ms);
  EXPECT_EQ(state->polls(), 1);

  // Closed during the call: the held request ends on our side; the root client is unharmed.
  auto second = std::make_shared<OrdersState>(app);
  holding = true;
  detach(second->follow(no));
  kv_clock::advance(15s);
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == 1; }));
  second->unmount();
  test_loop::spin(50ms);
  EXPECT_EQ(second->polls(), 0);
  EXPECT_EQ(timer::pendingVirtual(), 0u);
  held[0]->send(fake::Reply::json({{"late", true}}));  // a reply nobody waits for
  holding = false;
  EXPECT_EQ(run(api.getOrder(no)).orderNo, no);
}

}  // namespace
