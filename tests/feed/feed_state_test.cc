// The feed's state against the fake platform: where the list is searched, paging, the
// re-check on returning to the foreground, the far banner, the city choice, sort and
// filters in the request, the pledge flag and the mini-app pull-down.
#include <gtest/gtest.h>

#include <set>

#include "app/feed/feed_state.h"
#include "shared/start/locate.h"
#include "area_shops.h"
#include "feed_support.h"
#include "runtime/kv_clock.h"
#include "shared/maps/coord_utils.h"
#include "support/main_loop.h"

namespace {

using feed::FeedState;
using namespace std::chrono_literals;

class Feed : public FeedTest {
 protected:
  // Builds a state with a recording host. The category tells the feeds apart: nullopt is the home
  // feed, a value, even an empty one, an embedded feed.
  std::shared_ptr<FeedState> make(std::optional<models::Address> address = std::nullopt,
                                  std::optional<std::string> category = std::nullopt, std::string biz = "food") {
    FeedState::Host host;
    // The address sits behind a shared pointer so that a test can change it after the state is
    // built; the host callback reads it afresh when called and keeps it alive as long as the
    // callback itself lives.
    auto held = std::make_shared<std::optional<models::Address>>(address);
    heldAddress = held;
    host.address = [held] { return *held; };
    host.onPlace = [this](std::string name, bool fallback) { places.emplace_back(std::move(name), fallback); };
    host.onUseHere = [this] { ++usedHere; };
    auto s = std::make_shared<FeedState>(api, app.prefs(), biz, category, host);
    s->snack.connect([this](std::string t, int ms) { snacks.emplace_back(std::move(t), ms); });
    return s;
  }
  // A failed load counts as a result too. On a later load hasResult() may still be true from the
  // one before, so the wait relies on reloading() being up already when reload(), setSort() or
  // applyFilters() returns.
  void loaded(FeedState& s) { waitFor([&] { return !s.reloading() && s.hasResult(); }); }
  static models::Address address(int64_t id, double lat, double lng, std::string text = "成都市武侯区锦华苑") {
    models::Address a;
    a.id = id;
    a.address = std::move(text);
    a.lat = lat;
    a.lng = lng;
    return a;
  }
  // A device fix whose GCJ-02 form is near (lat, lng).
  static locate::Position device(double lat, double lng) { return {lat, lng}; }

  std::shared_ptr<std::optional<models::Address>> heldAddress;
  std::vector<std::pair<std::string, bool>> places;
  std::vector<std::pair<std::string, int>> snacks;
  int usedHere = 0;
};

TEST_F(Feed, WithoutALocationTheDemoPointIsSearchedAndTheHostTold) {
  addShops(3, feed::kDemoLat, feed::kDemoLng);
  auto s = make();
  s->start();
  loaded(*s);
  EXPECT_EQ(queries("/merchants"), std::vector<std::string>{"lat=30.6612&lng=104.0823&sort=distance"});
  // An empty name with the fallback flag tells the host that no real place is shown.
  EXPECT_EQ(places, (std::vector<std::pair<std::string, bool>>{{"", true}}));
  EXPECT_EQ(s->locationNotice(), std::string("未获取到定位,正在展示演示区域的商家(下拉重试)"));
  EXPECT_EQ(s->items().size(), 3u);
}

TEST_F(Feed, LocatedButEmptyRetriesAtTheDemoPoint) {
  locate::setGeolocationForTests(&geo);
  geo.fix = device(39.9, 116.4);  // far from every shop
  // 51 is one more than a page of 50, so the demo list can be paged further below.
  addShops(51, feed::kDemoLat, feed::kDemoLng);
  auto s = make();
  s->start();
  loaded(*s);
  const auto q = queries("/merchants");
  // The first request goes out for the device's position and finds nothing; the second is the
  // retry at the demo point.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1], "lat=30.6612&lng=104.0823&sort=distance");
  EXPECT_TRUE(s->demoCity());
  EXPECT_EQ(s->locationNotice(), std::string("您所在区域暂未开通,正在展示演示城市商家"));
  EXPECT_DOUBLE_EQ(s->originLat(), feed::kDemoLat);
  // The place name of the real position reaches the host.
  waitFor([&] { return !places.empty(); });
  EXPECT_FALSE(places.front().second);
  // A new sort lands at the demo point again, and paging asks there.
  fp.clearRequests();
  s->setSort("rating");
  loaded(*s);
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=rating");
  EXPECT_TRUE(s->demoCity());
  EXPECT_TRUE(test_loop::await(s->loadMore()));
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=rating&offset=50");
}

TEST_F(Feed, LocatedAndDemoBothEmptyShowThePlainEmptyState) {
  locate::setGeolocationForTests(&geo);
  geo.fix = device(39.9, 116.4);
  // No shops anywhere: the retry runs, but as it is empty too, the state must not claim to show a
  // demo city.
  auto s = make();
  s->start();
  loaded(*s);
  EXPECT_EQ(queries("/merchants").size(), 2u);
  EXPECT_TRUE(s->items().empty());
  EXPECT_FALSE(s->locationNotice());
  EXPECT_FALSE(s->demoCity());
}

TEST_F(Feed, AnAddressIsSearchedWithoutLookupOrRetry) {
  locate::setGeolocationForTests(&geo);
  geo.fix = device(30.6, 104.0);
  // The address has no shops near it, yet a chosen address is taken at its word: no device fix, no
  // demo retry, no notice.
  auto s = make(address(7, 31.2304, 121.4737));
  s->start();
  loaded(*s);
  EXPECT_EQ(geo.fixes, 0);
  EXPECT_EQ(queries("/merchants"), std::vector<std::string>{"lat=31.2304&lng=121.4737&sort=distance"});
  EXPECT_TRUE(s->items().empty());
  EXPECT_FALSE(s->locationNotice());
}

TEST_F(Feed, AFailedFirstPageShowsItsMessageAndARetryReplacesIt) {
  fp.fault("GET", "/merchants", fake::Fault::reply(500, R"({"detail":"服务开小差"})").times(1));
  auto s = make();
  s->start();
  loaded(*s);
  ASSERT_TRUE(s->error());
  EXPECT_EQ(*s->error(), "服务开小差");
  // While the new load runs, the error stays.
  s->reload();
  EXPECT_TRUE(s->error());
  loaded(*s);
  waitFor([&] { return !s->error(); });
}

TEST_F(Feed, ACityWithoutPlacesOnlyRelabelsAndAFailureSaysSo) {
  auto s = make();
  s->start();
  loaded(*s);
  fp.clearRequests();
  // No places are seeded, so the lookup succeeds without a hit: the label changes and the list is
  // not searched again.
  test_loop::await(s->useCity("无此城"));
  EXPECT_EQ(s->cityName(), "无此城");
  EXPECT_TRUE(queries("/merchants").empty());
  EXPECT_TRUE(snacks.empty());
  // A failing lookup, unlike an empty one, tells the user through a snack; 4000 is its time in ms.
  fp.fault("GET", "/geo/tips", fake::Fault::reply(500, R"({"detail":"x"})"));
  test_loop::await(s->useCity("杭州"));
  EXPECT_EQ(snacks, (std::vector<std::pair<std::string, int>>{{"这个城市暂时查不到位置,换一个试试", 4000}}));
}

TEST_F(Feed, ACityWithAPlaceSearchesThereWithoutDemoRetry) {
  fp.seedFirst("places");
  auto s = make();
  s->start();
  loaded(*s);
  fp.clearRequests();
  test_loop::await(s->useCity("杭州"));
  loaded(*s);
  const auto q = queries("/merchants");
  // There are no shops, so a demo retry would show as a second request.
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NE(q[0].find("sort=distance"), std::string::npos);
  EXPECT_TRUE(s->located());
  EXPECT_FALSE(s->locationNotice());
}

// ---------------------------------------------------------------- paging

TEST_F(Feed, PagingFollowsFullPages) {
  // One short of a full page of 50: the state takes a short page as the end without asking again.
  addShops(49, feed::kDemoLat, feed::kDemoLng);
  auto s = make();
  s->start();
  loaded(*s);
  EXPECT_EQ(s->count(), 49u);
  EXPECT_FALSE(s->canAskMore());

  // 52 more with ids 50 to 101, about 111 m further north, so they sort behind the first 49.
  addShops(101 - 49, feed::kDemoLat + 0.001, feed::kDemoLng, nlohmann::json::object(), 50);  // 101 shops
  s->reload();
  loaded(*s);
  ASSERT_EQ(s->count(), 50u);
  EXPECT_TRUE(s->canAskMore());
  EXPECT_TRUE(test_loop::await(s->loadMore()));
  EXPECT_EQ(s->count(), 100u);
  // 100 shops came as two full pages, so the end is not known yet; the third request at offset 100
  // brings the last one.
  EXPECT_FALSE(s->noMore());
  EXPECT_TRUE(s->canAskMore());
  EXPECT_TRUE(test_loop::await(s->loadMore()));
  EXPECT_EQ(s->count(), 101u);
  EXPECT_TRUE(s->noMore());  // a short page ends it
  EXPECT_FALSE(s->canAskMore());
  const auto q = queries("/merchants");
  EXPECT_EQ(q[q.size() - 2], "lat=30.6612&lng=104.0823&sort=distance&offset=50");
  EXPECT_EQ(q.back(), "lat=30.6612&lng=104.0823&sort=distance&offset=100");
}

TEST_F(Feed, AFailedPageIsAskedAgainAndShowsNoError) {
  addShops(120, feed::kDemoLat, feed::kDemoLng);
  auto s = make();
  s->start();
  loaded(*s);
  fp.fault("GET", "/merchants", fake::Fault::reply(500, "{}").times(1));
  // A failed page returns false and leaves the offset alone, so loadMore() can be called again for
  // the same shops.
  EXPECT_FALSE(test_loop::await(s->loadMore()));
  EXPECT_TRUE(s->moreFailed());
  EXPECT_FALSE(s->noMore());
  EXPECT_EQ(s->count(), 50u);
  EXPECT_FALSE(s->error());  // the list stays; the page is asked again
  ASSERT_TRUE(s->canAskMore());
  EXPECT_TRUE(test_loop::await(s->loadMore()));
  EXPECT_EQ(s->count(), 100u);
  EXPECT_FALSE(s->moreFailed());
  const auto q = queries("/merchants");
  EXPECT_EQ(q[q.size() - 2], q.back());  // the same offset twice
  EXPECT_EQ(q.back(), "lat=30.6612&lng=104.0823&sort=distance&offset=50");
}

TEST_F(Feed, APageForAReplacedListIsDroppedAndPagingGoesOnFromTheNewList) {
  addShops(120, feed::kDemoLat, feed::kDemoLng);
  auto& shops = fp.model<area_shops::Model>();
  for (auto& [id, m] : shops.merchants) m["monthly_sales"] = id;  // "sales" lists them from 120 down
  auto s = make();
  s->start();
  loaded(*s);
  ASSERT_EQ(s->merchantAt(0).id, 1);
  // Holds back the answer to the page about to be asked by 300 ms, once, so that the new sort's
  // list can overtake it.
  fp.fault("GET", "/merchants", fake::Fault::lateHead(300ms).times(1));
  // The call runs up to its first wait before the task is awaited, so loadingMore() is up at once.
  Task<bool> more = s->loadMore();
  EXPECT_TRUE(s->loadingMore());
  s->setSort("sales");
  EXPECT_FALSE(s->loadingMore());  // the page on its way belongs to the old list
  loaded(*s);
  // The late page comes back as false and adds nothing: 50 shops remain, not 100.
  EXPECT_FALSE(test_loop::await(std::move(more)));
  ASSERT_EQ(s->count(), 50u);
  EXPECT_EQ(s->merchantAt(0).id, 120);
  EXPECT_FALSE(s->loadingMore());
  // The next page follows the new first page: its offset and its sort, no shop twice.
  EXPECT_TRUE(test_loop::await(s->loadMore()));
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=sales&offset=50");
  ASSERT_EQ(s->count(), 100u);
  std::set<int64_t> ids;
  for (const auto& m : s->items()) ids.insert(m.id);
  // Distinct ids show that no shop came twice. Counting down from 120, index 99 holds 120 - 99 =
  // 21.
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_EQ(s->merchantAt(99).id, 21);
}

TEST_F(Feed, FiltersTravelInTheQueryInOrder) {
  auto s = make(std::nullopt, std::string("noodles"), "retail");
  s->start();
  loaded(*s);
  feed::Filters f;
  f.radiusM = 1000;
  f.minRating = 4.0;
  f.promoOnly = true;
  f.maxMinOrderCents = 2000;
  // Two changes in a row without a wait between them; the last query must carry both.
  s->setSort("rating");
  s->applyFilters(f);
  loaded(*s);
  EXPECT_EQ(s->filters().count(), 4);
  EXPECT_EQ(queries("/merchants").back(),
            "lat=30.6612&lng=104.0823&sort=rating&biz_type=retail&category=noodles&radius_m=1000&min_rating=4.0"
            "&has_promo=true&max_min_order_cents=2000");
  // The new set holds a rating alone. Ratings travel with one decimal: 4.0 above, not 4.
  f = {};
  f.minRating = 4.5;
  s->applyFilters(f);
  loaded(*s);
  EXPECT_NE(queries("/merchants").back().find("&min_rating=4.5"), std::string::npos);
  s->clearFilters();
  loaded(*s);
  // Sort, type and category are not filters and outlive the clearing.
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=rating&biz_type=retail&category=noodles");
}

TEST_F(Feed, TheServerAnswersOnlyShopsInReach) {
  addShops(2, feed::kDemoLat, feed::kDemoLng);
  addShops(1, feed::kDemoLat + 0.2, feed::kDemoLng, nlohmann::json::object(), 10);  // about 22 km away
  auto s = make();
  s->start();
  loaded(*s);
  EXPECT_EQ(s->items().size(), 2u);
  feed::Filters f;
  // Shop 1 lies on the search point and shop 2 about 1.1 m north of it, so a radius of 1 m keeps
  // one.
  f.radiusM = 1;
  s->applyFilters(f);
  loaded(*s);
  EXPECT_EQ(s->items().size(), 1u);
}

// ---------------------------------------------------------------- re-check

TEST_F(Feed, TheForegroundRecheckRunsEveryFiveMinutesAtMost) {
  test_loop::VirtualClock clock;
  locate::setGeolocationForTests(&geo);
  geo.fix = device(30.66, 104.08);
  addShops(3, feed::kDemoLat, feed::kDemoLng);
  auto s = make();
  s->start();
  loaded(*s);
  ASSERT_TRUE(s->lastHereCheck());
  const int before = geo.fixes;
  // 4 minutes are too soon; the minute added below makes it 5, which is enough.
  kv_clock::advance(4min);
  test_loop::await(s->recheckHere());
  EXPECT_EQ(geo.fixes, before);
  kv_clock::advance(1min);
  // A last known position is taken in place of a new fix. It is about 150 m from the old one, too
  // little to search again.
  geo.lastKnown = device(30.661, 104.081);
  fp.clearRequests();
  test_loop::await(s->recheckHere());
  EXPECT_EQ(geo.lastKnownAsked, 1);
  EXPECT_EQ(geo.fixes, before);  // the last known position served
  EXPECT_TRUE(queries("/merchants").empty());
  // Moved 31 km without an address: a full reload around the new position.
  kv_clock::advance(5min);
  geo.lastKnown.reset();
  // A degree of latitude is about 111.2 km, so 31 km is about 0.279 degrees, far enough to move
  // the list.
  geo.fix = device(30.66 + 31.0 / 111.2, 104.08);
  test_loop::await(s->recheckHere());
  loaded(*s);
  EXPECT_EQ(queries("/merchants").size(), 2u);  // the new point, then the demo retry
  // A failed fix still stamps the check.
  kv_clock::advance(5min);
  geo.fix.reset();
  // The test geolocation throws without a fix; the stamp must still move, or the next return to
  // the foreground would ask again at once.
  const auto stamped = kv_clock::now();
  test_loop::await(s->recheckHere());
  EXPECT_EQ(s->lastHereCheck(), stamped);
}

TEST_F(Feed, TheFarBannerFollowsTheAddressAndItsChange) {
  test_loop::VirtualClock clock;
  locate::setGeolocationForTests(&geo);
  fp.seedFirst("places");
  auto s = make(address(1, 31.2304, 121.4737));  // Shanghai
  s->start();
  loaded(*s);
  EXPECT_FALSE(s->farFromHere());  // the device is not known yet
  geo.fix = device(30.66, 104.06);  // Chengdu
  // The start left the device unasked because an address is set, so the re-check brings the first
  // fix.
  test_loop::await(s->recheckHere());
  EXPECT_TRUE(s->farFromHere());
  waitFor([&] { return !s->hereName().empty(); });
  // The host changes the address: hidden until the device has moved 30 km from here.
  *heldAddress = address(2, 31.2, 121.4);
  s->addressChanged();
  loaded(*s);
  EXPECT_TRUE(s->addressChangedFlag());
  EXPECT_FALSE(s->farFromHere());
  kv_clock::advance(5min);
  geo.fix = device(30.66 + 0.2, 104.06);  // 22 km on
  test_loop::await(s->recheckHere());
  EXPECT_FALSE(s->farFromHere());
  kv_clock::advance(5min);
  // Counted from where the device stood at the change: the step from the last fix is just 11 km,
  // but 0.3 degrees in all make 33 km, over the limit of 30.
  geo.fix = device(30.66 + 0.3, 104.06);  // 33 km from the change
  test_loop::await(s->recheckHere());
  EXPECT_TRUE(s->farFromHere());
  s->useHere();
  EXPECT_EQ(usedHere, 1);
  s->dismissFar();
  EXPECT_FALSE(s->farFromHere());
}

TEST_F(Feed, EmbeddedFeedsNeverRecheck) {
  test_loop::VirtualClock clock;
  locate::setGeolocationForTests(&geo);
  geo.fix = device(30.66, 104.08);
  auto s = make(std::nullopt, std::string(""));
  s->start();
  loaded(*s);
  const int before = geo.fixes;
  // Ten minutes is twice the interval, so the time limit can't be why no fix is asked for.
  kv_clock::advance(10min);
  test_loop::await(s->recheckHere());
  EXPECT_EQ(geo.fixes, before);
}

// ---------------------------------------------------------------- header

TEST_F(Feed, AHiddenPledgeStaysHiddenAfterARestart) {
  auto s = make();
  s->start();
  EXPECT_FALSE(s->pledgeHidden());
  s->hidePledge();
  EXPECT_TRUE(s->pledgeHidden());
  EXPECT_EQ(snacks, (std::vector<std::pair<std::string, int>>{
                        {"已收起。想看分账明细,「我的 → 这钱怎么算的」一直在", 4000}}));
  // A new state over the same preferences stands in for a restart of the app.
  auto again = make();
  again->start();
  EXPECT_TRUE(again->pledgeHidden());
  EXPECT_FALSE(again->miniHintSeen());
  again->markMiniHintSeen();
  auto third = make();
  third->start();
  EXPECT_TRUE(third->miniHintSeen());
}

TEST(PullMachine, WithMiniAppsAPullRefreshesOrOpensThePanelOnce) {
  // Negative deltas pull down and add up until released(), which names the outcome and sets the
  // pull back to 0.
  feed::PullMachine m;
  int haptics = 0;
  m.enabled = [] { return true; };
  m.haptic = [&] { ++haptics; };
  // 40 px: nothing.
  m.dragUpdate(-40);
  EXPECT_EQ(m.released(), feed::PullMachine::Release::none);
  // 100 px: a refresh.
  m.dragOverscroll(-60, 0);
  m.dragOverscroll(-40, 0);
  EXPECT_DOUBLE_EQ(m.pull(), 100);
  EXPECT_EQ(feed::miniAppsPeekText(m.pull()), "松手刷新 · 继续下拉打开小程序");
  EXPECT_EQ(m.released(), feed::PullMachine::Release::refresh);
  EXPECT_EQ(m.pull(), 0);
  // 130 px: one haptic tap when 120 is crossed, the panel on release.
  for (int i = 0; i < 13; ++i) m.dragOverscroll(-10, 0);
  EXPECT_EQ(haptics, 1);
  EXPECT_EQ(feed::miniAppsPeekText(m.pull()), "松手打开小程序");
  EXPECT_DOUBLE_EQ(m.progress(), 1);
  EXPECT_EQ(m.released(), feed::PullMachine::Release::openPanel);
  EXPECT_TRUE(m.panelOpen());
  // While the panel shows, a second pull past 120 opens nothing.
  m.dragUpdate(-130);
  EXPECT_EQ(haptics, 2);
  EXPECT_EQ(m.released(), feed::PullMachine::Release::none);
  // Until the machine is told that the panel closed, a long pull still taps but opens nothing;
  // after this call it opens again.
  m.panelClosed();
  m.dragUpdate(-130);
  EXPECT_EQ(m.released(), feed::PullMachine::Release::openPanel);
  // Overscroll away from the top counts for nothing.
  feed::PullMachine n;
  n.enabled = [] { return true; };
  EXPECT_FALSE(n.dragOverscroll(-30, 12));
  EXPECT_EQ(feed::miniAppsPeekText(20), "继续下拉");
}

TEST(PullMachine, WithoutMiniAppsItStaysInert) {
  feed::PullMachine m;
  int haptics = 0;
  m.enabled = [] { return false; };
  m.haptic = [&] { ++haptics; };
  // The false return tells the caller that the drag was not taken.
  EXPECT_FALSE(m.dragUpdate(-130));
  EXPECT_EQ(m.released(), feed::PullMachine::Release::none);
  EXPECT_EQ(haptics, 0);
}

TEST_F(Feed, TheHomeFeedHoldsNoMiniAppsSoItsPullIsPlain) {
  auto s = make();
  s->start();
  EXPECT_TRUE(s->miniApps().empty());
  EXPECT_FALSE(s->pull().dragUpdate(-130));
  // The same drag is taken once there is an app to show, so the switch follows the list of apps
  // and isn't fixed at start.
  s->setMiniAppsForTests({models::MiniAppCard{}});
  EXPECT_TRUE(s->pull().dragUpdate(-130));
}

}  // namespace
