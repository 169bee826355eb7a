/*
 * Checks how orders are sorted under the list's filters and channels, and how the server's
 * counters for them are read. Membership is tested with tables: each row is an order, each column
 * a filter in the order of order_filter::kAll, and every cell is compared, the false ones
 * included. The counter tests parse whole replies, one with mixed good and odd entries and several
 * that are empty or malformed, and then ask for sums by channel and filter.
 */
#include <gtest/gtest.h>

#include "shared/service/order_filter.h"
#include "shared/models/order_models.h"
#include "shared/models/stay_models.h"

namespace {

using Json = nlohmann::ordered_json;

// Builds an order from the smallest full reply; keys in `extra` replace the defaults or add to
// them. Going through fromJson() means that the parsing of odd values is tested as well.
models::Order order(Json extra) {
  Json j = {{"order_no", "A1"}, {"merchant_id", 1}, {"status", "paid"}, {"items", Json::array()}, {"food_cents", 0},
            {"delivery_fee_cents", 0}, {"total_cents", 0}, {"address", ""}, {"lat", 0}, {"lng", 0},
            {"created_at", "2026-05-01T12:00:00+08:00"}};
  j.update(extra);
  return models::Order::fromJson(j);
}

models::StayOrder stay(const std::string& status, int64_t refund = 0) {
  models::StayOrder s;
  s.status = status;
  s.refundCents = refund;
  return s;
}

// The order matters beyond the labels: the membership tables below find their columns by position
// in kAll.
TEST(OrderFilterTest, LabelsInChipOrder) {
  std::vector<std::string> labels, chips;
  for (OrderFilter f : order_filter::kAll) {
    labels.emplace_back(order_filter::label(f));
    chips.emplace_back(order_filter::chipLabel(f));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"全部", "待支付", "进行中", "待评价", "退款售后"}));
  EXPECT_EQ(chips[0], "全部状态");
  EXPECT_EQ(chips[4], "退款售后");
}

// Filters may overlap. A completed order with 300 refunded and no review is listed both for review
// and under refunds, while a reviewed one without a refund is left only under all.
TEST(OrderFilterTest, FoodMembership) {
  // Columns: all, pendingPayment, active, toReview, refund.
  struct Case {
    Json order;
    std::array<bool, 5> in;
  };
  const std::vector<Case> cases = {
      {{{"status", "pending_payment"}}, {true, true, false, false, false}},
      {{{"status", "paid"}}, {true, false, true, false, false}},
      {{{"status", "ready"}}, {true, false, true, false, false}},
      {{{"status", "delivered"}}, {true, false, true, false, false}},
      {{{"status", "completed"}}, {true, false, false, true, false}},
      {{{"status", "completed"}, {"has_review", true}}, {true, false, false, false, false}},
      {{{"status", "completed"}, {"refund_cents", 300}}, {true, false, false, true, true}},
      {{{"status", "accepted"}, {"refund_cents", 1}}, {true, false, true, false, true}},
      {{{"status", "cancelled"}}, {true, false, false, false, true}},
      {{{"status", "lost_in_space"}}, {true, false, false, false, true}},  // unknown reads as cancelled
  };
  for (const Case& c : cases) {
    const models::Order o = order(c.order);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(order_filter::matchesFood(order_filter::kAll[i], o), c.in[i]) << c.order.dump() << " filter " << i;
  }
}

// A completed stay is never listed for review, unlike a completed food order; it appears under
// refunds only when something was paid back.
TEST(OrderFilterTest, StayMembership) {
  struct Case {
    std::string status;
    int64_t refund;
    std::array<bool, 5> in;
  };
  const std::vector<Case> cases = {
      {"created", 0, {true, true, false, false, false}},   {"paid", 0, {true, false, true, false, false}},
      {"confirmed", 0, {true, false, true, false, false}}, {"checked_in", 0, {true, false, true, false, false}},
      {"completed", 0, {true, false, false, false, false}}, {"completed", 500, {true, false, false, false, true}},
      {"cancelled", 0, {true, false, false, false, true}}, {"rejected", 0, {true, false, false, false, true}},
      {"noshow", 0, {true, false, false, false, true}},
  };
  for (const Case& c : cases)
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(order_filter::matchesStay(order_filter::kAll[i], stay(c.status, c.refund)), c.in[i])
          << c.status << " filter " << i;
}

// A hotel order belongs to the channel "stay". An unknown, empty, null or missing type falls back
// to "food", so no order is without a channel.
TEST(OrderFilterTest, ChannelKeyOfAnOrder) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), "food"},
      {{{"biz_type", "retail"}}, "retail"},
      {{{"biz_type", "hotel"}}, "stay"},
      {{{"biz_type", "errand"}}, "errand"},
      {{{"biz_type", "voucher"}}, "food"},
      {{{"biz_type", "music"}}, "food"},
      {{{"biz_type", ""}}, "food"},
      {{{"biz_type", nullptr}}, "food"},
      {{{"order_kind", "errand_buy"}, {"biz_type", "food"}}, "errand"},  // the kind wins
      {{{"order_kind", "errand"}}, "errand"},
  };
  for (const auto& [extra, key] : cases) EXPECT_EQ(order_filter::orderChannelKey(order(extra)), key) << extra.dump();
}

TEST(OrderCountsTest, ParsesAndAddsUp) {
  const OrderCounts c = OrderCounts::fromJson(Json::parse(R"({
    "food": [
      {"biz_type": "food", "total": 5, "pending_payment": 1, "active": 2, "to_review": 1},
      {"biz_type": null, "total": 2.9, "pending_payment": null, "active": 1},
      {"biz_type": "retail", "total": 3, "pending_payment": 2, "active": 0, "to_review": 0},
      {"biz_type": "errand", "total": 1, "active": 1},
      "not an object"
    ],
    "stay": {"total": 4, "pending_payment": 1, "active": 1, "to_review": 7},
    "coupons_usable": 3.5,
    "tickets": {"total": 6, "usable": 2}
  })"));
  // Food, retail, errand and stay. The null type is added to food, and the entry that is not an
  // object is skipped.
  ASSERT_EQ(c.byChannel.size(), 4u);
  // The places are total, pending payment, active and to review. Total is 5 + 2 = 7 and active 2 +
  // 1 = 3; a null or missing number adds 0.
  EXPECT_EQ(c.byChannel.at("food"), (std::array<int64_t, 4>{7, 1, 3, 1}));  // two entries into one, 2.9 → 2
  // No channel means all of them: food 7, retail 3, errand 1 and stay 4 make 15.
  EXPECT_EQ(c.total(std::nullopt), 15);
  EXPECT_EQ(c.total("errand"), 1);
  // Place 1 is pending payment: food 1, retail 2, errand 0 and stay 1.
  EXPECT_EQ(c._sum(std::nullopt, 1), 4);  // stay included
  EXPECT_EQ(c.of(std::nullopt, OrderFilter::pendingPayment), 4);
  EXPECT_EQ(c.of("retail", OrderFilter::pendingPayment), 2);
  EXPECT_EQ(c.of("stay", OrderFilter::toReview), 7);
  // A channel the reply does not name counts as 0. The filters for all and for refunds have no
  // counter in the reply, so they give no value instead of a zero that could be taken for a count.
  EXPECT_EQ(c.of("music", OrderFilter::active), 0);
  EXPECT_EQ(c.of("food", OrderFilter::all), std::nullopt);
  EXPECT_EQ(c.of("food", OrderFilter::refund), std::nullopt);
  // Fractions are cut off, not rounded: 3.5 gives 3.
  EXPECT_EQ(c.couponsUsable, 3);
  EXPECT_EQ(c.ticketsTotal, 6);
  EXPECT_EQ(c.ticketsUsable, 2);
}

TEST(OrderCountsTest, EmptyAndMalformedReplies) {
  // An empty object, an object whose every field has the wrong type, an array and null must all
  // read as no counts, without a throw. The string "2" is not taken as a number.
  for (const char* text : {"{}", R"({"food": "x", "stay": 3, "tickets": [1], "coupons_usable": "2"})", "[]", "null"}) {
    const OrderCounts c = OrderCounts::fromJson(Json::parse(text));
    EXPECT_TRUE(c.byChannel.empty()) << text;
    EXPECT_EQ(c.total(std::nullopt), 0) << text;
    EXPECT_EQ(c.of(std::nullopt, OrderFilter::active), 0) << text;
    EXPECT_EQ(c._sum("retail", 1), 0) << text;
    EXPECT_FALSE(c.couponsUsable || c.ticketsTotal || c.ticketsUsable) << text;
  }
}

}  // namespace
