/*
 * Turns a destination and a travel mode into route links for three map providers and opens one
 * through url_launcher. A single table lists the providers, and its order decides detection,
 * lookup by id and the fall-back. Building a link is plain string work; only detection and opening
 * wait on the platform. Points come in as GCJ-02 latitude and longitude, and the Baidu links alone
 * convert them.
 */
#include "shared/maps/nav_apps.h"

#include <glib.h>

#include "runtime/channel.h"
#include "runtime/url_launcher.h"
#include "shared/client/url_build.h"
#include "shared/maps/coord_utils.h"

namespace nav_apps {

namespace {

// Where each provider's web route planner lives (scheme and host of the build).
constexpr const char* kTencentWeb = "https://apis.map.qq.com";
constexpr const char* kAmapWeb = "https://uri.amap.com";
constexpr const char* kBaiduWeb = "https://api.map.baidu.com";
// Our name as the apps' caller id.
constexpr const char* kCaller = "corvane";

// One travel mode in each provider's own words. AMap needs two, since its app takes digits and its
// web page takes words.
struct Modes {
  const char* tencent;
  const char* amapApp;
  const char* amapWeb;
  const char* baidu;
};

Modes modesOf(NavMode m) {
  switch (m) {
    case NavMode::drive:
      return {"drive", "0", "car", "driving"};
    case NavMode::walk:
      // AMap's web planner has no walking mode.
      return {"walk", "2", "car", "walking"};
    // Leaves the switch for the return below, which thus also serves a value outside the enum.
    case NavMode::ride:
      break;
  }
  return {"bike", "3", "ride", "riding"};
}

std::string num(double v) { return url_build::number(v); }

}  // namespace

const std::vector<MapApp>& apps() {
  static const std::vector<MapApp> table = {
      {MapAppId::tencent, "腾讯地图", "qqmap://"},
      // Detected by its iOS scheme on every platform; its route URL uses amapuri://.
      {MapAppId::amap, "高德地图", "iosamap://"},
      {MapAppId::baidu, "百度地图", "baidumap://"},
  };
  return table;
}

// Uses the enum's value as the row index, so the table must keep the order of MapAppId: amap is 1,
// the second row. An id past the end makes at() throw.
const MapApp& app(MapAppId id) { return apps().at(size_t(id)); }

std::string encodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Goes byte by byte, so a character of several UTF-8 bytes becomes several escapes: "é" gives
  // %C3%A9. The unsigned type matters, as a negative char would index outside kHex.
  for (unsigned char c : name) {
    if (g_ascii_isalnum(c) || std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string appUrl(MapAppId id, double lat, double lng, const std::string& name, NavMode mode) {
  const Modes m = modesOf(mode);
  switch (id) {
    case MapAppId::tencent:
      return std::string("qqmap://map/routeplan?type=") + m.tencent + "&tocoord=" + num(lat) + "," + num(lng) +
             "&to=" + encodeName(name) + "&referer=" + kCaller;
    case MapAppId::amap:
      return std::string("amapuri://route/plan/?sourceApplication=") + kCaller + "&dlat=" + num(lat) +
             "&dlon=" + num(lng) + "&dname=" + encodeName(name) + "&dev=0&t=" + m.amapApp;
    case MapAppId::baidu: {
      // The converted point and coord_type=bd09ll belong together: changing one without the other
      // would shift the destination.
      const auto [bdLat, bdLng] = coord_utils::gcj02ToBd09(lat, lng);
      // The colons and the bar here separate the parts of one value. encodeName escapes those in
      // the name itself, as %3A and %7C, so they cannot split it.
      return "baidumap://map/direction?destination=name:" + encodeName(name) + "|latlng:" + num(bdLat) + "," +
             num(bdLng) + "&coord_type=bd09ll&mode=" + m.baidu + "&src=" + kCaller;
    }
  }
  return {};
}

std::string webUrl(MapAppId id, double lat, double lng, const std::string& name, NavMode mode) {
  const Modes m = modesOf(mode);
  switch (id) {
    case MapAppId::tencent:
      return std::string(kTencentWeb) + "/uri/v1/routeplan?" +
             url_build::query({{"type", m.tencent},
                               {"to", name},
                               {"tocoord", num(lat) + "," + num(lng)},
                               {"referer", kCaller}});
    case MapAppId::amap:
      // AMap's page wants longitude first and the name as the third part of the same value, as in
      // 104.081,30.6598,name; the other two take latitude first.
      return std::string(kAmapWeb) + "/navigation?" +
             url_build::query({{"to", num(lng) + "," + num(lat) + "," + name}, {"mode", m.amapWeb}, {"src", kCaller}});
    case MapAppId::baidu: {
      const auto [bdLat, bdLng] = coord_utils::gcj02ToBd09(lat, lng);
      return std::string(kBaiduWeb) + "/direction?" +
             url_build::query({{"destination", num(bdLat) + "," + num(bdLng)},
                               {"mode", m.baidu},
                               {"coord_type", "bd09ll"},
                               {"output", "html"},
                               {"src", kCaller}});
    }
  }
  return {};
}

Task<std::vector<MapApp>> installedMapApps() {
  std::vector<MapApp> found;
  for (const MapApp& a : apps()) {
    // Asked one after another, so the result keeps the table's order.
    const bool can = co_await url_launcher::canLaunch(a.scheme);
    if (can) found.push_back(a);
  }
  co_return found;
}

Task<void> go(MapAppId id, double lat, double lng, std::string name, NavMode mode) {
  std::string route = appUrl(id, lat, lng, name, mode);
  std::string web = webUrl(id, lat, lng, name, mode);
  // Asks about the full route link, not the scheme used for detection. For AMap the two differ
  // (amapuri and iosamap), so an app that was detected can still end up at its web page.
  const bool opens = co_await url_launcher::canLaunch(route);
  if (opens) {
    co_await url_launcher::launch(std::move(route));
  } else {
    co_await url_launcher::launch(std::move(web), url_launcher::LaunchMode::externalApplication);
  }
}

Task<void> openWebFallback(double lat, double lng, std::string name, NavMode mode) {
  // The first row of the table is Tencent, so its planner is the one opened.
  std::string web = webUrl(apps().front().id, lat, lng, name, mode);
  co_await url_launcher::launch(std::move(web), url_launcher::LaunchMode::externalApplication);
}

}  // namespace nav_apps
