// Mini-apps: the catalogue, details with the caller's star, stars, reports, the user's
// recent / frequent / starred lists and what each app keeps per user. Ids are "kv" and 16
// lower-case hexadecimal digits, as the real service issues them; anything else is refused.
#include <algorithm>
#include <regex>
#include <set>

#include <glib.h>

#include "area_auth.h"
#include "area_mini_apps.h"
#include "area_miniapps_service.h"

namespace area_mini_apps {

using area_miniapps_service::Model;
using json = nlohmann::json;
using fake::HttpError;
using fake::Reply;

namespace {

// Codes the report route accepts, compared exactly and case-sensitively. Any other string gets a
// 422, so a new reason has to be added here before a report can carry it.
const std::set<std::string> kReasonCodes = {"R101", "R102", "R204", "R205", "R201", "R202",
                                            "R203", "R501", "R303", "R207", "R701"};

// Checks only the form of the id, not whether the app exists. The whole path segment must match,
// so upper-case hex or a 15-digit id is refused with the same 404 that appOf gives for an unknown
// app. The regex is static and so is built once.
std::string appIdOf(const fake::Request& req) {
  static const std::regex id("^kv[0-9a-f]{16}$");
  const std::string& a = req.param("appid");
  if (!std::regex_match(a, id)) throw HttpError(404, "小程序不存在");
  return a;
}

// Returns a reference into the catalogue itself: writing through it changes the app for every
// later request. Callers that add caller-specific fields must copy first, as the detail route
// does.
json& appOf(Model& m, const fake::Request& req) {
  auto it = m.miniApps.find(appIdOf(req));
  if (it == m.miniApps.end()) throw HttpError(404, "小程序不存在");
  return it->second;
}

// The card fields of a detail (what lists carry).
json cardOf(const json& d) {
  // A key absent from the detail is left out of the card, not sent as null. Status fields are not
  // on the list, so code that needs them has to copy them separately.
  json c = json::object();
  for (const char* k : {"appid", "id", "name", "icon", "tagline", "kind", "category", "curated", "developer"})
    if (d.contains(k)) c[k] = d[k];
  return c;
}

}  // namespace

// Wires the routes to the shared Model. The handlers hold the platform and the model by reference,
// so both must outlive the routes. Errors leave a handler as a thrown HttpError, before anything
// is stored.
void install(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  p.route("GET", "/mini-apps/{appid}", [&p, &m](fake::Request& req) {
    json d = appOf(m, req);
    const auto me = p.optionalUser(req);
    // Signing in is optional here: a guest gets starred false. The field goes into the copy d, so
    // one caller's star never lands in the catalogue.
    d["me"] = {{"starred", me && m.miniAppStars[me->id].count(d["appid"].get<std::string>()) > 0}};
    return Reply::json(d);
  });
  // One handler serves both methods and branches on the verb. Stars are kept as a set per user, so
  // starring twice or removing an absent star changes nothing and still answers ok.
  auto star = [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string id = appOf(m, req)["appid"];
    if (req.method == "POST") m.miniAppStars[me.id].insert(id);
    else m.miniAppStars[me.id].erase(id);
    return Reply::json({{"ok", true}});
  };
  p.route("POST", "/mini-apps/{appid}/star", star);
  p.route("DELETE", "/mini-apps/{appid}/star", star);
  p.route("POST", "/mini-apps/{appid}/report", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string id = appOf(m, req)["appid"];
    const json b = req.objectBody();
    if (!b["reason_code"].is_string() || !kReasonCodes.count(b["reason_code"].get<std::string>()))
      throw HttpError(422, "请选择投诉原因");
    // The type check has to come before value() below, which throws a JSON type error when the key
    // holds something other than a string. A missing detail is accepted and stored as an empty
    // string.
    if (b.contains("detail") && !b["detail"].is_string()) throw HttpError(422, "补充说明格式不对");
    const std::string detail = b.value("detail", "");
    // Counts UTF-8 characters, not bytes: 500 Chinese characters take 1,500 bytes and still pass.
    if (g_utf8_strlen(detail.c_str(), -1) > 500) throw HttpError(422, "补充说明最多 500 字");
    m.miniAppReports.push_back({{"user_id", me.id}, {"appid", id}, {"reason_code", b["reason_code"]}, {"detail", detail}});
    return Reply::json({{"ok", true}});
  });
  p.route("DELETE", "/mini-apps/{appid}/data", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string id = appIdOf(req);
    const auto scope = req.queryValue("scope");
    // A missing scope also compares unequal to both words and is refused, so scope surely holds a
    // value where it is dereferenced below.
    if (scope != "all" && scope != "storage") throw HttpError(422, "scope 只能是 storage 或 all");
    auto& mine = m.miniAppData[me.id];
    auto it = mine.find(id);
    if (it == mine.end()) return Reply::json({{"removed_keys", 0}});
    // Read before the erase below, which invalidates the iterator. For the seeded ordering app
    // this answers 12; repeating the call with scope "all" finds no record and answers 0.
    const int64_t removed = it->second["usage"].value("keys", int64_t{0});
    // "all" drops the whole record, grants included, and the star with it; "storage" keeps the
    // record and its grants and sets the counts to zero.
    if (*scope == "all") {
      mine.erase(it);
      m.miniAppStars[me.id].erase(id);
    } else {
      it->second["usage"] = {{"keys", 0}, {"bytes", 0}};
    }
    return Reply::json({{"removed_keys", removed}});
  });
  p.route("GET", "/mini-apps/{appid}/data", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string id = appIdOf(req);
    if (req.queryValue("export") != "true") throw HttpError(422, "export=true");
    auto& mine = m.miniAppData[me.id];
    auto it = mine.find(id);
    // An id that is well formed but has no record exports an empty object instead of a 404.
    return Reply::json({{"appid", id}, {"data", it == mine.end() ? json::object() : it->second.value("stored", json::object())}});
  });
  p.route("DELETE", "/mini-apps/{appid}/grants/profile", [&p, &m](fake::Request& req) {
    auto& mine = m.miniAppData[p.requireUser(req).id];
    auto it = mine.find(appIdOf(req));
    if (it == mine.end()) throw HttpError(404, "没有这项授权");
    auto& grants = it->second["grants"];
    // Erase-remove on the JSON array: other grants stay in order, and if "profile" is already gone
    // the call still succeeds. Only a user without a record for the app gets the 404.
    grants.erase(std::remove(grants.begin(), grants.end(), json("profile")), grants.end());
    return Reply::empty();
  });
  // Fixed paths last: the latest route wins, and these would also match a pattern above.
  p.route("GET", "/mini-apps/me/data", [&p, &m](fake::Request& req) {
    json items = json::array();
    for (const auto& [appid, item] : m.miniAppData[p.requireUser(req).id]) {
      // Works on a copy, so removing the stored content from the listing leaves it in place for
      // the export route.
      json i = item;
      i.erase("stored");
      items.push_back(i);
    }
    return Reply::json({{"items", items}});
  });
  p.route("GET", "/mini-apps/me", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json starred = json::array(), recent = json::array();
    std::vector<std::pair<int64_t, json>> used;
    // Walks the catalogue, not the user's records, so data for an app no longer listed is skipped.
    // Having a record is what makes an app recent, even with zero keys.
    for (const auto& [appid, d] : m.miniApps) {
      if (m.miniAppStars[me.id].count(appid)) starred.push_back(cardOf(d));
      if (auto it = m.miniAppData[me.id].find(appid); it != m.miniAppData[me.id].end()) {
        recent.push_back(cardOf(d));
        used.emplace_back(it->second["usage"].value("keys", int64_t{0}), cardOf(d));
      }
    }
    // Frequent: by the stored entries, most first.
    std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    json frequent = json::array();
    for (auto& [n, c] : used) frequent.push_back(c);
    return Reply::json({{"frequent", frequent}, {"recent", recent}, {"starred", starred}});
  });
  p.route("GET", "/mini-apps/catalog", [&m](fake::Request& req) {
    // Only the first page exists: limit must be present but its value is not used, and the reply
    // carries every match with a null next_cursor.
    if (req.queryValue("cursor") != "0" || !req.hasQuery("limit")) throw HttpError(422, "分页参数错误");
    const auto kind = req.queryValue("kind"), category = req.queryValue("category"), q = req.queryValue("q");
    // Refused because searching for an empty string succeeds in any text and would match every
    // app.
    if (q && q->empty()) throw HttpError(422, "q 不能为空");
    json items = json::array();
    for (const auto& [appid, d] : m.miniApps) {
      if ((kind && d["kind"] != *kind) || (category && d["category"] != *category)) continue;
      // A case-sensitive substring match on name or tagline. Since app() builds the tagline from
      // the name plus a fixed phrase, a query from that phrase matches all seeded apps.
      if (q && d.value("name", "").find(*q) == std::string::npos && d.value("tagline", "").find(*q) == std::string::npos)
        continue;
      items.push_back(cardOf(d));
    }
    return Reply::json({{"items", items}, {"total", items.size()}, {"next_cursor", nullptr},
                        {"categories", {{{"key", "tools"}, {"label", "工具"}}, {{"key", "life"}, {"label", "生活"}},
                                        {{"key", "food"}, {"label", "美食"}}}},
                        {"sort_rule", "精选在前,其余按上架时间从新到旧"}});
  });
}

// Builds a complete detail with defaults, so seed overrides only what differs. The id stays 0
// until seed's add numbers it.
json app(const std::string& appid, const std::string& name, const std::string& icon, const std::string& kind,
         const std::string& category) {
  return {{"appid", appid}, {"id", 0}, {"name", name}, {"icon", icon}, {"tagline", name + ",随用随走"},
          {"kind", kind}, {"category", category}, {"curated", false},
          {"developer", {{"name", "示例工作室"}, {"label", "个人开发者"}, {"verified", false}}},
          {"status", "online"}, {"status_label", "已上架"}, {"available", true}, {"description", "一个示例小程序"},
          {"privacy_policy", ""}, {"capabilities", json::array()}, {"request_domains", json::array()},
          {"data_declaration", json::array()}, {"link", "https://corvane.com/m/" + appid},
          {"version", {{"version", "1.0.0"}, {"build", 1}, {"sha256", std::string(64, '0')}, {"released_at", "2026-10-01T16:30:00Z"}}}};
}

// Fills the catalogue first, then the demo user's records, because keep copies its card from the
// catalogue entry.
void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  const int64_t demo = area_auth::demoUser(p);
  int64_t n = 1;
  auto add = [&](json a) {
    a["id"] = n++;
    // The key is copied out before the move on the next line empties a.
    const std::string id = a["appid"];
    m.miniApps[id] = std::move(a);
  };
  // Every icon form: a picture path, an absolute address, one ideograph, two characters, none.
  json order = app("kv0123456789abcdef", "点餐助手", "/img/miniapps/order.png", "app", "food");
  order["curated"] = true;
  order["developer"] = {{"name", "Corvane"}, {"label", "平台官方"}, {"official", true}};
  order["capabilities"] = {"initData", "storage", "profile", "openLink"};
  order["request_domains"] = {"api.corvane.com"};
  order["data_declaration"] = {{{"field", "昵称和头像"}, {"purpose", "显示在点单记录上"}}};
  order["privacy_policy"] = "只在你同意后读取昵称和头像,数据按账号隔离。";
  order["version"] = {{"version", "1.2.0"}, {"build", 7}, {"sha256", "9f2c4e1ab07d3c58e6f1a2b4c9d0e7f3a8b6c5d4e3f2a1b0c9d8e7f6a5b4c3d2"},
                      {"released_at", "2026-10-01T16:30:00Z"}};
  add(order);
  json bus = app("kv1f0e2d3c4b5a6978", "公交查询", "天", "app", "life");
  bus["capabilities"] = {"storage", "camera"};  // one the client has no label for
  bus["data_declaration"] = {{{"field", "位置"}, {"purpose", "查询附近公交"}}};
  bus["request_domains"] = {"bus.example.com", "maps.example.com"};
  add(bus);
  json game = app("kv2a2b2c2d2e2f3031", "合成2048", "https://img.corvane.com/miniapps/2048.png", "game", "tools");
  game["curated"] = true;
  add(game);
  json note = app("kv3c3d3e3f40414243", "便签", "", "app", "tools");
  // Replaces the whole version object, so this app has no released_at.
  note["version"] = {{"version", "0.9.1"}, {"build", 3}, {"sha256", std::string(64, 'a')}};
  add(note);
  json weather = app("kv4445464748494a4b", "天气早知道", "晴天", "app", "life");
  // These three fields are independent; nothing derives one from another, so they must be changed
  // together.
  weather["status"] = "offline";
  weather["status_label"] = "维护中";
  weather["available"] = false;
  add(weather);
  json shop = app("kv5c5d5e5f60616263", "低价好物", "/img/miniapps/shop.png", "app", "life");
  shop["status"] = "suspended";
  shop["status_label"] = "已暂停";
  shop["available"] = false;
  add(shop);

  // The demo user's data in three apps: nothing stored, 5,000 bytes, 2.5 MB; one profile grant.
  auto keep = [&](const std::string& appid, int64_t keys, int64_t bytes, json grants, json stored) {
    // A snapshot: later changes to the catalogue entry don't reach the user's record.
    json item = cardOf(m.miniApps[appid]);
    item["status"] = m.miniApps[appid]["status"];
    item["status_label"] = m.miniApps[appid]["status_label"];
    item["grants"] = std::move(grants);
    // The counts are given by the caller, not computed from stored: the ordering app reports 12
    // keys but holds two entries. The limit is 5 × 1024 × 1024, so the bus app's 2,621,440 bytes
    // fill exactly half.
    item["usage"] = {{"keys", keys}, {"bytes", bytes}, {"max_bytes", 5242880}};
    item["stored"] = std::move(stored);
    m.miniAppData[demo][appid] = std::move(item);
  };
  keep("kv0123456789abcdef", 12, 5000, {"profile", "storage"}, {{"last_order", "宫保鸡丁"}, {"cart", json::array()}});
  keep("kv1f0e2d3c4b5a6978", 40, 2621440, {"storage"}, {{"favorite_lines", {"1 路", "K2"}}});
  keep("kv4445464748494a4b", 0, 0, json::array(), json::object());
  // This app has a star but no data record, so it appears under starred and not under recent or
  // frequent.
  m.miniAppStars[demo] = {"kv2a2b2c2d2e2f3031"};
}

}  // namespace area_mini_apps

FAKE_PLATFORM_AREA(mini_apps, area_mini_apps::install, area_mini_apps::seed);
