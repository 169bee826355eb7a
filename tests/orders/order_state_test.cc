/*
 * Tests the state behind an order page: the side requests of a refresh, load errors, socket
 * frames, reconnecting, polling and closing. Some tests run refresh() on a state that was never
 * started, so that neither socket nor poll adds requests; the others start it, mostly through
 * open(), which waits for the order and the socket. Changes come from the fake platform and time
 * often from a virtual clock. Results are read from the recorded requests and the state's fields.
 */
#include "app/orders/order_detail_state.h"
#include "orders_fixture.h"
#include "runtime/lifecycle.h"

namespace {

using order_detail::OrderDetailState;

class OrderStateTest : public OrdersTest {
 protected:
  ~OrderStateTest() override {
    if (state) state->close();
    // The lifecycle is shared by the whole process, so a test that stops while paused must not
    // pass that on to the next one.
    lifecycle::state().set(lifecycle::State::resumed);
  }
  std::shared_ptr<OrderDetailState> open(const std::string& no) {
    state = OrderDetailState::create(api, no);
    state->start();
    settle(no);
    return state;
  }
  // Runs the loop until the page shows the order (or an error) and its socket is up.
  void settle(const std::string& no) {
    // An error ends the wait too, so a failed load does not sit out the timeout. The results of
    // these waits are not checked here; a test that depends on the order or the socket asserts it.
    test_loop::runUntil([&] { return (state->_order || state->_error); });
    test_loop::runUntil([&] { return area_order_live::openSockets(fp, no) > 0; }, std::chrono::seconds(2));
    test_loop::spin(std::chrono::milliseconds(50));
  }
  // Waits for `n` more order reads than `before`.
  bool waitReads(const std::string& no, size_t n) {
    // n is the total since the last clearRequests(), not an increase: after one read, the second
    // is awaited with 2.
    return test_loop::runUntil([&] { return count("GET", "/orders/" + no) >= n; }, std::chrono::seconds(5));
  }
  std::shared_ptr<OrderDetailState> state;
};

TEST_F(OrderStateTest, SideCallsFollowTheStatus) {
  struct Case {
    std::string status;
    nlohmann::json extra;
    bool review, afterSale, refunds, unread;
  };
  // The flags read review, after-sale, refunds, unread. A review is asked for once completed,
  // after-sale from delivered on, refunds when an amount was refunded whatever the status, and
  // unread until the order is completed or cancelled.
  const std::vector<Case> cases = {
      {"pending_payment", {}, false, false, false, true},
      {"paid", {}, false, false, false, true},
      {"picked_up", {{"refund_cents", 200}}, false, false, true, true},
      {"delivered", {}, false, true, false, true},
      {"completed", {}, true, true, false, false},
      {"cancelled", {{"refund_cents", 100}}, false, false, true, false},
  };
  for (const Case& c : cases) {
    const std::string no = addOrder(c.status, c.extra);
    orders().messages[no].push_back({{"to", "group"}, {"kind", "text"}, {"content", "hi"}, {"created_at", "x"}});
    fp.clearRequests();
    auto s = OrderDetailState::create(api, no);
    run(s->refresh());
    EXPECT_EQ(count("GET", "/orders/" + no), 1u) << c.status;
    EXPECT_EQ(count("GET", "/orders/" + no + "/events"), 1u) << c.status;
    EXPECT_EQ(count("GET", "/orders/" + no + "/review"), c.review ? 1u : 0u) << c.status;
    EXPECT_EQ(count("GET", "/orders/" + no + "/after-sale"), c.afterSale ? 1u : 0u) << c.status;
    EXPECT_EQ(count("GET", "/orders/" + no + "/refunds"), c.refunds ? 1u : 0u) << c.status;
    EXPECT_EQ(count("GET", "/food-safety/order/" + no), 1u) << c.status;
    EXPECT_EQ(count("GET", "/orders/" + no + "/unread"), c.unread ? 1u : 0u) << c.status;
    ASSERT_TRUE(s->_order) << c.status;
    // The one group message pushed above gives 1. For a finished order the count is never
    // requested and stays 0, though the message exists.
    EXPECT_EQ(s->_unread, c.unread ? 1 : 0) << c.status;
    EXPECT_EQ(s->_reviewLoaded, c.review) << c.status;
    // A completed order's review is fetched once only.
    run(s->refresh());
    // The count runs on since clearRequests(), so 1 after two refreshes means the second one
    // skipped the review.
    EXPECT_EQ(count("GET", "/orders/" + no + "/review"), c.review ? 1u : 0u) << c.status;
    s->close();
  }
}

TEST_F(OrderStateTest, FirstLoadErrorWords) {
  const std::string no = addOrder("paid");
  // Both fail: the order's message wins; the events alone: theirs.
  fp.fault("GET", "/orders/{no}", fake::Fault::reply(500, R"({"detail":"订单服务开小差了"})"));
  fp.fault("GET", "/orders/{no}/events", fake::Fault::reply(500, R"({"detail":"事件读不到"})"));
  auto s = OrderDetailState::create(api, no);
  run(s->refresh());
  EXPECT_EQ(s->_error, "订单服务开小差了");
  EXPECT_FALSE(s->_order);
  // Faults stay until cleared, so both go and the events fault alone is set again.
  fp.clearFaults();
  fp.fault("GET", "/orders/{no}/events", fake::Fault::reply(500, R"({"detail":"事件读不到"})"));
  run(s->refresh());
  EXPECT_EQ(s->_error, "事件读不到");
  fp.clearFaults();
  // A successful load removes the error left by the earlier tries.
  run(s->refresh());
  EXPECT_FALSE(s->_error);
  ASSERT_TRUE(s->_order);
  // Once loaded, a failure is silent and the last state stays.
  fp.fault("GET", "/orders/{no}", fake::Fault::reply(500, R"({"detail":"x"})"));
  run(s->refresh());
  EXPECT_FALSE(s->_error);
  EXPECT_TRUE(s->_order);
  s->close();
}

TEST_F(OrderStateTest, ReviewFetchFailureIsTriedAgain) {
  const std::string no = addOrder("completed");
  orders().reviews[no] = {{"id", 1}, {"merchant_rating", 5}, {"created_at", "2026-01-01T10:00:00"}};
  // Fails the first review read and lets the second through.
  fp.fault("GET", "/orders/{no}/review", fake::Fault::reply(502, R"({"detail":"网关错误"})").times(1));
  auto s = OrderDetailState::create(api, no);
  run(s->refresh());
  // A failed read must leave the flag unset; once set, later refreshes skip the review and it
  // would stay missing.
  EXPECT_FALSE(s->_reviewLoaded);
  EXPECT_FALSE(s->_review);
  run(s->refresh());
  EXPECT_TRUE(s->_reviewLoaded);
  ASSERT_TRUE(s->_review);
  EXPECT_EQ(s->_review->merchantRating, 5);
  s->close();
}

TEST_F(OrderStateTest, FramesThatRefresh) {
  // A refresh needs a JSON object whose type is a string naming a known event. Broken text, an
  // array or a number as type must be ignored without an exception.
  const std::vector<std::pair<std::string, bool>> frames = {
      {R"({"type":"order_status"})", true},  {R"({"type":"rider_assigned","x":1})", true},
      {R"({"type":"chat"})", false},         {R"({"status":"paid"})", false},
      {R"(not json)", false},                {R"(["order_status"])", false},
      {R"({"type":7})", false},
  };
  for (const auto& [text, refreshes] : frames) EXPECT_EQ(order_detail::frameRefreshes(text), refreshes) << text;

  const std::string no = addOrder("paid");
  open(no);
  ASSERT_EQ(area_order_live::openSockets(fp, no), 1);
  EXPECT_NE(fp.sockets("/ws/orders/{no}").back()->request().queryValue("token"), std::nullopt);
  for (const auto& [text, refreshes] : frames) {
    // Cleared per frame so the count belongs to that frame alone. Seven waits of 300 ms stay well
    // under the 15 second poll, which would otherwise add a read.
    fp.clearRequests();
    area_order_live::push(fp, no, text);
    test_loop::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(count("GET", "/orders/" + no), refreshes ? 1u : 0u) << text;
  }
  // A status change on the server reaches the page by itself.
  area_order_live::setStatus(fp, no, "accepted");
  EXPECT_TRUE(test_loop::runUntil([&] { return state->_order->status == models::OrderStatus::accepted; }));
}

TEST_F(OrderStateTest, ReconnectsEveryFiveSecondsWhileOpen) {
  test_loop::VirtualClock clock;
  const std::string no = addOrder("picked_up");
  open(no);
  ASSERT_EQ(fp.sockets("/ws/orders/{no}").size(), 1u);
  // The next two handshakes are refused, so attempts 1 and 2 fail and attempt 3 connects. A
  // refusal has to arm the next try just as a drop does.
  fp.handshakeFault("/ws/orders/{no}", {.status = 403, .remaining = 2});
  fp.sockets("/ws/orders/{no}").back()->drop();
  test_loop::spin(std::chrono::milliseconds(200));
  // A lost socket is not shown to the user as an error.
  EXPECT_EQ(state->_error, std::nullopt);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const size_t before = fp.requestsTo("GET", "/ws/orders/" + no).size();
    // Four seconds bring no attempt, the fifth brings exactly one. The poll may also fire in this
    // time, but its requests go to another path and are not counted.
    kv_clock::advance(std::chrono::seconds(4));
    test_loop::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(fp.requestsTo("GET", "/ws/orders/" + no).size(), before) << attempt;
    kv_clock::advance(std::chrono::seconds(1));
    EXPECT_TRUE(test_loop::runUntil(
        [&] { return fp.requestsTo("GET", "/ws/orders/" + no).size() == before + 1; }, std::chrono::seconds(3)))
        << attempt;
    // Lets the answer to the handshake arrive, so the next wait is set before the clock moves
    // again.
    test_loop::spin(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(area_order_live::openSockets(fp, no), 1);
  // Completed: a drop is not followed by a reconnect, and the poll has stopped.
  area_order_live::setStatus(fp, no, "completed");
  ASSERT_TRUE(test_loop::runUntil([&] { return state->_order->status == models::OrderStatus::completed; }));
  EXPECT_FALSE(state->polling());
  const size_t before = fp.requestsTo("GET", "/ws/orders/" + no).size();
  fp.sockets("/ws/orders/{no}").back()->drop();
  test_loop::spin(std::chrono::milliseconds(200));
  // Twenty seconds would hold four reconnect periods and one poll.
  kv_clock::advance(std::chrono::seconds(20));
  test_loop::spin(std::chrono::milliseconds(200));
  EXPECT_EQ(fp.requestsTo("GET", "/ws/orders/" + no).size(), before);
}

TEST_F(OrderStateTest, PollFollowsTheLifecycle) {
  test_loop::VirtualClock clock;
  const std::string no = addOrder("accepted");
  open(no);
  EXPECT_TRUE(state->polling());
  fp.clearRequests();
  // One full poll period.
  kv_clock::advance(std::chrono::seconds(15));
  EXPECT_TRUE(waitReads(no, 1));
  for (auto s : {lifecycle::State::inactive, lifecycle::State::hidden, lifecycle::State::detached}) {
    // Starting again from resumed makes each of the three states a fresh change; the short spin
    // lets the refresh that resuming causes finish.
    lifecycle::state().set(lifecycle::State::resumed);
    test_loop::spin(std::chrono::milliseconds(100));
    lifecycle::state().set(s);
    EXPECT_FALSE(state->polling()) << lifecycle::nameOf(s);
  }
  fp.clearRequests();
  // Forty seconds cover two poll periods, so a poll still running would be seen.
  kv_clock::advance(std::chrono::seconds(40));
  test_loop::spin(std::chrono::milliseconds(200));
  EXPECT_EQ(count("GET", "/orders/" + no), 0u);
  EXPECT_EQ(area_order_live::openSockets(fp, no), 1);  // the socket stays
  // Resumed: a refresh at once and the period starts again.
  lifecycle::state().set(lifecycle::State::resumed);
  EXPECT_TRUE(waitReads(no, 1));
  EXPECT_TRUE(state->polling());
  // Fourteen seconds after resuming there is still just the immediate read, and the fifteenth
  // brings the second. The period thus counts from the resume, not from the old schedule.
  kv_clock::advance(std::chrono::seconds(14));
  test_loop::spin(std::chrono::milliseconds(200));
  EXPECT_EQ(count("GET", "/orders/" + no), 1u);
  kv_clock::advance(std::chrono::seconds(1));
  EXPECT_TRUE(waitReads(no, 2));
}

TEST_F(OrderStateTest, CloseMidRefreshLeavesNothing) {
  test_loop::VirtualClock clock;
  const std::string no = addOrder("paid");
  // The reply takes 300 ms and close() comes after about 50, so it falls in the middle of the
  // first refresh.
  fp.fault("GET", "/orders/{no}", fake::Fault::lateHead(std::chrono::milliseconds(300)));
  state = OrderDetailState::create(api, no);
  bool changed = false;
  state->changed.connect([&] { changed = true; });
  state->start();
  test_loop::spin(std::chrono::milliseconds(50));
  state->close();
  // Outlasts the late reply, which must neither signal a change nor fill in the order.
  test_loop::spin(std::chrono::milliseconds(500));
  EXPECT_FALSE(changed);
  EXPECT_FALSE(state->_order);
  EXPECT_FALSE(state->polling());
  // The virtual clock was in place before start(), so a poll or reconnect timer left behind would
  // be counted here.
  EXPECT_EQ(timer::pendingVirtual(), 0u);
  EXPECT_EQ(area_order_live::openSockets(fp, no), 0);
}

TEST_F(OrderStateTest, SocketOnlyForTheOwner) {
  // The ampersand in the token must be encoded, or the query would split there and the token
  // arrive cut short.
  EXPECT_EQ(order_detail::socketPath("A 1", "t&k"), "/ws/orders/A%201?token=t%26k");
  const std::string no = addOrder("paid");
  auto other = fp.signedInUser("别人");
  // Keeps the session but swaps in the token of another user, who does not own the order.
  ApiClient::TestSession s = session();
  s.token = other.second;
  api.testSession(s);
  state = OrderDetailState::create(api, no);
  state->start();
  test_loop::runUntil([&] { return state->_error.has_value(); });
  EXPECT_EQ(state->_error, "订单不存在");
  test_loop::runUntil([&] { return !fp.sockets("/ws/orders/{no}").empty(); }, std::chrono::seconds(2));
  test_loop::spin(std::chrono::milliseconds(200));
  // One connection was made and none stays open. The 200 ms wait is far below the five second
  // reconnect, so no second attempt mixes in.
  EXPECT_EQ(fp.sockets("/ws/orders/{no}").size(), 1u);
  EXPECT_EQ(area_order_live::openSockets(fp, no), 0);
}

}  // namespace
