/*
 * Tests the paged order list, its card texts and the throttled order counts against the fake
 * platform. A list test seeds orders first, then load() creates the state, hooks its callbacks and
 * waits for the first page. From there the test drives loadMore or reset and compares the requests
 * the platform recorded with what the list holds. The merge and text tests call free functions on
 * hand-built models and never create a list.
 */
#include "app/orders/order_list.h"
#include "orders_fixture.h"
#include "shared/client/url_build.h"
#include "shared/models/iso_time.h"

namespace {

using order_list::OrderListState;

class OrderListTest : public OrdersTest {
 protected:
  // Tests that never call load() leave list null, hence the check before unmounting.
  ~OrderListTest() override {
    if (list) list->unmount();
  }
  // `n` orders created one minute apart, the first the newest; statuses cycle through `statuses`.
  std::vector<std::string> addOrders(int n, std::vector<std::string> statuses = {"completed"}) {
    std::vector<std::string> nos;
    for (int i = 0; i < n; ++i) {
      // Order i is stamped i minutes before 12:00, so of 25 orders the last has 11:36. Distinct
      // times give paging a clear cursor, and the returned numbers follow the newest-first order
      // in which the list shows them.
      const auto t = iso_time::utcMillis(*iso_time::parse("2026-05-01T12:00:00Z") - std::chrono::minutes(i));
      nos.push_back(addOrder(statuses[size_t(i) % statuses.size()], {{"created_at", t}}));
    }
    return nos;
  }
  // The callbacks are set before reset(), so the channels and messages of the first page are
  // caught too. channels keeps the latest set reported, while snacks collects the messages one
  // after another.
  void load() {
    list = OrderListState::create(api);
    list->onChannels = [this](std::set<std::string> k) { channels = std::move(k); };
    list->onSnack = [this](const std::string& m) { snacks.push_back(m); };
    list->reset();
    ASSERT_TRUE(test_loop::runUntil([&] { return !list->loading(); }));
  }
  std::shared_ptr<OrderListState> list;
  std::set<std::string> channels;
  std::vector<std::string> snacks;
};

TEST_F(OrderListTest, UnreadForTheFirstSixOpenOrdersOnly) {
  // 20 orders, 8 of them open.
  std::vector<std::string> statuses(20, "completed");
  // The open orders sit at even places, mixed with completed ones, so the first six open are 0, 2,
  // 4, 6, 8 and 10. Order 12 is open and has a message as well, yet it is past the sixth and reads
  // 0.
  for (int i : {0, 2, 4, 6, 8, 10, 12, 14}) statuses[size_t(i)] = "paid";
  const auto nos = addOrders(20, statuses);
  for (const auto& no : nos) orders().messages[no].push_back({{"to", "group"}, {"kind", "text"}, {"content", "x"}, {"created_at", "x"}});
  fp.clearRequests();
  load();
  size_t unreadCalls = 0;
  for (const auto& r : fp.requests())
    if (r.path.ends_with("/unread")) ++unreadCalls;
  EXPECT_EQ(unreadCalls, 6u);
  EXPECT_EQ(list->unread(nos[10]), 1);
  EXPECT_EQ(list->unread(nos[12]), 0);
  // A page of exactly 20 is as long as the limit, so the list cannot tell yet that nothing
  // follows.
  EXPECT_FALSE(list->noMore());
  EXPECT_EQ(channels, (std::set<std::string>{"food"}));
}

TEST_F(OrderListTest, PagesByCreationTimeAndEndShort) {
  const auto nos = addOrders(25);
  load();
  ASSERT_EQ(list->orders().size(), 20u);
  // The second call finds the first still in flight and sends nothing: two requests in total, the
  // first load and one page.
  list->loadMore(false);
  list->loadMore(false);  // one at a time
  ASSERT_TRUE(test_loop::runUntil([&] { return !list->loadingMore(); }));
  EXPECT_EQ(count("GET", "/orders"), 2u);
  // The cursor is the creation time of the last order held, here the 20th, encoded for the query.
  EXPECT_EQ(fp.requestsTo("GET", "/orders").back().rawQuery,
            "limit=20&before=" + url_build::encodeComponent(list->orders()[19].createdAt));
  EXPECT_EQ(list->orders().size(), 25u);
  // The second page brings 5 of a possible 20, and a short page marks the end.
  EXPECT_TRUE(list->noMore());
  list->loadMore(false);
  // Time for a stray request to show itself before the count is checked again.
  test_loop::spin(std::chrono::milliseconds(100));
  EXPECT_EQ(count("GET", "/orders"), 2u);
}

TEST_F(OrderListTest, AFailedPageDoesNotLoopOnTheShortListRule) {
  addOrders(25);
  load();
  fp.fault("GET", "/orders", fake::Fault::reply(500, R"({"detail":"翻页失败"})"));
  // A filter that matches nothing: every draw asks for a page.
  for (int draw = 0; draw < 10; ++draw) {
    // This is the path a draw takes: ask the rule first, then load with true. After the one
    // failure the rule must stay false, or ten draws would send ten requests and show ten
    // messages.
    if (list->wantsShortListPage(0, std::nullopt)) list->loadMore(true);
    test_loop::spin(std::chrono::milliseconds(60));
  }
  EXPECT_EQ(count("GET", "/orders"), 2u);
  EXPECT_EQ(snacks, std::vector<std::string>{"翻页失败"});
  // A scroll near the end tries again.
  fp.clearFaults();
  list->loadMore(false);
  ASSERT_TRUE(test_loop::runUntil([&] { return list->noMore(); }));
  EXPECT_EQ(list->orders().size(), 25u);
}

TEST_F(OrderListTest, APullDuringALaterPageLosesNoOrder) {
  auto nos = addOrders(45, {"completed", "paid"});
  load();
  list->loadMore(false);
  ASSERT_TRUE(test_loop::runUntil([&] { return list->orders().size() == 40u && !list->loadingMore(); }));
  // Page three is slow; a paid order and a pull come while it is on its way.
  fp.fault("GET", "/orders", fake::Fault::lateHead(std::chrono::milliseconds(400)).times(1));
  // Waiting until the third request is recorded makes sure the page is really under way before the
  // pull. The delay holds for one request, so the reload itself is answered promptly.
  list->loadMore(false);
  ASSERT_TRUE(test_loop::runUntil([&] { return count("GET", "/orders") == 3u; }));
  ASSERT_TRUE(list->loadingMore());
  // One minute newer than the newest so far, so it belongs at the front of the expected numbers,
  // now 46.
  nos.insert(nos.begin(), addOrder("paid", {{"created_at", iso_time::utcMillis(*iso_time::parse("2026-05-01T12:01:00Z"))}}));
  list->reset();
  ASSERT_TRUE(test_loop::runUntil([&] { return !list->loading(); }));
  // The reset frees the paging flag though the old request is unanswered; otherwise no further
  // page could be asked for.
  EXPECT_FALSE(list->loadingMore());
  // The late page lands under the old ticket and is dropped.
  test_loop::settle(std::chrono::milliseconds(600));
  // 600 ms outlasts the 400 ms delay. Had the late page been appended, there would be more than 20
  // here.
  ASSERT_EQ(list->orders().size(), 20u);
  // 46 orders come as 20, 20 and 6, so two more pages end the loop.
  while (!list->noMore()) {
    list->loadMore(false);
    ASSERT_TRUE(test_loop::runUntil([&] { return !list->loadingMore(); }));
  }
  std::vector<std::string> shown;
  for (const auto& o : list->orders()) shown.push_back(o.orderNo);
  // One comparison catches a lost order, a duplicate and a wrong sequence.
  EXPECT_EQ(shown, nos);
  EXPECT_TRUE(snacks.empty());
}

TEST_F(OrderListTest, MergeAndCutOff) {
  auto order = [](const std::string& at) {
    models::Order o;
    o.status = models::OrderStatus::paid;
    o.createdAt = at;
    return o;
  };
  auto stay = [](const std::string& at) {
    models::StayOrder s;
    s.status = "paid";
    s.createdAt = at;
    return s;
  };
  const std::vector<models::Order> os = {order("2026-05-01T12:00:00Z"), order("2026-05-01T11:00:00Z")};
  const std::vector<models::StayOrder> ss = {stay("2026-05-01T12:30:00Z"), stay("2026-05-01T11:00:00Z"),
                                             stay("2026-05-01T10:00:00Z")};
  // Writes one letter per entry, o for an order and s for a stay, so a merged list compares as a
  // short string.
  auto kinds = [](const std::vector<order_list::Entry>& v) {
    std::string k;
    for (const auto& e : v) k += std::holds_alternative<const models::Order*>(e) ? 'o' : 's';
    return k;
  };
  // More pages: the stay before the last order waits; a tie goes to the order.
  EXPECT_EQ(kinds(order_list::visible(os, ss, OrderFilter::all, std::nullopt, false)), "soos");
  // With no page left, no order can still arrive above the 10:00 stay, so it is shown.
  EXPECT_EQ(kinds(order_list::visible(os, ss, OrderFilter::all, std::nullopt, true)), "sooss");
  // Stays alone have no later order pages to wait for, so the cut-off does not apply.
  EXPECT_EQ(kinds(order_list::visible(os, ss, OrderFilter::all, std::string("stay"), false)), "sss");
  EXPECT_EQ(kinds(order_list::visible(os, ss, OrderFilter::all, std::string("food"), false)), "oo");
  EXPECT_EQ(kinds(order_list::visible(os, ss, OrderFilter::toReview, std::nullopt, true)), "");
}

TEST_F(OrderListTest, CardTexts) {
  models::Order send;
  send.orderKind = "errand";
  send.pickupAddress = "广东省深圳市南山区科技园路1号";
  send.address = "北京市朝阳区建国路88号";
  send.deliveryFeeCents = 1000;
  send.commissionCents = 20;
  send.status = models::OrderStatus::pickedUp;
  EXPECT_EQ(order_list::cardTitle(send), "帮我送 · 科技园路 → 建国路");
  // Of the 1000 cents, 20 go to the platform, which leaves 9.80. With no commission recorded the
  // next case shows the whole fee instead.
  EXPECT_EQ(order_list::cardLine(send), "跑腿费 ¥9.80 + 平台 2% ¥0.20");
  send.commissionCents = 0;
  EXPECT_EQ(order_list::cardLine(send), "跑腿费 ¥10.00 · 含平台 2%");
  // The name is cut after eight characters; in the two cases below it ends at the house number,
  // and leading spaces are dropped.
  EXPECT_EQ(order_list::placeShort("广东省广州市天河区珠江新城花城大道中段"), "珠江新城花城大道…");
  EXPECT_EQ(order_list::placeShort("四川省成都市锦江区春熙路 9 号便利店"), "春熙路");
  EXPECT_EQ(order_list::placeShort("  春熙路 9 号"), "春熙路");

  test_loop::VirtualClock clock;
  // A fixed wall time keeps now() the same between setting the arrival time and reading the text.
  kv_clock::setVirtualWall(*iso_time::parse("2026-05-01T12:00:00+08:00"));
  models::Order food;
  food.status = models::OrderStatus::pickedUp;
  food.etaAt = iso_time::utcMillis(kv_clock::now() + std::chrono::seconds(90));
  // 90 seconds are 1.5 minutes and show as 2; an arrival time already past drops the estimate.
  EXPECT_EQ(order_list::statusText(food, kv_clock::now()), "配送中 · 约 2 分钟");
  food.etaAt = iso_time::utcMillis(kv_clock::now() - std::chrono::seconds(30));
  EXPECT_EQ(order_list::statusText(food, kv_clock::now()), "配送中");
  food.status = models::OrderStatus::completed;
  EXPECT_EQ(order_list::statusText(food, kv_clock::now()), "已完成 · 待评价");
  send.status = models::OrderStatus::ready;
  EXPECT_EQ(order_list::statusText(send, kv_clock::now()), "等骑手接单");

  EXPECT_EQ(order_list::emptyText(std::nullopt, OrderFilter::all), "还没有订单\n去点一单支持身边小店吧");
  EXPECT_EQ(order_list::emptyText(std::nullopt, OrderFilter::refund), "没有退款售后的订单");
  EXPECT_EQ(order_list::channelIndex(std::string("errand")) > order_list::channelIndex(std::string("food")), true);
  EXPECT_EQ(order_list::channelIndex(std::nullopt), -1);
}

TEST_F(OrderListTest, CountsAtMostOncePerFiveSeconds) {
  test_loop::VirtualClock clock;
  order_list::CountsLoader loader;
  LifeToken owner;
  int applied = 0;
  auto once = [&] {
    loader.load(api, owner.guard(), [&](OrderCounts) { ++applied; });
    // The condition is never true, so this simply runs the loop for 200 ms and lets a reply
    // arrive.
    test_loop::runUntil([&] { return false; }, std::chrono::milliseconds(200));
  };
  // Calls fall at 0, 3 and 6 seconds. The one at 3 is within five seconds of the first and is
  // dropped, callback included; the one at 6 goes out.
  once();
  kv_clock::advance(std::chrono::seconds(3));
  once();
  kv_clock::advance(std::chrono::seconds(3));
  once();
  EXPECT_EQ(count("GET", "/orders/counts"), 2u);
  EXPECT_EQ(applied, 2);
  // Signed out: no request.
  api.testSession([&] {
    ApiClient::TestSession s = session();
    s.token.reset();
    return s;
  }());
  // Ten seconds clear the throttle, so the missing token alone can hold the request back.
  kv_clock::advance(std::chrono::seconds(10));
  once();
  EXPECT_EQ(count("GET", "/orders/counts"), 2u);
}

}  // namespace
