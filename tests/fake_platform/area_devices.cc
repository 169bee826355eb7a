/*
 * Lists and revokes an account's login devices and assistant tokens, and seeds demo records for
 * both. Devices live in the auth area's model, tokens and their call log in this area's own. Each
 * route resolves the caller first and filters by that user id. A record and its bearer are
 * separate, so a removal has to handle both: a device is erased, while a token stays listed as
 * revoked.
 */
#include "area_devices.h"

#include "area_auth.h"
#include "area_chat.h"

namespace area_devices {

namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

// The scopes a token may be granted, with their labels; a key not in this table is refused on
// creation.
const std::vector<std::pair<std::string, std::string>>& scopeTable() {
  static const std::vector<std::pair<std::string, std::string>> t = {{"order", "点餐"}, {"video", "发视频"}};
  return t;
}

// Unknown scopes are skipped without an error, so a single scope that yields an empty list is an
// unknown one. Token creation uses this as its check.
json labelsOf(const json& scopes) {
  json out = json::array();
  for (const auto& s : scopes)
    for (const auto& [key, label] : scopeTable())
      if (s == key) out.push_back(label);
  return out;
}

void installDevices(fake::FakePlatform& p) {
  // Only QR and one-click sign-ins are login devices; SMS sessions are not listed.
  p.route("GET", "/auth/login-devices", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::array();
    for (const auto& d : p.model<area_auth::Model>().devices) {
      if (d.userId != me.id || d.deviceKey.empty()) continue;
      // The caller's own session is found by comparing bearers, so at most the device making this
      // request shows as current.
      json item = {{"id", d.id}, {"device", d.device}, {"client", d.client}, {"current", d.token == req.bearer()}};
      if (!d.lastUsedAt.empty()) item["last_used_at"] = d.lastUsedAt;
      item["ip"] = d.ip;
      items.push_back(std::move(item));
    }
    return Reply::json({{"items", items}, {"idle_days", 30}});
  });

  p.route("DELETE", "/auth/login-devices/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = fake::pathId(req);
    auto& devices = p.model<area_auth::Model>().devices;
    // Applies the same conditions as the listing, so another user's device gets the same 404 as an
    // id that does not exist.
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const auto& d) { return d.id == id && d.userId == me.id && !d.deviceKey.empty(); });
    if (it == devices.end()) throw HttpError(404, "设备不存在");
    // Must come before the erase, which invalidates the iterator the token is read from. Removing
    // the current device ends the caller's own session too.
    p.revokeToken(it->token);
    devices.erase(it);
    area_chat::userEvent(p, me.id, "login_device", {{"revoked", true}, {"id", id}});
    return Reply::json({{"ok", true}});
  });
}

void installAgents(fake::FakePlatform& p) {
  p.route("GET", "/auth/agent-tokens", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::array();
    for (const auto& t : p.model<Model>().tokens)
      if (t.userId == me.id) items.push_back(tokenJson(t));
    return Reply::json(items);
  });

  p.route("POST", "/auth/agent-tokens", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.jsonBody();
    // The object check comes first because value() throws on other types; the null default then
    // makes a missing field fail its type test.
    if (!body.is_object() || !body.value("name", json()).is_string() || !body.value("days", json()).is_number_integer() ||
        !body.value("scopes", json()).is_array()) {
      throw HttpError(422, "name, days and scopes are required");
    }
    if (body["scopes"].empty()) throw HttpError(422, "至少选一项权限");
    for (const auto& s : body["scopes"]) {
      if (!s.is_string() || labelsOf(json::array({s})).empty()) throw HttpError(422, "没有这项权限");
    }
    const int days = body["days"].get<int>();
    if (days < 1 || days > 365) throw HttpError(422, "有效期要在 1 到 365 天之间");
    AgentToken t;
    t.id = p.nextId();
    t.userId = me.id;
    t.name = body["name"].get<std::string>();
    t.scopes = body["scopes"];
    t.days = days;
    t.token = p.issueToken(me.id);
    p.model<Model>().tokens.push_back(t);
    json reply = tokenJson(t);
    // The secret is added to this reply only; tokenJson leaves it out, so the list never shows it.
    reply["token"] = t.token;
    reply["note"] = kIssueNote;
    return Reply::json(reply);
  });

  p.route("DELETE", "/auth/agent-tokens/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = fake::pathId(req);
    for (auto& t : p.model<Model>().tokens) {
      // Tokens already revoked are passed over, so revoking twice answers 404 the second time.
      if (t.id != id || t.userId != me.id || t.revoked) continue;
      t.revoked = true;
      p.revokeToken(t.token);
      return Reply::json({{"ok", true}});
    }
    throw HttpError(404, "令牌不存在或已吊销");
  });

  p.route("GET", "/auth/agent-activity", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::array();
    for (const auto& c : p.model<Model>().activity) {
      if (c.userId != me.id) continue;
      items.push_back({{"at", c.at}, {"method", c.method}, {"path", c.path}, {"status", c.status}, {"token_id", c.tokenId}});
    }
    return Reply::json({{"note", kActivityNote}, {"items", items}});
  });
}

void install(fake::FakePlatform& p) {
  installDevices(p);
  installAgents(p);
}

// The demo user: two QR sign-ins, and three assistants (one used, one never used, one
// revoked) with 45 calls, some of them refused.
void seed(fake::FakePlatform& p) {
  // Has to precede demoUser, which asks the auth area for the account that owns the records below.
  p.seedFirst("auth");
  const int64_t me = area_auth::demoUser(p);
  struct Seat {
    const char* platform;
    const char* client;
    const char* ip;
    int minutesAgo;
  };
  for (const Seat& s : {Seat{"linux", "desktop", "36.112.8.21", 25}, Seat{"", "web", "115.192.40.7", 60 * 26}}) {
    area_auth::LoginDevice& d = area_auth::addDevice(p, me, "", s.platform, "");
    // Without a key the routes would treat the device as a plain session and hide it.
    d.deviceKey = "seed-" + std::to_string(d.id);
    d.device = area_auth::deviceName(s.platform, s.client);
    d.client = s.client;
    d.ip = s.ip;
    d.lastUsedAt = fake::stamp(-s.minutesAgo);
    d.token = area_auth::deviceToken(p, me, d.id);
  }
  auto& m = p.model<Model>();
  auto add = [&](const char* name, json scopes, bool used, bool revoked) -> AgentToken& {
    AgentToken t;
    t.id = p.nextId();
    t.userId = me;
    t.name = name;
    t.scopes = std::move(scopes);
    t.days = 90;
    t.revoked = revoked;
    t.token = p.issueToken(me);
    // Issued and then revoked, so the seeded record holds a bearer that is really dead, as after a
    // DELETE.
    if (revoked) p.revokeToken(t.token);
    if (used) t.lastUsedAt = fake::stamp(-42);
    m.tokens.push_back(t);
    // The reference is into a vector and may dangle after the next add, so callers copy the id at
    // once.
    return m.tokens.back();
  };
  const int64_t used = add("我的 Claude", json::array({"order"}), true, false).id;
  add("家里的电脑", json::array({"order", "video"}), false, false);
  const int64_t old = add("旧助手", json::array({"order"}), true, true).id;
  const char* paths[] = {"/merchants/search", "/merchants/12", "/orders", "/cart/12", "/video/v1/uploads/videos"};
  for (int i = 0; i < 45; ++i) {
    AgentCall c;
    // Calls 8, 17, 26, 35 and 44 go to the revoked assistant, the other 40 to the active one.
    c.tokenId = i % 9 == 8 ? old : used;
    c.userId = me;
    // Times run backwards from 42 to 350 minutes ago, which keeps the log newest first; the first
    // matches the token's last use.
    c.at = fake::stamp(-42 - i * 7);
    c.method = i % 3 == 2 ? "POST" : "GET";
    c.path = paths[i % 5];
    // The 404 test wins where both match, as at call 29: seven calls get 404, three get 403 and 35
    // get 200.
    c.status = i % 6 == 5 ? 404 : i % 10 == 9 ? 403 : 200;
    m.activity.push_back(c);
  }
}

}  // namespace

json tokenJson(const AgentToken& t) {
  json out = {{"id", t.id}, {"name", t.name}, {"scopes", t.scopes}, {"scope_labels", labelsOf(t.scopes)},
              {"days", t.days}, {"revoked", t.revoked}};
  // A token never used has no last_used_at key at all, rather than an empty one.
  if (!t.lastUsedAt.empty()) out["last_used_at"] = t.lastUsedAt;
  return out;
}

}  // namespace area_devices

FAKE_PLATFORM_AREA(devices, area_devices::install, area_devices::seed);
