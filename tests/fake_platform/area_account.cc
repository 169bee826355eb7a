// The fake platform's account services: login devices, agent tokens, push devices,
// analytics batches, the platform configuration, visible channels and the credit brief.
#include "area_account.h"

#include "area_auth.h"

namespace area_account {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

int64_t idParam(const Request& req, const char* name) {
  const std::string& raw = req.param(name);
  char* end = nullptr;
  const long long v = std::strtoll(raw.c_str(), &end, 10);
  if (raw.empty() || *end != '\0') throw HttpError(422, "id must be an integer");
  return v;
}

void installDevices(fake::FakePlatform& p) {
  p.route("GET", "/auth/login-devices", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::array();
    for (const auto& d : p.model<area_auth::Model>().devices) {
      if (d.userId != me.id) continue;
      items.push_back({{"id", d.id}, {"device_id", d.deviceId}, {"platform", d.platform},
                       {"current", d.token == req.bearer()}, {"last_active_at", "2025-03-01T09:30:00+08:00"}});
    }
    return Reply::json({{"items", items}, {"idle_days", 30}});
  });

  p.route("DELETE", "/auth/login-devices/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = idParam(req, "id");
    auto& devices = p.model<area_auth::Model>().devices;
    auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == id && d.userId == me.id; });
    if (it == devices.end()) throw HttpError(404, "设备不存在");
    p.revokeToken(it->token);
    devices.erase(it);
    return Reply::json({{"ok", true}});
  });
}

void installAgents(fake::FakePlatform& p) {
  p.route("POST", "/auth/agent-tokens", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.jsonBody();
    if (!body.is_object() || !body.value("name", json()).is_string() || !body.value("days", json()).is_number_integer() ||
        !body.value("scopes", json()).is_array()) {
      throw HttpError(422, "name, days and scopes are required");
    }
    for (const auto& s : body["scopes"]) {
      if (!s.is_string()) throw HttpError(422, "scopes must be texts");
    }
    auto& m = p.model<Model>();
    AgentToken t{p.nextId(), me.id, body["name"].get<std::string>(), body["scopes"], body["days"].get<int>()};
    m.agentTokens.push_back(t);
    return Reply::json({{"id", t.id}, {"name", t.name}, {"scopes", t.scopes}, {"days", t.days},
                        {"token", "cat_" + std::to_string(t.id) + "_" + std::to_string(me.id)}});
  });

  p.route("DELETE", "/auth/agent-tokens/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = idParam(req, "id");
    auto& tokens = p.model<Model>().agentTokens;
    auto it = std::find_if(tokens.begin(), tokens.end(), [&](const auto& t) { return t.id == id && t.userId == me.id; });
    if (it == tokens.end()) throw HttpError(404, "令牌不存在");
    tokens.erase(it);
    return Reply::json({{"ok", true}});
  });

  p.route("GET", "/auth/agent-activity", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json tokens = json::array();
    for (const auto& t : p.model<Model>().agentTokens) {
      if (t.userId == me.id) tokens.push_back({{"id", t.id}, {"name", t.name}, {"scopes", t.scopes}});
    }
    return Reply::json({{"tokens", tokens}, {"items", json::array()}});
  });
}

void installServices(fake::FakePlatform& p) {
  p.route("POST", "/push/v1/devices", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.jsonBody();
    if (!body.is_object() || !body.value("channel", json()).is_string() || !body.value("token", json()).is_string() ||
        !body.value("sandbox", json()).is_boolean() || body.value("app", json()) != "user") {
      throw HttpError(422, "channel, token, sandbox and app are required");
    }
    p.model<Model>().pushDevices.push_back({{"user_id", me.id}, {"device", body}});
    return Reply::json({{"ok", true}});
  });

  p.route("POST", "/events/batch", [&p](Request& req) {
    const json body = req.jsonBody();
    if (!body.is_object() || !body.value("events", json()).is_array()) throw HttpError(422, "events must be a list");
    for (const auto& e : body["events"]) {
      if (!e.is_object()) throw HttpError(422, "each event must be an object");
      p.model<Model>().events.push_back(e);
    }
    return Reply::json({{"accepted", body["events"].size()}});
  });

  p.route("GET", "/config", [&p](Request&) { return Reply::json(p.model<Model>().config); });
  p.route("GET", "/channels", [&p](Request&) { return Reply::json(p.model<Model>().channels); });

  p.route("GET", "/credit/me/brief", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    auto& m = p.model<Model>();
    auto it = m.credit.find(me.id);
    return Reply::json(it != m.credit.end() ? it->second
                                            : json{{"score", 100}, {"level", "good"}, {"level_label", "信用良好"}});
  });
}

void install(fake::FakePlatform& p) {
  installDevices(p);
  installAgents(p);
  installServices(p);
}

void seed(fake::FakePlatform& p) {
  p.model<Model>().config["features"] = {{"video", true}, {"music", true}, {"forum", true}};
  p.model<Model>().channels = {{"enabled", {"food", "voucher", "stay", "errand"}}};
}

}  // namespace
}  // namespace area_account

FAKE_PLATFORM_AREA(account, area_account::install, area_account::seed);
