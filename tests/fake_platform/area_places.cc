// The address book and the geographic services (/geo).
#include <algorithm>
#include <cmath>

#include "area_auth.h"
#include "area_places.h"

namespace area_places {

using fake::HttpError;
using fake::Reply;

namespace {

// Requires a signed-in user before it looks at the id. The result is a reference into the model,
// so PATCH edits the stored address through it, with no write back.
json& ownedAddress(fake::FakePlatform& p, fake::Request& req) {
  const fake::User& me = p.requireUser(req);
  auto& all = p.model<Model>().addresses;
  int64_t id = 0;
  try {
    // std::stoll throws invalid_argument for text that doesn't start with a number and
    // out_of_range for one too large. Both derive from logic_error, so such ids get the same 404
    // as an address that can't be found.
    id = std::stoll(req.param("id"));
  } catch (const std::logic_error&) {
    throw HttpError(404, "地址不存在");
  }
  return fake::ownedBy(me, all, id, "地址不存在");
}

// Only one default address per user.
void makeDefault(Model& m, const json& chosen) {
  // One pass sets the chosen address and clears the user's others: choosing 12 turns 11 off. The
  // flag is written on the stored entries, so the chosen address must already be in the map.
  for (auto& [id, a] : m.addresses)
    if (a["user_id"] == chosen["user_id"]) a["is_default"] = a["id"] == chosen["id"];
}

// A missing parameter and one that std::stod rejects end in the same 422: the empty catch falls
// through to the throw below, just as an absent value does.
double coordinate(const fake::Request& req, const char* key) {
  const auto v = req.queryValue(key);
  try {
    if (v) return std::stod(*v);
  } catch (const std::logic_error&) {
  }
  throw HttpError(422, std::string(key) + " 缺失或不是数字");
}

}  // namespace

void install(fake::FakePlatform& p) {
  // The handlers keep this reference and read the model at request time, so they see whatever seed
  // and earlier requests have stored.
  auto& m = p.model<Model>();
  p.route("GET", "/addresses", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json out = json::array();
    for (const auto& [id, a] : m.addresses)
      if (a["user_id"] == me.id) out.push_back(a);
    return Reply::json(out);
  });
  p.route("POST", "/addresses", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json a = req.objectBody();
    // On a non-const object, a[k] adds a null for a missing key, so an absent field fails
    // is_string() and gets the 422 instead of an exception from the JSON library.
    for (const char* k : {"contact_name", "contact_phone", "address"})
      if (!a[k].is_string() || a[k].get<std::string>().empty()) throw HttpError(422, std::string(k) + " 不能为空");
    if (!a["lat"].is_number() || !a["lng"].is_number()) throw HttpError(422, "请在地图上选择位置");
    // Set after the body is read, so an id or user_id sent by the client is overwritten.
    a["id"] = p.nextId();
    a["user_id"] = me.id;
    // Stored before makeDefault, which only changes entries in the map. The reply is then read
    // back from the map, with the flag as stored.
    m.addresses[a["id"]] = a;
    if (a.value("is_default", false)) makeDefault(m, a);
    return Reply::json(m.addresses[a["id"]]);
  });
  p.route("PATCH", "/addresses/{id}", [&p, &m](fake::Request& req) {
    json& a = ownedAddress(p, req);
    const json changes = req.objectBody();
    // A shallow merge: fields not sent keep their value, and a nested value is replaced whole.
    // Skipping id and user_id keeps the entry in step with its map key and its owner.
    for (const auto& [k, v] : changes.items())
      if (k != "id" && k != "user_id") a[k] = v;
    if (a.value("is_default", false)) makeDefault(m, a);
    return Reply::json(a);
  });
  p.route("DELETE", "/addresses/{id}", [&p, &m](fake::Request& req) {
    // The id is copied out, because the reference it comes from dies with the erased entry.
    const int64_t id = ownedAddress(p, req)["id"];
    m.addresses.erase(id);
    return Reply::json({{"ok", true}});
  });
  p.route("GET", "/geo/tips", [&m](fake::Request& req) {
    // Both parameters must be present but may be empty: an empty city searches everywhere, an
    // empty keyword finds nothing.
    if (!req.hasQuery("keywords") || !req.hasQuery("city")) throw HttpError(422, "缺少参数");
    const std::string kw = req.queryValue("keywords").value_or("");
    const std::string city = req.queryValue("city").value_or("");
    json out = json::array();
    for (const auto& pl : m.places) {
      // Matches in either direction, so both 成都 and 成都市武侯区 find places in 成都市.
      const bool inCity = city.empty() || pl["city"].get<std::string>().find(city) != std::string::npos ||
                          city.find(pl["city"].get<std::string>()) != std::string::npos;
      // The keyword may be part of a place's name or the exact city name: 成都市 finds all four
      // places there, 成都 only 成都东站.
      if (inCity && !kw.empty() && (pl["name"].get<std::string>().find(kw) != std::string::npos || pl["city"] == kw))
        out.push_back(pl);
    }
    return Reply::json(out);
  });
  p.route("GET", "/geo/reverse", [&m](fake::Request& req) {
    const double lat = coordinate(req, "lat"), lng = coordinate(req, "lng");
    const json* best = nullptr;
    double bestD = 1e18;
    for (const auto& pl : m.places) {
      // In degrees, which is enough here because the value only ranks the places and is not
      // returned.
      const double d = std::hypot(pl["lat"].get<double>() - lat, pl["lng"].get<double>() - lng);
      if (d < bestD) bestD = d, best = &pl;
    }
    if (!best) return Reply::json({{"name", "未知地点"}, {"lat", lat}, {"lng", lng}});
    // A copy, so putting the queried point into the reply leaves the stored place where it was.
    json out = *best;
    out["lat"] = lat;
    out["lng"] = lng;
    return Reply::json(out);
  });
  p.route("GET", "/geo/around", [&m](fake::Request& req) {
    const double lat = coordinate(req, "lat"), lng = coordinate(req, "lng");
    json items = json::array();
    for (const auto& pl : m.places) {
      // Degrees to metres on a flat plane. A degree of longitude shrinks with latitude: 111000 ×
      // cos 30° is about 96100, which suits the seeded places, all near 30° north.
      const double dy = (pl["lat"].get<double>() - lat) * 111000, dx = (pl["lng"].get<double>() - lng) * 96000;
      const double d = std::hypot(dx, dy);
      // From 天府广场 to 春熙路, dy is 22.2 and dx 1507.2, giving 1507.4 m. Results keep the order of the
      // place list, not of distance.
      if (d < 3000) items.push_back({{"name", pl["name"]}, {"address", pl["district"]}, {"distance_m", std::round(d * 10) / 10},
                                     {"lat", pl["lat"]}, {"lng", pl["lng"]}});
    }
    return Reply::json({{"items", items}});
  });
  p.route("GET", "/geo/route", [](fake::Request& req) {
    // An absent mode also differs from "walk", so it is refused too.
    if (req.queryValue("mode") != "walk") throw HttpError(422, "只支持步行");
    const double dy = (coordinate(req, "to_lat") - coordinate(req, "from_lat")) * 111000;
    const double dx = (coordinate(req, "to_lng") - coordinate(req, "from_lng")) * 96000;
    const auto metres = static_cast<int64_t>(std::llround(std::hypot(dx, dy) * 1.3));
    // Integer division drops part minutes: 1507.4 m straight becomes 1960 m, then 24 minutes. The
    // minimum of 1 covers identical points.
    return Reply::json({{"distance_m", metres}, {"minutes", std::max<int64_t>(1, metres / 80)}, {"source", "straight"}});
  });
  p.route("GET", "/geo/cities", [&m](fake::Request&) { return Reply::json(m.cities); });
}

void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  const int64_t demo = area_auth::demoUser(p);
  // The map key must equal the "id" field, since DELETE erases by the field.
  m.addresses[11] = {{"id", 11}, {"user_id", demo}, {"contact_name", "张三"}, {"contact_phone", "13800138000"},
                     {"address", "成都市武侯区锦华苑"}, {"detail", "3 栋 501"}, {"lat", 30.6412}, {"lng", 104.0435},
                     {"is_default", true}, {"floor", 5}, {"has_elevator", false}, {"protect", true}, {"salutation", "张先生"}, {"tag", "家"}};
  m.addresses[12] = {{"id", 12}, {"user_id", demo}, {"contact_name", "张三"}, {"contact_phone", "13800138000"},
                     {"address", "杭州市西湖区文三路 90 号"}, {"detail", "7 楼"}, {"lat", 30.2803}, {"lng", 120.1421},
                     {"is_default", false}, {"tag", "公司"}};
  // A far one and one near the city centre, so the book has something to sort by distance.
  m.addresses[13] = {{"id", 13}, {"user_id", demo}, {"contact_name", "张三"}, {"contact_phone", "13800138000"},
                     {"address", "北京市朝阳区建国路 88 号"}, {"detail", ""}, {"lat", 39.9087}, {"lng", 116.4605},
                     {"is_default", false}};
  m.addresses[14] = {{"id", 14}, {"user_id", demo}, {"contact_name", "李四"}, {"contact_phone", "13900139000"},
                     {"address", "成都市锦江区春熙路 8 号"}, {"detail", "2 单元 301"}, {"lat", 30.6573}, {"lng", 104.0815},
                     {"is_default", false}, {"floor", 3}, {"has_elevator", true}};
  const struct {
    const char* name;
    const char* district;
    const char* city;
    double lat, lng;
  } places[] = {{"天府广场", "青羊区", "成都市", 30.6571, 104.0658}, {"春熙路", "锦江区", "成都市", 30.6573, 104.0815},
                {"锦华苑", "武侯区", "成都市", 30.6412, 104.0435},   {"成都东站", "成华区", "成都市", 30.6293, 104.1411},
                {"西湖", "西湖区", "杭州市", 30.2590, 120.1300},     {"武林广场", "拱墅区", "杭州市", 30.2741, 120.1645},
                {"杭州东站", "上城区", "杭州市", 30.2906, 120.2127}, {"文三路", "西湖区", "杭州市", 30.2803, 120.1421}};
  for (const auto& pl : places)
    m.places.push_back({{"name", pl.name}, {"district", pl.district}, {"city", pl.city}, {"lat", pl.lat}, {"lng", pl.lng}});
  // The catalogue: every city the search knows, several under one initial; shops only
  // where the shops area seeds them. 重庆 is open but has no shops yet.
  const struct {
    const char* name;
    const char* shortName;
    const char* province;
    const char* initial;
    const char* pinyin;
    // Sent as "merchants"; above zero, it also puts the city in the hot list.
    int shops;
    // Not sent itself; it only decides whether the city is in items.
    bool open;
    double lat, lng;
  } cities[] = {
      {"北京市", "北京", "北京市", "B", "beijing", 0, false, 39.9042, 116.4074},
      {"成都市", "成都", "四川省", "C", "chengdu", 16, true, 30.6598, 104.0657},
      {"重庆市", "重庆", "重庆市", "C", "chongqing", 0, true, 29.5630, 106.5516},
      {"长沙市", "长沙", "湖南省", "C", "changsha", 0, false, 28.2282, 112.9388},
      {"广州市", "广州", "广东省", "G", "guangzhou", 0, false, 23.1291, 113.2644},
      {"杭州市", "杭州", "浙江省", "H", "hangzhou", 16, true, 30.2741, 120.1551},
      {"昆明市", "昆明", "云南省", "K", "kunming", 0, false, 24.8801, 102.8329},
      {"南京市", "南京", "江苏省", "N", "nanjing", 0, false, 32.0603, 118.7969},
      {"上海市", "上海", "上海市", "S", "shanghai", 0, false, 31.2304, 121.4737},
      {"深圳市", "深圳", "广东省", "S", "shenzhen", 0, false, 22.5431, 114.0579},
      {"武汉市", "武汉", "湖北省", "W", "wuhan", 0, false, 30.5928, 114.3055},
      {"西安市", "西安", "陕西省", "X", "xian", 0, false, 34.3416, 108.9398},
  };
  json items = json::array(), hot = json::array(), all = json::array();
  for (const auto& c : cities) {
    const json city = {{"name", c.name}, {"short", c.shortName}, {"province", c.province}, {"initial", c.initial},
                       {"pinyin", c.pinyin}, {"merchants", c.shops}, {"lat", c.lat}, {"lng", c.lng}};
    // All twelve cities go here, three of them also into items (成都, 重庆, 杭州) and two into hot (成都,
    // 杭州).
    all.push_back(city);
    if (c.open) items.push_back(city);
    if (c.shops > 0) hot.push_back(city);
  }
  m.cities = {{"items", items}, {"hot", hot}, {"all", all}};
}

}  // namespace area_places

FAKE_PLATFORM_AREA(places, area_places::install, area_places::seed);
