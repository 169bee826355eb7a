/*
 * Checks the client's order calls against the fake platform: listing, reading, creating, paying,
 * changing, cancelling and reviewing orders, plus errands and delivery fees. Orders are mostly put
 * straight into the fake in the state a test needs, then moved on by client calls whose parsed
 * result and sent request are both compared. The tests also fix the error rules: a 404 on an
 * optional part of an order becomes no value, other error statuses keep the server's status and
 * message, and a 200 of the wrong shape is a bad reply.
 */
#include "calls_fixture.h"
#include "shared/client/api_args.h"
#include "shared/client/url_build.h"
#include "shared/models/merchant_models.h"
#include "shared/models/order_models.h"
#include "shared/models/place_models.h"

using namespace models;

namespace {

using Json = ApiClient::Json;

class OrderCalls : public CallsTest {
 protected:
  // Stores an order for the signed-in user directly in the fake, without a client call, so it can
  // start in any state. It holds two of dish 1011 and one of dish 1012. Calling it again is fine:
  // addShop writes the same shop 101 over itself, and each call returns a new order number.
  std::string order(const std::string& status = "paid") {
    addShop();
    return area_orders::addOrder(fp, me.id, 101, {{1011, 2}, {1012, 1}}, status);
  }
};

TEST_F(OrderCalls, ListingAndPaging) {
  const std::string a = order(), b = order();
  orders().orders[a]["created_at"] = "2026-01-01T10:00:00";  // the older one
  auto all = run(api.myOrders());
  expectRequest("GET", "/orders", "limit=20");
  EXPECT_EQ(all.size(), 2u);
  // An empty cursor means the first page, the same as passing none, so no "before" parameter is
  // sent.
  run(api.myOrders(""));
  expectRequest("GET", "/orders", "limit=20");
  // Paging uses the creation time of an order already shown. The list runs newest first and the
  // limit is exclusive, so passing the time of the first order leaves only the second. The time is
  // percent-encoded as a query value.
  auto older = run(api.myOrders(all[0].createdAt));
  expectRequest("GET", "/orders", "limit=20&before=" + url_build::encodeComponent(all[0].createdAt));
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0].orderNo, all[1].orderNo);
  EXPECT_EQ(all[0].summary(), "宫保鸡丁×2、米饭×1");
  // Both orders are in state "paid", and both count as active.
  EXPECT_EQ(run(api.myOrderCounts())["food"][0]["active"], 2);
}

TEST_F(OrderCalls, ReadingOneOrderAndItsParts) {
  const std::string no = order("picked_up");
  EXPECT_EQ(run(api.getOrder(no)).status, OrderStatus::pickedUp);
  expectRequest("GET", "/orders/" + no);
  EXPECT_EQ(run(api.orderEvents(no)).back().toStatus, "picked_up");
  EXPECT_EQ(run(api.orderUnread(no)), 0);
  EXPECT_TRUE(run(api.orderRefunds(no)).empty());
  // Nothing there yet: 404 becomes no value.
  EXPECT_FALSE(run(api.orderAfterSale(no)).has_value());
  EXPECT_FALSE(run(api.orderReview(no)).has_value());
  EXPECT_FALSE(run(api.riderLocation(no)).has_value());
  EXPECT_FALSE(run(api.foodSafetyOfOrder(no)).has_value());
  // The same call that gave no value above returns the position once the fake has one.
  orders().riderPositions[no] = {{"lat", 30.1}, {"lng", 104.2}};
  EXPECT_EQ(run(api.riderLocation(no))->lat, 30.1);
  expectRequest("GET", "/orders/" + no + "/rider-location");
  EXPECT_TRUE(run(api.cancelQuote(no)).contains("refund_cents"));
  EXPECT_TRUE(run(api.selfRefundCheck(no)).contains("eligible"));
  run(api.sendOrderMessage(no, "到了吗", "text"));
  expectRequest("POST", "/orders/" + no + "/messages", "", R"({"to":"group","kind":"text","content":"到了吗"})");
  // The user's own message raises the fake's unread count from 0 to 1.
  EXPECT_EQ(run(api.orderUnread(no)), 1);
  const auto chat = run(api.orderMessages(no));
  ASSERT_EQ(chat["messages"].size(), 1u);
  EXPECT_EQ(chat["messages"][0]["mine"], true);
  EXPECT_EQ(chat["messages"][0]["kind"], "text");
  EXPECT_EQ(chat["members"][0]["name"], "你");
  EXPECT_EQ(chat["readonly"], false);
  EXPECT_FALSE(chat["title"].get<std::string>().empty());
  EXPECT_EQ(run(api.orderChatThreads()).size(), 1u);
  expectRequest("GET", "/orders/chat-threads", "limit=20");
}

TEST_F(OrderCalls, AnotherUsersOrderIsNotFound) {
  addShop();
  // This adds a second user to the fake; api stays signed in as the first one.
  auto [other, token] = fp.signedInUser("别人");
  const std::string theirs = area_orders::addOrder(fp, other.id, 101, {{1011, 1}});
  // The try block lets the test look at the status, which EXPECT_THROW would not show. FAIL()
  // covers the case where the call returns normally.
  try {
    run(api.getOrder(theirs));
    FAIL() << "another user's order was served";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status, 404);
  }
  // The 404 rule of the optional parts does not hide someone else's order as "no case".
  EXPECT_FALSE(run(api.orderAfterSale(theirs)).has_value());
  EXPECT_THROW(run(api.mockPay(theirs)), ApiException);
  EXPECT_EQ(orders().orders[theirs]["status"], "paid");
}

TEST_F(OrderCalls, StatusErrorsPassThrough) {
  const std::string no = order();
  // Only a 404 may turn into "no after-sale case". A 500 has to surface as an exception that
  // carries the "detail" text of the body as its message.
  fp.fault("GET", "/orders/{no}/after-sale", fake::Fault::reply(500, R"({"detail":"坏了"})"));
  try {
    run(api.orderAfterSale(no));
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status, 500);
    EXPECT_EQ(e.message, "坏了");
  }
}

TEST_F(OrderCalls, WrongShapesFailAsBadReplies) {
  const std::string no = order();
  struct Row {
    const char* method;
    const char* pattern;
    const char* body;
    // The calls return different types, so each is wrapped in a function that runs it and drops
    // the result; that lets them share one table.
    std::function<void()> call;
  };
  // The bodies cover an object where a list is due, a list where an object is due, missing fields,
  // an empty body, a misnamed count, a count sent as a string and a review id written as 1.0.
  const std::vector<Row> rows{
      {"GET", "/orders", R"({"items":[]})", [&] { run(api.myOrders()); }},
      {"GET", "/orders/{no}", R"({"order_no":"x"})", [&] { run(api.getOrder(no)); }},
      {"GET", "/orders/{no}", "", [&] { run(api.getOrder(no)); }},
      {"GET", "/orders/{no}/unread", R"({"n":3})", [&] { run(api.orderUnread(no)); }},
      {"GET", "/orders/{no}/unread", R"({"unread":"3"})", [&] { run(api.orderUnread(no)); }},
      {"GET", "/orders/{no}/events", R"([{"to_status":"paid"}])", [&] { run(api.orderEvents(no)); }},
      {"GET", "/orders/coupons/mine", R"({})", [&] { run(api.myCoupons()); }},
      {"GET", "/orders/chat-threads", R"({"items":{}})", [&] { run(api.orderChatThreads()); }},
      {"GET", "/food-safety/order/{no}", R"([1])", [&] { run(api.foodSafetyOfOrder(no)); }},
      {"GET", "/orders/{no}/review", R"({"id":1.0,"merchant_rating":5,"created_at":"t"})", [&] { run(api.orderReview(no)); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.pattern) + " " + r.body);
    // Several rows share a pattern, so the previous fault is removed first; each row must be
    // answered with its own body.
    fp.clearFaults();
    fp.fault(r.method, r.pattern, fake::Fault::reply(200, r.body));
    expectBadReply(r.call);
  }
  fp.clearFaults();
  // Counts are looser than the cases above: a fractional number is accepted and cut down to its
  // whole part, so 3.9 reads as 3, while the string "3" was refused.
  fp.fault("GET", "/orders/{no}/unread", fake::Fault::reply(200, R"({"unread":3.9})"));
  EXPECT_EQ(run(api.orderUnread(no)), 3);
}

TEST_F(OrderCalls, CreateOrderBodies) {
  addShop();
  Address home = Address::fromJson(Json::parse(
      R"({"id":1,"contact_name":"王","contact_phone":"138","address":"锦华苑","detail":"3 栋 501","lat":30.5,"lng":104.0,"is_default":true,"protect":true,"salutation":"王先生","floor":5})"));
  NewOrder o;
  o.merchantId = 101;
  // The line is built from the stored dish, but only the dish id, quantity and choices are sent,
  // not the price.
  o.items = Json::array({CartLine{Dish::fromJson(Json::parse(shops().dishes[101][0].dump())), {}, 2}.toOrderItem()});
  o.address = home;
  o.remark = "不要辣";
  o.scheduledAt = kv_clock::WallTime(std::chrono::seconds(1741309500));  // 2025-03-07T01:05:00Z
  // The address and its detail are joined with a space into one field. Because protect is on, the
  // address without the detail also goes out as address_public. Coupon and group code are not set
  // and so are absent, while an empty append_to and a zero tip are still sent.
  const Order created = run(api.createOrder(o));
  EXPECT_EQ(created.status, OrderStatus::pendingPayment);
  expectRequest("POST", "/orders", "",
                R"({"merchant_id":101,"items":[{"dish_id":1011,"quantity":2,"choices":[]}],"pickup":false,"append_to":"","tip_cents":0,)"
                R"("address":"锦华苑 3 栋 501","lat":30.5,"lng":104.0,"contact_name":"王","contact_phone":"138","to_door":true,"floor":5,)"
                R"("addr_protect":true,"address_public":"锦华苑","salutation":"王先生","remark":"不要辣","scheduled_at":"2025-03-07T01:05:00.000Z"})");

  // A pickup order sends no address, position, contact or door fields. An empty remark is still
  // sent, but an unset scheduled time is left out.
  NewOrder pickup;
  pickup.merchantId = 101;
  pickup.items = o.items;
  pickup.pickup = true;
  pickup.couponId = 31;
  pickup.groupCode = "G9";
  // The server takes only a coupon of the user's own.
  shops().coupons[me.id].push_back({{"id", 31}, {"amount_cents", 500}, {"min_spend_cents", nullptr}, {"funder", "platform"},
                                    {"merchant_id", nullptr}, {"usable", true}, {"used", false}});
  run(api.createOrder(pickup));
  expectRequest("POST", "/orders", "",
                R"({"merchant_id":101,"items":[{"dish_id":1011,"quantity":2,"choices":[]}],"pickup":true,"append_to":"","tip_cents":0,"coupon_id":31,"group_code":"G9","remark":""})");
  // Switching protection off still sends addr_protect, now as false, and drops address_public.
  home.protect = false;
  o.address = home;
  o.scheduledAt.reset();
  run(api.createOrder(o));
  const Json sent = last().jsonBody();
  EXPECT_EQ(sent["addr_protect"], false);
  EXPECT_FALSE(sent.contains("address_public"));
}

// Walks several orders through their changes: one is paid and then cancelled, one is completed and
// then reviewed and disputed, and two are cancelled with money back by different calls.
TEST_F(OrderCalls, ChangingAnOrder) {
  const std::string no = order("pending_payment");
  EXPECT_EQ(run(api.mockPay(no)).status, OrderStatus::paid);
  expectRequest("POST", "/orders/" + no + "/pay/mock");
  EXPECT_THROW(run(api.wechatPrepay(no)), ApiException);  // 503: the page falls back to mock pay
  EXPECT_EQ(run(api.boostTip(no, 200)).tipCents, 200);
  expectRequest("POST", "/orders/" + no + "/boost-tip", "", R"({"add_cents":200})");
  run(api.urgeOrder(no));
  EXPECT_TRUE(run(api.revealAddress(no)).addrRevealed);
  // This address has no detail, so the text sent is the plain street, with no trailing space.
  Address a = Address::fromJson(Json::parse(R"({"id":2,"contact_name":"李","contact_phone":"139","address":"春熙路","lat":30.6,"lng":104.08,"is_default":false})"));
  EXPECT_EQ(run(api.changeAddress(no, a)).address, "春熙路");
  expectRequest("POST", "/orders/" + no + "/change-address", "",
                R"({"address":"春熙路","lat":30.6,"lng":104.08,"contact_name":"李","contact_phone":"139"})");
  const Order cancelled = run(api.transition(no, OrderStatus::cancelled, "不想要了"));
  EXPECT_EQ(cancelled.status, OrderStatus::cancelled);
  EXPECT_EQ(cancelled.cancelReason, "不想要了");

  const std::string done = order("delivered");
  // No reason is given here, yet the client still sends the optional fields: empty reason and
  // verify code, force off and handoff "hand".
  run(api.transition(done, OrderStatus::completed));
  expectRequest("POST", "/orders/" + done + "/transition", "",
                R"({"to_status":"completed","reason":"","verify_code":"","force":false,"handoff":"hand"})");
  ReviewForm f;
  f.merchantRating = 4;
  f.comment = "好";
  // The review's id is kept because the later append and the appeal address the review by it, not
  // by the order number.
  const Review r = run(api.submitReview(done, f));
  expectRequest("POST", "/orders/" + done + "/review", "",
                R"({"merchant_rating":4,"comment":"好","image_urls":[],"tags":[],"rider_tags":[],"is_anonymous":false})");
  EXPECT_EQ(run(api.appendReview(r.id, "追评")).appendContent, "追评");
  expectRequest("POST", "/reviews/" + std::to_string(r.id) + "/append", "", R"({"content":"追评","images":[]})");
  EXPECT_EQ(run(api.orderReview(done))->merchantRating, 4);
  EXPECT_EQ(run(api.submitAfterSale(done, "少了米饭", {"/m/1.jpg"})).status, "pending");
  expectRequest("POST", "/orders/" + done + "/after-sale", "", R"({"reason":"少了米饭","images":["/m/1.jpg"]})");
  // Photos and medical papers are separate lists, and the empty one is still sent. Unlike the
  // after-sale call, the order number goes in the body.
  run(api.reportFoodSafety(done, "foreign_object", "饭里有头发", {"/m/2.jpg"}, {}));
  expectRequest("POST", "/food-safety", "",
                R"({"order_no":")" + done +
                    R"(","kind":"foreign_object","description":"饭里有头发","images":["/m/2.jpg"],"medical_urls":[]})");
  EXPECT_TRUE(run(api.foodSafetyOfOrder(done)).has_value());
  run(api.submitAppeal("误判", r.id, "review_hidden"));
  expectRequest("POST", "/appeals", "",
                R"({"target_type":"review_hidden","target_id":)" + std::to_string(r.id) + R"(,"reason":"误判","images":[]})");

  const std::string split = order("accepted");
  const Json quote = run(api.cancelQuote(split));  // the split is agreed as quoted
  const int64_t back = quote["refund_cents"].get<int64_t>();
  // The call sends back the stage and refund that were just quoted. The refund is taken from the
  // quote rather than written as a number, so the check follows the fake's own pricing.
  EXPECT_EQ(run(api.cancelWithSplit(split, quote["stage"], back)).refundCents, back);
  expectRequest("POST", "/orders/" + split + "/cancel-with-split", "",
                R"({"agreed_stage":"free","agreed_refund_cents":)" + std::to_string(back) + "}");
  const std::string refund = order("paid");
  // The self-service refund cancels the paid order in one step and leaves a refund record that
  // already succeeded.
  EXPECT_EQ(run(api.selfRefund(refund)).status, OrderStatus::cancelled);
  EXPECT_EQ(run(api.orderRefunds(refund)).at(0).status, "success");
}

TEST_F(OrderCalls, ErrandsAndFee) {
  addShop();
  // The two points differ by 0.1 degree each way, about 11.1 km by 9.6 km, which gives the 14.7 km
  // below. Only 14 whole kilometres count: 600 + 14 × 150 + 200 = 2900 cents.
  const Json form{{"pickup_address", "A"}, {"pickup_lat", 30.0}, {"pickup_lng", 104.0}, {"address", "B"}, {"lat", 30.1},
                  {"lng", 104.1},          {"to_door", true},   {"no_forbidden", true},  {"goods_budget_cents", 5000}};
  // 14.7 km: 6 yuan and 1.5 per whole kilometre, 2 yuan to the door.
  EXPECT_EQ(run(api.errandQuote(form))["fee_cents"], 2900);
  expectRequest("POST", "/errands/quote", "", form.dump());
  run(api.errandBuyQuote(form));
  expectRequest("POST", "/errands/buy/quote");
  EXPECT_TRUE(run(api.createErrand(form)).isErrand());
  const Order buy = run(api.createErrandBuy(form));
  EXPECT_TRUE(buy.isErrandBuy());
  // The pending raise is written into the model, as no client call here asks for one. Agreeing
  // adds it to the budget: 5000 + 1000 = 6000 cents.
  orders().orders[buy.orderNo]["goods_raise_status"] = "pending";
  orders().orders[buy.orderNo]["goods_raise_cents"] = 1000;
  EXPECT_EQ(run(api.decideRaise(buy.orderNo, true)).goodsBudgetCents, 6000);
  expectRequest("POST", "/errands/" + buy.orderNo + "/raise/decide", "", R"({"agree":true})");

  DeliveryFeeQuery q;
  q.merchantId = 101;
  q.lat = 34.0;
  q.lng = 104.06;
  // Floor and lift are unset and stay out of the query, while to_door is sent as true by default.
  // Whole coordinates keep a decimal, as in 34.0.
  run(api.previewDeliveryFee(q));
  expectRequest("GET", "/orders/delivery-fee", "merchant_id=101&lat=34.0&lng=104.06&to_door=true");
  q.floor = 6;
  // False is a real answer, not a missing one, so has_elevator=false must appear in the query.
  q.hasElevator = false;
  q.toDoor = false;
  EXPECT_EQ(run(api.previewDeliveryFee(q))["door_fee_cents"], 500);
  expectRequest("GET", "/orders/delivery-fee", "merchant_id=101&lat=34.0&lng=104.06&floor=6&has_elevator=false&to_door=false");
  EXPECT_TRUE(run(api.myCoupons()).is_array());
}

TEST_F(OrderCalls, OrderNumbersAreOnePathSegment) {
  // The slash and the space are escaped, so the number cannot split into two path segments. No
  // such order exists, hence the exception.
  EXPECT_THROW(run(api.getOrder("a/b c")), ApiException);
  EXPECT_EQ(last().rawPath, "/orders/a%2Fb%20c");
  // The earlier request is dropped so that the empty list at the end speaks only for the call
  // below.
  fp.clearRequests();
  try {
    // Escaping leaves dots as they are, and ".." as a segment would mean the parent path, so the
    // client refuses it itself, with status 0.
    run(api.getOrder(".."));
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status, 0);  // refused before anything is sent
  }
  EXPECT_TRUE(fp.requests().empty());
}

}  // namespace
