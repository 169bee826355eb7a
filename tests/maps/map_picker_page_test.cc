// The map picker in a window against the fake platform: naming the starting point, the
// nearby list, searching, taking a suggestion and each result of confirming; and its
// map branch against the fake native side.
#include <gtest/gtest.h>

#include "fake_native_map.h"
#include "maps_ui.h"
#include "shared/maps/map_boot.h"
#include "shared/maps/map_picker.h"
#include "shared/maps/place_search_field.h"
#include "shared/models/place_models.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/window.h"
#include "support/pointer.h"

namespace {

using Pos = std::optional<std::pair<double, double>>;

// Opens the picker in a real window on top of a plain page, so that leaving it has somewhere to
// return to. `result` and `page` belong to the latest call of open; opening again replaces both.
class PickerPage : public PlatformTest {
 protected:
  PickerPage() {
    fp.seedFirst("places");
    maps_ui::theme();
    detach(w.nav.push(test_window::page("地址")));
    maps_ui::settle();
  }
  // The ready flag belongs to no fixture object, so it is reset here to keep one test's map from
  // switching on the map branch in the next.
  ~PickerPage() override { map_boot::setReadyForTests(false); }

  // The caller's functions, from the client's geo calls.
  MapPickerParams params(Pos here = {}) {
    MapPickerParams p;
    ApiClient* client = &api;
    p.reverse = [client](double lat, double lng) -> Task<PlaceName> {
      const models::PoiTip named = co_await client->geoReverse(lat, lng);
      // The district goes first and the name second; the page takes the district as the address.
      co_return PlaceName{named.district, named.name};
    };
    p.around = [client](double lat, double lng) { return client->geoAround(lat, lng); };
    // Reads searchCity through a pointer at each search, so a city chosen on the page applies from
    // the next request on. p.city below is only the value at opening time.
    p.tips = [client, city = &searchCity](std::string keyword) { return client->geoTips(std::move(keyword), *city); };
    p.city = searchCity;
    p.cities = [client] { return client->openCities(); };
    p.onCityChanged = [city = &searchCity](const std::string& c) { *city = c; };
    // The position is fixed when params is called; without one, locating finds nothing.
    p.locate = [here]() -> Task<Pos> { co_return here; };
    return p;
  }
  MapPickerPage& open(MapPickerParams p) {
    // The task stays unfinished while the picker is open, so it is kept here and awaited after the
    // page is confirmed or left.
    result = map_picker::open(test_pages::Context(api, w), std::move(p));
    maps_ui::settle();
    page = dynamic_cast<MapPickerPage*>(w.nav.currentPage());
    return *page;
  }
  size_t requestsTo(const std::string& path) const {
    size_t n = 0;
    // Adds 1 for each request whose path is equal; the query is not part of the comparison.
    for (const auto& r : fp.requests()) n += r.path == path;
    return n;
  }
  bool waitFor(const std::string& text) {
    return test_loop::runUntil([&] { return maps_ui::showsText(*page, text); });
  }

  // Declared before the window, so animations are already off when the window is built.
  test_window::Animations off{false};
  test_window::Window w{420, 760};
  std::string searchCity = "成都市";
  Task<std::optional<PickedPlace>> result;
  MapPickerPage* page = nullptr;
};

TEST_F(PickerPage, SearchTakeASuggestionPickANearbyPlaceAndConfirmIt) {
  open(params());
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(maps_ui::showsText(*page, "在地图上选位置"));
  // No test setup has marked the map ready here, so the page says it has no map and offers the
  // search instead.
  EXPECT_TRUE(maps_ui::showsText(*page, "这个平台没有地图组件,\n请直接用上方搜索选地址"));
  // The starting point is named after the first frame; the places around it follow.
  ASSERT_TRUE(waitFor("周边地点"));
  EXPECT_TRUE(maps_ui::showsText(*page, "春熙路"));
  EXPECT_TRUE(maps_ui::showsText(*page, "就选这里"));
  test_window::screenshot(w.win, "maps_picker_start");

  ASSERT_TRUE(pointer::press(page->searchField().entry()));
  pointer::type(page->searchField().entry(), "春熙");
  ASSERT_TRUE(test_loop::runUntil([&] { return !maps_ui::allOfClass(*page, "map-picker-tip").empty(); }));
  // The search is delayed until typing pauses, so the whole word leads to a single request.
  EXPECT_EQ(requestsTo("/geo/tips"), 1u);
  EXPECT_EQ(fp.requests().back().path, "/geo/tips");
  maps_ui::settle();
  test_window::screenshot(w.win, "maps_picker_suggestions");

  // Counted before the click, so the later comparison covers only what the suggestion itself
  // causes.
  const size_t reverses = requestsTo("/geo/reverse");
  maps_ui::clickClass(w, *page, "map-picker-tip");
  EXPECT_EQ(page->searchField().text(), "春熙路");
  maps_ui::settle();
  EXPECT_TRUE(maps_ui::allOfClass(*page, "map-picker-tip").empty());
  // The first request was for the starting point, the second is for the suggestion's point.
  ASSERT_TRUE(test_loop::runUntil([&] { return requestsTo("/geo/around") >= 2; }));
  // Waits past the search delay, so a search wrongly started by filling the field would have been
  // sent by now.
  maps_ui::settle(500);
  EXPECT_EQ(requestsTo("/geo/tips"), 1u) << "putting the name in the field asks nothing";
  EXPECT_EQ(requestsTo("/geo/reverse"), reverses + 1);
  EXPECT_EQ(page->state()->center(), map_view::LatLng(30.6573, 104.0815));
  test_window::screenshot(w.win, "maps_picker_tip");

  // A nearby place: the button names it, and confirming returns it.
  const auto rows = maps_ui::allOfClass(*page, "map-picker-row");
  ASSERT_GE(rows.size(), 1u);
  maps_ui::click(w, *rows.back());
  maps_ui::settle();
  // Copied out before confirming, because confirming closes the page this state belongs to.
  const models::NearbyPlace picked = *page->state()->picked();
  EXPECT_TRUE(maps_ui::showsText(*page, "选「" + picked.name + "」"));
  test_window::screenshot(w.win, "maps_picker_picked");
  maps_ui::press(*page, "map-picker-confirm");
  const std::optional<PickedPlace> got = test_loop::await(std::move(result));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (PickedPlace{picked.lat, picked.lng, picked.name, picked.address}));
}

// The places destination opens the picker on the caller's navigator, asking through the
// run's client, and hands back the chosen place; leaving gives nothing.
TEST_F(PickerPage, ThePlacesDestinationHandsBackTheChosenPlace) {
  test_pages::Context c(api, w);
  Task<std::optional<Destinations::Places::Picked>> chosen = c.dest.places.pickLocation(c);
  maps_ui::settle();
  page = dynamic_cast<MapPickerPage*>(w.nav.currentPage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor("周边地点"));
  // Waiting for the list's heading first makes sure the nearby places have arrived before the rows
  // are collected.
  const auto rows = maps_ui::allOfClass(*page, "map-picker-row");
  ASSERT_GE(rows.size(), 1u);
  maps_ui::click(w, *rows.back());
  maps_ui::settle();
  const models::NearbyPlace picked = *page->state()->picked();
  maps_ui::press(*page, "map-picker-confirm");
  const std::optional<Destinations::Places::Picked> got = test_loop::await(std::move(chosen));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->title, picked.name);
  EXPECT_EQ(got->address, picked.address);
  EXPECT_EQ(got->lat, picked.lat);
  EXPECT_EQ(got->lng, picked.lng);

  // Opens the picker a second time to leave it with the back button: the task then finishes with
  // an empty value and is not left hanging.
  Task<std::optional<Destinations::Places::Picked>> left = c.dest.places.pickLocation(c);
  maps_ui::settle();
  page = dynamic_cast<MapPickerPage*>(w.nav.currentPage());
  ASSERT_NE(page, nullptr);
  maps_ui::press(*page, "kv-back");
  EXPECT_FALSE(test_loop::await(std::move(left)).has_value());
}

TEST_F(PickerPage, ConfirmingThePinReturnsItsPointAndBackReturnsNothing) {
  MapPickerParams p = params();
  p.initialLat = 30.2803;
  p.initialLng = 120.1421;
  open(std::move(p));
  ASSERT_TRUE(waitFor("文三路"));
  maps_ui::settle();
  maps_ui::press(*page, "map-picker-confirm");
  const std::optional<PickedPlace> got = test_loop::await(std::move(result));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, "文三路");
  EXPECT_EQ(got->address, "西湖区");
  // The latitude comes back unchanged, but the longitude is compared after passing through LatLng,
  // whose wrapping can alter the last digits of 120.1421.
  EXPECT_EQ(got->lat, 30.2803);
  EXPECT_EQ(got->lng, map_view::LatLng(30.2803, 120.1421).longitude());

  open(params());
  ASSERT_TRUE(waitFor("周边地点"));
  maps_ui::press(*page, "kv-back");
  EXPECT_FALSE(test_loop::await(std::move(result)).has_value());
}

TEST_F(PickerPage, TheCityChipOpensTheOpenCitiesAndSearchesThereFromThenOn) {
  open(params());
  ASSERT_TRUE(waitFor("周边地点"));
  ASSERT_TRUE(pointer::press(page->searchField().entry()));
  pointer::type(page->searchField().entry(), "西湖");
  // Longer than the 400 ms search delay, so the search in the old city has been sent before the
  // city changes.
  test_loop::spin(std::chrono::milliseconds(600));
  maps_ui::clickClass(w, *page, "city-chip");
  // The rows are looked for in the window's host and not in the page, since the city list opens
  // outside the picker's own widgets.
  ASSERT_TRUE(test_loop::runUntil([&] { return !maps_ui::allOfClass(w.host, "city-row").empty(); }));
  maps_ui::settle();
  const auto rows = maps_ui::allOfClass(w.host, "city-row");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(maps_ui::showsText(*rows[1], "重庆市"));
  EXPECT_TRUE(maps_ui::showsText(*rows[1], "暂无商家"));
  EXPECT_TRUE(maps_ui::showsText(*rows[0], "16 家店"));
  maps_ui::click(w, *rows[2]);  // 杭州市
  maps_ui::settle();
  EXPECT_EQ(searchCity, "杭州市");
  // The choice has to reach two places: the caller, through onCityChanged, and the stored
  // preference.
  EXPECT_EQ(CityPref(app.prefs()).load(), "杭州市");
  // Nothing is typed after the change; the suggestions come from asking again for the word still
  // in the field.
  ASSERT_TRUE(test_loop::runUntil([&] { return !maps_ui::allOfClass(*page, "map-picker-tip").empty(); }));
  // This is 杭州市 as percent-encoded UTF-8, three bytes for each character.
  EXPECT_NE(fp.requests().back().rawQuery.find("city=%E6%9D%AD%E5%B7%9E%E5%B8%82"), std::string::npos)
      << fp.requests().back().rawQuery;
  EXPECT_TRUE(maps_ui::showsText(*page, "杭州市"));
  EXPECT_TRUE(maps_ui::showsText(*page, "西湖"));
}

TEST_F(PickerPage, WithAMapTheCameraNamesItsCentreAndLocatingMovesIt) {
  fake_map::FakeNativeMap native;
  // Set before the page opens, so that it is built with a map; the fake has to be in place by then
  // to answer the view's creation.
  map_boot::setReadyForTests(true);
  open(params(Pos({30.2741, 120.1645})));
  ASSERT_TRUE(test_loop::runUntil([&] { return !native.callsOf("map#waitForMap").empty(); }));
  ASSERT_TRUE(waitFor("周边地点"));
  EXPECT_FALSE(maps_ui::allOfClass(*page, "map-picker-pin").empty());
  EXPECT_FALSE(maps_ui::allOfClass(*page, "map-picker-locate").empty());
  EXPECT_TRUE(maps_ui::showsText(*page, "© 腾讯地图"));
  const auto params = native.created().begin()->second;
  EXPECT_EQ(params["options"]["touchPoiEnabled"], true);
  // The zoom the picker starts with, the same 17 that newLatLngZoom uses when none is given.
  EXPECT_EQ(params["initialCameraPosition"]["zoom"], 17.0);
  maps_ui::settle();
  test_window::screenshot(w.win, "maps_picker_map");

  // The user drags the map to 成都东站.
  const int64_t id = *native.lastViewId();
  // Only the end of the drag is sent; that alone has to start the naming of the new centre.
  native.callApp(id, "camera#onMoveEnd", {{"position", {{"target", {30.6293, 104.1411}}, {"zoom", 17.0}}}});
  ASSERT_TRUE(waitFor("成都东站"));

  maps_ui::clickClass(w, *page, "map-picker-locate");
  // No camera move has been sent up to the click, so the first one recorded comes from locating.
  ASSERT_TRUE(test_loop::runUntil([&] { return !native.callsOf("camera#move").empty(); }));
  EXPECT_EQ(native.callsOf("camera#move")[0].args["cameraUpdate"],
            map_view::CameraUpdate::newLatLngZoom(map_view::LatLng(30.2741, 120.1645)).toJson());
  // The fake reports no camera event after a move, so this name has to follow from locating itself
  // and not from the map's answer.
  ASSERT_TRUE(waitFor("武林广场"));
  // Leaving the page has to take the app's handler off the map's channel; it is checked while the
  // fake still lives.
  w.nav.pop();
  maps_ui::settle(200);
  EXPECT_FALSE(native.appHandles(id));
}

}  // namespace
