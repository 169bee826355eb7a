/*
 * Feeds JSON to the fromJson functions of the order-side records and checks the fields, labels and
 * refusals that come back. The rule tests start from one small valid object and run a table of
 * rows; a row changes a few keys and either inspects the resulting record or, with nullptr as its
 * check, stands for input that must be refused. The all-keys tests use one full object per record
 * and compare the fields it fills. The scheduled-label checks also depend on a virtual clock,
 * which is shared state and has to be put back before the test ends.
 */
#include "shared/models/order_models.h"

#include <gtest/gtest.h>

#include "support/record_table.h"
#include "runtime/kv_clock.h"

using namespace models;

namespace {

using record_table::Json;
using record_table::kMissing;
using record_table::Row;

// Starting point for the order rows, with amounts that agree: 2 × 500 + 1 × 300 gives food_cents
// 1300, and 300 for delivery brings total_cents to 1600. The first item has no is_alcohol and the
// second no dish_id, so loading this object also shows that both may be left out. An optional key
// added here would take its default out of reach of the defaults row.
Json baseOrder() {
  return Json::parse(R"({
    "order_no": "A1", "merchant_id": 7, "status": "paid",
    "items": [{"dish_id": 1, "name": "A", "price_cents": 500, "quantity": 2},
              {"name": "B", "price_cents": 300, "quantity": 1, "is_alcohol": false}],
    "food_cents": 1300, "delivery_fee_cents": 300, "total_cents": 1600,
    "address": "天府大道 1 号", "lat": 30.5, "lng": 104.06, "created_at": "2025-03-07T09:00:00"
  })");
}

// Two integer rules run side by side. total_cents, tip_cents and an item's price_cents need an
// integer JSON number, so 1200.0 and 1.0 are refused although they are whole. goods_budget_cents,
// goods_raise_cents and bill_distance_m accept a real and drop its fraction. Both rules refuse a
// number that does not fit: 18446744073709551615 is above the signed 64-bit limit, and 1e300 is
// far outside it, where a plain C++ conversion would be undefined.
TEST(OrderRecord, KeyRules) {
  // Each row's changes are laid over baseOrder. kMissing takes a key out, while nullptr as a value
  // keeps the key with a JSON null. nullptr as the third entry means there is no record to
  // inspect. The arrived_drop_at row therefore passes an empty lambda: an array is accepted there
  // and no field holds it. urge_count is not kept either, yet 1.5 is refused.
  record_table::run<Order>(baseOrder(), {
      {"defaults",
       {},
       [](const Order& o) {
         // A default covers absence, not a wrong type: no id reads as 0, but the text "5" is
         // refused.
         EXPECT_EQ(o.id, 0);
         EXPECT_EQ(o.packingFeeCents + o.discountCents + o.subsidyCents + o.tipCents + o.commissionCents +
                       o.refundCents,
                   0);
         // No rider is an empty optional, so it can't be confused with a rider whose id is 0.
         EXPECT_FALSE(o.riderId.has_value());
         EXPECT_EQ(o.orderKind, "food");
         EXPECT_EQ(o.bizType, "food");
         // isErrand is true for both errand kinds and isErrandBuy for errand_buy alone, so
         // "errand" gives true and false, and "errand_buy" true and true. order_kind also accepts
         // a number and keeps it as text, 12 becoming "12"; errand_note does the same with an
         // object, kept as compact JSON.
         EXPECT_FALSE(o.isErrand());
         EXPECT_FALSE(o.isErrandBuy());
         EXPECT_TRUE(o.feeParts.empty());
         EXPECT_FALSE(o.customerCredit.has_value());
         // The status key is required but its text need not be known: "refunded" loads as
         // cancelled, while an order with no status is refused.
         EXPECT_EQ(o.status, OrderStatus::paid);
         // ASSERT rather than EXPECT, because the next check indexes items[1] and a shorter list
         // must stop the callback first.
         ASSERT_EQ(o.items.size(), 2u);
         EXPECT_EQ(o.items[1].dishId, 0);
       }},
      {"null default keys read as defaults", {{"tip_cents", nullptr}, {"biz_type", nullptr}},
       [](const Order& o) {
         // Null counts as absent for these keys with defaults. A required key gets no such help:
         // total_cents set to null refuses the order.
         EXPECT_EQ(o.tipCents, 0);
         EXPECT_EQ(o.bizType, "food");
       }},
      {"errand kind", {{"order_kind", "errand"}}, [](const Order& o) { EXPECT_TRUE(o.isErrand() && !o.isErrandBuy()); }},
      {"errand_buy kind", {{"order_kind", "errand_buy"}}, [](const Order& o) { EXPECT_TRUE(o.isErrand() && o.isErrandBuy()); }},
      {"numeric kind kept as text", {{"order_kind", 12}}, [](const Order& o) { EXPECT_EQ(o.orderKind, "12"); }},
      {"any-as-text of an object", {{"errand_note", Json{{"a", 1}}}}, [](const Order& o) { EXPECT_EQ(o.errandNote, R"({"a":1})"); }},
      {"unknown status is cancelled", {{"status", "refunded"}},
       [](const Order& o) { EXPECT_EQ(o.status, OrderStatus::cancelled); }},
      {"number as integer cuts toward zero", {{"goods_budget_cents", 1500.0}, {"bill_distance_m", 812.7}, {"goods_raise_cents", -3.9}},
       [](const Order& o) {
         EXPECT_EQ(o.goodsBudgetCents, 1500);
         EXPECT_EQ(o.billDistanceM, 812);
         // The negative value tells cutting from flooring: -3.9 becomes -3, where a floor would
         // give -4.
         EXPECT_EQ(o.goodsRaiseCents, -3);
       }},
      {"rider id given", {{"rider_id", 9}}, [](const Order& o) { EXPECT_EQ(o.riderId, 9); }},
      {"lat given as integer", {{"lat", 30}}, [](const Order& o) { EXPECT_EQ(o.lat, 30.0); }},
      {"credit brief lenient", {{"customer_credit", "x"}, {"merchant_credit", Json{{"score", "9"}}}, {"rider_credit", Json{{"score", 88.9}, {"level_label", "良好"}}}},
       [](const Order& o) {
         // A malformed credit brief is dropped and the order still loads. "x" is not an object and
         // the score "9" is text, so both optionals stay empty. A real score is fine and loses its
         // fraction, 88.9 becoming 88.
         EXPECT_FALSE(o.customerCredit.has_value());
         EXPECT_FALSE(o.merchantCredit.has_value());
         ASSERT_TRUE(o.riderCredit.has_value());
         EXPECT_EQ(o.riderCredit->score, 88);
         EXPECT_EQ(o.riderCredit->levelLabel, "良好");
       }},
      {"missing status", {{"status", kMissing}}, nullptr},
      {"missing food_cents", {{"food_cents", kMissing}}, nullptr},
      {"missing delivery_fee_cents", {{"delivery_fee_cents", kMissing}}, nullptr},
      {"null total_cents", {{"total_cents", nullptr}}, nullptr},
      {"total_cents real", {{"total_cents", 1200.0}}, nullptr},
      {"tip_cents real", {{"tip_cents", 1.0}}, nullptr},
      {"id as text", {{"id", "5"}}, nullptr},
      {"huge unsigned integer", {{"total_cents", Json(18446744073709551615ull)}}, nullptr},
      {"huge number as integer", {{"goods_budget_cents", 1e300}}, nullptr},
      {"items not a list", {{"items", Json::object()}}, nullptr},
      {"item not an object", {{"items", Json::array({1})}}, nullptr},
      {"item with real price", {{"items", Json::parse(R"([{"name":"A","price_cents":1.5,"quantity":1}])")}}, nullptr},
      {"item alcohol flag wrong type", {{"items", Json::parse(R"([{"name":"A","price_cents":1,"quantity":1,"is_alcohol":"y"}])")}}, nullptr},
      {"read-not-kept of wrong type", {{"urge_count", 1.5}}, nullptr},
      {"read-not-kept any", {{"arrived_drop_at", Json::array()}}, [](const Order&) {}},
      {"fee part real", {{"fee_parts", Json{{"base", 5.0}}}}, nullptr},
      {"fee_parts not an object", {{"fee_parts", Json::array()}}, nullptr},
  });
}

// With zeta ahead of alpha in the input, a container that sorts its keys would return alpha first.
// Both the parsed pairs and the JSON from toJson must keep the input order, so moving feeParts
// into a sorted map would break this test.
TEST(OrderRecord, FeePartsKeepServerOrder) {
  const Order o = Order::fromJson(record_table::with(
      baseOrder(), {{"fee_parts", Json::parse(R"({"zeta": 1, "alpha": 2})")},
                    {"fee_part_labels", Json::parse(R"({"zeta": "远", "alpha": 3})")}}));
  ASSERT_EQ(o.feeParts.size(), 2u);
  // The outer parentheses are needed because braces do not stop the preprocessor from splitting a
  // macro argument at a comma.
  EXPECT_EQ(o.feeParts[0], (std::pair<std::string, int64_t>{"zeta", 1}));
  EXPECT_EQ(o.feeParts[1].first, "alpha");
  // Labels are looser than amounts: the number 3 is turned into the text "3", whereas a fee part
  // of 5.0 refuses the whole order.
  EXPECT_EQ(o.feePartLabels[1], (std::pair<std::string, std::string>{"alpha", "3"}));
  // And back out in the same order.
  EXPECT_EQ(o.toJson()["fee_parts"].begin().key(), "zeta");
}

TEST(OrderRecord, SummaryAndScheduledLabel) {
  // Items are joined in list order as name×quantity with 、 between them. An empty list is valid
  // and gives an empty summary, with no stray separator.
  EXPECT_EQ(Order::fromJson(baseOrder()).summary(), "A×2、B×1");
  EXPECT_EQ(Order::fromJson(record_table::with(baseOrder(), {{"items", Json::array()}})).summary(), "");

  // 2025-03-10 12:00 in Shanghai.
  kv_clock::useVirtual(kv_clock::WallTime(std::chrono::seconds(1741579200)));
  // Takes Json rather than a string so that null can be passed too. The results depend on the
  // clock set just above, since the label treats the clock's own day differently from other days.
  // 1741579200 is 04:00 UTC, which is 12:00 at UTC+8.
  auto label = [](Json at) { return Order::fromJson(record_table::with(baseOrder(), {{"scheduled_at", at}})).scheduledLabel(); };
  // A time without a zone is read as Shanghai wall time. On the clock's day, 2025-03-10, the label
  // has the time alone; 2025-03-07 is another day, so 3/7 comes first, without leading zeros.
  EXPECT_EQ(label("2025-03-10T09:05:00"), "预约 09:05 送达");
  EXPECT_EQ(label("2025-03-07T09:05:00"), "预约 3/7 09:05 送达");
  EXPECT_EQ(label("2025-03-10T01:05:00Z"), "预约 09:05 送达");  // UTC read as that instant
  // 17:30 at -07:00 is 00:30 UTC on the 10th, or 08:30 that day in Shanghai. The written date is
  // the 9th, so comparing the text instead of the converted day would put a date in the label.
  EXPECT_EQ(label("2025-03-09T17:30:00.000-07:00"), "预约 08:30 送达");  // an offset moves the day
  // An unreadable time does not refuse the order; it only leaves the label empty, as null does.
  EXPECT_EQ(label("not a date"), std::nullopt);
  EXPECT_EQ(label(nullptr), std::nullopt);
  // A failed EXPECT does not leave the test, so the real clock is restored after one. Turning the
  // checks above into ASSERTs would let a failure skip this line and leave later tests on the
  // fixed time.
  kv_clock::useReal();
}

// The table must stay in enumerator order, because the loop index is compared with the enum's
// numeric value. A status that is added or moved needs the same change here. Each row goes from
// text to enum, back to the same text, and on to its label.
TEST(OrderStatusEnum, PositionsValuesAndLabels) {
  const std::vector<std::pair<std::string, std::string>> table{
      {"pending_payment", "待支付"}, {"paid", "待接单"},      {"accepted", "制作中"},  {"ready", "待取餐"},
      {"picked_up", "配送中"},       {"delivered", "已送达"}, {"completed", "已完成"}, {"cancelled", "已取消"}};
  for (size_t i = 0; i < table.size(); ++i) {
    const OrderStatus s = models::orderStatusFromValue(table[i].first);
    EXPECT_EQ(static_cast<size_t>(s), i);
    EXPECT_EQ(models::wireValue(s), table[i].first);
    EXPECT_EQ(models::label(s), table[i].second);
  }
  // Comparisons between statuses follow declaration order, pendingPayment being 0 and paid 1, so
  // reordering the enumerators would change their results.
  EXPECT_LT(OrderStatus::pendingPayment, OrderStatus::paid);
  // Matching is exact: the capital in "Paid" and the trailing space in "paid " are each enough to
  // miss and end up as cancelled.
  for (const char* unknown : {"", "Paid", "refunded", "paid "})
    EXPECT_EQ(models::orderStatusFromValue(unknown), OrderStatus::cancelled) << unknown;
}

// Required keys differ between these records. created_at may be absent from a refund, where it
// reads as empty text, but an after-sale without it is refused. An event needs actor_role although
// the record has no use for the value.
TEST(OrderSideRecords, KeyRules) {
  record_table::run<OrderEvent>(Json::parse(R"({"to_status":"paid","actor_role":"customer","created_at":"t"})"),
                                {{"note defaults", {}, [](const OrderEvent& e) { EXPECT_EQ(e.note, ""); }},
                                 {"actor_role required though not kept", {{"actor_role", kMissing}}, nullptr},
                                 {"to_status number", {{"to_status", 1}}, nullptr}});
  record_table::run<RefundRecord>(Json::parse(R"({"amount_cents":100})"),
                                  {{"defaults", {}, [](const RefundRecord& r) {
                                      // A refund with no status counts as "requested", so
                                      // amount_cents alone makes a valid record.
                                      EXPECT_EQ(r.status, "requested");
                                      EXPECT_EQ(r.createdAt, "");
                                    }},
                                   {"channel wrong type", {{"channel", 3}}, nullptr},
                                   {"amount real", {{"amount_cents", 1.0}}, nullptr}});
  record_table::run<AfterSale>(Json::parse(R"({"id":1,"reason":"r","status":"pending","created_at":"t"})"),
                               {{"reply default", {}, [](const AfterSale& a) { EXPECT_EQ(a.reply, ""); }},
                                {"no created_at", {{"created_at", kMissing}}, nullptr},
                                {"no id", {{"id", kMissing}}, nullptr},
                                {"images not a list", {{"images", "x"}}, nullptr}});
  record_table::run<Review>(Json::parse(R"({"id":3,"merchant_rating":5,"created_at":"t"})"),
                            {{"defaults", {}, [](const Review& r) {
                                EXPECT_FALSE(r.riderRating.has_value());
                                EXPECT_FALSE(r.hidden);
                                EXPECT_FALSE(r.appendAt.has_value());
                                EXPECT_TRUE(r.imageUrls.empty());
                              }},
                             {"texts", {{"tags", Json::array({"好吃", "快"})}, {"rider_rating", 4}},
                              [](const Review& r) {
                                // List elements are checked one by one: a single number among the
                                // tags refuses the whole review rather than being skipped or
                                // turned into text.
                                EXPECT_EQ(r.tags, (std::vector<std::string>{"好吃", "快"}));
                                EXPECT_EQ(r.riderRating, 4);
                              }},
                             {"tag not a text", {{"tags", Json::array({"a", 1})}}, nullptr},
                             {"merchant_rating real", {{"merchant_rating", 4.0}}, nullptr}});
  // Neither coordinate is required, so an empty object is a valid location. One that is given must
  // still be a number: the text "30" is refused.
  record_table::run<RiderLocation>(Json::object(), {{"empty", {}, [](const RiderLocation& r) {
                                                       EXPECT_FALSE(r.lat || r.lng);
                                                     }},
                                                    {"lat text", {{"lat", "30"}}, nullptr}});
  // The root must be an object. An array or null raises FormatError before any key rule matters,
  // even for records that have defaults.
  EXPECT_THROW(Order::fromJson(Json::array()), FormatError);
  EXPECT_THROW(OrderItem::fromJson(nullptr), FormatError);
}

// Every key of each order record present, with values unlike the defaults.
TEST(OrderRecords, EveryKeyPresent) {
  // A field compared with its own default would pass even if its key were never read, hence
  // "retail" for biz_type instead of "food". The third argument lists keys whose kept value
  // differs from the one sent: bill_distance_m and the merchant score lose their fractions, and
  // customer_credit loses its level key.
  record_table::expectAllKeys<Order>(
      Json::parse(R"({
        "order_no": "D20250001", "id": 5012, "merchant_id": 101, "merchant_name": "川味小馆",
        "merchant_address": "天府大道 101 号", "merchant_lat": 30.6598, "merchant_lng": 104.0657,
        "rider_phone": "13900000077", "merchant_phone": "028-88880001", "rider_id": 77, "status": "picked_up",
        "items": [{"dish_id": 1001, "name": "宫保鸡丁", "price_cents": 1500, "quantity": 2, "is_alcohol": false}],
        "food_cents": 3000, "packing_fee_cents": 100, "discount_cents": 500, "subsidy_cents": 200,
        "delivery_fee_cents": 300, "tip_cents": 400, "total_cents": 3100, "commission_cents": 150,
        "address": "锦华苑 3 栋 501", "lat": 30.6412, "lng": 104.0435, "cancel_reason": "不想要了",
        "refund_cents": 600, "refund_note": "少送米饭", "has_review": true, "scheduled_at": "2025-03-07T09:05:00",
        "eta_at": "2025-03-07T09:35:00", "self_delivery": true, "no_rider_alerted": true, "addr_protect": true,
        "addr_revealed": true, "delivery_photo_url": "/media/drop.jpg", "pickup": true, "pickup_code": "1008",
        "parent_order_no": "D20250000", "bill_distance_m": 812.7, "pay_deadline": "2025-03-07T09:15:00",
        "order_kind": "errand_buy", "biz_type": "retail", "errand_note": "买两瓶水", "pickup_address": "便利蜂",
        "goods_budget_cents": 1500.0, "goods_actual_cents": 1320, "goods_receipt_url": "/media/receipt.jpg",
        "goods_raise_status": "pending", "goods_raise_cents": 700,
        "fee_parts": {"base": 250, "distance": 50}, "fee_part_labels": {"base": "基础配送费", "distance": "距离加价"},
        "customer_credit": {"score": 90, "level_label": "信用良好", "level": "good"},
        "merchant_credit": {"score": 88.9, "level_label": "良好"}, "rider_credit": {"score": 75, "level_label": "一般"},
        "created_at": "2025-03-07T09:00:00",
        "rider_name": "王师傅", "promo_note": "满30减5", "contact_name": "张三", "contact_phone": "13800138000",
        "privacy_phone": "170****0000", "remark": "少放辣", "urge_count": 1, "arrived_shop_at": "2025-03-07T09:20:00",
        "accepted_at": "2025-03-07T09:02:00", "ready_late": true, "hardship_note": "雨天", "distance_m": 2300,
        "trip_m": 2600, "distance_source": "map", "same_shop": true, "same_way": true, "same_way_level": "high",
        "detour_m": 120, "est_minutes": 12.5, "est_wait_minutes": 3.5, "wait_source": "model",
        "cents_per_minute": 4.2, "arrived_drop_at": "2025-03-07T09:33:00", "drop_minutes": 6.5,
        "drop_p75_minutes": 9.0, "drop_sample": 40, "to_door": true, "pickup_photo_url": "/media/pickup.jpg"
      })"),
      [](const Order& o) {
        EXPECT_EQ(o.orderNo, "D20250001");
        EXPECT_EQ(o.id, 5012);
        EXPECT_EQ(o.merchantId, 101);
        EXPECT_EQ(o.merchantName, "川味小馆");
        EXPECT_EQ(o.merchantAddress, "天府大道 101 号");
        EXPECT_EQ(o.merchantLat, 30.6598);
        EXPECT_EQ(o.merchantLng, 104.0657);
        EXPECT_EQ(o.riderPhone, "13900000077");
        EXPECT_EQ(o.merchantPhone, "028-88880001");
        // Comparing the optional with a plain number also proves presence, since an empty optional
        // equals no value.
        EXPECT_EQ(o.riderId, 77);
        EXPECT_EQ(o.status, OrderStatus::pickedUp);
        ASSERT_EQ(o.items.size(), 1u);
        EXPECT_EQ(o.items[0].name, "宫保鸡丁");
        EXPECT_EQ(o.foodCents, 3000);
        EXPECT_EQ(o.packingFeeCents, 100);
        EXPECT_EQ(o.discountCents, 500);
        EXPECT_EQ(o.subsidyCents, 200);
        EXPECT_EQ(o.deliveryFeeCents, 300);
        EXPECT_EQ(o.tipCents, 400);
        // The amounts are consistent: 3000 + 100 - 500 - 200 + 300 + 400 = 3100.
        EXPECT_EQ(o.totalCents, 3100);
        EXPECT_EQ(o.commissionCents, 150);
        EXPECT_EQ(o.address, "锦华苑 3 栋 501");
        // Exact comparison of doubles works here because the JSON text and the C++ literal are the
        // same decimal and give the same nearest double.
        EXPECT_EQ(o.lat, 30.6412);
        EXPECT_EQ(o.lng, 104.0435);
        EXPECT_EQ(o.cancelReason, "不想要了");
        EXPECT_EQ(o.refundCents, 600);
        EXPECT_EQ(o.refundNote, "少送米饭");
        EXPECT_TRUE(o.hasReview);
        EXPECT_EQ(o.scheduledAt, "2025-03-07T09:05:00");
        EXPECT_EQ(o.etaAt, "2025-03-07T09:35:00");
        EXPECT_TRUE(o.selfDelivery && o.noRiderAlerted && o.addrProtect && o.addrRevealed && o.pickup);
        EXPECT_EQ(o.deliveryPhotoUrl, "/media/drop.jpg");
        EXPECT_EQ(o.pickupCode, "1008");
        EXPECT_EQ(o.parentOrderNo, "D20250000");
        EXPECT_EQ(o.billDistanceM, 812);
        EXPECT_EQ(o.payDeadline, "2025-03-07T09:15:00");
        EXPECT_EQ(o.orderKind, "errand_buy");
        EXPECT_EQ(o.bizType, "retail");
        EXPECT_EQ(o.errandNote, "买两瓶水");
        EXPECT_EQ(o.pickupAddress, "便利蜂");
        // Sent as 1500.0. It needs no entry in the list of changed values, as 1500.0 and 1500 are
        // the same number.
        EXPECT_EQ(o.goodsBudgetCents, 1500);
        EXPECT_EQ(o.goodsActualCents, 1320);
        EXPECT_EQ(o.goodsReceiptUrl, "/media/receipt.jpg");
        EXPECT_EQ(o.goodsRaiseStatus, "pending");
        EXPECT_EQ(o.goodsRaiseCents, 700);
        EXPECT_EQ(o.feeParts, (std::vector<std::pair<std::string, int64_t>>{{"base", 250}, {"distance", 50}}));
        EXPECT_EQ(o.feePartLabels,
                  (std::vector<std::pair<std::string, std::string>>{{"base", "基础配送费"}, {"distance", "距离加价"}}));
        // The three optionals are dereferenced below, which is undefined on an empty one, so the
        // callback must stop here if a brief was dropped.
        ASSERT_TRUE(o.customerCredit && o.merchantCredit && o.riderCredit);
        EXPECT_EQ(o.customerCredit->score, 90);
        EXPECT_EQ(o.customerCredit->levelLabel, "信用良好");
        EXPECT_EQ(o.merchantCredit->score, 88);
        EXPECT_EQ(o.riderCredit->levelLabel, "一般");
        EXPECT_EQ(o.createdAt, "2025-03-07T09:00:00");
      },
      {{"bill_distance_m", 812},
       {"customer_credit", Json{{"score", 90}, {"level_label", "信用良好"}}},
       {"merchant_credit", Json{{"score", 88}, {"level_label", "良好"}}}},
      // Read, not kept, of any type: nothing to check, so nothing reads them.
      {"arrived_drop_at", "pickup_photo_url"});

  record_table::expectAllKeys<OrderItem>(
      Json::parse(R"({"dish_id": 1001, "name": "宫保鸡丁", "price_cents": 1500, "quantity": 2, "is_alcohol": true})"),
      [](const OrderItem& i) {
        EXPECT_EQ(i.dishId, 1001);
        EXPECT_EQ(i.name, "宫保鸡丁");
        EXPECT_EQ(i.priceCents, 1500);
        EXPECT_EQ(i.quantity, 2);
      });
  record_table::expectAllKeys<OrderEvent>(
      Json::parse(R"({"to_status": "paid", "actor_role": "customer", "created_at": "2025-03-07T09:01:00", "note": "已支付"})"),
      [](const OrderEvent& e) {
        EXPECT_EQ(e.toStatus, "paid");
        EXPECT_EQ(e.createdAt, "2025-03-07T09:01:00");
        EXPECT_EQ(e.note, "已支付");
      });
  // channel has no check in the callback, but it is still typed: the rule test refuses the number
  // 3 for it.
  record_table::expectAllKeys<RefundRecord>(
      Json::parse(R"({"amount_cents": 200, "reason": "少送米饭", "channel": "wechat", "status": "success",
                      "created_at": "2025-03-07T10:00:00"})"),
      [](const RefundRecord& r) {
        EXPECT_EQ(r.amountCents, 200);
        EXPECT_EQ(r.reason, "少送米饭");
        EXPECT_EQ(r.status, "success");
        EXPECT_EQ(r.createdAt, "2025-03-07T10:00:00");
      });
  record_table::expectAllKeys<AfterSale>(
      Json::parse(R"({"id": 9101, "reason": "少了一份米饭", "status": "accepted", "reply": "已退款", "order_no": "D20250007",
                      "order_summary": "宫保鸡丁×2", "total_cents": 3200, "images": ["/media/case.jpg"], "fault": "merchant",
                      "created_at": "2025-03-07T10:00:00"})"),
      [](const AfterSale& a) {
        EXPECT_EQ(a.reason, "少了一份米饭");
        EXPECT_EQ(a.status, "accepted");
        EXPECT_EQ(a.reply, "已退款");
      });
  record_table::expectAllKeys<Review>(
      Json::parse(R"({"id": 9001, "merchant_rating": 5, "rider_rating": 4, "comment": "很好吃",
                      "image_urls": ["/media/r1.jpg"], "tags": ["味道好", "分量足"], "rider_tags": ["准时"],
                      "reply": "谢谢惠顾", "is_anonymous": true, "append_content": "第二次也好吃",
                      "append_images": ["/media/r2.jpg"], "append_at": "2025-03-09T12:00:00", "append_reply": "欢迎再来",
                      "hidden": true, "customer_name": "匿名用户", "created_at": "2025-03-07T12:00:00"})"),
      [](const Review& r) {
        EXPECT_EQ(r.id, 9001);
        EXPECT_EQ(r.merchantRating, 5);
        EXPECT_EQ(r.riderRating, 4);
        EXPECT_EQ(r.comment, "很好吃");
        // No outer parentheses are needed with a single element, as there is no comma for the
        // macro to split at.
        EXPECT_EQ(r.imageUrls, std::vector<std::string>{"/media/r1.jpg"});
        EXPECT_EQ(r.tags, (std::vector<std::string>{"味道好", "分量足"}));
        EXPECT_EQ(r.reply, "谢谢惠顾");
        EXPECT_EQ(r.appendContent, "第二次也好吃");
        EXPECT_EQ(r.appendImages, std::vector<std::string>{"/media/r2.jpg"});
        EXPECT_EQ(r.appendAt, "2025-03-09T12:00:00");
        EXPECT_EQ(r.appendReply, "欢迎再来");
        EXPECT_TRUE(r.hidden);
        EXPECT_EQ(r.customerName, "匿名用户");
        EXPECT_EQ(r.createdAt, "2025-03-07T12:00:00");
      });
  record_table::expectAllKeys<RiderLocation>(Json::parse(R"({"lat": 30.6452, "lng": 104.0405})"),
                                             [](const RiderLocation& r) {
                                               EXPECT_EQ(r.lat, 30.6452);
                                               EXPECT_EQ(r.lng, 104.0405);
                                             });
}

}  // namespace
