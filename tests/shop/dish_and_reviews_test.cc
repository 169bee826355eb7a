// The dish page's state (options, quantity, the add button, the breakdown, order
// reviews) and the reviews tab's state (paging, filters, stale replies).
#include <algorithm>

#include "app/shop/dish_detail_state.h"
#include "app/shop/reviews_state.h"
#include "shared/client/api_client.h"
#include "shop_fixture.h"

using std::chrono::milliseconds;

namespace {

// Replaces the dish's options with four groups, one for each mix of required and multi: index 0 is
// a required single pick, 1 an optional multi, 2 an optional single, 3 a required multi. The tests
// tap groups by these indices.
nlohmann::json twoGroups(nlohmann::json d) {
  d["options"] = {{{"name", "辣度"}, {"required", true}, {"choices", {{{"name", "微辣"}}, {{"name", "特辣"}, {"delta_cents", 300}}}}},
                  {{"name", "加料"}, {"multi", true}, {"choices", {{{"name", "加蛋"}, {"delta_cents", 200}}, {{"name", "加肉"}}}}},
                  {{"name", "葱"}, {"choices", {{{"name", "要葱"}}, {{"name", "不要葱"}, {"delta_cents", -50}}}}},
                  {{"name", "配菜"}, {"required", true}, {"multi", true}, {"choices", {{{"name", "青菜"}}, {{"name", "豆芽"}}}}}};
  return d;
}

}  // namespace

class DishTest : public ShopTest {
 protected:
  // The dish is read back from the fake's model, so addShop must have run first. Settling after
  // start() lets the first replies arrive before a test reads the state.
  std::shared_ptr<DishDetailState> openDish(const models::Merchant& m, int64_t dishId, int64_t inCart, bool group) {
    auto s = std::make_shared<DishDetailState>(api, m, dishRecord(dishId), inCart, group);
    s->start();
    settle();
    states_.push_back(s);
    return s;
  }
  // Runs before ~ShopTest, so the states are unmounted while the client and the fake still exist.
  ~DishTest() override {
    for (auto& s : states_) s->unmount();
  }
  std::vector<std::shared_ptr<DishDetailState>> states_;
};

TEST_F(DishTest, OptionTapsFollowTheGroupRules) {
  auto m = addShop(101, {twoGroups(dish(1, "面", 1500))});
  auto s = openDish(m, 1, 0, false);
  EXPECT_EQ(s->choices(), (std::vector<std::string>{"微辣", "青菜"}));  // required groups start with their first
  s->tap(0, "微辣");
  EXPECT_TRUE(s->isPicked(0, "微辣"));  // a required single pick cannot be emptied
  s->tap(0, "特辣");
  EXPECT_FALSE(s->isPicked(0, "微辣"));
  s->tap(2, "不要葱");
  s->tap(2, "不要葱");
  EXPECT_FALSE(s->isPicked(2, "不要葱"));  // an optional single pick can
  // 青菜 was preset, so this tap empties a required multi group. That is allowed, but the button
  // then names the group and stays off until something is picked.
  s->tap(3, "青菜");
  EXPECT_EQ(s->addButton().text, "请选择配菜");
  EXPECT_FALSE(s->addButton().enabled);
  s->tap(3, "豆芽");
  s->tap(1, "加肉");
  s->tap(1, "加蛋");
  EXPECT_EQ(s->choices(), (std::vector<std::string>{"特辣", "加蛋", "加肉", "豆芽"}));  // option order, not tap order
  EXPECT_EQ(s->unitCents(), 1500 + 300 + 200);
  s->tap(2, "不要葱");
  EXPECT_EQ(s->unitCents(), 1950);  // a negative delta counts though it is not shown
  EXPECT_EQ(dish_texts::choiceLabel(models::OptionChoice{"不要葱", -50}), "不要葱");
  EXPECT_EQ(dish_texts::choiceLabel(models::OptionChoice{"特辣", 300}), "特辣 +¥3.00");
  EXPECT_EQ(dish_texts::ruleText(dishRecord(1).options[3]).first, "必选 · 可多选");
  EXPECT_EQ(dish_texts::ruleText(dishRecord(1).options[2]).first, "可不选");
}

TEST_F(DishTest, QuantityAndAddButtonFollowTheStockLeft) {
  auto m = addShop(101, {dish(1, "面", 1500, {{"stock", 5}}), dish(2, "汤", 800, {{"stock", 3}})});
  // In the first two cases the cart holds all 5 of dish 1, so nothing is left and the group flag
  // only changes the wording. Dish 2 has 3 - 1 = 2 left.
  struct Case {
    int64_t dish, inCart;
    bool group;
    std::string text;
    bool enabled;
  } cases[] = {{1, 5, false, "库存都在购物车里了", false},
               {1, 5, true, "库存不够了", false},
               {1, 0, true, "加进拼单", true},
               {2, 1, false, "加入购物车", true}};
  for (const auto& c : cases) {
    auto s = openDish(m, c.dish, c.inCart, c.group);
    EXPECT_EQ(s->addButton().text, c.text);
    EXPECT_EQ(s->addButton().enabled, c.enabled);
  }
  auto s = openDish(m, 2, 1, false);
  s->minus();
  EXPECT_EQ(s->qty(), 1);
  s->plus();
  s->plus();
  EXPECT_EQ(s->qty(), 2);  // stock 3 with 1 in the cart
  EXPECT_EQ(s->pick("  少盐 ").note, "");  // no note from the shop page
  // A group order keeps the note, with the spaces around it trimmed.
  auto g = openDish(m, 2, 0, true);
  EXPECT_EQ(g->pick("  少盐 ").note, "少盐");
}

TEST_F(DishTest, BreakdownOfTheExampleAndItsNotes) {
  auto m = addShop(101, {twoGroups(dish(1, "面", 1500)), dish(2, "汤", 800, {{"packing_fee_cents", 100}}), dish(3, "饭", 200)},
                   {{"packing_fee_cents", 0}, {"commission_rate", 0.06}});
  auto s = openDish(m, 1, 0, false);
  s->tap(1, "加蛋");
  s->tap(0, "特辣");
  s->plus();
  const auto lines = s->breakdown();
  // 青菜 is the preset pick of group 3, and 特辣 comes first though tapped last. The amount covers
  // both portions: (1500 + 300 + 200) × 2 = 4000.
  EXPECT_EQ(lines[0].label, "特辣 + 加蛋 + 青菜 × 2");
  EXPECT_EQ(lines[0].cents, 4000);

  auto soup = openDish(m, 2, 0, false);
  soup->plus();
  ASSERT_EQ(soup->breakdown().size(), 2u);
  // The dish's own fee of 100 counts per portion, so two make 200, although the shop's fee is 0.
  EXPECT_EQ(soup->breakdown()[1].label, "打包费 · 每份 ¥1.00");
  EXPECT_EQ(soup->breakdown()[1].cents, 200);
  EXPECT_EQ(soup->breakdownNotes(), (std::vector<std::string>{"打包费在 6% 抽成基数里,配送费不在"}));
  EXPECT_FALSE(openDish(m, 3, 0, false)->showBreakdown());
}

TEST_F(DishTest, OrderReviewsAndUnavailableDishes) {
  auto m = addShop(101, {dish(1, "面", 1500, {{"sold_out_today", true}}),
                         dish(2, "饭", 2000, {{"combo_items", {{{"dish_id", 1}}}}, {"combo_original_cents", 2500}})});
  // Must be set before the dish is opened, since the summary comes from the reply fetched then. 7
  // good of 9 is 77.8 %, shown as 78.
  fp.route("GET", "/merchants/{id}/dishes/{dish}/order-reviews", [](fake::Request&) {
    return fake::Reply::json({{"count", 9}, {"good", 7}, {"recent", nlohmann::json::array()}});
  });
  auto s = openDish(m, 1, 0, false);
  EXPECT_TRUE(s->unavailable());
  EXPECT_EQ(s->reviewsSummary(), "9 单评了价 · 好评 78%");
  EXPECT_EQ(dish_texts::comboSaving(dishRecord(2)), "单点合计 ¥25.00,省 ¥5.00");
  fp.fault("GET", "/merchants/{id}/dishes/{dish}/order-reviews", fake::Fault::reply(500, R"({"detail":"x"})"));
  EXPECT_FALSE(openDish(m, 2, 0, false)->orderReviews());
}

class ReviewsTest : public ShopTest {
 protected:
  // Hides ShopTest::open, which opens the shop page's state. reload() is run to its end, so the
  // first page or its error is in place on return.
  std::shared_ptr<ReviewsState> open(int64_t shop) {
    auto s = std::make_shared<ReviewsState>(api, shop);
    run(s->reload());
    states_.push_back(s);
    return s;
  }
  // Stores ids from 1000 downwards. Every third review, starting with the first, is rated 1 and
  // the rest 5, so 25 reviews hold 9 bad ones (i = 0, 3, ... 24).
  void addReviews(int64_t shop, int n) {
    for (int i = 0; i < n; ++i)
      shops().shopReviews[shop].push_back({{"id", 1000 - i}, {"merchant_rating", i % 3 ? 5 : 1}, {"comment", "评价"},
                                           {"image_urls", nlohmann::json::array()}, {"customer_name", "客"},
                                           {"created_at", "2026-03-05T23:30:00Z"}});
  }
  ~ReviewsTest() override {
    for (auto& s : states_) s->unmount();
  }
  std::vector<std::shared_ptr<ReviewsState>> states_;
};

TEST_F(ReviewsTest, PagesByTheLastIdAndEndAtAShortPage) {
  addShop(101, {});
  addReviews(101, 39);
  auto s = open(101);
  EXPECT_EQ(s->items().size(), 20u);
  EXPECT_FALSE(s->reviews().end());
  run(s->loadMore());
  // The first page holds ids 1000 to 981, and its last id is the cursor. The 19 reviews left fall
  // short of the limit of 20, which marks the end.
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/reviews").back().rawQuery, "before=981&limit=20");
  EXPECT_EQ(s->items().size(), 39u);
  EXPECT_TRUE(s->reviews().end());
  run(s->loadMore());
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/reviews").size(), 2u);  // nothing more to ask
}

// The fake answers as a server does: newest first, whatever order its model holds.
TEST_F(ReviewsTest, PagesComeNewestFirstWhateverTheStoredOrder) {
  addShop(101, {});
  addReviews(101, 39);
  auto& stored = shops().shopReviews[101];
  std::reverse(stored.begin(), stored.end());
  auto s = open(101);
  ASSERT_EQ(s->items().size(), 20u);
  EXPECT_EQ(s->items().front().id, 1000);
  run(s->loadMore());
  ASSERT_EQ(s->items().size(), 39u);
  // 39 ids counting down from 1000 end at 962.
  EXPECT_EQ(s->items().back().id, 962);
}

TEST_F(ReviewsTest, AFilterSwitchMidPageDropsTheOlderReply) {
  addShop(101, {});
  addReviews(101, 25);
  auto s = open(101);
  fp.fault("GET", "/merchants/{id}/reviews", fake::Fault::lateHead(milliseconds(300)).times(1));
  auto more = s->loadMore();
  // Gives the page request time to reach the fake and use up the one-time delay, so the filter's
  // request is not the one held back.
  settle(50);
  s->setFilter(ReviewFilter::bad);
  run(std::move(more));
  test_loop::runUntil([&] { return !s->reviews().loading() && !s->reviews().loadingMore(); });
  // Outlasts the 300 ms delay, so a stale page would have landed by now and shown ratings of 5.
  settle(350);
  for (const auto& r : s->items()) EXPECT_EQ(r.merchantRating, 1);
  EXPECT_EQ(s->items().size(), 9u);
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/reviews").back().rawQuery, "filter=bad&limit=20");
  s->setFilter(ReviewFilter::bad);
  settle();
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/reviews").size(), 3u);  // the selected chip sends nothing
}

TEST_F(ReviewsTest, FailuresOfTheFirstLoadAndOfALaterPage) {
  addShop(101, {});
  addReviews(101, 25);
  // Only the overview call fails here, yet the whole first load reports its error.
  fp.fault("GET", "/merchants/{id}/reviews/overview", fake::Fault::reply(500, R"({"detail":"评价加载失败"})").times(1));
  auto s = open(101);
  EXPECT_EQ(s->error(), "评价加载失败");
  run(s->reload());
  EXPECT_FALSE(s->error());
  // Set after the reload, so the single failure falls on the second page. The 20 rows shown stay,
  // and the next loadMore() fetches the missing 5.
  fp.fault("GET", "/merchants/{id}/reviews", fake::Fault::reply(500, R"({"detail":"断了"})").times(1));
  run(s->loadMore());
  EXPECT_TRUE(s->reviews().moreFailed());
  EXPECT_EQ(s->items().size(), 20u);
  run(s->loadMore());
  EXPECT_FALSE(s->reviews().moreFailed());
  EXPECT_EQ(s->items().size(), 25u);
  // addReviews writes no follow-ups, so this filter matches nothing, and an empty page counts as
  // the end.
  s->setFilter(ReviewFilter::append);
  test_loop::runUntil([&] { return !s->reviews().loading() && !s->reviews().loadingMore(); });
  EXPECT_TRUE(s->items().empty());
  EXPECT_TRUE(s->reviews().end());
  EXPECT_EQ(review_filter::label(s->filter()), "有追评");
}
