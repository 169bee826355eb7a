// The screens' states against the fake platform: the hotel search and its demo path, the
// checkout's outcomes, the stay detail's reloads on the virtual clock and its "none"
// rules, errand quotes and their order, the rider's glide, tickets and complaints.
#include <gtest/gtest.h>

#include "app/stays/stays_states.h"
#include "runtime/lifecycle.h"
#include "stays_fixture.h"

namespace {

using namespace std::chrono_literals;
using Json = json_keys::Json;

// ---- hotel search ----

class HotelSearch : public StaysTest {
 protected:
  std::shared_ptr<HotelListState> open(double lat, double lng) {
    auto s = std::make_shared<HotelListState>(api, lat, lng);
    states.push_back(s);
    return s;
  }
  void search(HotelListState& s) {
    fp.clearRequests();
    test_loop::await(s.search());
  }
  std::vector<std::string> queries() const {
    std::vector<std::string> out;
    for (const auto& r : fp.requestsTo("GET", "/stays/hotels")) out.push_back(r.rawQuery);
    return out;
  }
  std::string dates() const {
    const StayRange t = StayRange::tonight();
    return "checkin=" + t.checkinStr() + "&checkout=" + t.checkoutStr();
  }
  ~HotelSearch() override {
    for (auto& s : states) s->unmount();
  }
  std::vector<std::shared_ptr<HotelListState>> states;
};

TEST_F(HotelSearch, FirstQueryBlankQueryFiltersAndFailures) {
  auto s = open(30.65, 104.07);
  EXPECT_TRUE(s->loading());
  search(*s);
  EXPECT_EQ(queries(), std::vector<std::string>{"lat=30.65&lng=104.07&" + dates() + "&sort=comprehensive"});
  EXPECT_FALSE(s->loading());
  EXPECT_FALSE(s->demo());
  EXPECT_EQ(s->hotels().size(), 5u);  // the Hangzhou hotel is far away
  s->query = "   ";
  search(*s);
  EXPECT_EQ(queries().size(), 1u);
  EXPECT_EQ(queries()[0].find("q="), std::string::npos);
  s->query = " 客栈 ";
  s->sort = "price";
  s->toggleTier("economy");
  s->minPriceCents = 30000;
  search(*s);
  EXPECT_EQ(queries(), std::vector<std::string>{"lat=30.65&lng=104.07&" + dates() +
                                               "&q=%E5%AE%A2%E6%A0%88&sort=price&tier=economy&min_price_cents=30000"});
  ASSERT_EQ(s->hotels().size(), 1u);
  EXPECT_EQ(s->hotels()[0].name, "宽窄巷子客栈");
  s->toggleTier("economy");  // the selected chip clears the tier
  EXPECT_FALSE(s->tier);
  // A failure shows its message and keeps the hotels behind it.
  fp.fault("GET", "/stays/hotels", fake::Fault::reply(500, R"({"detail":"服务开小差了"})").times(1));
  search(*s);
  EXPECT_EQ(s->error(), "服务开小差了");
  EXPECT_EQ(s->hotels().size(), 1u);
  search(*s);
  EXPECT_FALSE(s->error());
}

TEST_F(HotelSearch, DemoCityOnlyForAnEmptyResultWithoutQuery) {
  auto far = open(39.9, 116.4);
  search(*far);
  ASSERT_EQ(queries().size(), 2u);
  EXPECT_EQ(queries()[1], "lat=30.6612&lng=104.0823&" + dates() + "&sort=comprehensive");
  EXPECT_TRUE(far->demo());
  EXPECT_FALSE(far->hotels().empty());
  // A query never asks the demo city.
  far->query = "锦程";
  search(*far);
  EXPECT_EQ(queries().size(), 1u);
  EXPECT_TRUE(far->hotels().empty());
  EXPECT_FALSE(far->demo());
  // Nothing in the demo city either: the empty view, no note.
  far->query.clear();
  far->maxPriceCents = 100;
  search(*far);
  EXPECT_EQ(queries().size(), 2u);
  EXPECT_TRUE(far->hotels().empty());
  EXPECT_FALSE(far->demo());
}

TEST_F(HotelSearch, OverlappingSearchesApplyAsTheyEnd) {
  auto s = open(30.65, 104.07);
  fp.fault("GET", "/stays/hotels", fake::Fault::lateHead(400ms).times(1));
  s->query = "客栈";
  auto slow = s->search();
  s->query = "";
  test_loop::await(s->search());
  EXPECT_EQ(s->hotels().size(), 5u);
  test_loop::await(std::move(slow));
  EXPECT_EQ(s->hotels().size(), 1u);  // the later ending wins, as written
}

// ---- hotel detail and checkout ----

TEST_F(StaysTest, DetailQuotesOneNightlyEntryPerNight) {
  const Day in = stay_range::today() + std::chrono::days{3};
  auto s = std::make_shared<HotelDetailState>(api, 301, StayRange(in, in + std::chrono::days{2}));
  test_loop::await(s->load());
  ASSERT_TRUE(s->detail());
  const auto& rooms = s->detail()->rooms;
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms[0].nightly.size(), 2u);
  EXPECT_EQ(rooms[0].leftQty, 2);
  EXPECT_FALSE(rooms[2].bookable);
  s->changeRange(StayRange(in, in + std::chrono::days{4}));
  EXPECT_FALSE(s->detail());
  ASSERT_TRUE(until([&] { return s->detail().has_value(); }));
  EXPECT_EQ(s->detail()->rooms[0].nightly.size(), 4u);
  EXPECT_EQ(test_loop::await(s->reviews()).size(), 2u);
  fp.fault("GET", "/stays/hotels/{id}/reviews", fake::Fault::reply(500, "{}"));
  EXPECT_TRUE(test_loop::await(s->reviews()).empty());
  s->unmount();
}

class Checkout : public StaysTest {
 protected:
  Checkout() {
    const Day in = stay_range::today() + std::chrono::days{3};
    range.emplace(in, in + std::chrono::days{2});
    auto d = std::make_shared<HotelDetailState>(api, 301, *range);
    test_loop::await(d->load());
    quote = d->detail()->rooms[0];
    d->unmount();
    state = std::make_shared<StayCheckoutState>(api, quote, *range, "演示用户");
    state->snack.connect([this](const StaySnack& s) { snacks.push_back(s.text); });
  }
  ~Checkout() override { state->unmount(); }
  std::optional<StayCheckoutState::Submitted> submit(StayCheckoutState::Pay pay) {
    return test_loop::await(state->submit(std::move(pay)));
  }
  StayCheckoutState::Pay mockPay() {
    ApiClient* c = &api;
    return [c](models::StayOrder o) -> Task<std::optional<models::StayOrder>> {
      try {
        models::StayOrder paid = co_await c->payStayMock(o.orderNo);
        co_return paid;
      } catch (const ApiException&) {
        co_return std::nullopt;  // the payment service has told the user
      }
    };
  }
  std::optional<StayRange> range;
  models::RoomQuote quote;
  std::shared_ptr<StayCheckoutState> state;
  std::vector<std::string> snacks;
};

TEST_F(Checkout, RoomsGuestChecksAndTheBody) {
  EXPECT_EQ(state->maxQty(), 2);  // two rooms left
  state->addRoom();
  state->addRoom();
  EXPECT_EQ(state->rooms(), 2);
  EXPECT_EQ(state->totalCents(), *quote.totalCents * 2);
  state->removeRoom();
  state->removeRoom();
  EXPECT_EQ(state->rooms(), 1);
  for (const char* phone : {"1380013800", "23800138000", "138 0013 8000"}) {
    state->guestPhone = phone;
    EXPECT_FALSE(submit(mockPay()));
  }
  state->guestName = "  ";
  state->guestPhone = "13800138000";
  EXPECT_FALSE(submit(mockPay()));
  EXPECT_EQ(snacks.size(), 4u);
  EXPECT_EQ(snacks.back(), "请填写入住人姓名和 11 位手机号");
  EXPECT_EQ(count("POST", "/stays/orders"), 0u);

  state->guestName = " 王小明 ";
  state->guestPhone = " 13800138000 ";
  state->arrivalNote = "22:00 以后(请保留房间)";
  auto done = submit(mockPay());
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->paid);
  EXPECT_EQ(done->order.status, "paid");
  const auto created = fp.requestsTo("POST", "/stays/orders");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].body, R"({"room_type_id":3010,"checkin_date":")" + range->checkinStr() + R"(","checkout_date":")" +
                                 range->checkoutStr() +
                                 R"x(","rooms_qty":1,"guest_name":"王小明","guest_phone":"13800138000","arrival_note":"22:00 以后(请保留房间)"})x");
}

TEST_F(Checkout, PaymentRefusedOrBrokenStillEndsOnTheResultPage) {
  state->guestPhone = "13800138000";
  fp.fault("POST", "/stays/orders/{no}/pay/mock", fake::Fault::reply(403, R"({"detail":"模拟支付已关闭"})").times(1));
  auto refused = submit(mockPay());
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->paid);
  EXPECT_EQ(refused->order.status, "created");

  // Any other failure while paying: the order exists, so no second one can be made.
  auto again = std::make_shared<StayCheckoutState>(api, quote, *range, "演示用户");
  again->guestPhone = "13800138000";
  std::vector<std::string> said;
  again->snack.connect([&](const StaySnack& s) { said.push_back(s.text); });
  auto broken = [](models::StayOrder) -> Task<std::optional<models::StayOrder>> {
    throw std::runtime_error("支付插件崩溃");
    co_return std::nullopt;
  };
  auto done = test_loop::await(again->submit(broken));
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->paid);
  // An exception's own text is a developer's: the page says the fixed words.
  EXPECT_EQ(said, std::vector<std::string>{api_errors::kOther});
  EXPECT_EQ(count("POST", "/stays/orders"), 2u);
  again->unmount();

  // A refused create keeps the form for another try.
  EXPECT_TRUE(state->submitting());  // the page was replaced: never cleared on that path
  state = std::make_shared<StayCheckoutState>(api, quote, *range, "演示用户");
  state->snack.connect([this](const StaySnack& s) { snacks.push_back(s.text); });
  state->guestPhone = "13800138000";
  fp.fault("POST", "/stays/orders", fake::Fault::reply(409, R"({"detail":"房间已订满"})").times(1));
  EXPECT_FALSE(submit(mockPay()));
  ASSERT_FALSE(snacks.empty());
  EXPECT_EQ(snacks.back(), "房间已订满");
  EXPECT_FALSE(state->submitting());
}

// ---- stay order detail ----

class StayDetail : public StaysTest {
 protected:
  std::shared_ptr<StayOrderDetailState> open(const std::string& no) {
    auto s = std::make_shared<StayOrderDetailState>(api, no);
    s->start();
    opened.push_back(s);
    EXPECT_TRUE(until([&] { return s->order().has_value(); }));
    return s;
  }
  size_t loads(const std::string& no) { return count("GET", "/stays/orders/" + no); }
  ~StayDetail() override {
    for (auto& s : opened) s->unmount();
  }
  test_loop::VirtualClock clock;
  std::vector<std::shared_ptr<StayOrderDetailState>> opened;
};

TEST_F(StayDetail, CreatedReloadsEveryTenSecondsEvenHiddenConfirmedDoesNot) {
  const std::string created = stayIn("created"), confirmed = stayIn("confirmed");
  auto a = open(created);
  auto b = open(confirmed);
  lifecycle::state().set(lifecycle::State::hidden);
  for (int i = 0; i < 3; ++i) {
    kv_clock::advance(10s);
    ASSERT_TRUE(until([&] { return loads(created) == size_t(i) + 2; }));
  }
  EXPECT_EQ(loads(confirmed), 1u);
  lifecycle::state().set(lifecycle::State::resumed);
  // Paid on the hotel's side: still reloaded; confirmed: no more.
  area_stays_vouchers::setStayStatus(fp, created, "confirmed");
  kv_clock::advance(10s);
  ASSERT_TRUE(until([&] { return a->order()->status == "confirmed"; }));
  const size_t now = loads(created);
  kv_clock::advance(30s);
  test_loop::spin(100ms);
  EXPECT_EQ(loads(created), now);
  // Three GETs per load, one after the other: the booking, then the after-sale case.
  const auto& reqs = fp.requests();
  EXPECT_EQ(reqs.back().path, "/stays/orders/" + created + "/aftersale");
}

TEST_F(StayDetail, ActionsByStatusDateAndCase) {
  auto paid = open(stayIn("paid"));
  EXPECT_TRUE(paid->canCancel());
  EXPECT_FALSE(paid->canClaimNoRoom(stay_range::today() + std::chrono::days{30}));
  EXPECT_FALSE(open(stayIn("created"))->canCancel());
  const std::string no = stayIn("confirmed");
  auto c = open(no);
  const Day checkin = *stay_range::parseDate(c->order()->checkinDate);
  EXPECT_TRUE(c->canCancel());
  EXPECT_FALSE(c->canClaimNoRoom(checkin));  // a pending case hides it
  stays().stayAfterSales[no]["status"] = "refused";
  test_loop::await(c->load());
  EXPECT_FALSE(c->canClaimNoRoom(checkin - std::chrono::days{1}));  // the day before
  EXPECT_TRUE(c->canClaimNoRoom(checkin));                          // from midnight of the day
  EXPECT_FALSE(c->canNegotiate());                                  // limited_free
  stays().stayOrders[no]["cancel_policy"] = "strict";
  test_loop::await(c->load());
  EXPECT_TRUE(c->canNegotiate());
  stays().stayAfterSales[no]["status"] = "pending";
  test_loop::await(c->load());
  EXPECT_FALSE(c->canNegotiate());
}

TEST_F(StayDetail, OnlyA404MeansNoReviewOrCase) {
  const std::string no = stayIn("completed");
  stays().stayReviews[no] = {{"id", 1}, {"rating", 4}, {"comment", "不错"}};
  auto s = open(no);
  ASSERT_TRUE(s->review());
  ASSERT_TRUE(s->aftersale());
  EXPECT_FALSE(s->canReview());
  fp.fault("GET", "/stays/orders/{no}/review", fake::Fault::reply(500, "{}").times(1));
  fp.fault("GET", "/stays/orders/{no}/aftersale", fake::Fault::dropBeforeHead().times(1));
  test_loop::await(s->load());
  EXPECT_TRUE(s->review());     // a failure keeps what was shown
  EXPECT_TRUE(s->aftersale());  // and offers no second case
  stays().stayReviews.erase(no);
  stays().stayAfterSales.erase(no);
  test_loop::await(s->load());
  EXPECT_FALSE(s->review());
  EXPECT_FALSE(s->aftersale());
  EXPECT_TRUE(s->canReview());
  // A failed order load keeps the booking and only notes the error.
  fp.fault("GET", "/stays/orders/{no}", fake::Fault::reply(500, R"({"detail":"忙"})").times(1));
  test_loop::await(s->load());
  EXPECT_EQ(s->error(), "忙");
  EXPECT_TRUE(s->order());
}

TEST_F(StayDetail, OlderLoadsAreDropped) {
  const std::string no = stayIn("paid");
  auto s = open(no);
  fp.fault("GET", "/stays/orders/{no}", fake::Fault::lateHead(500ms).times(1));
  auto slow = s->load();  // would bring back "paid"
  test_loop::spin(50ms);
  area_stays_vouchers::setStayStatus(fp, no, "confirmed");
  test_loop::await(s->load());
  EXPECT_EQ(s->order()->status, "confirmed");
  test_loop::await(std::move(slow));
  EXPECT_EQ(s->order()->status, "confirmed");
}

TEST_F(StayDetail, CancelAftersaleAndReviewCalls) {
  const std::string no = stayIn("confirmed");
  stays().stayOrders[no]["cancel_policy"] = "first_night";
  auto s = open(no);
  const auto preview = test_loop::await(api.stayCancelPreview(no));
  EXPECT_GT(preview.penaltyCents, 0);
  EXPECT_EQ(preview.refundCents + preview.penaltyCents, s->order()->totalCents);
  std::vector<std::string> said;
  s->snack.connect([&](const StaySnack& x) { said.push_back(x.text); });
  auto call = [](ApiClient* c, std::string no) -> Task<void> { co_await c->createStayAftersale(no, "nego_refund", ""); };
  EXPECT_FALSE(test_loop::await(s->act(call(&api, no), "已提交,等待商家处理")));  // a case is pending
  EXPECT_EQ(said, std::vector<std::string>{"已有处理中的售后"});
  stays().stayAfterSales.erase(no);
  EXPECT_TRUE(test_loop::await(s->act(call(&api, no), "已提交,等待商家处理")));
  EXPECT_EQ(fp.requestsTo("POST", "/stays/orders/" + no + "/aftersale").back().body, R"({"kind":"nego_refund","note":""})");
  ASSERT_TRUE(until([&] { return s->aftersale() && s->aftersale()->status == "pending"; }));
  auto cancel = [](ApiClient* c, std::string no) -> Task<void> { co_await c->cancelStayOrder(no); };
  EXPECT_TRUE(test_loop::await(s->act(cancel(&api, no))));
  ASSERT_TRUE(until([&] { return s->order()->status == "cancelled"; }));
  EXPECT_FALSE(s->canCancel());
  EXPECT_FALSE(test_loop::await(s->act(cancel(&api, no))));  // cancelled: the server refuses
  EXPECT_EQ(said.back(), "当前状态不能取消");
}

// ---- vouchers ----

TEST_F(StaysTest, TicketsAndRefund) {
  auto s = std::make_shared<MyVouchersState>(api);
  std::vector<std::string> said;
  s->snack.connect([&](const StaySnack& x) { said.push_back(x.text); });
  test_loop::await(s->load());
  ASSERT_TRUE(s->tickets());
  std::map<std::string, std::string> labels;
  for (const auto& t : *s->tickets()) labels[t.purchaseNo] = t.statusLabel();
  EXPECT_EQ(labels["V1"], "待使用");
  EXPECT_EQ(labels["V3"], "已过期");
  EXPECT_EQ(labels["V4"], "已使用");
  EXPECT_EQ(labels["V5"], "已关闭");
  test_loop::await(s->refund("V1"));
  EXPECT_EQ(said, std::vector<std::string>{"已退款,款项原路返回"});
  EXPECT_EQ(stays().voucherTickets["V1"]["status"], "refunded");
  test_loop::await(s->refund("V3"));  // expired: refused, with the server's words
  EXPECT_EQ(said.back(), "当前状态不能退款");
  // A failed load says so and keeps the list.
  fp.fault("GET", "/vouchers/purchases/mine", fake::Fault::reply(500, R"({"detail":"稍后再试"})").times(1));
  test_loop::await(s->load());
  EXPECT_EQ(said.back(), "稍后再试");
  EXPECT_TRUE(s->tickets());
  s->unmount();
}

// The refund is the user's: closing the page does not cut it off, it only drops the reply.
TEST_F(StaysTest, ARefundOutlivesItsPage) {
  auto s = std::make_shared<MyVouchersState>(api);
  std::vector<std::string> said;
  s->snack.connect([&](const StaySnack& x) { said.push_back(x.text); });
  fp.fault("POST", "/vouchers/purchases/V1/refund", fake::Fault::lateHead(200ms).times(1));
  Task<void> refund = s->refund("V1");
  s->unmount();
  test_loop::await(std::move(refund));
  EXPECT_EQ(stays().voucherTickets["V1"]["status"], "refunded");
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(count("GET", "/vouchers/purchases/mine"), 0u);  // no reload for a closed page
}

// ---- errands ----

class Errands : public StaysTest {
 protected:
  Errands() {
    state = std::make_shared<ErrandState>(api);
    state->snack.connect([this](const StaySnack& s) { snacks.push_back(s.text); });
    from = address("春熙路 1 号", 30.65, 104.07, "张三", "13800000001", 3);
    from.detail = "A 座";
    to = address("天府广场", 30.66, 104.08, "李四", "13800000002", 12, false);
  }
  ~Errands() override { state->unmount(); }
  size_t quotes() const { return count("POST", "/errands/quote") + count("POST", "/errands/buy/quote"); }
  bool settled() {
    return until([&] { return !state->quoting(); });
  }
  std::shared_ptr<ErrandState> state;
  models::Address from, to;
  std::vector<std::string> snacks;
};

TEST_F(Errands, BodyQuoteTriggersAndModes) {
  detach(state->refreshQuote());
  state->setPlace(true, from);
  state->toDoor = false;
  detach(state->refreshQuote());
  test_loop::spin(50ms);
  EXPECT_EQ(quotes(), 0u);  // one place: nothing is sent
  EXPECT_EQ(state->buttonText(), "先选好取送地址");
  state->toDoor = true;
  state->setPlace(false, to);
  ASSERT_TRUE(until([&] { return state->quote().has_value(); }));
  EXPECT_EQ(quotes(), 1u);
  EXPECT_EQ(fp.requestsTo("POST", "/errands/quote")[0].body,
            R"({"pickup_address":"春熙路 1 号 A 座","pickup_lat":30.65,"pickup_lng":104.07,"pickup_contact_name":"张三",)"
            R"("pickup_contact_phone":"13800000001","address":"天府广场","lat":30.66,"lng":104.08,"contact_name":"李四",)"
            R"("contact_phone":"13800000002","floor":12,"has_elevator":false,"to_door":true,"errand_note":"物品","remark":"",)"
            R"("no_forbidden":false})");
  const auto q = *state->quote();
  EXPECT_EQ(state->buttonText(), "下单 " + stays_text::yuan2(q.totalCents) + " 元");
  EXPECT_EQ(q.shownParts().size(), 3u);  // distance, door and stairs

  // Item, remark and the check box do not requote; unticking keeps the quote.
  state->what = "一";
  state->noForbidden = true;
  EXPECT_FALSE(state->canSubmit());  // one character
  state->what = "钥匙";
  EXPECT_TRUE(state->canSubmit());
  state->noForbidden = false;
  EXPECT_FALSE(state->canSubmit());
  EXPECT_TRUE(state->quote());
  EXPECT_EQ(quotes(), 1u);

  // The mode clears the card and asks the other mode's quote, with the budget.
  state->setMode(true);
  EXPECT_FALSE(state->quote());
  EXPECT_EQ(state->buttonText(), "先选好取送地址");
  ASSERT_TRUE(until([&] { return state->quote().has_value(); }));
  const auto buy = fp.requestsTo("POST", "/errands/buy/quote");
  ASSERT_EQ(buy.size(), 1u);
  EXPECT_EQ(buy[0].jsonBody()["goods_budget_cents"], 3000);
  EXPECT_EQ(state->quote()->goodsBudgetCents, 3000);
  state->budget = "12.345";
  test_loop::await(state->refreshQuote());
  EXPECT_EQ(fp.requestsTo("POST", "/errands/buy/quote").back().jsonBody()["goods_budget_cents"], 1235);
  // Back to "帮我送": no budget key.
  state->setMode(false);
  ASSERT_TRUE(settled());
  EXPECT_FALSE(fp.requestsTo("POST", "/errands/quote").back().jsonBody().contains("goods_budget_cents"));
}

TEST_F(Errands, StaleQuotesDroppedFailuresClearTheCard) {
  state->setPlace(true, from);
  state->setPlace(false, to);
  ASSERT_TRUE(settled());
  state->setMode(true);
  ASSERT_TRUE(settled());
  fp.fault("POST", "/errands/buy/quote", fake::Fault::lateHead(400ms).times(1));
  state->budget = "30";
  auto slow = state->refreshQuote();
  test_loop::spin(30ms);
  state->budget = "50";
  test_loop::await(state->refreshQuote());
  EXPECT_EQ(state->quote()->goodsBudgetCents, 5000);
  test_loop::await(std::move(slow));
  EXPECT_EQ(state->quote()->goodsBudgetCents, 5000);  // the older reply was dropped
  EXPECT_EQ(state->buttonText(), "下单 " + stays_text::yuan2(state->quote()->totalCents) + " 元");
  // A refused quote and a reply without its keys both clear the card.
  state->budget = "0.5";
  test_loop::await(state->refreshQuote());
  EXPECT_FALSE(state->quote());
  EXPECT_EQ(snacks.back(), "商品预算至少 1 元");
  fp.fault("POST", "/errands/buy/quote", fake::Fault::reply(200, R"({"fee_cents":1})").times(1));
  state->budget = "40";
  test_loop::await(state->refreshQuote());
  EXPECT_FALSE(state->quote());
  EXPECT_EQ(snacks.back(), api_errors::kFormat);
}

TEST_F(Errands, CreateAnswersTheOrder) {
  state->setPlace(true, from);
  state->setPlace(false, to);
  ASSERT_TRUE(settled());
  state->what = "一把钥匙";
  state->noForbidden = true;
  auto order = test_loop::await(state->submit());
  ASSERT_TRUE(order);
  EXPECT_TRUE(order->isErrand());
  EXPECT_EQ(order->totalCents, state->quote()->totalCents);
  state->noForbidden = false;  // the server refuses: 6 s snackbar, nothing else changes
  EXPECT_FALSE(test_loop::await(state->submit()));
  EXPECT_EQ(snacks.back(), "请先确认物品不在禁寄范围内");
  EXPECT_FALSE(state->submitting());
}

// ---- rider map ----

class RiderMap : public StaysTest {
 protected:
  RiderMap() {
    for (const auto& [no, o] : orders().orders)
      if (o["status"] == "picked_up") orderNo = no;
    order = test_loop::await(api.getOrder(orderNo));
    state = std::make_shared<RiderMapState>(api, order);
    lifecycle::state().set(lifecycle::State::resumed);
  }
  ~RiderMap() override { state->unmount(); }
  void moveRider(double lat, double lng) { orders().riderPositions[orderNo] = {{"lat", lat}, {"lng", lng}}; }
  size_t polls() const { return count("GET", "/orders/" + orderNo + "/rider-location"); }
  // One tick of the poll timer, and its reply.
  void tick() {
    const size_t before = polls();
    kv_clock::advance(5s);
    ASSERT_TRUE(until([&] { return polls() == before + 1; }));
    test_loop::spin(50ms);
  }
  test_loop::VirtualClock clock;
  std::string orderNo;
  models::Order order;
  std::shared_ptr<RiderMapState> state;
};

TEST_F(RiderMap, FirstPositionAtOnceThenAnEasedGlide) {
  moveRider(30.0, 104.0);
  state->start();
  ASSERT_TRUE(until([&] { return state->animatedPos().has_value(); }));
  EXPECT_EQ(polls(), 1u);
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.0, 104.0}));
  EXPECT_FALSE(state->gliding());
  EXPECT_EQ(state->caption(), "骑手位置 5 秒自动刷新");
  moveRider(30.01, 104.02);
  tick();
  EXPECT_TRUE(state->gliding());
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.0, 104.0}));
  kv_clock::advance(500ms);  // a quarter of the time: eased, well under a quarter of the way
  EXPECT_LT(state->animatedPos()->lat, 30.0 + 0.01 * 0.25);
  kv_clock::advance(500ms);  // halfway in time and in distance
  EXPECT_NEAR(state->animatedPos()->lat, 30.005, 1e-9);
  EXPECT_NEAR(state->animatedPos()->lng, 104.01, 1e-9);
  kv_clock::advance(1s);
  EXPECT_FALSE(state->gliding());
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.01, 104.02}));
  // The same position again neither moves nor restarts anything.
  tick();
  EXPECT_FALSE(state->gliding());
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.01, 104.02}));
}

TEST_F(RiderMap, InterruptedGlideStartsWhereThePinIs) {
  moveRider(30.0, 104.0);
  state->start();
  ASSERT_TRUE(until([&] { return state->animatedPos().has_value(); }));
  moveRider(30.02, 104.0);
  tick();
  moveRider(30.02, 104.02);
  kv_clock::advance(1s);
  const GeoPos mid = *state->animatedPos();
  EXPECT_NEAR(mid.lat, 30.01, 1e-9);
  tick();  // the next position arrives 5 s after the first glide began
  // That glide had ended; this one starts where the pin rested.
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.02, 104.0}));
  // A position during a glide: the next glide starts from the interpolated place.
  kv_clock::advance(1s);
  const GeoPos now = *state->animatedPos();
  moveRider(30.0, 104.0);
  detach(state->poll());
  ASSERT_TRUE(until([&] { return polls() == 4u; }));
  test_loop::spin(50ms);
  EXPECT_NEAR(state->animatedPos()->lat, now.lat, 1e-9);
  EXPECT_NEAR(state->animatedPos()->lng, now.lng, 1e-9);
  EXPECT_TRUE(state->gliding());
}

TEST_F(RiderMap, NoPositionKeepsThePinHiddenStopsResumedPollsAtOnce) {
  orders().riderPositions.erase(orderNo);
  state->start();
  ASSERT_TRUE(until([&] { return polls() == 1u; }));
  test_loop::spin(50ms);
  EXPECT_FALSE(state->animatedPos());
  EXPECT_EQ(state->caption(), "等待骑手位置上报…");
  moveRider(30.0, 104.0);
  tick();
  EXPECT_TRUE(state->animatedPos());
  orders().riderPositions.erase(orderNo);  // 404 after positions: the pin stays
  tick();
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.0, 104.0}));
  EXPECT_EQ(state->caption(), "等待骑手位置上报…");
  // Other failures change nothing.
  moveRider(31.0, 105.0);
  fp.fault("GET", "/orders/{no}/rider-location", fake::Fault::reply(500, "{}").times(1));
  tick();
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.0, 104.0}));

  lifecycle::state().set(lifecycle::State::hidden);
  const size_t before = polls();
  kv_clock::advance(20s);
  test_loop::spin(50ms);
  EXPECT_EQ(polls(), before);
  EXPECT_FALSE(state->polling());
  lifecycle::state().set(lifecycle::State::inactive);  // changes nothing
  kv_clock::advance(10s);
  EXPECT_EQ(polls(), before);
  lifecycle::state().set(lifecycle::State::resumed);
  ASSERT_TRUE(until([&] { return polls() == before + 1; }));  // at once
  tick();
  EXPECT_EQ(polls(), before + 2);
  EXPECT_EQ(state->statusLabel(), std::string(models::label(order.status)));
}

TEST_F(RiderMap, AnOlderPollsReplyIsDropped) {
  moveRider(30.0, 104.0);
  state->start();
  ASSERT_TRUE(until([&] { return state->animatedPos().has_value(); }));
  moveRider(30.01, 104.0);
  fp.fault("GET", "/orders/{no}/rider-location", fake::Fault::lateHead(400ms).times(1));
  auto slow = state->poll();  // answers the older position, late
  test_loop::spin(50ms);
  moveRider(30.02, 104.0);
  test_loop::await(state->poll());
  test_loop::await(std::move(slow));
  kv_clock::advance(2s);
  EXPECT_EQ(*state->animatedPos(), (GeoPos{30.02, 104.0}));
  EXPECT_FALSE(state->gliding());
}

// ---- food safety ----

TEST_F(StaysTest, FoodSafetyRecordsLoadAndFail) {
  auto s = std::make_shared<FoodSafetyState>(api);
  test_loop::await(s->load());
  ASSERT_TRUE(s->records());
  size_t mine = 0;  // the demo user's seeded reports, one record each
  for (const auto& r : orders().foodSafetyReports) mine += r["user_id"] == demo ? 1 : 0;
  EXPECT_GE(mine, 3u);
  EXPECT_EQ(s->records()->size(), mine);
  fp.fault("GET", "/food-safety/mine", fake::Fault::reply(500, R"({"detail":"加载失败了"})").times(1));
  test_loop::await(s->load());
  EXPECT_FALSE(s->records());  // nothing kept from before
  EXPECT_EQ(s->error(), "加载失败了");
  s->unmount();
}

}  // namespace
