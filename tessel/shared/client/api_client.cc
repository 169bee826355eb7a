#include "shared/client/api_client.h"

#include <glib.h>

#include <memory>

#include "shared/client/api_config.h"
#include "shared/client/session_store.h"
#include "shared/client/soup_io.h"

using namespace models;

namespace {

using Json = ApiClient::Json;

constexpr const char* kNotCustomer = "该账号不是顾客账号,请使用顾客账号登录";

struct MessageUnref {
  void operator()(SoupMessage* m) const { g_object_unref(m); }
};
using MessagePtr = std::unique_ptr<SoupMessage, MessageUnref>;

// Runs `t` and turns whatever it throws into an ApiException.
template <class T>
Task<T> friendly(Task<T> t) {
  try {
    co_return co_await t;
  } catch (...) {
    throw api_errors::friendly(std::current_exception());
  }
}

void callHook(const std::function<void()>& hook) {
  if (!hook) return;
  try {
    hook();
  } catch (const std::exception& e) {
    g_debug("session hook failed: %s", e.what());
  }
}

// A URL the session can send to; a malformed one is a format failure.
MessagePtr newMessage(const std::string& method, const std::string& url) {
  const std::string escaped = url_build::escapeLoose(url);
  GUri* uri = g_uri_parse(escaped.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri) throw FormatError("unparsable URL");
  SoupMessage* msg = soup_message_new_from_uri(method.c_str(), uri);
  g_uri_unref(uri);
  if (!msg) throw FormatError("unusable URL");
  // The token goes to the API origin only: a redirect is not followed with it.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  return MessagePtr(msg);
}

void requireUtf8(const std::string& body) {
  if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
    throw FormatError("reply is not UTF-8");
  }
}

Json parseJson(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw FormatError(std::string("reply is not JSON: ") + e.what());
  }
}

// The bytes of `bytes`, handed to GLib without a copy.
GBytes* toGBytes(ApiClient::Bytes bytes) {
  auto* owned = new ApiClient::Bytes(std::move(bytes));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<ApiClient::Bytes*>(p); }, owned);
}

std::optional<std::string> textOf(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

[[noreturn]] void formatFailure() { throw ApiException(0, api_errors::kFormat); }

Task<Json> failedCall(std::exception_ptr e) {
  std::rethrow_exception(e);
  co_return Json();
}

}  // namespace

ApiClient::ApiClient() : ApiClient(api_config::apiOrigin()) {}

ApiClient::ApiClient(std::string origin) : baseUrl(std::move(origin)), client(soup_io::newSession()) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
}

ApiClient::~ApiClient() {
  soup_session_abort(client);
  g_object_unref(client);
}

// ---------------------------------------------------------------- pipeline

Task<Json> ApiClient::requestJson(std::string method, std::string path, RequestOptions opts) {
  return _request(std::move(method), std::move(path),
                  CallOptions{.body = std::move(opts.body), .headers = {}, .query = std::move(opts.query), .timeout = {}});
}

Task<Json> ApiClient::_request(std::string method, std::string path, CallOptions opts) {
  return friendly(_rawRequest(std::move(method), std::move(path), std::move(opts)));
}

ApiClient::Headers ApiClient::_headers() const {
  Headers h{{"Content-Type", "application/json"}};
  if (token) h.emplace_back("Authorization", "Bearer " + *token);
  if (shopId) h.emplace_back("X-Shop-Id", std::to_string(*shopId));
  if (appBuild) h.emplace_back("X-App-Build", *appBuild);
  return h;
}

Task<Json> ApiClient::_rawRequest(std::string method, std::string path, CallOptions opts) {
  if (path != "/auth/refresh") co_await _maybeRefreshToken();
  co_await loadAppBuild();

  std::string url = baseUrl + path;
  if (opts.query) {
    // A query map replaces whatever query the path carried.
    if (auto cut = url.find_first_of("?#"); cut != std::string::npos) url.resize(cut);
    const std::string q = url_build::query(*opts.query);
    if (!q.empty()) url += "?" + q;
  }
  MessagePtr msg = newMessage(method, url);
  SoupMessageHeaders* out = soup_message_get_request_headers(msg.get());
  for (const auto& [k, v] : _headers()) soup_message_headers_replace(out, k.c_str(), v.c_str());
  for (const auto& [k, v] : opts.headers) soup_message_headers_replace(out, k.c_str(), v.c_str());
  if (opts.body) {
    const std::string text = opts.body->dump();
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    soup_io::setBody(msg.get(), "application/json; charset=utf-8", bytes);
    g_bytes_unref(bytes);
  }

  const Duration limit = opts.timeout.value_or(timeout);
  const soup_io::Reply reply = co_await soup_io::exchange(client, msg.get(), limit, limit);
  requireUtf8(reply.body);
  if (reply.status < 400) {
    if (reply.body.empty()) co_return Json();
    co_return parseJson(reply.body);
  }
  ApiException error = api_errors::fromErrorBody(reply.status, reply.body);
  if (reply.status == 401 && token && !path.starts_with("/auth/")) {
    co_await clearSession();
    callHook(onUnauthorized);
  }
  throw error;
}

Task<void> ApiClient::_maybeRefreshToken() {
  if (!token || refreshing || !tokenAt) co_return;
  if (kv_clock::now() - *tokenAt < kRefreshAge) co_return;
  refreshing = true;
  const std::string refreshed = *token;
  try {
    const Json reply = co_await _request("POST", "/auth/refresh");
    // Signed out (or signed in anew) meanwhile: the answer belongs to a session that is gone.
    if (token == refreshed) {
      if (auto fresh = reply.is_object() ? textOf(reply, "token") : std::nullopt) {
        token = *fresh;
        tokenAt = kv_clock::now();
        co_await _persistSession();
      }
    }
  } catch (...) {
    // A failed refresh is silent; the next request past the mark tries again.
  }
  refreshing = false;
}

Task<void> ApiClient::loadAppBuild() {
  if (appBuildTried) co_return;
  appBuildTried = true;
  // The package information is compiled in; there is nothing to wait for.
  const std::string build = KV_BUILD_NUMBER;
  if (!build.empty()) appBuild = build;
}

std::string ApiClient::resolveUrl(const std::string& url) const {
  if (url.starts_with("/")) return baseUrl + url;
  return url;
}

std::string ApiClient::wsBaseUrl() const {
  std::string out = baseUrl;
  if (auto p = out.find("https://"); p != std::string::npos) {
    out.replace(p, 8, "wss://");
  }
  if (auto p = out.find("http://"); p != std::string::npos) {
    out.replace(p, 7, "ws://");
  }
  return out;
}

// ---------------------------------------------------------------- session

Task<void> ApiClient::_persistSession() {
  try {
    session_store::save({.token = token.value_or(""),
                         .tokenAt = tokenAt,
                         .userId = userId.value_or(0),
                         .name = name.value_or(""),
                         .phone = phone.value_or(""),
                         .role = role.value_or(""),
                         .shopId = shopId});
  } catch (const std::exception& e) {
    g_debug("session not stored: %s", e.what());
  }
  co_return;
}

Task<void> ApiClient::clearSession() {
  token.reset();
  tokenAt.reset();
  userId.reset();
  name.reset();
  phone.reset();
  role.reset();
  shopId.reset();
  callHook(onSessionCleared);
  try {
    session_store::clear();
  } catch (const std::exception& e) {
    g_debug("session not removed: %s", e.what());
  }
  co_return;
}

Task<bool> ApiClient::restoreSession() {
  std::optional<session_store::Saved> saved;
  try {
    saved = session_store::load();
  } catch (const std::exception&) {
    co_return false;
  }
  if (!saved) co_return false;
  token = saved->token;
  tokenAt = saved->tokenAt.value_or(kv_clock::now());
  userId = saved->userId != 0 ? std::optional<int64_t>(saved->userId) : std::nullopt;
  name = nonEmpty(saved->name);
  phone = nonEmpty(saved->phone);
  role = nonEmpty(saved->role);
  shopId = saved->shopId;
  if (role && *role != "customer") {
    co_await clearSession();
    co_return false;
  }

  bool refuse = false;
  try {
    const Json me = co_await _request("GET", "/auth/me");
    if (me.is_object()) {
      auto id = me.find("id");
      if (id != me.end() && id->is_number_integer()) {
        // A token stored beside another user's id is not this user's session.
        if (userId && *userId != id->get<int64_t>()) refuse = true;
        userId = id->get<int64_t>();
      }
      if (auto n = textOf(me, "name")) name = n;
      if (auto p = textOf(me, "phone")) phone = p;
      role = textOf(me, "role");
      if (role != "customer") refuse = true;
      if (!refuse) co_await _persistSession();
    }
  } catch (const ApiException& e) {
    // Offline or a server error: keep the session. Only a 401 ends it.
    refuse = e.status == 401;
  }
  if (refuse) {
    co_await clearSession();
    co_return false;
  }
  co_return token.has_value();
}

std::string ApiClient::_deviceId() {
  try {
    return session_store::deviceId();
  } catch (const std::exception&) {
    return "";
  }
}

void ApiClient::_adopt(std::string newToken, int64_t newUserId, std::string newName,
                       std::optional<std::string> newPhone, std::optional<std::string> newRole) {
  if (newRole != "customer") throw ApiException(0, kNotCustomer);
  token = std::move(newToken);
  tokenAt = kv_clock::now();
  userId = newUserId;
  name = std::move(newName);
  phone = std::move(newPhone);
  role = std::move(newRole);
}

Task<std::optional<std::string>> ApiClient::sendSmsCode(std::string phoneNumber, std::string ticket,
                                                        std::optional<int64_t> slide) {
  Json body = {{"phone", phoneNumber}};
  if (!ticket.empty()) body["ticket"] = ticket;
  if (slide) body["slide"] = *slide;
  CallOptions opts{.body = std::move(body)};  // named: GCC 12 mishandles temporaries across co_await
  const Json reply = co_await _object("POST", "/auth/sms-code", std::move(opts));
  co_return textOf(reply, "dev_code");
}

Task<Json> ApiClient::sliderChallenge() { return _object("GET", "/auth/slider"); }

Task<void> ApiClient::smsLogin(std::string phoneNumber, std::string code) {
  const std::string device = _deviceId();
  Json body = {{"phone", phoneNumber}, {"code", code}, {"device_id", device}, {"role", "customer"}};
  CallOptions opts{.body = std::move(body)};
  const Json reply = co_await _request("POST", "/auth/sms-login", std::move(opts));
  if (!reply.is_object()) throw FormatError("sign-in reply is not an object");
  auto newToken = textOf(reply, "token");
  auto newName = textOf(reply, "name");
  auto id = reply.find("user_id");
  if (!newToken || !newName || id == reply.end() || !id->is_number_integer()) {
    throw FormatError("sign-in reply lacks token, user_id or name");
  }
  _adopt(*newToken, id->get<int64_t>(), *newName, phoneNumber, textOf(reply, "role"));
  co_await _persistSession();
}

Task<void> ApiClient::adoptQrLogin(Json grant) {
  if (!grant.is_object()) throw FormatError("login grant is not an object");
  auto newToken = textOf(grant, "token");
  auto id = grant.find("user_id");
  if (!newToken || id == grant.end() || !id->is_number()) throw FormatError("login grant lacks token or user_id");
  const auto newId = id->is_number_integer() ? id->get<int64_t>() : static_cast<int64_t>(id->get<double>());
  _adopt(*newToken, newId, textOf(grant, "name").value_or(""), std::nullopt, textOf(grant, "role"));
  try {
    const Json me = co_await _request("GET", "/auth/me");
    if (me.is_object()) {
      if (auto n = textOf(me, "name")) name = n;
      if (auto p = textOf(me, "phone")) phone = p;
    }
  } catch (const ApiException&) {
    // The grant alone is enough to sign in.
  }
  co_await _persistSession();
}

// ---------------------------------------------------------------- account, devices, service

Task<Json> ApiClient::_object(std::string method, std::string path, CallOptions opts) {
  Json reply = co_await _request(std::move(method), std::move(path), std::move(opts));
  if (!reply.is_object()) formatFailure();
  co_return reply;
}

Task<Json> ApiClient::_at(std::string method, const std::function<std::string()>& makePath, CallOptions opts,
                          bool object) {
  std::string path;
  try {
    path = makePath();
  } catch (...) {
    // A refused path segment fails the call like any other error.
    return friendly(failedCall(std::current_exception()));
  }
  if (object) return _object(std::move(method), std::move(path), std::move(opts));
  return _request(std::move(method), std::move(path), std::move(opts));
}

Task<UserProfile> ApiClient::me() {
  const Json reply = co_await _request("GET", "/auth/me");
  co_return UserProfile::fromJson(reply);
}

Task<UserProfile> ApiClient::updateMe(ProfileChanges changes) {
  Json body = Json::object();
  if (changes.name) body["name"] = *changes.name;
  if (changes.avatarUrl) body["avatar_url"] = *changes.avatarUrl;
  if (changes.birthday) body["birthday"] = *changes.birthday;
  if (changes.marketingPush) body["marketing_push"] = *changes.marketingPush;
  CallOptions opts{.body = std::move(body)};
  const Json reply = co_await _request("PATCH", "/auth/me", std::move(opts));
  UserProfile profile = UserProfile::fromJson(reply);
  name = profile.name;
  co_return profile;
}

Task<Json> ApiClient::identityStatus() { return _object("GET", "/auth/identity-status"); }

Task<Json> ApiClient::verifyIdentity(std::string realName, std::string idNo) {
  return _object("POST", "/auth/verify-identity", {.body = Json{{"real_name", realName}, {"id_no", idNo}}});
}

Task<Json> ApiClient::deleteAccount() { return _request("DELETE", "/auth/me"); }

Task<Json> ApiClient::createQrLogin(std::string platform, std::string deviceKey, std::string prevDeviceKey) {
  Json body = {{"client", "desktop"}};
  if (!platform.empty()) body["platform"] = platform;
  if (!deviceKey.empty()) body["device_key"] = deviceKey;
  if (!prevDeviceKey.empty()) body["prev_device_key"] = prevDeviceKey;
  return _object("POST", "/auth/qr/sessions", {.body = std::move(body)});
}

Task<Json> ApiClient::pollQrLogin(std::string sid, std::string secret, std::string state) {
  // The server holds the request up to 25 s; the head may take a little longer.
  return _at(
      "GET", [&] { return url_build::path({"auth", "qr", "sessions", sid}); },
      {.body = {},
       .headers = {{"X-QR-Secret", secret}},
       .query = url_build::Query{{"state", state}, {"wait", "25"}},
       .timeout = std::chrono::seconds(35)},
      true);
}

Task<Json> ApiClient::cancelQrLogin(std::string sid) {
  return _at("POST", [&] { return url_build::path({"auth", "qr", "sessions", sid, "cancel"}); });
}

Task<Json> ApiClient::confirmQrLogin(std::string sid) {
  return _at("POST", [&] { return url_build::path({"auth", "qr", "sessions", sid, "confirm"}); });
}

Task<Json> ApiClient::scanQrLogin(std::string sid) {
  return _at("POST", [&] { return url_build::path({"auth", "qr", "sessions", sid, "scan"}); }, {}, true);
}

Task<Json> ApiClient::loginDevices() { return _object("GET", "/auth/login-devices"); }

Task<Json> ApiClient::removeLoginDevice(int64_t id) {
  return _request("DELETE", url_build::path({"auth", "login-devices", static_cast<long long>(id)}));
}

Task<Json> ApiClient::createAgentToken(std::string tokenName, std::vector<std::string> scopes) {
  return _object("POST", "/auth/agent-tokens", {.body = Json{{"name", tokenName}, {"days", 90}, {"scopes", scopes}}});
}

Task<Json> ApiClient::revokeAgentToken(int64_t id) {
  return _request("DELETE", url_build::path({"auth", "agent-tokens", static_cast<long long>(id)}));
}

Task<Json> ApiClient::agentActivity() { return _object("GET", "/auth/agent-activity"); }

Task<void> ApiClient::registerPushDevice(std::string channel, std::string pushToken, bool sandbox) {
  Json body = {{"channel", channel}, {"token", pushToken}, {"sandbox", sandbox}, {"app", "user"}};
  CallOptions opts{.body = std::move(body)};
  co_await _request("POST", "/push/v1/devices", std::move(opts));
}

Task<Json> ApiClient::trackEvents(Json events) {
  return _request("POST", "/events/batch", {.body = Json{{"events", std::move(events)}}});
}

Task<Json> ApiClient::platformConfig() { return _object("GET", "/config"); }

Task<std::vector<std::string>> ApiClient::visibleChannels() {
  const Json reply = co_await _object("GET", "/channels");
  std::vector<std::string> out;
  auto it = reply.find("enabled");
  if (it == reply.end() || it->is_null()) co_return out;
  if (!it->is_array()) formatFailure();
  for (const auto& e : *it) {
    if (!e.is_string()) formatFailure();
    out.push_back(e.get<std::string>());
  }
  co_return out;
}

Task<std::optional<CreditBrief>> ApiClient::myCreditBrief() {
  const Json reply = co_await _request("GET", "/credit/me/brief");
  co_return CreditBrief::tryParse(reply);
}

// ---------------------------------------------------------------- uploads

Task<std::pair<int, std::string>> ApiClient::_sendUpload(SoupMessage* msg, Duration limit) {
  if (token) {
    soup_message_headers_replace(soup_message_get_request_headers(msg), "Authorization", ("Bearer " + *token).c_str());
  }
  // Only the wait for the head is limited: a slow link may take long over the body.
  const soup_io::Reply reply = co_await soup_io::exchange(client, msg, limit, std::nullopt);
  requireUtf8(reply.body);
  co_return std::pair<int, std::string>(reply.status, reply.body);
}

Json ApiClient::_decodeUpload(int status, const std::string& body) {
  if (status >= 400) throw api_errors::fromErrorBody(status, body, api_errors::ErrorBody::Upload);
  Json reply = parseJson(body);
  if (!reply.is_object()) throw FormatError("upload reply is not an object");
  return reply;
}

namespace {

// A multipart form: the text fields in order, then the file part.
MessagePtr multipartMessage(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                            ApiClient::Bytes bytes, const std::string& fileName) {
  MessagePtr msg = newMessage("POST", url);  // validates the URL the same way as every call
  SoupMultipart* form = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
  for (const auto& [k, v] : fields) soup_multipart_append_form_string(form, k.c_str(), v.c_str());
  GBytes* data = toGBytes(std::move(bytes));
  soup_multipart_append_form_file(form, "file", fileName.c_str(), "application/octet-stream", data);
  g_bytes_unref(data);
  GBytes* body = nullptr;
  // Sets the multipart Content-Type with its boundary on the request.
  soup_multipart_to_message(form, soup_message_get_request_headers(msg.get()), &body);
  soup_multipart_free(form);
  soup_io::setBody(msg.get(), nullptr, body);
  g_bytes_unref(body);
  return msg;
}

}  // namespace

Task<Json> ApiClient::uploadMediaBytes(Bytes bytes, std::string fileName, std::string kind, std::string purpose,
                                       Duration limit) {
  auto run = [](ApiClient* self, Bytes b, std::string file, std::string k, std::string p, Duration l) -> Task<Json> {
    MessagePtr msg = multipartMessage(self->baseUrl + "/media/v1/upload", {{"kind", k}, {"purpose", p}}, std::move(b), file);
    auto [status, body] = co_await self->_sendUpload(msg.get(), l);
    co_return _decodeUpload(status, body);
  };
  return friendly(run(this, std::move(bytes), std::move(fileName), std::move(kind), std::move(purpose), limit));
}

Task<Json> ApiClient::putMediaChunk(std::string uploadId, int64_t index, Bytes bytes) {
  auto run = [](ApiClient* self, std::string id, int64_t i, Bytes b) -> Task<Json> {
    MessagePtr msg = newMessage(
        "PUT", self->baseUrl + url_build::path({"media", "v1", "uploads", id, "chunks", static_cast<long long>(i)}));
    GBytes* data = toGBytes(std::move(b));
    soup_io::setBody(msg.get(), "application/octet-stream", data);
    g_bytes_unref(data);
    auto [status, body] = co_await self->_sendUpload(msg.get(), kChunkTimeout);
    co_return _decodeUpload(status, body);
  };
  return friendly(run(this, std::move(uploadId), index, std::move(bytes)));
}

Task<std::string> ApiClient::_uploadImage(Bytes bytes, std::string fileName, std::string purpose, Duration limit) {
  MessagePtr msg = multipartMessage(baseUrl + "/upload", {{"purpose", purpose}}, std::move(bytes), fileName);
  auto [status, body] = co_await _sendUpload(msg.get(), limit);
  if (status >= 400) throw api_errors::fromErrorBody(status, body, api_errors::ErrorBody::Image);
  const Json reply = parseJson(body);
  auto url = reply.is_object() ? textOf(reply, "url") : std::nullopt;
  if (!url) throw FormatError("image reply without url");
  co_return *url;
}

Task<std::string> ApiClient::uploadImage(Bytes bytes, std::string fileName, std::string purpose, Duration limit) {
  return friendly(_uploadImage(std::move(bytes), std::move(fileName), std::move(purpose), limit));
}
