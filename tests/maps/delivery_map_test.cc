// The delivery map: its fallback panel (what this desktop shows), and its map branch
// against the fake native side: pins, route line, the one camera fit, and which
// changes draw the pins again.
#include <gtest/gtest.h>

#include "fake_native_map.h"
#include "fake_url_channel.h"
#include "map_view/tencent_map_widget.h"
#include "maps_ui.h"
#include "shared/maps/delivery_map.h"
#include "shared/maps/map_boot.h"
#include "support/main_loop.h"
#include "support/window.h"

namespace {

using fake_map::FakeNativeMap;
using map_view::json;

MapPoint mapPoint(double lat, double lng, const std::string& label, char32_t glyph, uint32_t rgb) {
  return MapPoint{lat, lng, label, IconGlyph{glyph}, KvColor::hex(rgb)};
}
// A shop, its rider and the delivery address.
std::vector<MapPoint> threePoints() {
  // The order carries meaning: the first point gives the map its starting position and the line
  // its colour, and the last is the destination the fallback names.
  return {mapPoint(30.6573, 104.0815, "张记牛肉面", 0xE8D1, 0xC15F3C), mapPoint(30.6500, 104.0700, "骑手", 0xE9F9, 0x2E7D5B),
          mapPoint(30.6412, 104.0435, "锦华苑 3 栋 501", 0xE88A, 0x3A6EA5)};
}

// The started state belongs to the process, not to an object, so the first check needs that no
// earlier test in the same process has called `agreeAndStart()`. A second call must complete as
// well.
TEST(MapBoot, StartsNothingOnThisDesktop) {
  EXPECT_FALSE(map_boot::started());
  test_loop::await(map_boot::agreeAndStart());
  test_loop::await(map_boot::agreeAndStart());
  EXPECT_TRUE(map_boot::started());
  EXPECT_FALSE(map_boot::ready());
  EXPECT_EQ(map_boot::tencentApiKey().toMap(), (json{{"androidKey", ""}, {"iosKey", ""}}));
}

// `native` comes before `urls`, which is built on its messenger, and before `w`, so the window is
// destroyed while the fake native side still exists. The first page pushed gives a later `pop()`
// something to return to.
class DeliveryMap : public testing::Test {
 protected:
  DeliveryMap() : urls(native.messenger()) {
    maps_ui::theme();
    detach(w.nav.push(test_window::page("首页")));
  }
  // The ready flag outlives the fixture. Left on, it would give the next test a map where it
  // expects the fallback.
  ~DeliveryMap() override { map_boot::setReadyForTests(false); }
  // The view in the window's page, `height` high.
  DeliveryMapView* show(std::vector<MapPoint> points, int height = 240) {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->property_margin() = 16;
    // The page owns the managed view, so the `view` pointer holds only as long as the page does.
    view = Gtk::make_managed<DeliveryMapView>(std::move(points));
    view->set_size_request(-1, height);
    page->pack_start(*view, false, false);
    page->show_all();
    detach(w.nav.push(page));
    maps_ui::settle(100);
    return view;
  }

  FakeNativeMap native;
  fake_url::FakeUrlChannel urls;
  test_window::Animations off{false};
  test_window::Window w{420, 560};
  DeliveryMapView* view = nullptr;
};

TEST_F(DeliveryMap, WithoutAMapTheFallbackNamesTheDestinationAndOpensAMapApp) {
  show({mapPoint(30.6598, 104.081, "春熙路", 0xE55F, 0xC15F3C)});
  test_window::screenshot(w.win, "maps_delivery_fallback_one");
  EXPECT_TRUE(view->showsFallback());
  EXPECT_EQ(view->map(), nullptr);
  EXPECT_TRUE(native.created().empty()) << "no native view on this desktop";
  // Icons are labels holding the glyph's name, so "map" and "navigation" appear among the texts.
  EXPECT_EQ(maps_ui::texts(*view), (std::vector<std::string>{"map", "这个平台没有地图组件", "春熙路", "navigation",
                                                              "用手机地图打开"}));
  maps_ui::clickClass(w, *view, "delivery-map-open");
  ASSERT_TRUE(test_loop::runUntil([&] { return urls.launched().size() == 1; }));
  const std::string url = urls.launched()[0].url;
  // `rfind` with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(url.rfind("https://apis.map.qq.com/uri/v1/routeplan?type=bike&to=", 0), 0u) << url;
  // Latitude comes first, and %2C is the encoded comma.
  EXPECT_NE(url.find("tocoord=30.6598%2C104.081"), std::string::npos) << url;
}

TEST_F(DeliveryMap, ThreePointsNameTheLastAndNoPointsTakeNoRoom) {
  show(threePoints());
  test_window::screenshot(w.win, "maps_delivery_fallback_three");
  EXPECT_TRUE(maps_ui::showsText(*view, "锦华苑 3 栋 501"));
  EXPECT_FALSE(maps_ui::showsText(*view, "张记牛肉面"));

  view->setPoints({});
  maps_ui::settle();
  EXPECT_TRUE(view->get_children().empty());
  // False here does not mean that a map is shown: without points the view has neither.
  EXPECT_FALSE(view->showsFallback());
  // A long destination takes two lines at most.
  view->setPoints({mapPoint(30.6, 104.0, "成都市武侯区锦华苑小区南门外卖柜旁边的那栋楼三单元十二楼一二零五室门口", 0xE88A, 0x3A6EA5)});
  maps_ui::settle();
  auto* target = maps_ui::allOfClass(*view, "delivery-map-target").at(0);
  EXPECT_LE(static_cast<Gtk::Label*>(target)->get_layout()->get_line_count(), 2);
  test_window::screenshot(w.win, "maps_delivery_fallback_long");
}

TEST_F(DeliveryMap, WithAMapPinsLineAndOneFitReachTheNativeMap) {
  // Set before `show()`, so the view is built with its map branch from the start.
  map_boot::setReadyForTests(true);
  show(threePoints());
  // The pins arrive in an update of their own after the view is created, which is why the creation
  // parameters below hold no markers.
  ASSERT_TRUE(test_loop::runUntil([&] { return native.callsOf("markers#update").size() == 1; }));
  maps_ui::settle();
  ASSERT_NE(view->map(), nullptr);
  EXPECT_FALSE(view->showsFallback());
  EXPECT_TRUE(maps_ui::showsText(*view, "© 腾讯地图"));
  test_window::screenshot(w.win, "maps_delivery_map");

  const json params = native.created().begin()->second;
  EXPECT_EQ(params["initialCameraPosition"],
            (map_view::CameraPosition{0.0, map_view::LatLng(30.6573, 104.0815), 0.0, 15.0}).toMap());
  EXPECT_EQ(params["options"]["touchPoiEnabled"], false);
  EXPECT_FALSE(params.contains("markers"));

  const json markers = native.callsOf("markers#update")[0].args["markersToAdd"];
  ASSERT_EQ(markers.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Marker ids come from the position in the list, so a point that keeps its place keeps its
    // marker. The anchor puts the middle of the image's lower edge on the coordinate.
    EXPECT_EQ(markers[i]["markerId"], "p" + std::to_string(i));
    EXPECT_EQ(markers[i]["anchor"], json::array({0.5, 1.0}));
    EXPECT_TRUE(markers[i]["icon"][1].is_binary());
  }
  const json legs = native.callsOf("polylines#update").at(0).args["polylinesToAdd"].at(0);
  EXPECT_EQ(legs["polylineId"], "legs");
  EXPECT_EQ(legs["points"].size(), 3u);
  EXPECT_EQ(legs["points"][2], map_view::LatLng(30.6412, 104.0435).toJson());
  // The top byte is the opacity, 204 of 255 or 80 %, and the lower three are the first point's
  // colour. The value 0xCCC15F3C does not fit a signed 32-bit integer, hence `int64_t`.
  EXPECT_EQ(legs["color"].get<int64_t>() >> 24, 204);
  EXPECT_EQ(legs["color"].get<int64_t>() & 0xFFFFFF, 0xC15F3C);

  const auto fits = native.callsOf("camera#move");
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_EQ(fits[0].args["animated"], false);
  EXPECT_EQ(fits[0].args["cameraUpdate"][0], "newLatLngBounds");
  // The bounds are the south-west corner, then the north-east one, from the smallest and largest
  // latitude and longitude. Here these happen to be the address and the shop, with the rider in
  // between.
  EXPECT_EQ(fits[0].args["cameraUpdate"][1],
            json::array({map_view::LatLng(30.6412, 104.0435).toJson(), map_view::LatLng(30.6573, 104.0815).toJson()}));

  // The rider moves: markers and line follow, the pins and the camera stay.
  const size_t drawings = view->state()->pinDrawings();
  // Cleared so that the counts below cover only what the move sends.
  native.clearCalls();
  auto moved = threePoints();
  moved[1].lat = 30.6450;
  view->setPoints(moved);
  maps_ui::settle();
  EXPECT_EQ(view->state()->pinDrawings(), drawings);
  ASSERT_EQ(native.callsOf("markers#update").size(), 1u);
  EXPECT_EQ(native.callsOf("markers#update")[0].args["markersToChange"][0]["markerId"], "p1");
  EXPECT_EQ(native.callsOf("polylines#update").size(), 1u);
  EXPECT_TRUE(native.callsOf("camera#move").empty());

  // A new label draws every pin again.
  moved[1].label = "骑手 王师傅";
  view->setPoints(moved);
  // The counter goes up once per round of drawing, not once per pin: three pins add 1.
  ASSERT_TRUE(test_loop::runUntil([&] { return view->state()->pinDrawings() == drawings + 1; }));
  maps_ui::settle();
  // Redrawn alike, the other pins' images are equal and stay as they are.
  const json changed = native.callsOf("markers#update").back().args["markersToChange"];
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["markerId"], "p1");

  // Closing the page releases the native view.
  w.nav.pop();
  maps_ui::settle(300);
  EXPECT_EQ(native.disposedViews(), std::vector<int64_t>{1});
  EXPECT_FALSE(native.appHandles(1));
}

TEST_F(DeliveryMap, OnePointOnAMapHasNoLineAndNoFit) {
  map_boot::setReadyForTests(true);
  show({mapPoint(30.6598, 104.081, "春熙路", 0xE55F, 0xC15F3C)});
  ASSERT_TRUE(test_loop::runUntil([&] { return native.callsOf("markers#update").size() == 1; }));
  maps_ui::settle();
  // Checked only after the pins have arrived, since before that the lists would be empty in any
  // case.
  EXPECT_TRUE(native.callsOf("polylines#update").empty());
  EXPECT_TRUE(native.callsOf("camera#move").empty());
  EXPECT_EQ(native.callsOf("markers#update")[0].args["markersToAdd"].size(), 1u);

  // The map goes away when the flag does: the fallback again.
  map_boot::setReadyForTests(false);
  maps_ui::settle();
  EXPECT_TRUE(view->showsFallback());
}

}  // namespace
