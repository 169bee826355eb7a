/*
 * Checks which parts the order page shows for an order and the words on them, without a window.
 * Each test builds an order from JSON with made() and passes it to the plain functions of
 * order_layout. A table covers the sections by status, and later tests cover the conditions that
 * depend on other fields, such as a rider, pickup or a commission. The arrival time depends on the
 * current time, so that test runs on a virtual clock and gives the real one back at the end.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/orders/order_layout.h"
#include "runtime/kv_clock.h"
#include "shared/models/iso_time.h"

namespace {

using Json = nlohmann::ordered_json;
using order_layout::Section;

// Builds an order in the given status from the smallest full reply, with `extra` laid over it. The
// creation time has no zone and so reads as local time, which the arrival test relies on.
models::Order made(const std::string& status, Json extra = Json::object()) {
  Json j = {{"order_no", "A1"}, {"merchant_id", 1}, {"status", status}, {"items", Json::array()}, {"food_cents", 0},
            {"delivery_fee_cents", 0}, {"total_cents", 0}, {"address", ""}, {"lat", 0}, {"lng", 0},
            {"created_at", "2026-05-01T12:00:00"}};
  // An argument written as {} arrives as JSON null, not as an empty object, and update() throws on
  // null.
  if (extra.is_object()) j.update(extra);
  return models::Order::fromJson(j);
}

bool has(const std::vector<Section>& v, Section s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(OrderLayoutTest, StatusByControl) {
  const std::vector<std::string> statuses = {"pending_payment", "paid",      "accepted",  "ready",
                                             "picked_up",       "delivered", "completed", "cancelled"};
  // One row per control: the statuses that show it (other conditions met by `extra`).
  struct Row {
    Section section;
    // Must be as long as `statuses`, since both are read with the same index. "x......." means
    // shown while payment is pending and in no other status.
    std::string shownIn;  // one character per status: 'x' shown
    Json extra;
  };
  const Json rider = {{"rider_id", 5}};
  // `extra` supplies what a section needs besides the status, such as a rider for the map or a
  // protected address for its release; without it the row would be empty.
  const std::vector<Row> rows = {
      {Section::pay, "x.......", {}},
      {Section::pickupCard, ".xxxxx..", {{"pickup", true}, {"pickup_code", "A 27"}}},
      {Section::progress, "xxxxxx..", {}},
      {Section::share, "......x.", {}},
      {Section::addressRelease, ".xxxx...", {{"addr_protect", true}}},
      {Section::contact, ".xxxxxx.", {}},
      {Section::riderMap, "...xx...", rider},
      {Section::confirmReceipt, ".....x..", {}},
      {Section::completedBlock, "......x.", {}},
      {Section::afterSale, ".....xx.", {}},
      {Section::urge, ".xxxx...", {}},
      {Section::addDishes, ".xx.....", {}},
      {Section::changeAddress, ".xxx....", {}},
      {Section::cancelFree, ".xx.....", {}},
      {Section::cancelWithBill, "...xx...", {}},
      {Section::appealSplit, ".......x", {{"delivery_fee_cents", 500}}},
      {Section::refundOrSupport, "..xxxx..", {}},
  };
  // Every status is checked for every row, so a section that shows up where it should not fails as
  // well.
  for (const Row& r : rows)
    for (size_t i = 0; i < statuses.size(); ++i)
      EXPECT_EQ(has(order_layout::sectionsOf(made(statuses[i], r.extra), {}), r.section), r.shownIn[i] == 'x')
          << "section " << int(r.section) << " in " << statuses[i];
}

TEST(OrderLayoutTest, DataConditions) {
  // A pickup order in ready: no urge, no address change, the cancel-with-bill button.
  const auto pick = order_layout::sectionsOf(made("ready", {{"pickup", true}, {"pickup_code", "7"}}), {});
  // A delivery order in ready shows both of these in the table above, so it is pickup that removes
  // them.
  EXPECT_FALSE(has(pick, Section::urge));
  EXPECT_FALSE(has(pick, Section::changeAddress));
  EXPECT_TRUE(has(pick, Section::cancelWithBill));
  EXPECT_EQ(order_layout::pickupHint(made("ready")), "餐已备好,到店报取餐码即可取餐");
  // Money section and button with a commission only; the urgent tip by its flags and switch.
  EXPECT_FALSE(has(order_layout::sectionsOf(made("completed"), {}), Section::money));
  EXPECT_TRUE(has(order_layout::sectionsOf(made("completed", {{"commission_cents", 1}}), {}), Section::moneyFlowButton));
  // The alert alone brings up the urgent tip. Switching the feature off or having a rider takes it
  // away again.
  const auto noRider = made("paid", {{"no_rider_alerted", true}});
  EXPECT_TRUE(has(order_layout::sectionsOf(noRider, {}), Section::boostTip));
  EXPECT_FALSE(has(order_layout::sectionsOf(noRider, {.boostTipOn = false}), Section::boostTip));
  EXPECT_FALSE(has(order_layout::sectionsOf(made("paid", {{"no_rider_alerted", true}, {"rider_id", 3}}), {}),
                   Section::boostTip));
  EXPECT_EQ(order_layout::boostTipLabel(noRider), "加急小费,更快有人接");
  // 250 cents is shown in whole yuan, rounded to ¥3.
  EXPECT_EQ(order_layout::boostTipLabel(made("paid", {{"tip_cents", 250}})), "加急小费(已加 ¥3)");
  // A cancelled order with nothing borne has no appeal.
  EXPECT_FALSE(has(order_layout::sectionsOf(made("cancelled"), {}), Section::appealSplit));
  EXPECT_TRUE(has(order_layout::sectionsOf(made("paid", {{"order_kind", "errand_buy"}, {"goods_raise_status", "pending"}}), {}),
                  Section::raiseAsk));
}

TEST(OrderLayoutTest, EtaPill) {
  // Fixes the current time at noon, the same moment as the orders' creation time.
  kv_clock::useVirtual(*iso_time::parse("2026-05-01T12:00:00"));
  auto eta = [](const std::string& status, Json extra) { return order_layout::etaLabel(made(status, extra), kv_clock::now()); };
  // Thirty seconds late still counts as 0 minutes left; at 61 seconds late the text turns into an
  // apology. Time left is cut to whole minutes, so 25 and a half minutes gives 25.
  EXPECT_EQ(eta("picked_up", {{"eta_at", "2026-05-01T11:59:30"}}), "预计 11:59 前送达 · 还有约 0 分钟");
  EXPECT_EQ(eta("picked_up", {{"eta_at", "2026-05-01T11:58:59"}}), "抱歉,比预计(11:58)晚了一些");
  EXPECT_EQ(eta("accepted", {{"eta_at", "2026-05-01T12:25:30"}}), "预计 12:25 前送达 · 还有约 25 分钟");
  EXPECT_EQ(eta("delivered", {{"eta_at", "2026-05-01T12:25:30"}}), std::nullopt);
  // Without eta_at: created + ceil(distance / 250) + 20 minutes; none without the shop's place.
  EXPECT_EQ(eta("paid", {}), std::nullopt);
  // Shop and address are at the same point, so the distance adds 0 and only the 20 minutes remain:
  // 12:00 becomes 12:20.
  EXPECT_EQ(eta("paid", {{"merchant_lat", 0.0}, {"merchant_lng", 0.0}}), "预计 12:20 前送达 · 还有约 20 分钟");
  // The virtual clock would otherwise stay in force for the tests that run after this one.
  kv_clock::useReal();
}

TEST(OrderLayoutTest, StepsFeesReceiptsAndSnacks) {
  // Returns only the current step. No value and -1 are different results: an accepted errand gives
  // no value, while a ready one without a rider gives -1 and moves to 0 once a rider is set.
  auto steps = [](const std::string& status, Json extra) { return order_layout::stepsOf(made(status, extra)).current; };
  EXPECT_EQ(steps("accepted", {{"order_kind", "errand"}}), std::nullopt);
  EXPECT_EQ(steps("ready", {{"order_kind", "errand"}}), -1);
  EXPECT_EQ(steps("ready", {{"order_kind", "errand"}, {"rider_id", 2}}), 0);
  EXPECT_EQ(steps("ready", {}), 0);
  // The same status stands one step further for pickup and for the shop's own delivery than for a
  // rider's delivery.
  EXPECT_EQ(steps("ready", {{"pickup", true}}), 1);
  EXPECT_EQ(steps("ready", {{"self_delivery", true}}), 1);
  EXPECT_EQ(steps("completed", {}), std::nullopt);

  const auto fees = made("paid", {{"fee_parts", {{"base", 300}, {"zero", 0}, {"night", 150}}},
                                   {"fee_part_labels", {{"base", "基础"}}}});
  // A part of zero is left out, and a part without a label appears under its key. The order is
  // that of the reply.
  EXPECT_EQ(order_layout::feePartsLine(fees), "基础 3.00 · night 1.50");
  EXPECT_EQ(order_layout::feePartsLine(made("paid")), "");
  models::OrderItem item;
  item.priceCents = 1250;
  item.quantity = 2;
  EXPECT_EQ(order_layout::itemPrice(item), "¥12.50 ×2");

  const auto r = order_layout::receiptLines(made("delivered", {{"goods_budget_cents", 5000}, {"goods_actual_cents", 4200}}));
  // 5000 budgeted less 4200 spent leaves 800 cents, which is ¥8.00 back to the customer.
  EXPECT_EQ(r.diff, "少花了 ¥8.00,已原路退给你");
  EXPECT_TRUE(r.saved);
  const auto raise = order_layout::raiseLines(made("picked_up", {{"goods_budget_cents", 5000}, {"goods_raise_cents", 6000}}));
  // The difference is 6000 - 5000 = 1000 cents; the button names the new full amount, not the
  // increase.
  EXPECT_EQ(raise.ask, "你预估 ¥50.00,实际要 ¥60.00(多 ¥10.00)。");
  EXPECT_EQ(raise.agree, "同意,花到 ¥60.00");

  EXPECT_EQ(order_layout::urgeSnack({{"target", "merchant"}, {"times_left", 1}}), "已帮你催商家(本单还可催 1 次)");
  // A missing number of remaining urges is shown as 0.
  EXPECT_EQ(order_layout::urgeSnack({{"target", "rider"}}), "已帮你催骑手(本单还可催 0 次)");
  // Odd fields read as absent; the message still shows.
  EXPECT_EQ(order_layout::urgeSnack({{"target", 2}, {"times_left", 3}}), "已帮你催商家(本单还可催 3 次)");
  // A number sent as a string is not converted, so it reads as 0, and a target that is not a
  // string falls back to the shop.
  EXPECT_EQ(order_layout::urgeSnack({{"target", nullptr}, {"times_left", "3"}}), "已帮你催商家(本单还可催 0 次)");
  EXPECT_EQ(order_layout::urgeSnack(nlohmann::ordered_json::array()), "已帮你催商家(本单还可催 0 次)");
  EXPECT_EQ(order_layout::boostTipSnack(500), "已加急 ¥5,已通知附近骑手");
  // The rider's number comes first when the order has both; the shop's is used when there is no
  // rider's.
  EXPECT_EQ(order_layout::callNumber(made("paid", {{"rider_phone", "139"}, {"merchant_phone", "028"}})), "139");
  EXPECT_EQ(order_layout::callNumber(made("paid", {{"merchant_phone", "028"}})), "028");
  // The plus sign and the blank are percent-encoded, so the whole number stays intact inside the
  // URI.
  EXPECT_EQ(order_layout::telUri("+86 138"), "tel:%2B86%20138");
}

}  // namespace
