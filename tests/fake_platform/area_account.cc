// The fake platform's account services: push devices, analytics batches, the platform
// configuration, visible channels and the credit brief.
#include "area_account.h"

#include "area_miniapps_service.h"

namespace area_account {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

void installServices(fake::FakePlatform& p) {
  p.route("POST", "/push/v1/devices", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.jsonBody();
    // is_object comes first because value() throws on other types. A missing key reads as null,
    // which fails each type test, so absent and wrongly typed fields get the same 422.
    if (!body.is_object() || !body.value("channel", json()).is_string() || !body.value("token", json()).is_string() ||
        !body.value("sandbox", json()).is_boolean() || body.value("app", json()) != "user") {
      throw HttpError(422, "channel, token, sandbox and app are required");
    }
    // The whole body is stored, so fields beyond the four checked ones can be inspected too.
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
    // One malformed event refuses the request, so a success can report the full list size.
    return Reply::json({{"accepted", body["events"].size()}});
  });

  p.route("GET", "/config", [&p](Request&) { return Reply::json(p.model<Model>().config); });
  p.route("GET", "/channels", [&p](Request&) { return Reply::json(p.model<Model>().channels); });

  // The brief is the credit record's own score and level: one number for one fact.
  p.route("GET", "/credit/me/brief", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    auto& m = p.model<Model>();
    // A brief set for this user wins and goes out unfiltered; the credit record is not consulted
    // then.
    if (auto it = m.credit.find(me.id); it != m.credit.end()) return Reply::json(it->second);
    const json record = area_miniapps_service::creditRecordOf(p, me.id);
    json brief = json::object();
    // Only these three fields leave the record. One that the record lacks is left out of the
    // brief, not sent as null.
    for (const char* k : {"score", "level", "level_label"})
      if (record.contains(k)) brief[k] = record[k];
    return Reply::json(brief);
  });
}

void install(fake::FakePlatform& p) {
  installServices(p);
}

void seed(fake::FakePlatform& p) {
  // Only the features key is replaced, so the model's default copy and marketing values remain.
  // The channels below are replaced as a whole.
  p.model<Model>().config["features"] = {{"video", true}, {"music", true}, {"forum", true}};
  p.model<Model>().channels = {{"enabled", {"food", "voucher", "stay", "errand"}}};
}

}  // namespace
}  // namespace area_account

FAKE_PLATFORM_AREA(account, area_account::install, area_account::seed);
