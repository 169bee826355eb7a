/*
 * Drives the shop side of the API client against the fake platform held by the fixture: feed and
 * search, shop pages, coupons, cart, favourites, group carts and queue tickets. A test seeds the
 * fake's storefront model, runs a client call to its end, then checks the result and, for many
 * calls, the method, path, query and body that went out. State lives in the fake and builds up
 * within a test, so later checks lean on earlier calls: a claimed coupon shows up among the user's
 * own. The last test swaps in wrong-shaped replies to pin which ones the client rejects.
 */
#include "area_storefront.h"
#include "calls_fixture.h"
#include "shared/client/api_args.h"
#include "shared/models/merchant_models.h"
#include "shared/models/order_models.h"

using namespace models;

namespace {

using Json = ApiClient::Json;

class ShopCalls : public CallsTest {};

TEST_F(ShopCalls, FeedQueries) {
  addShop(101);
  addShop(102);
  shops().merchants[102]["biz_type"] = "retail";
  MerchantQuery q;
  q.lat = 30.66;  // the feed answers shops within 10 km
  q.lng = 104.06;
  q.sort = "distance";
  auto shops = run(api.merchants(q));
  // The query is compared as text, so both the order of the keys and the absence of unset ones
  // count here. Fields set later in this test, such as biz_type, must not appear yet.
  expectRequest("GET", "/merchants", "lat=30.66&lng=104.06&sort=distance");
  ASSERT_EQ(shops.size(), 1u);
  EXPECT_TRUE(shops[0].distanceM.has_value());
  q.bizType = "retail";
  // An empty category and a false promoOnly add no key, while the fields around them do. The
  // expected query below therefore goes from biz_type straight to radius_m and has no has_promo.
  q.category = "";
  q.radiusM = 3000;
  // Goes out as 4.0, with its decimal kept, not as 4.
  q.minRating = 4.0;
  q.promoOnly = false;
  q.maxMinOrderCents = 2000;
  q.offset = 20;
  run(api.merchants(q));
  expectRequest("GET", "/merchants",
                "lat=30.66&lng=104.06&sort=distance&biz_type=retail&radius_m=3000&min_rating=4.0&max_min_order_cents=2000&offset=20");
  q.promoOnly = true;
  q.category = "noodles";
  // Offset 0 is left out of the query, where 20 was sent above. The same query object is reused,
  // so each value has to be changed back by hand.
  q.offset = 0;
  run(api.merchants(q));
  expectRequest("GET", "/merchants",
                "lat=30.66&lng=104.06&sort=distance&biz_type=retail&category=noodles&radius_m=3000&min_rating=4.0&has_promo=true&max_min_order_cents=2000");

  MerchantSearch s;
  s.lng = 104.0;  // without a latitude: no position at all
  // Both shops match the text, and the unset sort goes out as comprehensive. Once lat is set
  // further down, the lng kept from here is sent along with it.
  EXPECT_EQ(run(api.searchMerchants("川味", s)).size(), 2u);
  expectRequest("GET", "/merchants/search", "q=%E5%B7%9D%E5%91%B3&sort=comprehensive");
  s.lat = 30.5;
  s.maxDistanceM = 5000;
  s.hasPromo = true;
  run(api.searchMerchants("x", s));
  expectRequest("GET", "/merchants/search", "q=x&sort=comprehensive&lat=30.5&lng=104.0&max_distance_m=5000&has_promo=true");
  // The text matches two dish names of the seeded menus and no shop name, so the two lists are
  // filled independently.
  auto sug = run(api.searchSuggest("宫保"));
  EXPECT_EQ(sug.dishes.size(), 2u);
  EXPECT_TRUE(sug.shops.empty());
  EXPECT_FALSE(run(api.hotKeywords()).empty());
  EXPECT_EQ(run(api.merchantDetail(101)).name, "川味小馆");
  expectRequest("GET", "/merchants/101");
}

TEST_F(ShopCalls, ReviewsMenusAndCoupons) {
  addShop();
  // Reviews 811 and 813 have a picture and five stars, 812 has neither. The counts below follow
  // from this split.
  shops().shopReviews[101] = {
      {{"id", 811}, {"merchant_rating", 5}, {"image_urls", {"p"}}, {"created_at", "t"}},
      {{"id", 812}, {"merchant_rating", 2}, {"image_urls", Json::array()}, {"created_at", "t"}},
      {{"id", 813}, {"merchant_rating", 5}, {"image_urls", {"p"}}, {"created_at", "t"}}};
  EXPECT_EQ(run(api.merchantReviews(101)).size(), 3u);
  expectRequest("GET", "/merchants/101/reviews", "limit=20");
  // Both filters apply together: photo leaves 811 and 813, and before=812 then leaves just 811.
  EXPECT_EQ(run(api.merchantReviews(101, "photo", 812)).size(), 1u);
  expectRequest("GET", "/merchants/101/reviews", "filter=photo&before=812&limit=20");
  const ReviewOverview ov = run(api.merchantReviewOverview(101));
  EXPECT_EQ(ov.stars.at(5), 2);
  EXPECT_EQ(run(api.dishOrderReviews(101, 1011)).recent.size(), 3u);
  expectRequest("GET", "/merchants/101/dishes/1011/order-reviews");
  // A shop the fake lists no licences for holds the two usual ones, in the shape the page reads.
  const auto licences = run(api.merchantLicenses(101));
  ASSERT_EQ(licences.size(), 2u);
  EXPECT_EQ(licences[0]["label"], "营业执照");
  EXPECT_EQ(licences[1]["image_url"], "/static/licences/food-101.png");
  EXPECT_TRUE(run(api.kitchenCamOf(101)).is_object());

  MenuQuery mq;
  // Several ids go out as a repeated key in the order given, not sorted, which is why 1012 comes
  // first in the query.
  mq.ids = {1012, 1011};
  EXPECT_EQ(run(api.menu(101, mq)).size(), 2u);
  expectRequest("GET", "/merchants/101/dishes", "ids=1012&ids=1011");
  run(api.menu(101));
  expectRequest("GET", "/merchants/101/dishes");
  // Emptied so that the ids above don't join the next query.
  mq = {};
  mq.category = "热销";
  mq.limit = 1;
  // The category holds two dishes, as the count checked below shows, so a single result proves
  // that the limit was applied.
  EXPECT_EQ(run(api.menu(101, mq)).size(), 1u);
  expectRequest("GET", "/merchants/101/dishes", "category=%E7%83%AD%E9%94%80&limit=1");
  auto cats = run(api.dishCategories(101));
  ASSERT_EQ(cats.size(), 1u);
  EXPECT_EQ(cats[0].count, 2);
  EXPECT_EQ(run(api.frequentDishes(101)).size(), 2u);

  // Batch 5 takes 300 off from 3000 up; the claimed coupon must carry both amounts and the shop's
  // id at the end of the test.
  shops().shopCoupons[101] = {area_storefront::makeBatch(5, 300, 3000)};
  EXPECT_EQ(run(api.claimableShopCoupons(101)).at(0)["can_claim"], true);
  run(api.claimShopCoupon(101, 5));
  expectRequest("POST", "/merchants/101/coupons/5/claim");
  // The user's claim is what turns can_claim false, so this read has to come after it.
  EXPECT_EQ(run(api.claimableShopCoupons(101)).at(0)["can_claim"], false);
  const Json mine = run(api.myCoupons());
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["amount_cents"], 300);
  EXPECT_EQ(mine[0]["min_spend_cents"], 3000);
  EXPECT_EQ(mine[0]["merchant_id"], 101);
}

TEST_F(ShopCalls, CartFavouritesGroupCartsAndQueue) {
  addShop();
  EXPECT_TRUE(run(api.getCart(101)).empty());
  const Json items = Json::array({Json{{"dish_id", 1011}, {"quantity", 2}, {"choices", {"微辣"}}}});
  run(api.putCart(101, items));
  expectRequest("PUT", "/cart/101", "", R"({"items":[{"dish_id":1011,"quantity":2,"choices":["微辣"]}]})");
  EXPECT_EQ(run(api.getCart(101)).at(0)["quantity"], 2);

  EXPECT_TRUE(run(api.setFavorite(101, true)).contains("coupon"));
  expectRequest("POST", "/favorites/101");
  EXPECT_EQ(run(api.favoriteIds()).at(0), 101);
  EXPECT_EQ(run(api.favorites()).size(), 1u);
  expectRequest("GET", "/favorites", "limit=20");
  run(api.favorites(20));
  expectRequest("GET", "/favorites", "limit=20&offset=20");
  EXPECT_EQ(run(api.setFavorite(101, false)), Json::object());  // an empty reply gives {}
  expectRequest("DELETE", "/favorites/101");

  const Json cart = run(api.openGroupCart(101));
  // The fake picks the code, so the paths below are built from the reply.
  const std::string code = cart["code"];
  expectRequest("POST", "/group-carts", "", R"({"merchant_id":101})");
  // A quantity of 0 is sent as a number, not dropped as if unset. Choices and note are absent from
  // the body when the caller gives none.
  run(api.setGroupCartItem(code, 1011, 0));
  expectRequest("POST", "/group-carts/" + code + "/items", "", R"({"dish_id":1011,"quantity":0})");
  run(api.setGroupCartItem(code, 1011, 2, {"微辣"}, "少盐"));
  expectRequest("POST", "/group-carts/" + code + "/items", "", R"({"dish_id":1011,"quantity":2,"choices":["微辣"],"note":"少盐"})");
  EXPECT_EQ(run(api.getGroupCart(code))["items"].size(), 1u);
  // Called without a flag, the lock sends true.
  EXPECT_EQ(run(api.lockGroupCart(code))["locked"], true);
  expectRequest("POST", "/group-carts/" + code + "/lock", "", R"({"locked":true})");
  run(api.joinGroupCart(code));
  expectRequest("POST", "/group-carts/" + code + "/join");

  // One table type for 1 to 4 guests with nobody waiting. A party of 3 fits it, so the ticket has
  // 0 ahead, waiting rises to 1, and the cancel brings it back to 0.
  fp.model<area_storefront::Model>().queues[101] = area_storefront::makeQueue(
      {{{"name", "小桌"}, {"seats_min", 1}, {"seats_max", 4}, {"waiting", 0}, {"wait_upper_minutes", 0}}});
  const Json ticket = run(api.takeQueueTicket(101, 3));
  expectRequest("POST", "/queue/merchants/101/take", "", R"({"party_size":3})");
  EXPECT_EQ(ticket["ahead"], 0);
  EXPECT_EQ(run(api.shopQueue(101))["table_types"][0]["waiting"], 1);
  EXPECT_EQ(run(api.myQueueTickets()).size(), 1u);
  const std::string no = ticket["ticket_no"];
  EXPECT_EQ(run(api.queueTicketEvents(no)).at(0)["action"], "take");
  EXPECT_EQ(run(api.cancelQueueTicket(no))["status"], "cancelled");
  expectRequest("POST", "/queue/tickets/" + no + "/cancel");
  EXPECT_EQ(run(api.shopQueue(101))["table_types"][0]["waiting"], 0);
}

TEST_F(ShopCalls, WrongShapes) {
  addShop();
  // Every fault in this test answers 200, so a failure can only come from reading the body, not
  // from the status.
  fp.fault("GET", "/cart/{id}", fake::Fault::reply(200, "[]"));
  expectBadReply(api.getCart(101));
  fp.fault("GET", "/merchants/hot-keywords", fake::Fault::reply(200, "{}"));
  expectBadReply(api.hotKeywords());
  fp.fault("GET", "/merchants/{id}/dishes", fake::Fault::reply(200, R"([{"id":1,"name":"d","price_cents":1,"stock":1}])"));
  expectBadReply(api.menu(101));  // no merchant_id
  fp.fault("GET", "/merchants/{id}", fake::Fault::reply(200, R"({"id":1,"name":"n","lat":1,"lng":2})"));
  expectBadReply(api.merchantDetail(101));  // no is_open
  // Drops the array reply set for the cart above before the same route gets an object.
  fp.clearFaults();
  fp.fault("GET", "/cart/{id}", fake::Fault::reply(200, "{}"));
  // An object without items reads as an empty cart, whereas the bare array above is rejected.
  EXPECT_TRUE(run(api.getCart(101)).empty());
  fp.fault("POST", "/favorites/{id}", fake::Fault::reply(200, "[1]"));
  // An array in place of an object is tolerated here and gives {}, as an empty reply does.
  EXPECT_EQ(run(api.setFavorite(101, true)), Json::object());
}

}  // namespace
