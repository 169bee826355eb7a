/*
 * Signs users in by SMS code or by QR session and keeps their profiles and login devices. Either
 * way the platform knows the token and the model's device entry stores it too, so code that swaps
 * a token has to update both. A QR session is scanned from "pending" and confirmed from "scanned",
 * and can also be cancelled or expired. Those changes end in wake(), which answers the long polls
 * parked on the session. Seeding gives the known accounts fixed codes, so they can sign in
 * predictably.
 */
#include "area_auth.h"
#include "area_orders.h"

#include <cctype>
#include <cstdlib>
#include <random>

namespace area_auth {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

// Digits are drawn one by one and kept as text, so leading zeros survive and the length is exactly
// n. The generator is static and continues its sequence across calls.
std::string randomDigits(int n) {
  static std::mt19937 rng{std::random_device{}()};
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + rng() % 10);
  return out;
}

// n counts hex characters, not bytes: 32 gives 32 characters.
std::string randomHex(int n) {
  static std::mt19937 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < n; ++i) out += hex[rng() % 16];
  return out;
}

// The text at `key`, or 422 like a validating server.
std::string needText(const json& body, const char* key) {
  // The presence test has to come before the indexing, because reading a missing key of a const
  // object is undefined. An empty string passes; callers that need more check it themselves.
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) {
    throw HttpError(422, std::string(key) + " is required");
  }
  return body[key].get<std::string>();
}

bool validPhone(const std::string& phone) {
  // The length test comes first, so phone[0] exists. Length is counted in bytes, and the loop then
  // admits ASCII digits only.
  if (phone.size() != 11 || phone[0] != '1') return false;
  for (char c : phone) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

json profileJson(fake::FakePlatform& p, const fake::User& u) {
  // Indexing creates a default profile for a user who has none yet, so the reply has every field
  // from the first request on.
  const Profile& pr = p.model<Model>().profiles[u.id];
  return json{{"id", u.id},
              {"phone", u.phone},
              {"name", u.name},
              {"role", u.role},
              {"identity_verified", pr.identityVerified},
              {"created_at", pr.createdAt},
              {"birthday", pr.birthday},
              {"marketing_push", pr.marketingPush},
              {"risk_level", pr.riskLevel},
              {"risk_note", pr.riskNote},
              {"risk_action_id", pr.riskActionId},
              {"avatar_url", pr.avatarUrl}};
}

// Finds the account for a phone number or creates it, which makes a first SMS login a sign-up as
// well. If the mapped id no longer leads to a user, a new account is made and the mapping is
// overwritten.
fake::User& userByPhone(fake::FakePlatform& p, const std::string& phone) {
  auto& m = p.model<Model>();
  if (auto it = m.phoneUsers.find(phone); it != m.phoneUsers.end()) {
    if (fake::User* u = p.findUser(it->second)) return *u;
  }
  fake::User fresh;
  fresh.phone = phone;
  // A number ending in 5678 gives 用户5678. The subtraction needs at least four characters, which a
  // number that passed validPhone has.
  fresh.name = "用户" + phone.substr(phone.size() - 4);
  auto role = m.roles.find(phone);
  fresh.role = role == m.roles.end() ? "customer" : role->second;
  fake::User& u = p.addUser(fresh);
  m.phoneUsers[phone] = u.id;
  return u;
}

// Builds what the waiting client sees. The scanning user's name and avatar appear only while the
// state is "scanned", and the grant with its token only once it is "confirmed".
json qrStatus(fake::FakePlatform& p, const QrSession& s) {
  json out = {{"sid", s.sid}, {"status", s.state}};
  if (s.state == "scanned" && s.scannedBy != 0) {
    if (const fake::User* u = p.findUser(s.scannedBy))
      out["user"] = {{"name", u->name}, {"avatar_url", p.model<Model>().profiles[u->id].avatarUrl}};
  }
  if (s.state == "confirmed") out.update(s.grant);
  return out;
}

// Call this after the new state, and for a confirmation the grant, has been stored, since the
// replies are built from the session as it stands now. Polls already answered by their timeout are
// skipped, then the list is emptied.
void wake(fake::FakePlatform& p, QrSession& s) {
  for (auto& r : s.waiting)
    if (!r->done()) r->send(Reply::json(qrStatus(p, s)));
  s.waiting.clear();
}

LoginDevice* deviceByKey(fake::FakePlatform& p, const std::string& key) {
  // SMS devices have an empty key, so an empty search key must match nothing instead of the first
  // of them. The returned pointer is good only until the device list changes.
  for (auto& d : p.model<Model>().devices)
    if (!key.empty() && d.deviceKey == key) return &d;
  return nullptr;
}

QrSession& qrFor(fake::FakePlatform& p, const Request& req) {
  auto& m = p.model<Model>();
  auto it = m.qr.find(req.param("sid"));
  if (it == m.qr.end()) throw HttpError(404, "QR session not found");
  return it->second;
}

// The resident identity number's check character (ISO 7064 MOD 11-2 over the first 17 digits).
bool idChecksumHolds(const std::string& id) {
  // The caller must pass at least 18 characters, since indexes 0 to 17 are read without a length
  // check.
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) {
    if (id[i] < '0' || id[i] > '9') return false;
    sum += (id[i] - '0') * weights[i];
  }
  // The remainder picks the expected character: a sum of 167 leaves 2 (167 - 165), which selects
  // X. Upper-casing the last character lets a lower-case x pass.
  const char expected = "10X98765432"[sum % 11];
  return std::toupper(static_cast<unsigned char>(id[17])) == expected;
}

void installSms(fake::FakePlatform& p) {
  p.route("POST", "/auth/sms-code", [&p](Request& req) {
    auto& m = p.model<Model>();
    const json body = req.jsonBody();
    const std::string phone = needText(body, "phone");
    if (!validPhone(phone)) throw HttpError(400, "手机号格式不正确");
    if (m.captchaPhones.contains(phone)) {
      const auto ticket = body.value("ticket", std::string());
      auto t = m.sliderTickets.find(ticket);
      // An unknown ticket or a missing or non-integer slide fails. Otherwise the slide may be off
      // by 3: for a target of 50, 47 to 53 pass. This is settled before the ticket is erased, as t
      // is invalid afterwards.
      const bool slid = t != m.sliderTickets.end() && body.contains("slide") && body["slide"].is_number_integer() &&
                        std::abs(body["slide"].get<int>() - t->second) <= 3;
      if (t != m.sliderTickets.end()) m.sliderTickets.erase(t);  // a ticket is good for one try
      if (!slid) throw HttpError(409, "captcha_required");
    }
    const auto fixed = m.fixedCodes.find(phone);
    const std::string code = fixed == m.fixedCodes.end() ? randomDigits(6) : fixed->second;
    // A new request overwrites the earlier code, so only the latest one signs in.
    m.codes[phone] = code;
    json reply = {{"ok", true}};
    // The key is present in either case and is null when codes are not to be shown.
    reply["dev_code"] = m.devCodes ? json(code) : json(nullptr);
    return Reply::json(reply);
  });

  p.route("GET", "/auth/slider", [&p](Request&) {
    const std::string ticket = randomHex(16);
    // Two digits give 0 to 99, so the target lies between 20 and 89: "07" gives 27, and "85" gives
    // 20 + 15 = 35.
    const int target = 20 + static_cast<int>(std::stoul(randomDigits(2))) % 70;
    p.model<Model>().sliderTickets[ticket] = target;
    return Reply::json({{"ticket", ticket}, {"target", target}, {"bg", "/static/slider/bg.png"}});
  });

  p.route("POST", "/auth/sms-login", [&p](Request& req) {
    auto& m = p.model<Model>();
    const json body = req.jsonBody();
    const std::string phone = needText(body, "phone");
    const std::string code = needText(body, "code");
    auto sent = m.codes.find(phone);
    // A wrong code and a number that never asked for one get the same answer. A wrong try does not
    // use up the code; a right one erases it just below.
    if (sent == m.codes.end() || sent->second != code) throw HttpError(400, "验证码错误或已过期");
    m.codes.erase(sent);
    fake::User& u = userByPhone(p, phone);
    const std::string token = p.issueToken(u.id);
    addDevice(p, u.id, body.value("device_id", std::string()), "linux", token);
    return Reply::json({{"token", token}, {"user_id", u.id}, {"name", u.name}, {"role", u.role}, {"phone", u.phone}});
  });

  p.route("POST", "/auth/refresh", [&p](Request& req) {
    const fake::User& u = p.requireUser(req);
    // Reads the token directly, so it relies on requireUser having refused a request without one.
    const std::string old = *req.bearer();
    std::string fresh;
    for (auto& d : p.model<Model>().devices) {
      // A QR sign-in's token keeps naming its device.
      if (d.token == old) fresh = d.deviceKey.empty() ? p.issueToken(u.id) : deviceToken(p, u.id, d.id);
    }
    // A token that belongs to no listed device can be refreshed too; it gets a plain new one.
    if (fresh.empty()) fresh = p.issueToken(u.id);
    for (auto& d : p.model<Model>().devices) {
      // The device entry must follow the swap. With the old token left here, the next refresh
      // would not find its device, and a later one-click sign-in would revoke a token already
      // dead.
      if (d.token == old) d.token = fresh;
    }
    p.revokeToken(old);  // the old token stops working, as on the real server
    return Reply::json({{"token", fresh}});
  });
}

void installProfile(fake::FakePlatform& p) {
  p.route("GET", "/auth/me", [&p](Request& req) { return Reply::json(profileJson(p, p.requireUser(req))); });

  p.route("PATCH", "/auth/me", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.jsonBody();
    if (!body.is_object()) throw HttpError(422, "body must be an object");
    Profile& pr = p.model<Model>().profiles[me.id];
    // requireUser gives read-only access, so the user is looked up again to change the name. Only
    // keys present in the body are applied.
    fake::User* u = p.findUser(me.id);
    if (body.contains("name")) u->name = needText(body, "name");
    if (body.contains("avatar_url")) pr.avatarUrl = needText(body, "avatar_url");
    if (body.contains("birthday")) pr.birthday = needText(body, "birthday");
    if (body.contains("marketing_push")) {
      if (!body["marketing_push"].is_boolean()) throw HttpError(422, "marketing_push must be a bool");
      pr.marketingPush = body["marketing_push"].get<bool>();
    }
    return Reply::json(profileJson(p, *u));
  });

  // Refused while an order runs; otherwise the account goes and its tokens stop working.
  p.route("DELETE", "/auth/me", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    for (const auto& [no, o] : p.model<area_orders::Model>().orders) {
      // An order without a status reads as "", which is none of the three finished states, so it
      // counts as running and blocks the deletion.
      const std::string status = o.value("status", "");
      if (o.value("user_id", int64_t{0}) == me.id && status != "completed" && status != "cancelled" && status != "refunded")
        throw HttpError(409, "有进行中的订单,暂时不能注销");
    }
    // The user record stays; the request is only marked on the profile.
    p.model<Model>().profiles[me.id].deletionRequested = true;
    p.revokeTokensOf(me.id);  // every device of the account, not only this one
    return Reply::json({{"ok", true}, {"status", "pending_deletion"}, {"cooling_days", 15}});
  });

  p.route("GET", "/auth/identity-status", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const Profile& pr = p.model<Model>().profiles[me.id];
    return Reply::json({{"verified", pr.identityVerified}, {"real_name", pr.realName}});
  });

  p.route("POST", "/auth/verify-identity", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.jsonBody();
    const std::string realName = needText(body, "real_name");
    const std::string idNo = needText(body, "id_no");
    // The length check also protects idChecksumHolds, which reads up to index 17. Bad length or an
    // empty name gives 400, a failed checksum 422.
    if (realName.empty() || idNo.size() != 18) throw HttpError(400, "身份信息不正确");
    if (!idChecksumHolds(idNo)) throw HttpError(422, "身份证号校验不通过");
    Profile& pr = p.model<Model>().profiles[me.id];
    pr.identityVerified = true;
    // Only the name is kept; the identity number is dropped once checked.
    pr.realName = realName;
    return Reply::json({{"verified", true}, {"real_name", realName}});
  });
}

void installQr(fake::FakePlatform& p) {
  p.route("POST", "/auth/qr/sessions", [&p](Request& req) {
    const json body = req.jsonBody();
    QrSession s;
    s.sid = randomHex(32);  // the length a login link's id must have
    s.secret = randomHex(32);
    s.platform = body.value("platform", std::string());
    s.client = body.value("client", std::string("desktop"));
    s.createdAt = fake::stamp();
    s.prevDeviceKey = body.value("prev_device_key", std::string());
    // The session id is random and says nothing about age, so newestQr orders sessions by this
    // number.
    s.serial = p.nextId();
    // One click: only a device this server knows; its owner's phone gets the request.
    if (const std::string key = body.value("device_key", std::string()); !key.empty()) {
      const LoginDevice* known = deviceByKey(p, key);
      if (known == nullptr) throw HttpError(403, "这台设备的登录已失效,请扫码登录");
      // A one-click session starts out scanned by the device's owner. The scan route therefore
      // refuses it, and only that owner can confirm it. Its key goes into prevDeviceKey, where
      // confirm looks the device up.
      s.oneClick = true;
      s.scannedBy = known->userId;
      s.state = "scanned";
      s.prevDeviceKey = key;
    }
    const std::string sid = s.sid;
    // Both the id and the reply are copied out before the session is moved into the map, since the
    // move may leave its strings empty.
    const json reply = {{"sid", s.sid}, {"secret", s.secret}, {"qr", "https://corvane.com/l/" + s.sid},
                        {"status", s.state}, {"expires_in", 120}};
    p.model<Model>().qr[sid] = std::move(s);
    return Reply::json(reply);
  });

  // A long poll: it answers at once if the client's idea of the state is out of date, and
  // otherwise waits for wake() or the timeout, whichever comes first.
  p.routeAsync("GET", "/auth/qr/sessions/{sid}", [&p](Request& req, std::shared_ptr<fake::Responder> r) {
    QrSession* s = nullptr;
    try {
      s = &qrFor(p, req);
      // Knowing the session id is not enough to poll; the secret from the create reply has to come
      // along. Errors are turned into replies here because this handler answers through the
      // responder.
      if (req.header("X-QR-Secret") != s->secret) throw HttpError(403, "bad secret");
    } catch (const HttpError& e) {
      r->send(Reply::json({{"detail", e.detail}}, e.status));
      return;
    }
    // A poll without a state differs too and is answered at once. Comparing first means a change
    // made between two polls is not missed.
    if (req.queryValue("state") != s->state) {
      r->send(Reply::json(qrStatus(p, *s)));
      return;
    }
    s->waiting.push_back(r);
    // wait=60 becomes 25, and a missing or non-numeric value becomes 0.
    const int wait = std::clamp(std::atoi(req.queryValue("wait").value_or("0").c_str()), 0, 25);
    const std::string sid = s->sid;
    // The timer keeps the session's id and looks it up again when it fires, so it holds no pointer
    // to a session that may be gone. done() prevents a second answer if wake() was faster.
    p.later(std::chrono::seconds(wait), [&p, sid, r] {
      auto& m = p.model<Model>();
      auto it = m.qr.find(sid);
      if (it != m.qr.end() && !r->done()) r->send(Reply::json(qrStatus(p, it->second)));
    });
  });

  p.route("POST", "/auth/qr/sessions/{sid}/scan", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    QrSession& s = qrFor(p, req);
    // Only the first scan succeeds, so a second phone cannot take over a session already scanned.
    if (s.state != "pending") throw HttpError(409, "二维码已失效");
    s.state = "scanned";
    s.scannedBy = me.id;
    wake(p, s);
    return Reply::json({{"sid", s.sid},
                        {"device", deviceName(s.platform, s.client)},
                        {"client", s.client},
                        {"platform", s.platform},
                        {"ip", "127.0.0.1"},
                        {"same_network", true},
                        {"created_at", s.createdAt},
                        {"mode", s.oneClick ? "oneclick" : "qr"},
                        {"status", s.state}});
  });

  p.route("POST", "/auth/qr/sessions/{sid}/confirm", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    QrSession& s = qrFor(p, req);
    // Confirming needs the same account that scanned. A repeated confirm fails as well, because
    // the state has moved on by then.
    if (s.state != "scanned" || s.scannedBy != me.id) throw HttpError(409, "请先扫码");
    // The device may have disappeared since the session was created. The pointer is then null and
    // the sign-in continues as a new device.
    LoginDevice* device = s.oneClick ? deviceByKey(p, s.prevDeviceKey) : nullptr;
    if (device != nullptr) {
      // One click: the same device signs in again with a new token.
      p.revokeToken(device->token);
    } else {
      // A QR sign-in replaces the device it names as previous (the same account's).
      std::erase_if(p.model<Model>().devices, [&](const LoginDevice& d) {
        // The empty-key test matters: without it, a session naming no previous device would remove
        // this account's SMS devices, whose keys are empty as well.
        return !s.prevDeviceKey.empty() && d.deviceKey == s.prevDeviceKey && d.userId == me.id;
      });
      // Added only after the erase above, which could otherwise invalidate the pointer. The token
      // starts empty because deviceToken needs the id that addDevice assigns.
      device = &addDevice(p, me.id, "qr-" + s.sid, s.platform, "");
      device->deviceKey = randomHex(32);
      device->device = deviceName(s.platform, s.client);
      device->client = s.client;
      device->ip = "127.0.0.1";
    }
    const std::string token = deviceToken(p, me.id, device->id);
    device->token = token;
    device->lastUsedAt = fake::stamp();
    s.state = "confirmed";
    // Filled before wake(), which merges it into the replies of the waiting polls. The device_key
    // in it is what a later one-click request sends.
    s.grant = {{"token", token},       {"user_id", me.id},          {"name", me.name},
               {"role", me.role},      {"device_key", device->deviceKey}, {"device_id", device->id}};
    wake(p, s);
    return Reply::json({{"ok", true}});
  });

  p.route("POST", "/auth/qr/sessions/{sid}/cancel", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    QrSession& s = qrFor(p, req);
    if (s.scannedBy != 0 && s.scannedBy != me.id) throw HttpError(403, "不是你扫的码");
    s.state = "cancelled";
    wake(p, s);
    return Reply::json({{"ok", true}});
  });
}

void install(fake::FakePlatform& p) {
  installSms(p);
  installProfile(p);
  installQr(p);
}

void seed(fake::FakePlatform& p) {
  demoUser(p);
  // A frozen account whose restriction can be appealed.
  auto& m = p.model<Model>();
  // The id is read back from the stored user, since the record passed in carries 0.
  const fake::User& frozen = p.addUser(fake::User{0, kFrozenPhone, "冻结用户", "customer"});
  m.phoneUsers[kFrozenPhone] = frozen.id;
  m.fixedCodes[kFrozenPhone] = kDemoCode;
  Profile& pr = m.profiles[frozen.id];
  pr.riskLevel = "frozen";
  pr.riskNote = "同一设备登录了多个账号";
  pr.riskActionId = kFrozenRiskAction;
  // A separate account for trying deletion, so the demo user, which other areas share, need not be
  // deleted.
  const fake::User& leaving = p.addUser(fake::User{0, kNoOrdersPhone, "想注销的用户", "customer"});
  m.phoneUsers[kNoOrdersPhone] = leaving.id;
  m.fixedCodes[kNoOrdersPhone] = kDemoCode;
}

}  // namespace

// Can be called repeatedly and from any area's seed: an existing user 1 is kept, and the phone
// mapping and fixed code are simply written again.
int64_t demoUser(fake::FakePlatform& p) {
  constexpr int64_t kId = 1;
  auto& m = p.model<Model>();
  if (!p.findUser(kId)) p.addUser(fake::User{kId, kDemoPhone, kDemoName, "customer"});
  m.phoneUsers[kDemoPhone] = kId;
  m.fixedCodes[kDemoPhone] = kDemoCode;
  return kId;
}

// Always appends, so signing in twice with one device id leaves two entries. Use the returned
// reference only until the list next changes; callers set further fields through it.
LoginDevice& addDevice(fake::FakePlatform& p, int64_t userId, const std::string& deviceId,
                       const std::string& platform, const std::string& token) {
  auto& devices = p.model<Model>().devices;
  devices.push_back(LoginDevice{p.nextId(), userId, deviceId, platform, token, ""});
  return devices.back();
}

namespace {

// Turns standard Base64 into the URL form: + becomes -, / becomes _, and the padding goes. The
// single byte "a" encodes to "YQ==" and comes out as "YQ".
std::string base64url(const std::string& bytes) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = b64;
  g_free(b64);
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

}  // namespace

// Builds a token with the three dotted parts of a JWT, the payload naming user and device. The
// last part is random text, not a computed signature; the token works because adoptToken registers
// it. The random parts keep a new token for the same device different from the one being revoked.
std::string deviceToken(fake::FakePlatform& p, int64_t userId, int64_t deviceId) {
  const json payload = {{"sub", userId}, {"ld", deviceId}, {"jti", randomHex(12)}};
  const std::string token =
      base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payload.dump()) + "." + base64url(randomHex(32));
  p.adoptToken(token, userId);
  return token;
}

std::string deviceName(const std::string& platform, const std::string& client) {
  // Any client other than "desktop" gets the web name, whatever its platform. A desktop client
  // with an empty or unlisted platform falls through to the name without a system.
  if (client != "desktop") return "Corvane 网页版";
  if (platform == "linux") return "Corvane 电脑版(Linux)";
  if (platform == "windows") return "Corvane 电脑版(Windows)";
  if (platform == "macos") return "Corvane 电脑版(Mac)";
  return "Corvane 电脑版";
}

// Creating a session starts no timer for the 120 seconds it reports, so a test calls this to make
// one expire. Waiting polls hear of it at once, and an unknown id is ignored.
void expireQr(fake::FakePlatform& p, const std::string& sid) {
  auto& m = p.model<Model>();
  auto it = m.qr.find(sid);
  if (it == m.qr.end()) return;
  it->second.state = "expired";
  wake(p, it->second);
}

// Returns null when no session exists. The pointer leads into the model, so it shows later state
// changes of that session.
const QrSession* newestQr(fake::FakePlatform& p) {
  const QrSession* newest = nullptr;
  for (const auto& [sid, s] : p.model<Model>().qr)
    if (newest == nullptr || s.serial > newest->serial) newest = &s;
  return newest;
}

}  // namespace area_auth

FAKE_PLATFORM_AREA(auth, area_auth::install, area_auth::seed);
