// Handing a destination to a map app: the URLs, detection, the fall-backs and the
// chooser, against a fake URL channel.
#include <gtest/gtest.h>
#include <glib.h>

#include <map>

#include "fake_url_channel.h"
#include "maps_ui.h"
#include "runtime/channel.h"
#include "shared/client/url_build.h"
#include "shared/maps/coord_utils.h"
#include "shared/maps/nav_launcher.h"
#include "support/main_loop.h"
#include "support/window.h"

namespace {

using nav_apps::MapAppId;
using nav_apps::NavMode;

// A GCJ-02 point, as the conversion below takes it. Tencent and AMap get it unchanged; only
// Baidu's URLs carry the converted one.
constexpr double kLat = 30.6598, kLng = 104.081;

// A URL's part before "?" and its query, decoded.
struct Split {
  std::string base;
  std::map<std::string, std::string> query;
};
Split split(const std::string& url) {
  Split s;
  // Without a "?" find gives npos, so the base is the whole URL and the query stays empty.
  const size_t q = url.find('?');
  s.base = url.substr(0, q);
  if (q == std::string::npos) return s;
  // With no flags set, "%20" is decoded but a "+" stays a plus, so a space written as "+" would
  // show up in a comparison.
  GHashTable* params = g_uri_parse_params(url.c_str() + q + 1, -1, "&", G_URI_PARAMS_NONE, nullptr);
  GHashTableIter it;
  gpointer k, v;
  // The strings belong to the table, so they are copied out before it is released. The table's own
  // order doesn't matter, because std::map sorts by key.
  g_hash_table_iter_init(&it, params);
  while (g_hash_table_iter_next(&it, &k, &v)) s.query[static_cast<char*>(k)] = static_cast<char*>(v);
  g_hash_table_unref(params);
  return s;
}

// Uses the same conversion and number format as the launcher, so it checks where the point lands
// in a URL. The conversion itself is checked against fixed numbers further down.
std::string bd09() {
  const auto [lat, lng] = coord_utils::gcj02ToBd09(kLat, kLng);
  return url_build::number(lat) + "," + url_build::number(lng);
}

TEST(NavApps, AppUrlsByModeAndProvider) {
  // Encoding works on UTF-8 bytes: each of the three characters takes three bytes, so the result
  // is nine percent codes.
  const std::string name = nav_apps::encodeName("春熙路");
  EXPECT_EQ(name, "%E6%98%A5%E7%86%99%E8%B7%AF");
  // Each provider has its own word for a mode: riding is "bike" for Tencent, "3" for AMap and
  // "riding" for Baidu.
  struct Case {
    NavMode mode;
    const char *tencent, *amap, *baidu;
  } cases[] = {
      {NavMode::ride, "bike", "3", "riding"},
      {NavMode::drive, "drive", "0", "driving"},
      {NavMode::walk, "walk", "2", "walking"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tencent);
    EXPECT_EQ(nav_apps::appUrl(MapAppId::tencent, kLat, kLng, "春熙路", c.mode),
              std::string("qqmap://map/routeplan?type=") + c.tencent + "&tocoord=30.6598,104.081&to=" + name +
                  "&referer=corvane");
    EXPECT_EQ(nav_apps::appUrl(MapAppId::amap, kLat, kLng, "春熙路", c.mode),
              "amapuri://route/plan/?sourceApplication=corvane&dlat=30.6598&dlon=104.081&dname=" + name +
                  "&dev=0&t=" + c.amap);
    // The "|" and ":" that part Baidu's name from its point stay unencoded, which is why the name
    // itself must have its own encoded.
    EXPECT_EQ(nav_apps::appUrl(MapAppId::baidu, kLat, kLng, "春熙路", c.mode),
              "baidumap://map/direction?destination=name:" + name + "|latlng:" + bd09() +
                  "&coord_type=bd09ll&mode=" + c.baidu + "&src=corvane");
  }
  // Baidu's point is BD-09, about (30.665630, 104.087550); a whole number keeps ".0".
  const auto [bdLat, bdLng] = coord_utils::gcj02ToBd09(kLat, kLng);
  // Fixed numbers guard the conversion: the point moves by about 0.0058 degrees north and 0.0066
  // east.
  EXPECT_NEAR(bdLat, 30.665630, 1e-6);
  EXPECT_NEAR(bdLng, 104.087550, 1e-6);
  EXPECT_NE(nav_apps::appUrl(MapAppId::tencent, 30, 104, "x", NavMode::ride).find("tocoord=30.0,104.0"),
            std::string::npos);
}

TEST(NavApps, NamesKeepTheirSeparatorsApart) {
  EXPECT_EQ(nav_apps::encodeName("A B|C"), "A%20B%7CC");
  // These marks stay as they are, the same set that encodeURIComponent keeps; only the Chinese
  // character is encoded.
  EXPECT_EQ(nav_apps::encodeName("(店)!~*'_-."), "(%E5%BA%97)!~*'_-.");
  // Each of these would end or split a query field if it were left plain.
  EXPECT_EQ(nav_apps::encodeName("a&b=c#d/e?"), "a%26b%3Dc%23d%2Fe%3F");
  const std::string baidu = nav_apps::appUrl(MapAppId::baidu, kLat, kLng, "A B|C", NavMode::ride);
  const std::string destination = baidu.substr(baidu.find("destination="), baidu.find("&coord_type") - baidu.find("destination="));
  // Just the separator before latlng may be left. A bar from the name "A B|C" would make two and
  // cut the destination in the wrong place.
  EXPECT_EQ(std::count(destination.begin(), destination.end(), '|'), 1) << destination;
  EXPECT_NE(destination.find("|latlng:"), std::string::npos);
}

TEST(NavApps, WebRoutePlanners) {
  // AMap's web page takes longitude first, then latitude and name, the reverse of the others. Its
  // walk mode goes out as "car", while ride stays "ride".
  struct Case {
    MapAppId app;
    NavMode mode;
    const char* base;
    std::map<std::string, std::string> query;
  } cases[] = {
      {MapAppId::tencent, NavMode::ride, "https://apis.map.qq.com/uri/v1/routeplan",
       {{"type", "bike"}, {"to", "春熙路"}, {"tocoord", "30.6598,104.081"}, {"referer", "corvane"}}},
      {MapAppId::amap, NavMode::walk, "https://uri.amap.com/navigation",
       {{"to", "104.081,30.6598,春熙路"}, {"mode", "car"}, {"src", "corvane"}}},
      {MapAppId::amap, NavMode::ride, "https://uri.amap.com/navigation",
       {{"to", "104.081,30.6598,春熙路"}, {"mode", "ride"}, {"src", "corvane"}}},
      {MapAppId::baidu, NavMode::drive, "https://api.map.baidu.com/direction",
       {{"destination", bd09()}, {"mode", "driving"}, {"coord_type", "bd09ll"}, {"output", "html"}, {"src", "corvane"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string url = nav_apps::webUrl(c.app, kLat, kLng, "春熙路", c.mode);
    // Comparing decoded fields leaves out key order and encoding, so the full string is checked
    // once after the loop. There the comma between the coordinates is "%2C", though the app URLs
    // keep it plain.
    const Split s = split(url);
    EXPECT_EQ(s.base, c.base);
    EXPECT_EQ(s.query, c.query);
  }
  // The name is percent-encoded in the query, the order of the keys kept.
  EXPECT_EQ(nav_apps::webUrl(MapAppId::tencent, kLat, kLng, "A B|C", NavMode::ride),
            "https://apis.map.qq.com/uri/v1/routeplan?type=bike&to=A%20B%7CC&tocoord=30.6598%2C104.081&referer=corvane");
}

// Runs the launcher from a real page in a window, with the URL channel faked. Members are built in
// the order declared: the messenger before the channel that uses it, and the window before the
// page pushed into it.
class NavLauncher : public testing::Test {
 protected:
  NavLauncher() : urls(messenger) {
    channel::setMessenger(&messenger);
    maps_ui::theme();
  }
  // The channel holds a pointer to this fixture's messenger, so it is cleared before the messenger
  // is destroyed.
  ~NavLauncher() override { channel::setMessenger(nullptr); }
  // Navigates from a page of the window, to the chooser or to the end.
  Task<void> go(NavMode mode = NavMode::ride, std::string name = "春熙路") {
    return nav_launcher::navigateTo(*page, std::move(name), kLat, kLng, mode);
  }

  kvembed::Messenger messenger;
  fake_url::FakeUrlChannel urls;
  test_window::Animations off{false};
  test_window::Window w{420, 720};
  // Two pages are pushed, so the order page can be popped in a test and still leave the home page
  // below it.
  Gtk::Widget* page = [this] {
    detach(w.nav.push(test_window::page("首页")));
    auto* p = test_window::page("订单");
    detach(w.nav.push(p));
    maps_ui::settle();
    return p;
  }();
};

TEST_F(NavLauncher, WithNoAppTheTencentWebPlannerOpensInTheBrowser) {
  test_loop::await(go());
  EXPECT_EQ(urls.asked(), (std::vector<std::string>{"qqmap://", "iosamap://", "baidumap://"}));
  ASSERT_EQ(urls.launched().size(), 1u);
  const Split s = split(urls.launched()[0].url);
  EXPECT_EQ(s.base, "https://apis.map.qq.com/uri/v1/routeplan");
  EXPECT_EQ(s.query.at("to"), "春熙路");
  EXPECT_EQ(s.query.at("tocoord"), "30.6598,104.081");
  EXPECT_EQ(s.query.at("type"), "bike");
  EXPECT_TRUE(urls.launched()[0].external);
  EXPECT_EQ(w.host.modalCount(), 0u);
}

TEST_F(NavLauncher, OneAppOpensStraightAwayAndAnUnopenableRouteFallsBackToItsWebPage) {
  urls.installApps({"baidumap://"});
  test_loop::await(go(NavMode::ride));
  EXPECT_EQ(w.host.modalCount(), 0u) << "no chooser for one app";
  ASSERT_EQ(urls.launched().size(), 1u);
  EXPECT_EQ(urls.launched()[0].url, nav_apps::appUrl(MapAppId::baidu, kLat, kLng, "春熙路", NavMode::ride));
  EXPECT_NE(urls.launched()[0].url.find("latlng:" + bd09() + "&"), std::string::npos);
  // An app's route opens outside the browser mode, so external is false; the web fall-back sets it
  // to true.
  EXPECT_FALSE(urls.launched()[0].external);

  // AMap answers its iOS scheme but not its route.
  urls.installApps({"iosamap://"}, false);
  test_loop::await(go(NavMode::walk));
  // The launched list keeps growing over the test, so each step reads the next entry.
  ASSERT_EQ(urls.launched().size(), 2u);
  EXPECT_EQ(split(urls.launched()[1].url).base, "https://uri.amap.com/navigation");
  EXPECT_EQ(split(urls.launched()[1].url).query.at("mode"), "car");
  EXPECT_TRUE(urls.launched()[1].external);

  // An AMap that answers only amapuri:// is not detected: the Tencent web planner opens.
  urls.setOpens([](const std::string& u) { return u.rfind("amapuri://", 0) == 0 || u.rfind("https://", 0) == 0; });
  test_loop::await(go());
  ASSERT_EQ(urls.launched().size(), 3u);
  EXPECT_EQ(split(urls.launched()[2].url).base, "https://apis.map.qq.com/uri/v1/routeplan");
}

TEST_F(NavLauncher, SeveralAppsOfferAChooserInTableOrder) {
  urls.installApps({"qqmap://", "iosamap://"});
  // The task can't finish until the chooser is answered, so it is kept and awaited only after the
  // click.
  auto done = go(NavMode::drive, "锦华苑 3 栋");
  ASSERT_TRUE(test_loop::runUntil([&] { return w.host.modalCount() == 1; }));
  maps_ui::settle(150);
  test_window::screenshot(w.win, "maps_nav_chooser");
  const auto rows = maps_ui::allOfClass(w.host, "nav-app");
  // Stops here if a row is missing, because both rows are indexed below. The third app isn't
  // installed and must not be offered.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(maps_ui::showsText(*rows[0], "腾讯地图"));
  EXPECT_TRUE(maps_ui::showsText(*rows[1], "高德地图"));
  EXPECT_FALSE(maps_ui::showsText(w.host, "百度地图"));
  EXPECT_TRUE(maps_ui::showsText(w.host, "用哪个地图导航"));
  EXPECT_TRUE(maps_ui::showsText(w.host, "锦华苑 3 栋"));

  maps_ui::click(w, *rows[1]);
  test_loop::await(std::move(done));
  ASSERT_TRUE(test_loop::runUntil([&] { return urls.launched().size() == 1; }));
  EXPECT_EQ(urls.launched()[0].url, nav_apps::appUrl(MapAppId::amap, kLat, kLng, "锦华苑 3 栋", NavMode::drive));
  maps_ui::settle();
  EXPECT_EQ(w.host.modalCount(), 0u);

  // Dismissed: nothing opens.
  auto again = go();
  ASSERT_TRUE(test_loop::runUntil([&] { return w.host.modalCount() == 1; }));
  maps_ui::settle();
  // Closing the chooser without a choice must still let the task finish, and the count stays at
  // the one launch from before.
  w.host.closeTop();
  test_loop::await(std::move(again));
  maps_ui::settle();
  EXPECT_EQ(urls.launched().size(), 1u);
}

TEST_F(NavLauncher, AScreenClosedWhileAppsAreDetectedOpensNothing) {
  auto done = go();
  // The page goes away while navigateTo is still waiting for its answers. The task has to end
  // normally, and the long settle gives a stray launch time to show.
  w.nav.pop();
  maps_ui::settle(300);
  test_loop::await(std::move(done));
  EXPECT_TRUE(urls.launched().empty());
}

}  // namespace
