// The shop page's state against the fake platform: the load and its errors, the cart
// rules, the server copy (saves and restore), the paged menu, favourites, coupons, the
// queue, sharing and group carts.
#include <algorithm>
#include <set>

#include "shared/client/api_client.h"
#include "shared/kit/net_image.h"
#include "shop_fixture.h"

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// A dish with a required and an optional group.
nlohmann::json withOptions(nlohmann::json d) {
  // The required group has two choices with no price of their own; the optional one adds 300
  // cents. A dish of 800 cents with 大 and 辣 therefore costs 1100.
  d["options"] = {{{"name", "份量"}, {"required", true}, {"choices", {{{"name", "大"}}, {{"name", "小"}}}}},
                  {{"name", "口味"}, {"multi", true}, {"choices", {{{"name", "辣"}, {"delta_cents", 300}}}}}};
  return d;
}

}  // namespace

// ---------- loading ----------

TEST_F(ShopTest, LoadErrorsRankMerchantThenDishesThenCategories) {
  // A row says which of the three requests answer 500 and whose detail must be shown. The last row
  // leaves the dishes working, so the merchant's error has to win over the categories' alone.
  struct Case {
    bool merchant, dishes, categories;
    std::string shown;
  } cases[] = {{true, true, true, "店没了"}, {false, true, true, "菜没了"}, {false, false, true, "分类没了"},
               {true, false, true, "店没了"}};
  // The shop is retail because that kind loads a paged menu and asks for dish-categories. A shop
  // with a whole menu skips that request, and the categories fault would not be met.
  auto m = addShop(101, {dish(1, "薯片", 500)}, {{"biz_type", "retail"}});
  for (const auto& c : cases) {
    // Faults without a times() limit stay installed, so the previous row's must go before this row
    // adds its own.
    fp.clearFaults();
    if (c.merchant) fp.fault("GET", "/merchants/{id}", fake::Fault::reply(500, R"({"detail":"店没了"})"));
    if (c.dishes) fp.fault("GET", "/merchants/{id}/dishes", fake::Fault::reply(500, R"({"detail":"菜没了"})"));
    if (c.categories) fp.fault("GET", "/merchants/{id}/dish-categories", fake::Fault::reply(500, R"({"detail":"分类没了"})"));
    auto s = open(m);
    ASSERT_TRUE(s->error());
    EXPECT_EQ(*s->error(), c.shown);
    // loaded() means that the load has ended, not that it worked: it is true together with an
    // error.
    EXPECT_TRUE(s->loaded());
  }
}

TEST_F(ShopTest, AllThreeRequestsStartTogetherAndRetrySpinsUntilTheLoadEnds) {
  auto m = addShop(101, {dish(1, "薯片", 500)}, {{"biz_type", "retail"}});
  // The fault is used up by the first load, which lets the merchant request of the retry succeed.
  fp.fault("GET", "/merchants/{id}", fake::Fault::reply(500, R"({"detail":"店没了"})").times(1));
  // The merchant fails; the other two are asked for all the same.
  auto s = open(m);
  EXPECT_EQ(count("GET", "/merchants/101/dishes"), 1u);
  EXPECT_EQ(count("GET", "/merchants/101/dish-categories"), 1u);
  // The first page of a paged menu is asked for by size alone, with no category in the query.
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/dishes")[0].rawQuery, "limit=50");

  // The dishes answer 300 ms late on the retry, which leaves time to look at the state while the
  // load is half done.
  fp.fault("GET", "/merchants/{id}/dishes", fake::Fault::lateHead(milliseconds(300)).times(1));
  s->retry();
  // There is no settle between retry() and these checks: the call itself must clear both the
  // loaded flag and the old error, before any reply arrives.
  EXPECT_FALSE(s->loaded());
  EXPECT_FALSE(s->error());
  settle(100);
  EXPECT_FALSE(s->loaded());  // the dishes are still on their way
  test_loop::runUntil([&] { return s->loaded(); });
  EXPECT_FALSE(s->error());
  // The dishes have now been requested twice, yet the list holds one copy: a retry must not append
  // to what the first load left.
  EXPECT_EQ(s->dishes().size(), 1u);
}

TEST_F(ShopTest, WholeMenuLoadsWithoutQueryOrCategoriesAndRecordsTheVisit) {
  auto m = addShop(101, {dish(1, "面", 500, {{"category", "A"}}), dish(2, "汤", 300, {{"category", ""}}),
                         dish(3, "饭", 200, {{"category", "B"}}), dish(4, "粉", 900, {{"category", "A"}})});
  auto s = open(m);
  // The default shop is not retail, so its dishes come in one request without a limit, and the
  // categories are worked out from the dishes themselves.
  EXPECT_FALSE(fp.requestsTo("GET", "/merchants/101/dishes")[0].hasQueryString);
  EXPECT_EQ(count("GET", "/merchants/101/dish-categories"), 0u);
  // Categories stand in the order in which the dishes first bring them: A from dish 1, 其他 for the
  // empty category of dish 2, B from dish 3. Dish 4 repeats A and adds nothing.
  EXPECT_EQ(s->categories(), (std::vector<std::string>{"A", "其他", "B"}));
  EXPECT_EQ(s->category(), "A");
  ASSERT_EQ(s->dishesOf("其他").size(), 1u);
  // The lookup takes the displayed name 其他 and must find the dish whose stored category is empty.
  EXPECT_EQ(s->dishesOf("其他")[0]->id, 2);
  EXPECT_EQ(s->frequent().size(), 2u);
  // The frequent row belongs to the first category: it shows while A is selected and goes when B
  // is.
  EXPECT_TRUE(s->showsFrequent());
  s->selectCategory("B");
  EXPECT_FALSE(s->showsFrequent());
}

TEST_F(ShopTest, FavouriteFlagComesFromTheUsersIds) {
  auto m = addShop(101, {dish(1, "面", 500)});
  // The server keeps shop ids by user. 7 is some other shop, so the flag has to come from finding
  // 101 in the set; in the second half the set is not empty and the flag must still be false.
  shops().favorites[me.id] = {7, 101};
  EXPECT_TRUE(open(m)->isFavorite());
  shops().favorites[me.id] = {7};
  EXPECT_FALSE(open(m)->isFavorite());
}

// ---------- the cart ----------

TEST_F(ShopTest, CartChangesFollowIdentityAndStock) {
  // The stocks are small on purpose of the steps: dish 1 stops at 2, and the lines of dish 2 share
  // 3 between them whatever their choices.
  auto m = addShop(101, {dish(1, "面", 500, {{"stock", 2}}), withOptions(dish(2, "粉", 800, {{"stock", 3}}))});
  const auto plain = dishRecord(1), spec = dishRecord(2);
  // All steps run in order on one page, so an expected cart builds on the step before it, and a
  // step added in the middle changes those after it. The text reads dish id, x, quantity, then the
  // choices. When five of 2(大) are asked for with 2x2 already in the cart, 3 - 2 leaves room for
  // one.
  struct Step {
    std::string what;
    std::function<void(ShopState&)> run;
    std::string cart;
  } steps[] = {
      {"menu plus", [&](ShopState& s) { s.changeQuantity(plain, 1); }, "[1x1]"},
      {"frequent row plus", [&](ShopState& s) { s.changeQuantity(plain, 1); }, "[1x2]"},
      {"plus past stock", [&](ShopState& s) { s.changeQuantity(plain, 1); }, "[1x2]"},
      {"pick A,B", [&](ShopState& s) { s.addPick(spec, {"大", "辣"}, 1); }, "[1x2, 2x1(大+辣)]"},
      {"pick B,A merges", [&](ShopState& s) { s.addPick(spec, {"辣", "大"}, 1); }, "[1x2, 2x2(大+辣)]"},
      {"pick A is another line, limited to the stock left", [&](ShopState& s) { s.addPick(spec, {"大"}, 5); },
       "[1x2, 2x2(大+辣), 2x1(大)]"},
      {"pick with no stock left", [&](ShopState& s) { s.addPick(spec, {"小"}, 1); }, "[1x2, 2x2(大+辣), 2x1(大)]"},
      {"sheet plus at stock", [&](ShopState& s) { s.changeLine(1, 1); }, "[1x2, 2x2(大+辣), 2x1(大)]"},
      {"menu minus takes the last line of the dish", [&](ShopState& s) { s.changeQuantity(spec, -1); },
       "[1x2, 2x2(大+辣)]"},
      {"sheet plus", [&](ShopState& s) { s.changeLine(1, 1); }, "[1x2, 2x3(大+辣)]"},
      {"sheet minus", [&](ShopState& s) { s.changeLine(0, -1); }, "[1x1, 2x3(大+辣)]"},
      {"sheet minus to zero removes", [&](ShopState& s) { s.changeLine(0, -1); }, "[2x3(大+辣)]"},
      {"menu minus of a dish not in the cart", [&](ShopState& s) { s.changeQuantity(plain, -1); }, "[2x3(大+辣)]"},
  };
  auto s = open(m);
  for (const auto& step : steps) {
    step.run(*s);
    EXPECT_EQ(cartText(s->cart()), step.cart) << step.what;
  }
  EXPECT_FALSE(s->changeQuantity(spec, 1));  // a dish with options goes through its page
  EXPECT_EQ(s->totalCount(), 3);
  // The remaining line is three of dish 2 at 800 + 300 for 辣, that is 3300 cents.
  EXPECT_EQ(s->totalCents(), 3 * 1100);
}

TEST_F(ShopTest, UnitPriceTakesTheRunningFlashPriceAndChoiceDeltas) {
  // The flash price ends far in the future, so it is running whatever the clock of the test says.
  auto m = addShop(101, {withOptions(dish(2, "粉", 1200, {{"flash_price_cents", 990}, {"flash_until", "2099-01-01T00:00:00Z"}}))});
  auto s = open(m);
  s->addPick(dishRecord(2), {"大", "辣"}, 1);
  // The delta goes on top of the flash price: 990 + 300 = 1290, where the normal price would give
  // 1500.
  EXPECT_EQ(s->cart()[0].unitCents(), 1290);
  // An item carries the dish, the quantity and the choice names but no price. The dump is compared
  // as text, so the order of the keys counts too.
  EXPECT_EQ(s->cartItems().dump(), R"([{"dish_id":2,"quantity":1,"choices":["大","辣"]}])");
}

TEST_F(ShopTest, ABurstOfChangesIsOnePutAfterTheLastOne) {
  auto m = addShop(101, {dish(1, "面", 500), dish(2, "汤", 300), dish(3, "饭", 200)});
  auto s = open(m);
  // The edits fall at 0, 300 and 600 ms. The gaps are shorter than the save delay of 800 ms, so an
  // edit restarts the wait before it runs out.
  for (int id : {1, 2, 3}) {
    s->changeQuantity(dishRecord(id), 1);
    advance(milliseconds(300));
  }
  // The last pass of the loop already moved the clock 300 ms, which makes this 700 ms after the
  // third edit. The first edit is 1300 ms old by now, so a delay that did not restart would have
  // saved already. The next 100 ms complete the 800.
  advance(milliseconds(400));
  EXPECT_TRUE(puts().empty());
  advance(milliseconds(100));
  ASSERT_EQ(puts().size(), 1u);
  // The body is the whole cart, not the last change, and a dish without options sends an empty
  // choices list.
  EXPECT_EQ(puts()[0].body,
            R"({"items":[{"dish_id":1,"quantity":1,"choices":[]},{"dish_id":2,"quantity":1,"choices":[]},{"dish_id":3,"quantity":1,"choices":[]}]})");
  // The fake server keys its carts by user and shop together.
  EXPECT_EQ(shops().carts[std::make_pair(me.id, int64_t{101})].size(), 3u);
}

TEST_F(ShopTest, ClosingFlushesAPendingSaveOnlyAndOutlivesThePage) {
  auto m = addShop(101, {dish(1, "面", 500)});
  auto s = open(m);
  s->changeQuantity(dishRecord(1), 1);
  // 300 ms is inside the save delay, so the save is still waiting when the page closes.
  advance(milliseconds(300));
  s->close();
  settle();
  ASSERT_EQ(puts().size(), 1u);  // sent at once, and not cancelled with the page's calls
  EXPECT_EQ(shops().carts[std::make_pair(me.id, int64_t{101})].size(), 1u);

  auto again = open(m);
  EXPECT_EQ(cartText(again->cart()), "[1x1]");  // restored on the next visit
  again->changeQuantity(dishRecord(1), 1);
  // Two seconds let the delayed save go out by itself. The close that follows then has nothing
  // waiting and must not send the same cart again.
  advance(seconds(2));
  ASSERT_EQ(puts().size(), 2u);
  again->close();
  settle();
  EXPECT_EQ(puts().size(), 2u);
}

TEST_F(ShopTest, EmptyingTheCartSavesAnEmptyList) {
  auto m = addShop(101, {dish(1, "面", 500)});
  auto s = open(m);
  s->changeQuantity(dishRecord(1), 1);
  advance(seconds(1));
  s->changeQuantity(dishRecord(1), -1);
  advance(seconds(1));
  // The first save holds the dish and the second is empty. Without the second the server would
  // keep the old cart, and the next visit would restore a dish the user had removed.
  ASSERT_EQ(puts().size(), 2u);
  EXPECT_EQ(puts()[1].body, R"({"items":[]})");
  // Adding and clearing fall inside one delay, so together they make one request: three in all,
  // not four.
  s->changeQuantity(dishRecord(1), 1);
  s->clearCart();
  advance(seconds(1));
  ASSERT_EQ(puts().size(), 3u);
  EXPECT_EQ(puts()[2].body, R"({"items":[]})");
}

TEST_F(ShopTest, OnePutInFlightAndTheNewestCartGoesAfterIt) {
  auto m = addShop(101, {dish(1, "面", 500), dish(2, "汤", 300)});
  std::vector<std::shared_ptr<fake::Responder>> held;
  // The route stores the cart when the request arrives but keeps its responder, so the test
  // decides when a save counts as finished.
  fp.routeAsync("PUT", "/cart/{id}", [&](fake::Request& req, std::shared_ptr<fake::Responder> r) {
    shops().carts[std::make_pair(me.id, int64_t{101})] = req.objectBody()["items"];
    held.push_back(std::move(r));
  });
  auto s = open(m);
  s->changeQuantity(dishRecord(1), 1);
  // One second is past the 800 ms delay, so the save is sent and then hangs on the held reply.
  advance(seconds(1));
  ASSERT_EQ(held.size(), 1u);
  // Both edits of dish 2 outlast their delay while the first save is open. Sending them at once
  // would make two more requests, which could reach the server out of order.
  s->changeQuantity(dishRecord(2), 1);
  advance(seconds(1));
  s->changeQuantity(dishRecord(2), 1);
  advance(seconds(1));
  EXPECT_EQ(held.size(), 1u);  // the edits wait for the first save
  held[0]->send(fake::Reply::json({{"ok", true}}));
  settle();
  // The end of the first save starts one more, not one for each edit that waited.
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(puts()[1].jsonBody()["items"].size(), 2u);
  // Dish 2 is the second item. A quantity of 2 shows that the cart was read when the save was
  // sent; a copy taken when the first of the two delays ran out would say 1.
  EXPECT_EQ(shops().carts[std::make_pair(me.id, int64_t{101})][1]["quantity"], 2);
  held[1]->send(fake::Reply::json({{"ok", true}}));
  settle();
  EXPECT_EQ(held.size(), 2u);  // the late reply changes nothing
  EXPECT_EQ(cartText(s->cart()), "[1x1, 2x2]");
}

TEST_F(ShopTest, RestoreSkipsBadItemsAndSharesStockBetweenLinesOfADish) {
  auto m = addShop(101, {dish(1, "面", 500, {{"stock", 3}}), dish(2, "汤", 300, {{"sold_out_today", true}}),
                         dish(3, "饭", 200, {{"stock", 0}}), withOptions(dish(4, "粉", 800, {{"stock", 4}}))});
  // The cart is written straight into the server's store, so it can hold items that the page's own
  // stock rules would have refused.
  shops().carts[std::make_pair(me.id, int64_t{101})] = {
      {{"dish_id", 99}, {"quantity", 1}},                       // no longer on the menu
      {{"dish_id", 1}, {"quantity", 0}},                        // nothing
      {{"dish_id", 2}, {"quantity", 1}},                        // sold out today
      {{"dish_id", 3}, {"quantity", 1}},                        // no stock
      {{"dish_id", "1"}, {"quantity", 1}},                      // not an integer id
      {{"dish_id", 1}, {"quantity", 5}, {"choices", json::array()}},  // over the stock of 3
      {{"dish_id", 4}, {"quantity", 3}, {"choices", {"大"}}},
      {{"dish_id", 4}, {"quantity", 3}, {"choices", {"小"}}},   // only 1 left of 4
      {{"dish_id", 4}, {"quantity", 1}, {"choices", {"辣"}}},   // none left
  };
  auto s = open(m);
  // Stock is given out in the saved order: for dish 4 the first line takes 3 of 4, the second is
  // cut from 3 to 1 and the third is dropped. Another order of the same lines would give another
  // cart.
  EXPECT_EQ(cartText(s->cart()), "[1x3, 4x3(大), 4x1(小)]");
  advance(seconds(2));
  EXPECT_TRUE(puts().empty());  // the restore saves nothing back
}

TEST_F(ShopTest, PagedRestoreFetchesOnlyTheSavedDishes) {
  std::vector<nlohmann::json> goods;
  // Sixty goods do not fit a page of 50, so dish 55 is missing after the first page while dish 3
  // is among the first fifty.
  for (int i = 1; i <= 60; ++i) goods.push_back(dish(i, "货" + std::to_string(i), 100, {{"category", i <= 50 ? "A" : "B"}}));
  auto m = addShop(101, goods, {{"biz_type", "retail"}});
  shops().carts[std::make_pair(me.id, int64_t{101})] = {{{"dish_id", 55}, {"quantity", 2}}, {{"dish_id", 3}, {"quantity", 1}}};
  auto s = open(m);
  const auto menus = fp.requestsTo("GET", "/merchants/101/dishes");
  ASSERT_EQ(menus.size(), 2u);
  // The ids go in the saved order, and dish 3 is asked for again although the first page covers
  // it. The cart keeps that order as well.
  EXPECT_EQ(menus[1].rawQuery, "ids=55&ids=3");
  EXPECT_EQ(cartText(s->cart()), "[55x2, 3x1]");

  // A string id and a missing id leave nothing to ask for. The total of 3 is the two requests of
  // the first visit plus the first page of this one.
  shops().carts[std::make_pair(me.id, int64_t{101})] = {{{"dish_id", "55"}, {"quantity", 2}}, {{"quantity", 1}}};
  open(m);
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/dishes").size(), 3u);  // no second request
}

TEST_F(ShopTest, RestoreBacksOffWhenTheUserAddedFirst) {
  auto m = addShop(101, {dish(1, "面", 500), dish(2, "汤", 300)});
  shops().carts[std::make_pair(me.id, int64_t{101})] = {{{"dish_id", 1}, {"quantity", 2}}};
  std::shared_ptr<fake::Responder> held;
  // Holding the reply to the saved cart leaves the restore unfinished while the page is already in
  // use.
  fp.routeAsync("GET", "/cart/{id}", [&](fake::Request&, std::shared_ptr<fake::Responder> r) { held = std::move(r); });
  auto s = open(m);
  ASSERT_TRUE(held);
  // This edit comes before the saved cart does, which is the race under test.
  s->changeQuantity(dishRecord(2), 1);
  held->send(fake::Reply::json({{"items", shops().carts[std::make_pair(me.id, int64_t{101})]}}));
  settle();
  // The user's cart stays as it is: the saved dish 1 is neither merged into it nor put in its
  // place.
  EXPECT_EQ(cartText(s->cart()), "[2x1]");
}

TEST_F(ShopTest, ReorderPrefillsOnlyPlainDishesInStockAndNeverRestores) {
  // The reorder asks for two of dish 12. With a stock of 1 the dish is left out, not lowered to
  // one as a restore would do. Dishes with options are left out because the reorder names no
  // choices. The last row shows that the sold-out and on-sale flags do not count here.
  struct Case {
    nlohmann::json extra;
    int64_t dishId;
    std::string cart;
  } cases[] = {
      {{{"stock", 2}}, 12, "[12x2]"},
      {{{"stock", 1}}, 12, "[]"},
      {{{"stock", 5}, {"options", {{{"name", "份量"}, {"choices", {{{"name", "大"}}}}}}}}, 12, "[]"},
      {{{"stock", 5}}, 13, "[]"},  // not on the menu
      {{{"stock", 2}, {"sold_out_today", true}, {"is_on_sale", false}}, 12, "[12x2]"},
  };
  for (const auto& c : cases) {
    auto m = addShop(101, {dish(c.dishId, "面", 500, c.extra)});
    // A saved cart of quantity 1 exists for each row, so a restore that ran by mistake would show
    // up in the cart text.
    shops().carts[std::make_pair(me.id, int64_t{101})] = {{{"dish_id", c.dishId}, {"quantity", 1}}};
    // The request log would otherwise carry over from the row before, and the counts below are
    // about this one.
    fp.clearRequests();
    auto s = open(m, ShopState::Reorder{{12, 2}});
    EXPECT_EQ(cartText(s->cart()), c.cart) << c.extra.dump();
    EXPECT_EQ(count("GET", "/cart/101"), 0u);
    advance(seconds(2));
    EXPECT_TRUE(puts().empty());  // not saved by itself
  }
}

// ---------- paged menu ----------

TEST_F(ShopTest, PagedCategoriesLoadOneAtATimeAndFirstCopyWins) {
  // Fifty goods in A fill the first page exactly, so the goods of the other three categories are
  // still unloaded when the page opens.
  std::vector<nlohmann::json> goods;
  for (int i = 1; i <= 50; ++i) goods.push_back(dish(i, "货" + std::to_string(i), 100, {{"category", "A"}}));
  goods.push_back(dish(51, "水", 100, {{"category", "B"}}));
  goods.push_back(dish(52, "散货", 100, {{"category", ""}}));
  goods.push_back(dish(53, "纸", 100, {{"category", "C"}}));
  auto m = addShop(101, goods, {{"biz_type", "retail"}});
  auto s = open(m);
  // All the names are known although just A's dishes have arrived, because a paged menu gets them
  // from their own request. The empty name is shown as 其他.
  EXPECT_EQ(s->categories(), (std::vector<std::string>{"A", "B", "其他", "C"}));
  EXPECT_EQ(s->dishes().size(), 50u);

  // The late reply keeps B loading long enough for another category to be selected meanwhile.
  fp.fault("GET", "/merchants/{id}/dishes", fake::Fault::lateHead(milliseconds(200)).times(1));
  s->selectCategory("B");
  EXPECT_TRUE(s->categoryLoading());
  s->selectCategory("C");  // selected while B loads: nothing loads for it
  EXPECT_EQ(s->category(), "C");
  test_loop::runUntil([&] { return !s->categoryLoading(); });
  const auto loads = fp.requestsTo("GET", "/merchants/101/dishes");
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1].rawQuery, "category=B&limit=50");
  // The selection of C was not queued either: it stays empty after B has finished, and selecting
  // it again is what loads it.
  EXPECT_TRUE(s->dishesOf("C").empty());
  s->selectCategory("C");
  settle();
  EXPECT_EQ(s->dishesOf("C").size(), 1u);
  s->selectCategory("B");
  settle();
  // The three requests are the first page, B and C.
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/dishes").size(), 3u);  // B is loaded already

  // A dish that another category's page brings again is listed once.
  shops().dishes[101].push_back(dish(51, "水", 100, {{"category", ""}}));
  // The reply for the empty category now brings dish 52 and a second copy of dish 51, which came
  // earlier with B.
  s->selectCategory("其他");
  settle();
  // The empty category goes as a bare key, which the server reads as "".
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/dishes").back().rawQuery, "category&limit=50");
  // Only dish 52 is listed here, as dish 51 keeps the category of its first copy.
  EXPECT_EQ(s->dishesOf("其他").size(), 1u);
  // 50 from the first page plus dishes 51, 52 and 53, while the server now lists 54 records.
  EXPECT_EQ(s->dishes().size(), 53u);
}

// ---------- favourite, coupons ----------

TEST_F(ShopTest, FavouriteTellsTheCouponAndRevertsOnFailure) {
  auto m = addShop(101, {dish(1, "面", 500)});
  auto s = open(m);
  // This route replaces the fake's usual answer with one that grants a coupon, since the text is
  // built from the coupon in the reply.
  fp.route("POST", "/favorites/{id}", [](fake::Request&) {
    return fake::Reply::json({{"ok", true}, {"coupon", {{"amount_cents", 500}, {"min_spend_cents", 3000}}}});
  });
  auto text = run(s->toggleFavorite());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "收藏成功,商家送你一张满¥30.00减¥5.00 的券");
  EXPECT_TRUE(s->isFavorite());

  // The shop is a favourite by now, so the next toggle is a DELETE, and its failure must put the
  // flag back to true.
  fp.fault("DELETE", "/favorites/{id}", fake::Fault::reply(500, R"({"detail":"忙"})"));
  EXPECT_FALSE(run(s->toggleFavorite()));
  EXPECT_TRUE(s->isFavorite());
  // The coupon text is returned to the caller and not shown from here, and the failed toggle is
  // silent, so no message has appeared in either case.
  EXPECT_TRUE(snacks.empty());  // no message
}

TEST_F(ShopTest, CouponsListClaimableBatchesAndTwoQuickTapsClaimOnce) {
  auto m = addShop(101, {dish(1, "面", 500)});
  shops().shopCoupons[101] = {area_storefront::makeBatch(7, 500, 0), area_storefront::makeBatch(8, 300, 2000)};
  auto s = open(m);
  ASSERT_EQ(s->claimable().size(), 2u);
  EXPECT_FALSE(s->couponsExpanded());
  s->toggleCoupons();
  EXPECT_TRUE(s->couponsExpanded());

  fp.fault("POST", "/merchants/{id}/coupons/{batch}/claim", fake::Fault::lateHead(milliseconds(100)));
  // Both claims are made for the same batch before either is run to its end. One of them has to
  // finish without a request or a message of its own.
  auto first = s->claimCoupon(s->claimable()[0]);
  auto second = s->claimCoupon(s->claimable()[0]);
  run(std::move(second));
  run(std::move(first));
  settle();
  EXPECT_EQ(count("POST", "/merchants/101/coupons/7/claim"), 1u);
  EXPECT_EQ(snacks, (std::vector<std::string>{"领取成功,下单时可用"}));
  ASSERT_EQ(s->claimable().size(), 1u);  // reloaded: the claimed batch is gone
  EXPECT_EQ(s->claimable()[0]["batch_id"], 8);

  // The delay has no times() limit and sits on the same route, so it is dropped before the refusal
  // is installed.
  fp.clearFaults();
  fp.fault("POST", "/merchants/{id}/coupons/{batch}/claim", fake::Fault::reply(409, R"({"detail":"领完了"})"));
  run(s->claimCoupon(s->claimable()[0]));
  EXPECT_EQ(snacks.back(), "领完了");
  // A refused claim shows the server's words and leaves the batch in the list.
  EXPECT_EQ(s->claimable().size(), 1u);
}

// ---------- queue ----------

TEST_F(ShopTest, QueuePollFollowsTheLiveTicketInTheBackgroundAndStops) {
  auto m = addShop(101, {dish(1, "面", 500)});
  store().queues[101] = area_storefront::makeQueue(
      {{{"name", "小桌"}, {"seats_min", 1}, {"seats_max", 2}, {"waiting", 0}, {"wait_upper_minutes", 0}}});
  shops().queueTickets[1] = area_storefront::makeTicket(1, 102, me.id, "B-001", "waiting", 0);  // another shop's
  shops().queueTickets[2] = area_storefront::makeTicket(2, 101, me.id, "A-001", "seated", 0);
  shops().queueTickets[3] = area_storefront::makeTicket(3, 101, me.id, "A-002", "called", 0);
  auto s = open(m);
  ASSERT_TRUE(s->myTicket());
  // Ticket 1 is live but belongs to shop 102, and ticket 2 is already seated. That leaves ticket
  // 3, so a called ticket still counts as live.
  EXPECT_EQ((*s->myTicket())["ticket_no"], "A-002");
  EXPECT_TRUE(s->queuePolling());
  // Opening the page asks for the queue as well, so the polls are counted from here.
  const size_t before = count("GET", "/queue/merchants/101");
  advance(seconds(15));
  EXPECT_EQ(count("GET", "/queue/merchants/101"), before + 1);
  // The change is made on the server alone; the page learns of it from the next poll, 15 seconds
  // later.
  shops().queueTickets[3]["status"] = "seated";
  advance(seconds(15));
  EXPECT_FALSE(s->myTicket());
  EXPECT_FALSE(s->queuePolling());
  advance(seconds(30));
  // The poll that found the ticket seated was the second and the last: two more periods pass
  // without a request.
  EXPECT_EQ(count("GET", "/queue/merchants/101"), before + 2);
}

TEST_F(ShopTest, TakeCancelHistoryAndAppeal) {
  auto m = addShop(101, {dish(1, "面", 500)});
  store().queues[101] = area_storefront::makeQueue(
      {{{"name", "小桌"}, {"seats_min", 1}, {"seats_max", 2}, {"waiting", 2}, {"wait_upper_minutes", 20}}});
  auto s = open(m);
  EXPECT_FALSE(s->myTicket());
  // A shop with a queue is not polled as long as the user holds no ticket there.
  EXPECT_FALSE(s->queuePolling());
  run(s->takeTicket(2));
  ASSERT_TRUE(s->myTicket());
  settle();
  EXPECT_TRUE(s->queuePolling());
  // The server hands out the number, so the test reads it from the ticket instead of fixing it.
  const std::string no = (*s->myTicket())["ticket_no"];
  // The 2 in the message matches the two waiting tables set up above.
  EXPECT_EQ(snacks.back(), "取到 " + no + ",前面 2 桌");

  auto events = run(s->ticketEvents(no));
  ASSERT_TRUE(events);
  EXPECT_EQ((*events)[0]["action"], "take");

  run(s->appealPass(*s->myTicket(), "我一直在门口等"));
  const auto appeal = fp.requestsTo("POST", "/appeals");
  ASSERT_EQ(appeal.size(), 1u);
  EXPECT_EQ(appeal[0].jsonBody()["target_type"], "queue_pass");
  // The appeal names the ticket by its id, whereas the events above are looked up by ticket
  // number.
  EXPECT_EQ(appeal[0].jsonBody()["target_id"], (*s->myTicket())["id"]);

  run(s->cancelTicket(*s->myTicket()));
  settle();
  EXPECT_FALSE(s->myTicket());
  EXPECT_FALSE(s->queuePolling());
  // Cancelling keeps the record on the server with a new status. It is the first entry because no
  // other ticket was made.
  EXPECT_EQ(shops().queueTickets.begin()->second["status"], "cancelled");

  fp.fault("POST", "/queue/merchants/{id}/take", fake::Fault::reply(409, R"({"detail":"号已发完"})"));
  run(s->takeTicket(2));
  EXPECT_EQ(snacks.back(), "号已发完");
  EXPECT_FALSE(s->myTicket());
}

TEST_F(ShopTest, SignedOutTheTicketsAreNotAsked) {
  auto m = addShop(101, {dish(1, "面", 500)});
  store().queues[101] = area_storefront::makeQueue(Json::array());
  // The session has to be gone before the page opens, since the load decides then what to ask for.
  run(api.clearSession());
  auto s = open(m);
  // The queue is shown without an account, even with no table types in it; the tickets and
  // favourites, which belong to a user, are not requested.
  EXPECT_TRUE(s->queue());
  EXPECT_EQ(count("GET", "/queue/tickets/mine"), 0u);
  EXPECT_EQ(count("GET", "/favorites/ids"), 0u);
}

// ---------- sharing and group carts ----------

TEST_F(ShopTest, ShareDishesPutTheLeadFirstThenSignatureThenSales) {
  auto m = addShop(101, {dish(1, "甲", 100, {{"monthly_sales", 900}}),
                         dish(2, "乙", 200, {{"monthly_sales", 5}, {"badges", {"招牌"}}}),
                         dish(3, "丙", 300, {{"monthly_sales", 10}, {"badges", {"招牌"}}}),
                         withOptions(dish(4, "丁", 400, {{"monthly_sales", 900}})),
                         dish(5, "戊", 500, {{"is_on_sale", false}, {"monthly_sales", 9999}})},
                     {{"top_dishes", {{{"name", "招牌面"}, {"price_cents", 1500}}}}});
  auto s = open(m);
  // The helper marks a line whose price is a starting price with 起, so one string checks the order
  // and the flag.
  auto names = [](const std::vector<ShareLine>& lines) {
    std::string out;
    for (const auto& l : lines) out += l.name + (l.from ? "起" : "") + " ";
    return out;
  };
  // The two badged dishes lead, 丙 before 乙 by sales of 10 against 5, and 甲 fills the third place.
  // 戊 has the highest sales but is off sale, so it is left out.
  EXPECT_EQ(names(s->shareDishes(nullptr)), "丙 乙 甲 ");
  const auto off = dishRecord(5);
  // A dish given as the lead comes first even when it is off sale, and the list still ends at
  // three.
  EXPECT_EQ(names(s->shareDishes(&off)), "戊 丙 乙 ");
  const auto spec = dishRecord(4);
  // 丁 has options, so its price is a starting price.
  EXPECT_EQ(names(s->shareDishes(&spec)), "丁起 丙 乙 ");

  // No dish of this shop is on sale, so the merchant's own top_dishes are used. Shop 101 has the
  // same entry, and it did not appear there.
  auto none = addShop(102, {dish(9, "己", 100, {{"is_on_sale", false}})},
                      {{"top_dishes", {{{"name", "招牌面"}, {"price_cents", 1500}}}}});
  auto t = open(none);
  ASSERT_EQ(t->shareDishes(nullptr).size(), 1u);
  EXPECT_EQ(t->shareDishes(nullptr)[0], (ShareLine{false, "招牌面", 1500}));
}

TEST_F(ShopTest, GroupCartsOpenJoinAndTakeTheCartsShop) {
  auto m = addShop(101, {dish(1, "面", 500)});
  shops().merchants[202] = area_shops::makeMerchant(202, "别家", 30.6, 104.0);
  // The code belongs to shop 202, while the page below is open on shop 101.
  shops().groupCarts["777777"] = {{"code", "777777"}, {"merchant_id", 202}, {"owner_id", me.id}, {"locked", false},
                                  {"members", json::array()}};
  auto s = open(m);
  // False opens a group cart for this page's shop and ignores the code; true joins the one that
  // the code names.
  auto opened = run(s->groupCart(false, ""));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->merchant.id, 101);
  EXPECT_FALSE(opened->code.empty());

  const size_t before = fp.requests().size();
  EXPECT_FALSE(run(s->groupCart(true, "")));
  EXPECT_EQ(fp.requests().size(), before);  // an empty code does nothing

  auto joined = run(s->groupCart(true, "777777"));
  ASSERT_TRUE(joined);
  // The result carries the shop of the joined cart, not the one whose page is open.
  EXPECT_EQ(joined->merchant.id, 202);
  EXPECT_EQ(joined->merchant.name, "别家");

  std::string seen;
  // The route records the code as the server decodes it. An unescaped slash would split the path
  // and this route would not match.
  fp.route("POST", "/group-carts/{code}/join", [&](fake::Request& req) {
    seen = req.param("code");
    return fake::Reply::error(404, "拼单不存在");
  });
  EXPECT_FALSE(run(s->groupCart(true, "../x")));
  EXPECT_EQ(seen, "../x");  // one path segment
  EXPECT_EQ(snacks.back(), "拼单不存在");
}

namespace {

// The seed's shop and review photos are pictures the image loader shows, each its own.
TEST_F(ShopTest, SeededShopAndReviewPhotosArePictures) {
  fp.seedFirst("storefront");
  std::vector<std::string> urls;
  for (const auto& u : shops().merchants[101]["photo_urls"]) urls.push_back(u);
  // The reviews of all shops are walked, and a photo used twice is added once: the last check
  // compares counts and needs distinct addresses.
  for (const auto& [id, reviews] : shops().shopReviews)
    for (const auto& r : reviews)
      for (const auto& u : r.value("image_urls", json::array()))
        if (std::find(urls.begin(), urls.end(), u) == urls.end()) urls.push_back(u);
  // With an empty list the loop below would check nothing and the test would pass.
  ASSERT_GE(urls.size(), 5u);
  std::set<std::string> pictures;
  for (const auto& u : urls) {
    // The seed holds paths, so the fake server's origin goes in front to make an address the
    // loader can fetch.
    const KvPixbuf pix = run(net_image::load(net_image::kvNetImage(fp.origin() + u)));
    ASSERT_TRUE(pix) << u;
    EXPECT_GT(gdk_pixbuf_get_width(pix.get()), 100) << u;
    // The key is the raw pixel data, given with its length because it may contain zero bytes. Two
    // addresses that serve the same picture fall together in the set and make it smaller than the
    // list.
    pictures.insert(std::string(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pix.get())),
                                gdk_pixbuf_get_byte_length(pix.get())));
  }
  EXPECT_EQ(pictures.size(), urls.size()) << "every photo is its own picture";
}

}  // namespace
