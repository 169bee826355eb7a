#include "shared/models/order_models.h"

#include <gtest/gtest.h>

#include "record_table.h"
#include "runtime/kv_clock.h"

using namespace models;

namespace {

using record_table::Json;
using record_table::kMissing;
using record_table::Row;

Json baseOrder() {
  return Json::parse(R"({
    "order_no": "A1", "merchant_id": 7, "status": "paid",
    "items": [{"dish_id": 1, "name": "A", "price_cents": 500, "quantity": 2},
              {"name": "B", "price_cents": 300, "quantity": 1, "is_alcohol": false}],
    "food_cents": 1300, "delivery_fee_cents": 300, "total_cents": 1600,
    "address": "天府大道 1 号", "lat": 30.5, "lng": 104.06, "created_at": "2025-03-07T09:00:00"
  })");
}

TEST(OrderRecord, KeyRules) {
  record_table::run<Order>(baseOrder(), {
      {"defaults",
       {},
       [](const Order& o) {
         EXPECT_EQ(o.id, 0);
         EXPECT_EQ(o.packingFeeCents + o.discountCents + o.subsidyCents + o.tipCents + o.commissionCents +
                       o.refundCents,
                   0);
         EXPECT_FALSE(o.riderId.has_value());
         EXPECT_EQ(o.orderKind, "food");
         EXPECT_EQ(o.bizType, "food");
         EXPECT_FALSE(o.isErrand());
         EXPECT_FALSE(o.isErrandBuy());
         EXPECT_TRUE(o.feeParts.empty());
         EXPECT_FALSE(o.customerCredit.has_value());
         EXPECT_EQ(o.status, OrderStatus::paid);
         ASSERT_EQ(o.items.size(), 2u);
         EXPECT_EQ(o.items[1].dishId, 0);
       }},
      {"null default keys read as defaults", {{"tip_cents", nullptr}, {"biz_type", nullptr}},
       [](const Order& o) {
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
         EXPECT_EQ(o.goodsRaiseCents, -3);
       }},
      {"rider id given", {{"rider_id", 9}}, [](const Order& o) { EXPECT_EQ(o.riderId, 9); }},
      {"lat given as integer", {{"lat", 30}}, [](const Order& o) { EXPECT_EQ(o.lat, 30.0); }},
      {"credit brief lenient", {{"customer_credit", "x"}, {"merchant_credit", Json{{"score", "9"}}}, {"rider_credit", Json{{"score", 88.9}, {"level_label", "良好"}}}},
       [](const Order& o) {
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

TEST(OrderRecord, FeePartsKeepServerOrder) {
  const Order o = Order::fromJson(record_table::with(
      baseOrder(), {{"fee_parts", Json::parse(R"({"zeta": 1, "alpha": 2})")},
                    {"fee_part_labels", Json::parse(R"({"zeta": "远", "alpha": 3})")}}));
  ASSERT_EQ(o.feeParts.size(), 2u);
  EXPECT_EQ(o.feeParts[0], (std::pair<std::string, int64_t>{"zeta", 1}));
  EXPECT_EQ(o.feeParts[1].first, "alpha");
  EXPECT_EQ(o.feePartLabels[1], (std::pair<std::string, std::string>{"alpha", "3"}));
  // And back out in the same order.
  EXPECT_EQ(o.toJson()["fee_parts"].begin().key(), "zeta");
}

TEST(OrderRecord, SummaryAndScheduledLabel) {
  EXPECT_EQ(Order::fromJson(baseOrder()).summary(), "A×2、B×1");
  EXPECT_EQ(Order::fromJson(record_table::with(baseOrder(), {{"items", Json::array()}})).summary(), "");

  // 2025-03-10 12:00 in Shanghai.
  kv_clock::useVirtual(kv_clock::WallTime(std::chrono::seconds(1741579200)));
  auto label = [](Json at) { return Order::fromJson(record_table::with(baseOrder(), {{"scheduled_at", at}})).scheduledLabel(); };
  EXPECT_EQ(label("2025-03-10T09:05:00"), "预约 09:05 送达");
  EXPECT_EQ(label("2025-03-07T09:05:00"), "预约 3/7 09:05 送达");
  EXPECT_EQ(label("2025-03-10T01:05:00Z"), "预约 09:05 送达");  // UTC read as that instant
  EXPECT_EQ(label("2025-03-09T17:30:00.000-07:00"), "预约 08:30 送达");  // an offset moves the day
  EXPECT_EQ(label("not a date"), std::nullopt);
  EXPECT_EQ(label(nullptr), std::nullopt);
  kv_clock::useReal();
}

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
  EXPECT_LT(OrderStatus::pendingPayment, OrderStatus::paid);
  for (const char* unknown : {"", "Paid", "refunded", "paid "})
    EXPECT_EQ(models::orderStatusFromValue(unknown), OrderStatus::cancelled) << unknown;
}

TEST(OrderSideRecords, KeyRules) {
  record_table::run<OrderEvent>(Json::parse(R"({"to_status":"paid","actor_role":"customer","created_at":"t"})"),
                                {{"note defaults", {}, [](const OrderEvent& e) { EXPECT_EQ(e.note, ""); }},
                                 {"actor_role required though not kept", {{"actor_role", kMissing}}, nullptr},
                                 {"to_status number", {{"to_status", 1}}, nullptr}});
  record_table::run<RefundRecord>(Json::parse(R"({"amount_cents":100})"),
                                  {{"defaults", {}, [](const RefundRecord& r) {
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
                                EXPECT_EQ(r.tags, (std::vector<std::string>{"好吃", "快"}));
                                EXPECT_EQ(r.riderRating, 4);
                              }},
                             {"tag not a text", {{"tags", Json::array({"a", 1})}}, nullptr},
                             {"merchant_rating real", {{"merchant_rating", 4.0}}, nullptr}});
  record_table::run<RiderLocation>(Json::object(), {{"empty", {}, [](const RiderLocation& r) {
                                                       EXPECT_FALSE(r.lat || r.lng);
                                                     }},
                                                    {"lat text", {{"lat", "30"}}, nullptr}});
  EXPECT_THROW(Order::fromJson(Json::array()), FormatError);
  EXPECT_THROW(OrderItem::fromJson(nullptr), FormatError);
}

}  // namespace
