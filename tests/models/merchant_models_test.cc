/*
 * Checks how shop, dish and review records are read from JSON, and what they derive for display
 * and ordering: prices, labels, cart lines and the holiday plan of the day. The key-rule tests
 * start from a small valid record and change a few keys, so a failure points at the changed key.
 * Results that depend on the current time run under a fixture that holds the clock at one noon.
 * The last test feeds full sets of keys to the record types and checks fields in callbacks.
 */
#include "shared/models/merchant_models.h"

#include <gtest/gtest.h>

#include "support/record_table.h"
#include "runtime/kv_clock.h"

using namespace models;

namespace {

using record_table::Json;
using record_table::kMissing;

// Dropping lat or is_open from this record makes it malformed. Keep optional keys out, since the
// defaults row reads it unchanged.
Json baseShop() {
  return Json::parse(R"({"id": 3, "name": "川味小馆", "lat": 30.6, "lng": 104.0, "is_open": true})");
}

// The deltas 300 and 200 on a price of 1500 feed the cart sums below. C has no delta_cents and the
// second group has no required key, so records with gaps get read too.
Json baseDish() {
  return Json::parse(R"({"id": 11, "merchant_id": 3, "name": "宫保鸡丁", "price_cents": 1500, "stock": 5,
    "options": [{"name": "辣度", "required": true, "choices": [{"name": "A", "delta_cents": 300}]},
                {"name": "加料", "multi": true, "choices": [{"name": "B", "delta_cents": 200}, {"name": "C"}]}]})");
}

// 2025-03-07 12:00 Shanghai.
const kv_clock::WallTime kNoon{std::chrono::seconds(1741320000)};

// Code that asks this clock for the time sees kNoon, 04:00 UTC. The setting outlives a single
// test, so TearDown must put the real clock back or later tests would keep running at that noon.
class VirtualNoon : public ::testing::Test {
 protected:
  void SetUp() override { kv_clock::useVirtual(kNoon); }
  void TearDown() override { kv_clock::useReal(); }
};

// Rows with nullptr instead of a check hold malformed records. Keys differ in strictness:
// commission_rate falls back to 0.06 on text that is no number or on a list, while lng as text is
// malformed. closed_until tolerates unreadable text but not a number. off_cents written as 5.0 is
// malformed too, even though its value is whole.
TEST(MerchantRecord, KeyRules) {
  // The effective minimum replaces the shop's own one when both are sent, so 1500 and 2000 give
  // 2000. The year 2625 is a well-formed date, but a 64-bit nanosecond count from 1970 ends in
  // 2262, so closedUntil stays empty.
  record_table::run<Merchant>(baseShop(), {
      {"defaults", {}, [](const Merchant& m) {
         EXPECT_EQ(m.category, "fast_food");
         EXPECT_EQ(m.bizType, "food");
         EXPECT_EQ(m.dineInStatus, "unknown");
         EXPECT_EQ(m.dineInLabel, "未填报");
         EXPECT_EQ(m.kitchenCamLabel, "无明厨亮灶");
         EXPECT_EQ(m.minOrderCents, 0);
         EXPECT_DOUBLE_EQ(m.commissionRate, 0.06);
         EXPECT_FALSE(m.closedUntil.has_value());
       }},
      {"own minimum order", {{"min_order_cents", 1500}}, [](const Merchant& m) { EXPECT_EQ(m.minOrderCents, 1500); }},
      {"effective minimum wins", {{"min_order_cents", 1500}, {"effective_min_order_cents", 2000}},
       [](const Merchant& m) { EXPECT_EQ(m.minOrderCents, 2000); }},
      {"rate as text", {{"commission_rate", "0.08"}}, [](const Merchant& m) { EXPECT_EQ(m.commissionPct(), "8"); }},
      {"rate not a number", {{"commission_rate", "abc"}}, [](const Merchant& m) { EXPECT_DOUBLE_EQ(m.commissionRate, 0.06); }},
      {"rate as a list", {{"commission_rate", Json::array()}}, [](const Merchant& m) { EXPECT_DOUBLE_EQ(m.commissionRate, 0.06); }},
      {"closed_until parses", {{"closed_until", "2025-03-07T13:00:00+08:00"}},
       [](const Merchant& m) { EXPECT_EQ(*m.closedUntil, kNoon + std::chrono::hours(1)); }},
      {"closed_until not a date", {{"closed_until", "soon"}}, [](const Merchant& m) { EXPECT_FALSE(m.closedUntil); }},
      {"closed_until a number", {{"closed_until", 5}}, nullptr},
      {"closed_until beyond the clock's range", {{"closed_until", "2625-03-07T13:00:00Z"}},
       [](const Merchant& m) { EXPECT_FALSE(m.closedUntil); }},
      {"holiday plans kept unexamined", {{"holiday_plans", Json::array({1, "x"})}},
       [](const Merchant& m) { EXPECT_EQ(m.holidayPlans.size(), 2u); }},
      {"no is_open", {{"is_open", kMissing}}, nullptr},
      {"no lat", {{"lat", kMissing}}, nullptr},
      {"lng text", {{"lng", "104"}}, nullptr},
      {"promo rule real", {{"promo_rules", Json::parse(R"([{"threshold_cents":3000,"off_cents":5.0}])")}}, nullptr},
      {"top dish without name", {{"top_dishes", Json::parse(R"([{"price_cents":1}])")}}, nullptr},
      {"status wrong type", {{"status", 1}}, nullptr},
  });
}

TEST(MerchantRecord, Labels) {
  struct Rate {
    double rate;
    const char* pct;
  };
  // The percentage drops a trailing .0 but keeps a real fraction: 0.06 gives 6 and 0.045 gives
  // 4.5.
  for (auto [rate, pct] : {Rate{0.06, "6"}, Rate{0.05, "5"}, Rate{0.045, "4.5"}, Rate{0.125, "12.5"}, Rate{0.055, "5.5"}}) {
    Merchant m;
    m.commissionRate = rate;
    EXPECT_EQ(m.commissionPct(), pct) << rate;
  }
  Merchant m = Merchant::fromJson(record_table::with(
      baseShop(), {{"promo_rules", Json::parse(R"([{"threshold_cents":3000,"off_cents":500},
        {"threshold_cents":2000,"off_cents":250},{"threshold_cents":1999,"off_cents":300},
        {"threshold_cents":2550,"off_cents":299}])")}}));
  // Thresholds are cut to whole yuan: 1999 gives 19 and 2550 gives 25. An amount off in whole yuan
  // prints bare, so 300 gives 3, while 299 gets one decimal and rounds to 3.0.
  EXPECT_EQ(m.promoLabels(), (std::vector<std::string>{"满30减5", "满20减2.5", "满19减3", "满25减3.0"}));
  EXPECT_TRUE(Merchant::fromJson(baseShop()).promoLabels().empty());

  // With no ratings the average is ignored, so 4.8 must not show. Once there are ratings, one
  // decimal stays even for a whole average: 4.0, not 4.
  m.ratingCount = 0;
  m.ratingAvg = 4.8;
  EXPECT_EQ(m.ratingLabel(), "暂无评分");
  m.ratingCount = 12;
  m.ratingAvg = 4.0;
  EXPECT_EQ(m.ratingLabel(), "★ 4.0 · 12 条评价");
  m.ratingAvg = 4.5;
  EXPECT_EQ(m.ratingLabel(), "★ 4.5 · 12 条评价");
}

TEST_F(VirtualNoon, TodayHolidayPlan) {
  // Reduces the result to a short text: the plan's open value, "?" for a plan that has none, and
  // "none" when no plan applies today.
  auto plan = [](const char* plans) {
    auto p = Merchant::fromJson(record_table::with(baseShop(), {{"holiday_plans", Json::parse(plans)}})).todayHolidayPlan();
    return p ? p->value("open", std::string("?")) : std::string("none");
  };
  EXPECT_EQ(plan(R"([{"from":"2025-03-07","to":"","open":"a"}])"), "a");
  EXPECT_EQ(plan(R"([{"from":"2025-03-08","open":"a"}])"), "none");
  EXPECT_EQ(plan(R"([{"from":"","to":"2025-03-09","open":"a"}])"), "none");
  // The second plan also starts today, yet the earlier entry in the list is returned.
  EXPECT_EQ(plan(R"([{"from":"2025-03-01","to":"2025-03-09","open":"a"},{"from":"2025-03-07","open":"b"}])"), "a");
  // An entry that is not an object is skipped without an error, and the last day still counts: a
  // plan ending on the 7th applies on the 7th.
  EXPECT_EQ(plan(R"([3, {"from":"2025-03-06","to":"2025-03-07","open":"c"}])"), "c");
}

TEST_F(VirtualNoon, DishPricesAndCartLines) {
  auto dish = [](record_table::Edits e) { return Dish::fromJson(record_table::with(baseDish(), e)); };
  const auto minute = std::chrono::minutes(1);
  // A flash price holds only while flash_until lies ahead. One minute past gives 1500, one minute
  // ahead gives 990, and a flash price with no end time is ignored, giving 1500 again.
  EXPECT_EQ(dish({{"flash_price_cents", 990}, {"flash_until", iso_time::utcMillis(kNoon - minute)}}).effectivePriceCents(), 1500);
  EXPECT_EQ(dish({{"flash_price_cents", 990}, {"flash_until", iso_time::utcMillis(kNoon + minute)}}).effectivePriceCents(), 990);
  EXPECT_EQ(dish({{"flash_price_cents", 990}}).effectivePriceCents(), 1500);

  const Dish d = dish({});
  EXPECT_TRUE(d.hasOptions());
  CartLine line{d, {"A", "B"}, 1};
  // 1500 for the dish plus 300 for A and 200 for B.
  EXPECT_EQ(line.unitCents(), 2000);
  EXPECT_EQ((CartLine{d, {"Z"}, 1}.unitCents()), 1500);  // a name no group offers adds nothing
  // A running flash sale is the base the deltas add to.
  EXPECT_EQ((CartLine{dish({{"flash_price_cents", 990}, {"flash_until", iso_time::utcMillis(kNoon + minute)}}), {"A"}, 1}
                 .unitCents()),
            1290);

  // Chosen names are compared without regard to order, but the whole set must match: [A] alone is
  // another line.
  EXPECT_TRUE(line.sameAs(d, {"B", "A"}));
  EXPECT_FALSE(line.sameAs(d, {"A"}));
  Dish other = d;
  other.id = 12;
  EXPECT_FALSE(line.sameAs(other, {"A", "B"}));
  // Counted as multisets: [A, A] is not [A, B].
  EXPECT_FALSE((CartLine{d, {"A", "A"}, 1}.sameAs(d, {"A", "B"})));
  // Tested in both directions, because a check that merely looked up each name of one side in the
  // other would pass one of them.
  EXPECT_FALSE((CartLine{d, {"A", "B"}, 1}.sameAs(d, {"A", "A"})));
  EXPECT_TRUE((CartLine{d, {"A", "A"}, 1}.sameAs(d, {"A", "A"})));

  // The order item carries the dish id, quantity and choice names but no price. Comparing the dump
  // fixes the key order as well.
  EXPECT_EQ(line.toOrderItem().dump(), R"({"dish_id":11,"quantity":1,"choices":["A","B"]})");
}

// One combo_items entry makes a combo, even an empty object. The saving is the original price less
// the price, 3000 - 2500 = 500, and stops at 0 when the combo costs more: 3000 - 3200 gives 0, not
// -200. Without combo_items the original price of 9000 has no effect.
TEST(DishRecord, KeyRulesAndCombos) {
  record_table::run<Dish>(baseDish(), {
      {"defaults", {}, [](const Dish& d) {
         EXPECT_TRUE(d.isOnSale);
         EXPECT_TRUE(d.servableNow);
         EXPECT_FALSE(d.isCombo());
         EXPECT_EQ(d.comboSaveCents(), 0);
         // An absent packing fee stays empty, so it can be told apart from a fee of 0.
         EXPECT_FALSE(d.packingFeeCents.has_value());
       }},
      {"combo saves", {{"combo_items", Json::array({Json::object()})}, {"price_cents", 2500}, {"combo_original_cents", 3000}},
       [](const Dish& d) { EXPECT_EQ(d.comboSaveCents(), 500); }},
      {"combo dearer saves nothing", {{"combo_items", Json::array({Json::object()})}, {"price_cents", 3200}, {"combo_original_cents", 3000}},
       [](const Dish& d) { EXPECT_EQ(d.comboSaveCents(), 0); }},
      {"not a combo saves nothing", {{"combo_original_cents", 9000}}, [](const Dish& d) { EXPECT_EQ(d.comboSaveCents(), 0); }},
      {"no merchant_id", {{"merchant_id", kMissing}}, nullptr},
      {"no stock", {{"stock", kMissing}}, nullptr},
      {"option choice real delta", {{"options", Json::parse(R"([{"name":"g","choices":[{"name":"x","delta_cents":1.5}]}])")}}, nullptr},
      {"badge not a text", {{"badges", Json::array({1})}}, nullptr},
  });
}

TEST(MerchantSmallRecords, JsonBothWaysInTableOrder) {
  const Json group = Json::parse(R"({"name":"辣度","required":true,"multi":false,"choices":[{"name":"微辣","delta_cents":0},{"name":"特辣","delta_cents":-100}]})");
  EXPECT_EQ(OptionGroup::fromJson(group).toJson(), group);
  // Keys missing on input are written out with their defaults.
  EXPECT_EQ(OptionGroup::fromJson(Json{{"name", "g"}}).toJson().dump(), R"({"name":"g","required":false,"multi":false,"choices":[]})");
  // Output order is fixed by the record, not the input: off_cents goes in first and comes out
  // second.
  EXPECT_EQ(PromoRule::fromJson(Json{{"off_cents", 5}, {"threshold_cents", 30}}).toJson().dump(), R"({"threshold_cents":30,"off_cents":5})");
  EXPECT_EQ(GiftRule::fromJson(Json{{"threshold_cents", 1}, {"dish_id", 2}}).toJson().dump(), R"({"threshold_cents":1,"dish_id":2,"name":""})");
}

TEST(ReviewStats, Records) {
  const ReviewOverview none = ReviewOverview::fromJson(Json::object());
  // The map holds the keys 1 to 5 even for an empty input, so a star can be looked up without
  // testing for it.
  EXPECT_EQ(none.stars, (std::map<int, int64_t>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  const ReviewOverview some = ReviewOverview::fromJson(Json::parse(R"({"count":9,"avg":4.5,"stars":{"5":7,"1":2,"9":4}})"));
  // Stars left out count as 0, and the key 9 is dropped because it is outside 1 to 5.
  EXPECT_EQ(some.stars, (std::map<int, int64_t>{{1, 2}, {2, 0}, {3, 0}, {4, 0}, {5, 7}}));
  EXPECT_THROW(ReviewOverview::fromJson(Json::parse(R"({"stars":{"5":7.5}})")), FormatError);
  // created_at need not be a date here: "t" is accepted. A review with nothing but an id is
  // refused below.
  const auto dr = DishOrderReviews::fromJson(Json::parse(R"({"count":1,"recent":[{"id":1,"merchant_rating":5,"created_at":"t"}]})"));
  EXPECT_EQ(dr.recent.size(), 1u);
  EXPECT_THROW(DishOrderReviews::fromJson(Json::parse(R"({"recent":[{"id":1}]})")), FormatError);
}

TEST(YuanShort, Forms) {
  // Trailing zeros of the cents go, so 1250 gives 12.5, but inner ones stay, so 1001 gives 10.01.
  // The row for -5 guards the sign: -5 / 100 is 0 in integer division and would lose the minus.
  const std::vector<std::pair<int64_t, std::string>> table{{1200, "¥12"}, {1250, "¥12.5"}, {1234, "¥12.34"}, {5, "¥0.05"},
                                                           {0, "¥0"},     {70, "¥0.7"},    {1001, "¥10.01"}, {-250, "¥-2.5"},
                                                           {-5, "¥-0.05"}};
  for (const auto& [cents, text] : table) EXPECT_EQ(models::yuanShort(cents), text) << cents;
  // INT64_MIN has no positive counterpart in int64_t, so its digits cannot be had by plain
  // negation in that type.
  EXPECT_EQ(models::yuanShort(INT64_MIN), "¥-92233720368547758.08");
}

// Every key of each shop and menu record present, with values unlike the defaults.
TEST(MerchantRecords, EveryKeyPresent) {
  // min_order_cents is expected as 1500 because the effective minimum wins even when it is lower
  // than the 2000 sent. closed_until moves from 13:00 at +08:00 to 05:00 UTC with its 250 ms kept.
  record_table::expectAllKeys<Merchant>(
      Json::parse(R"({
        "id": 101, "name": "川味小馆", "description": "川味小馆的招牌菜", "address": "天府大道 101 号",
        "distance_m": 812.5, "lat": 30.6598, "lng": 104.0657, "is_open": true, "commission_rate": 0.05,
        "status": "approved", "reject_reason": "资质不全", "rating_avg": 4.5, "rating_count": 120,
        "announcement": "春节照常营业", "logo_url": "/media/logo.png", "open_time": "09:30", "close_time": "22:00",
        "monthly_sales": 300, "avg_spend_cents": 3500, "promise_ready_minutes": 15, "self_delivery": true,
        "top_dishes": [{"name": "宫保鸡丁", "price_cents": 1500, "image_url": "/media/dish.jpg"}],
        "min_order_cents": 2000, "effective_min_order_cents": 1500, "packing_fee_cents": 100,
        "photo_urls": ["/media/shop.jpg"], "promo_rules": [{"threshold_cents": 3000, "off_cents": 500}],
        "gift_rules": [{"threshold_cents": 5000, "dish_id": 1002, "name": "可乐"}],
        "closed_until": "2025-03-07T13:00:00.250+08:00",
        "holiday_plans": [{"from": "2025-03-07", "to": "2025-03-08", "closed": false, "open": "10:00", "close": "20:00"}],
        "viewer_is_staff": true, "viewer_is_owner": true, "license_stage": "valid", "license_expires_at": "2026-01-01",
        "license_days_left": 300, "category": "sichuan", "kitchen_cam": true, "kitchen_cam_label": "明厨亮灶",
        "dine_in_status": "yes", "dine_in_label": "可堂食", "biz_type": "retail", "auto_accept": true,
        "created_at": "2024-05-01T10:00:00", "food_seal": true, "food_safety_hold": true, "busy_active": true,
        "busy_until": "2025-03-07T13:00:00", "busy_extra_minutes": 10, "license_no": "JY15101070000001",
        "license_image_url": "/media/license.jpg", "special_license_no": "SP001",
        "special_license_image_url": "/media/special.jpg", "hygiene_image_url": "/media/hygiene.jpg"
      })"),
      [](const Merchant& m) {
        EXPECT_EQ(m.id, 101);
        EXPECT_EQ(m.name, "川味小馆");
        EXPECT_EQ(m.description, "川味小馆的招牌菜");
        EXPECT_EQ(m.address, "天府大道 101 号");
        EXPECT_EQ(m.distanceM, 812.5);
        EXPECT_EQ(m.lat, 30.6598);
        EXPECT_EQ(m.lng, 104.0657);
        EXPECT_TRUE(m.isOpen);
        EXPECT_EQ(m.commissionRate, 0.05);
        EXPECT_EQ(m.ratingAvg, 4.5);
        EXPECT_EQ(m.ratingCount, 120);
        EXPECT_EQ(m.announcement, "春节照常营业");
        EXPECT_EQ(m.logoUrl, "/media/logo.png");
        EXPECT_EQ(m.openTime, "09:30");
        EXPECT_EQ(m.closeTime, "22:00");
        EXPECT_EQ(m.monthlySales, 300);
        EXPECT_EQ(m.avgSpendCents, 3500);
        EXPECT_TRUE(m.selfDelivery);
        // ASSERT rather than EXPECT, because the next line indexes the vector. Inside a lambda it
        // leaves only the callback, not the whole test.
        ASSERT_EQ(m.topDishes.size(), 1u);
        EXPECT_EQ(m.topDishes[0].name, "宫保鸡丁");
        EXPECT_EQ(m.effectiveMinOrderCents, 1500);
        EXPECT_EQ(m.minOrderCents, 1500);  // the minimum in force
        EXPECT_EQ(m.packingFeeCents, 100);
        EXPECT_EQ(m.photoUrls, std::vector<std::string>{"/media/shop.jpg"});
        ASSERT_EQ(m.promoRules.size(), 1u);
        EXPECT_EQ(m.promoRules[0].offCents, 500);
        ASSERT_EQ(m.giftRules.size(), 1u);
        EXPECT_EQ(m.giftRules[0].dishId, 1002);
        EXPECT_EQ(m.closedUntil, iso_time::parse("2025-03-07T13:00:00.250+08:00"));
        ASSERT_EQ(m.holidayPlans.size(), 1u);
        EXPECT_EQ(m.holidayPlans[0]["open"], "10:00");
        EXPECT_EQ(m.category, "sichuan");
        EXPECT_TRUE(m.kitchenCam);
        EXPECT_EQ(m.kitchenCamLabel, "明厨亮灶");
        EXPECT_EQ(m.dineInStatus, "yes");
        EXPECT_EQ(m.dineInLabel, "可堂食");
        EXPECT_EQ(m.bizType, "retail");
        EXPECT_TRUE(m.foodSeal);
        EXPECT_TRUE(m.busyActive);
      },
      {{"min_order_cents", 1500}, {"closed_until", "2025-03-07T05:00:00.250Z"}});

  // is_on_sale and servable_now are sent as false because both default to true. flash_until keeps
  // its instant and only gains milliseconds in the expected form.
  record_table::expectAllKeys<Dish>(
      Json::parse(R"({
        "id": 1001, "merchant_id": 101, "name": "宫保鸡丁", "category": "热销", "price_cents": 1500, "cost_cents": 600,
        "packing_fee_cents": 50, "stock": 99, "daily_stock": 120, "sold_out_today": true, "is_on_sale": false,
        "is_alcohol": true, "image_url": "/media/dish.jpg", "sort": 3, "combo_items": [{"dish_id": 1002, "quantity": 1}],
        "combo_dishes": [{"name": "米饭", "quantity": 1}], "combo_original_cents": 4000, "serve_window": "10:00-14:00",
        "servable_now": false, "description": "鸡丁花生米", "badges": ["招牌"],
        "options": [{"name": "辣度", "choices": [{"name": "特辣", "delta_cents": 100}]}],
        "flash_price_cents": 990, "flash_until": "2025-03-07T13:00:00Z", "monthly_sales": 40, "today_sold": 5,
        "barcode": "6901234567890", "brand": "川味", "spec": "500g", "unit": "份"
      })"),
      [](const Dish& d) {
        EXPECT_EQ(d.id, 1001);
        EXPECT_EQ(d.name, "宫保鸡丁");
        EXPECT_EQ(d.category, "热销");
        EXPECT_EQ(d.priceCents, 1500);
        EXPECT_EQ(d.packingFeeCents, 50);
        EXPECT_EQ(d.stock, 99);
        EXPECT_EQ(d.dailyStock, 120);
        EXPECT_TRUE(d.soldOutToday);
        EXPECT_FALSE(d.isOnSale);
        EXPECT_TRUE(d.isAlcohol);
        EXPECT_EQ(d.imageUrl, "/media/dish.jpg");
        ASSERT_EQ(d.comboItems.size(), 1u);
        EXPECT_EQ(d.comboItems[0]["dish_id"], 1002);
        ASSERT_EQ(d.comboDishes.size(), 1u);
        EXPECT_EQ(d.comboDishes[0]["name"], "米饭");
        EXPECT_EQ(d.comboOriginalCents, 4000);
        EXPECT_EQ(d.serveWindow, "10:00-14:00");
        EXPECT_FALSE(d.servableNow);
        EXPECT_EQ(d.description, "鸡丁花生米");
        EXPECT_EQ(d.badges, std::vector<std::string>{"招牌"});
        ASSERT_EQ(d.options.size(), 1u);
        EXPECT_EQ(d.options[0].name, "辣度");
        // Only the stored flash values are checked: effectivePriceCents() depends on the clock,
        // which this test does not pin.
        EXPECT_EQ(d.flashPriceCents, 990);
        EXPECT_EQ(d.flashUntil, iso_time::parse("2025-03-07T13:00:00Z"));
        EXPECT_EQ(d.monthlySales, 40);
      },
      {{"flash_until", "2025-03-07T13:00:00.000Z"}});

  record_table::expectAllKeys<OptionGroup>(
      Json::parse(R"({"name": "加料", "required": true, "multi": true,
                      "choices": [{"name": "加蛋", "delta_cents": 200}, {"name": "少饭", "delta_cents": -100}]})"),
      [](const OptionGroup& g) {
        EXPECT_EQ(g.name, "加料");
        EXPECT_TRUE(g.required);
        EXPECT_TRUE(g.multi);
        ASSERT_EQ(g.choices.size(), 2u);
        EXPECT_EQ(g.choices[1].name, "少饭");
      });
  // A delta may be negative, so a choice can lower the price.
  record_table::expectAllKeys<OptionChoice>(Json::parse(R"({"name": "少饭", "delta_cents": -100})"),
                                            [](const OptionChoice& c) {
                                              EXPECT_EQ(c.name, "少饭");
                                              EXPECT_EQ(c.deltaCents, -100);
                                            });
  record_table::expectAllKeys<PromoRule>(Json::parse(R"({"threshold_cents": 3000, "off_cents": 500})"),
                                         [](const PromoRule& r) {
                                           EXPECT_EQ(r.thresholdCents, 3000);
                                           EXPECT_EQ(r.offCents, 500);
                                         });
  record_table::expectAllKeys<GiftRule>(Json::parse(R"({"threshold_cents": 5000, "dish_id": 1002, "name": "可乐"})"),
                                        [](const GiftRule& r) {
                                          EXPECT_EQ(r.thresholdCents, 5000);
                                          EXPECT_EQ(r.dishId, 1002);
                                          EXPECT_EQ(r.name, "可乐");
                                        });
  record_table::expectAllKeys<TopDish>(
      Json::parse(R"({"name": "宫保鸡丁", "price_cents": 1500, "image_url": "/media/dish.jpg"})"), [](const TopDish& t) {
        EXPECT_EQ(t.name, "宫保鸡丁");
        EXPECT_EQ(t.priceCents, 1500);
      });
  // The figures are read as sent, not recomputed: the star counts add up to 13 but average about
  // 3.85, while avg is 4.5.
  record_table::expectAllKeys<ReviewOverview>(
      Json::parse(R"({"count": 13, "avg": 4.5, "stars": {"1": 1, "2": 2, "3": 1, "4": 3, "5": 6},
                      "photo": 4, "good": 9, "bad": 3, "append": 2})"),
      [](const ReviewOverview& r) {
        EXPECT_EQ(r.count, 13);
        EXPECT_EQ(r.avg, 4.5);
        EXPECT_EQ(r.stars, (std::map<int, int64_t>{{1, 1}, {2, 2}, {3, 1}, {4, 3}, {5, 6}}));
        EXPECT_EQ(r.photo, 4);
        EXPECT_EQ(r.good, 9);
        EXPECT_EQ(r.bad, 3);
        EXPECT_EQ(r.append, 2);
      });
  // count need not match the length of recent: 3 is kept although one entry is sent.
  record_table::expectAllKeys<DishOrderReviews>(
      Json::parse(R"({"count": 3, "good": 2, "recent": [{"id": 9001, "merchant_rating": 5, "created_at": "2025-03-07T12:00:00"}]})"),
      [](const DishOrderReviews& r) {
        EXPECT_EQ(r.count, 3);
        EXPECT_EQ(r.good, 2);
        ASSERT_EQ(r.recent.size(), 1u);
        EXPECT_EQ(r.recent[0].id, 9001);
      });
}

}  // namespace
