/*
 * Sends JSON calls and uploads over one libsoup session and keeps the signed-in state they share.
 * ApiClient is a thin handle on a shared Impl plus an optional GCancellable, so handles made by
 * within() see the same token but end with their own scope. A JSON call goes from _request to
 * _rawRequest, which may first renew an ageing token, then adds headers, waits for
 * soup_io::exchange and decodes the reply; friendly turns failures into ApiException. Uploads take
 * a shorter way through sendUpload. Sign-in fills Impl through _adopt, and a 401 outside /auth/
 * empties it through clear.
 */
#include "shared/client/api_client.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#include "runtime/cancel_scope.h"
#include "shared/client/api_config.h"
#include "shared/client/api_shape.h"
#include "shared/client/session_store.h"
#include "shared/client/soup_io.h"
#include "shared/models/account_records.h"
#include "shared/models/credit_brief.h"
#include "shared/models/json_keys.h"
#include "shared/models/lenient.h"

using namespace models;

// The session every handle shares. Coroutines hold it by shared_ptr, so a call runs to
// its end even when the handle that started it is gone.
struct ApiClient::Impl {
  // Paths are appended as they are and begin with a slash, so trailing ones are cut here: "host//"
  // with "/config" gives "host/config".
  explicit Impl(std::string origin) : baseUrl(std::move(origin)), client(soup_io::newSession()) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  }
  // The abort cancels what is still queued on the session before its reference is given up.
  ~Impl() {
    soup_session_abort(client);
    g_object_unref(client);
  }

  std::string baseUrl;
  SoupSession* client;  // one session: connections are reused
  std::optional<std::string> token;
  // When the token was obtained or last renewed. _maybeRefreshToken measures its age from here and
  // does nothing while it is unset.
  std::optional<kv_clock::WallTime> tokenAt;
  // Set while /auth/refresh is under way, so that calls made meanwhile do not start a second one.
  bool refreshing = false;
  std::optional<int64_t> userId;
  std::optional<std::string> name, phone, role;
  std::optional<int64_t> shopId;
  Duration timeout = kDefaultTimeout;
  sigc::signal<void()> changed;

  // Writes the state in memory to the store, with absent text as "" and an absent user id as 0;
  // restoreSession turns both back into unset. A failed write is logged and dropped, so the
  // sign-in still holds for this run.
  void persist() {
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
  }
  void clear();
};

namespace {

using Json = ApiClient::Json;
using Impl = ApiClient::Impl;

constexpr const char* kNotCustomer = "该账号不是顾客账号,请使用顾客账号登录";

struct MessageUnref {
  void operator()(SoupMessage* m) const { g_object_unref(m); }
};
using MessagePtr = std::unique_ptr<SoupMessage, MessageUnref>;

// Runs `t` and turns whatever it throws into an ApiException; an ended scope's
// Cancelled passes as it is.
template <class T>
Task<T> friendly(Task<T> t) {
  try {
    co_return co_await t;
  } catch (const Cancelled&) {
    // This clause has to stand before the catch-all, or leaving a page would reach the caller as
    // an ApiException.
    throw;
  } catch (...) {
    throw api_errors::friendly(std::current_exception());
  }
}

// An unset hook is skipped, and a std::exception from a hook is logged and dropped. So a failing
// hook neither stops clear() halfway nor takes the place of the error _rawRequest is about to
// throw.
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
  if (!uri) throw api_errors::badReply("unparsable URL");
  SoupMessage* msg = soup_message_new_from_uri(method.c_str(), uri);
  // The message holds its own reference to the URI, so ours can go before the null test below.
  g_uri_unref(uri);
  if (!msg) throw api_errors::badReply("unusable URL");
  // The token goes to the API origin only: a redirect is not followed with it.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  return MessagePtr(msg);
}

// Runs before any decoding, for error bodies too. Given a length, g_utf8_validate also refuses a
// NUL byte inside the text; an empty body passes.
void requireUtf8(const std::string& body) {
  if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
    throw api_errors::badReply("reply is not UTF-8");
  }
}

// Maps the library's parse errors to badReply, the failure that other unusable replies end in.
Json parseJson(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw api_errors::badReply(std::string("reply is not JSON: ") + e.what());
  }
}

// The bytes of `bytes`, handed to GLib without a copy.
GBytes* toGBytes(ApiClient::Bytes bytes) {
  // The vector moves to the heap because GBytes points straight into its storage. It is deleted by
  // the free function when the last GBytes reference goes, which may be after the calling function
  // has returned.
  auto* owned = new ApiClient::Bytes(std::move(bytes));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<ApiClient::Bytes*>(p); }, owned);
}

using lenient::text;

// Undoes what persist() does to absent text, which it stores as "".
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// An id the server sends: an integer literal within 64 bits, or (`anyNumber`) any
// number cut toward zero within 64 bits. Anything else is a reply of the wrong shape.
int64_t idOf(const Json& obj, const char* key, bool anyNumber = false) {
  // find on a value that is not an object gives end(), so that case ends in the same error as a
  // missing key. For 12.7 the strict form throws, while `anyNumber` gives 12.
  auto it = obj.find(key);
  std::optional<int64_t> id;
  if (it != obj.end()) id = anyNumber ? json_keys::truncatedOf(*it) : json_keys::integerOf(*it);
  if (!id) throw api_errors::badReply(std::string("`") + key + "` is not an integer id");
  return *id;
}

// The co_return is not reached, but it makes this function a coroutine: the exception is then kept
// in the Task and comes out where the call is awaited, not where it is made.
Task<Json> failedCall(std::exception_ptr e) {
  std::rethrow_exception(e);
  co_return Json();
}

// Holds a GCancellable for as long as a call runs (null stays null).
struct ScopeRef {
  // Takes a reference of its own, so the cancellable outlives the handle it came from.
  explicit ScopeRef(GCancellable* c) : c(c ? G_CANCELLABLE(g_object_ref(c)) : nullptr) {}
  // Leaves the source null, so the reference is dropped once, by the last holder. Uploads rely on
  // this when they pass the scope from one coroutine to the next.
  ScopeRef(ScopeRef&& o) noexcept : c(std::exchange(o.c, nullptr)) {}
  ScopeRef(const ScopeRef&) = delete;
  ~ScopeRef() {
    if (c) g_object_unref(c);
  }
  GCancellable* c;
};

}  // namespace

// Ends the session. Memory is emptied first, so listeners of `changed` and the onSessionCleared
// hook already find no token, and the stored copy is removed last. A failed removal is logged and
// leaves memory signed out.
void ApiClient::Impl::clear() {
  token.reset();
  tokenAt.reset();
  userId.reset();
  name.reset();
  phone.reset();
  role.reset();
  shopId.reset();
  changed.emit();
  callHook(onSessionCleared);
  try {
    session_store::clear();
  } catch (const std::exception& e) {
    g_debug("session not removed: %s", e.what());
  }
}

ApiClient::ApiClient() : ApiClient(api_config::apiOrigin()) {}

ApiClient::ApiClient(std::string origin) : impl_(std::make_shared<Impl>(std::move(origin))) {}

// The scope is borrowed from the caller: the handle adds its own reference, which the destructor
// drops.
ApiClient::ApiClient(std::shared_ptr<Impl> impl, GCancellable* scope)
    : impl_(std::move(impl)), scope_(scope ? G_CANCELLABLE(g_object_ref(scope)) : nullptr) {}

ApiClient::~ApiClient() {
  if (scope_) g_object_unref(scope_);
}

// The source is left without an Impl, so it may be destroyed or assigned to, but its accessors and
// calls would dereference null.
ApiClient::ApiClient(ApiClient&& o) noexcept : impl_(std::move(o.impl_)), scope_(std::exchange(o.scope_, nullptr)) {}

ApiClient& ApiClient::operator=(ApiClient&& o) noexcept {
  if (this != &o) {
    // The old scope is released before the new one is taken over. Without the self test above,
    // this would drop the reference the handle goes on using.
    if (scope_) g_object_unref(scope_);
    impl_ = std::move(o.impl_);
    scope_ = std::exchange(o.scope_, nullptr);
  }
  return *this;
}

// The new handle shares the session, so a sign-in or sign-out through either is seen by both; the
// scope of this handle is not passed on.
ApiClient ApiClient::within(const CancelScope& scope) const { return ApiClient(impl_, scope.cancellable()); }

// The accessors return references into the shared Impl. What they refer to can change during a
// wait, for example when a 401 clears the session, so copy a value that must stay the same across
// co_await.
const std::string& ApiClient::baseUrl() const { return impl_->baseUrl; }
const std::optional<std::string>& ApiClient::token() const { return impl_->token; }
const std::optional<kv_clock::WallTime>& ApiClient::tokenAt() const { return impl_->tokenAt; }
bool ApiClient::refreshing() const { return impl_->refreshing; }
const std::optional<int64_t>& ApiClient::userId() const { return impl_->userId; }
const std::optional<std::string>& ApiClient::name() const { return impl_->name; }
const std::optional<std::string>& ApiClient::phone() const { return impl_->phone; }
const std::optional<std::string>& ApiClient::role() const { return impl_->role; }
const std::optional<int64_t>& ApiClient::shopId() const { return impl_->shopId; }
sigc::signal<void()>& ApiClient::sessionChanged() { return impl_->changed; }
ApiClient::Duration ApiClient::timeout() const { return impl_->timeout; }
// Applies to all handles on this Impl. _rawRequest reads the limit just before it sends, so a call
// still waiting for a token refresh picks up the new one.
void ApiClient::setTimeout(Duration limit) { impl_->timeout = limit; }

#ifdef KV_TEST_HOOKS
void ApiClient::testSession(TestSession s) {
  Impl& i = *impl_;
  // A token given without a time counts as obtained now; without a time _maybeRefreshToken would
  // leave it alone whatever its age. Nothing is written to the store here.
  i.tokenAt = s.tokenAt ? s.tokenAt : (s.token ? std::optional(kv_clock::now()) : std::nullopt);
  i.token = std::move(s.token);
  i.userId = s.userId;
  i.name = std::move(s.name);
  i.phone = std::move(s.phone);
  i.role = std::move(s.role);
  i.shopId = s.shopId;
  i.changed.emit();
}
#endif

// ---------------------------------------------------------------- pipeline

Task<Json> ApiClient::requestJson(std::string method, std::string path, RequestOptions opts) {
  // Passes on body and query alone; the other call options, such as extra headers or a timeout of
  // its own, keep their defaults.
  CallOptions call;
  call.body = std::move(opts.body);
  call.query = std::move(opts.query);
  return _request(std::move(method), std::move(path), std::move(call));
}

Task<Json> ApiClient::_request(std::string method, std::string path, CallOptions opts) {
  // The wrapper covers the whole of _rawRequest, so failures while building the URL or decoding
  // the reply are converted like those of the transfer.
  return friendly(_rawRequest(std::move(method), std::move(path), std::move(opts)));
}

// The default headers, read from the session as it is at this moment. A header whose value is
// unset is left out rather than sent empty.
ApiClient::Headers ApiClient::_headers() const {
  Headers h{{"Content-Type", "application/json"}};
  if (impl_->token) h.emplace_back("Authorization", "Bearer " + *impl_->token);
  if (impl_->shopId) h.emplace_back("X-Shop-Id", std::to_string(*impl_->shopId));
  if (appBuild) h.emplace_back("X-App-Build", *appBuild);
  return h;
}

// One JSON call from start to end. The order matters: the token refresh and the build number come
// before the headers, which use both, and the 401 rule comes after the error is built from the
// body. Returns the decoded reply for a status below 400 and throws otherwise.
Task<Json> ApiClient::_rawRequest(std::string method, std::string path, CallOptions opts) {
  // Everything this call needs past its first wait is held here, not through `this`.
  std::shared_ptr<Impl> impl = impl_;
  // Copied before the first wait, because the handle and its scope_ may be gone afterwards.
  ScopeRef scope(scope_);
  // A scope that has already ended sends nothing, not even the refresh.
  if (scope.c && g_cancellable_is_cancelled(scope.c)) throw Cancelled();
  const bool anonymous = std::find(opts.omitHeaders.begin(), opts.omitHeaders.end(), "Authorization") != opts.omitHeaders.end();
  // The refresh call skips this step itself, and a call that omits Authorization has no use for a
  // newer token.
  if (path != "/auth/refresh" && !anonymous) {
    ApiClient root(impl, nullptr);  // a refresh serves the session, not the page
    co_await root._maybeRefreshToken();
  }
  co_await loadAppBuild();

  std::string url = impl->baseUrl + path;
  // With {y: 2}, "/a?x=1" becomes "/a?y=2"; with an empty map it becomes "/a". An unset query
  // leaves the path as it came.
  if (opts.query) {
    // A query map replaces whatever query the path carried.
    if (auto cut = url.find_first_of("?#"); cut != std::string::npos) url.resize(cut);
    const std::string q = url_build::query(*opts.query);
    if (!q.empty()) url += "?" + q;
  }
  MessagePtr msg = newMessage(method, url);
  // Tells libsoup it may treat the request as repeatable whatever its method is, so set the option
  // just where sending it twice does no harm.
  if (opts.idempotent) soup_message_add_flags(msg.get(), SOUP_MESSAGE_IDEMPOTENT);
  SoupMessageHeaders* out = soup_message_get_request_headers(msg.get());
  // Built after the waits above, so a token renewed a moment ago is the one that goes out. Names
  // in omitHeaders have to match letter for letter.
  for (const auto& [k, v] : ApiClient(impl, nullptr)._headers())
    if (std::find(opts.omitHeaders.begin(), opts.omitHeaders.end(), k) == opts.omitHeaders.end())
      soup_message_headers_replace(out, k.c_str(), v.c_str());
  // Set after the defaults and with replace, so the caller's value wins over a default of the same
  // name. omitHeaders has no effect on these.
  for (const auto& [k, v] : opts.headers) soup_message_headers_replace(out, k.c_str(), v.c_str());
  if (opts.body) {
    const std::string text = opts.body->dump();
    // g_bytes_new copies the text, which goes away at the end of this block while the message
    // still has to be sent.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    soup_io::setBody(msg.get(), "application/json; charset=utf-8", bytes);
    g_bytes_unref(bytes);
  }

  // The same limit is given for the head and for the body; uploads pass none for the body.
  const Duration limit = opts.timeout.value_or(impl->timeout);
  const soup_io::Reply reply = co_await soup_io::exchange(impl->client, msg.get(), limit, limit, scope.c);
  requireUtf8(reply.body);
  if (reply.status < 400) {
    // An empty body, such as that of a 204, becomes JSON null. Callers of _request get that null,
    // while _object refuses it.
    if (reply.body.empty()) co_return Json();
    co_return parseJson(reply.body);
  }
  ApiException error = api_errors::fromErrorBody(reply.status, reply.body);
  // A 401 ends the session when a token is held and the call was meant to carry it. Paths under
  // /auth/ are exempt: there a 401 may just mean a wrong code, and restoreSession judges its own.
  if (reply.status == 401 && impl->token && !anonymous && !path.starts_with("/auth/")) {
    // Cleared before the hook runs, so onUnauthorized finds the client signed out. The error is
    // still thrown to the caller after both.
    impl->clear();
    callHook(onUnauthorized);
  }
  throw error;
}

// Renews a token once it has reached kRefreshAge and returns at once otherwise. A call that finds
// a refresh under way does not wait for it but goes on with the old token.
Task<void> ApiClient::_maybeRefreshToken() {
  std::shared_ptr<Impl> impl = impl_;
  if (!impl->token || impl->refreshing || !impl->tokenAt) co_return;
  if (kv_clock::now() - *impl->tokenAt < kRefreshAge) co_return;
  // No wait lies between the test of this flag and its setting, so another call cannot slip in
  // between.
  impl->refreshing = true;
  // Remembers which token was sent. If the user signs out and in again during the wait, token A
  // has become B, the comparison below fails and the answer for A is dropped.
  const std::string refreshed = *impl->token;
  try {
    const Json reply = co_await _request("POST", "/auth/refresh");
    // Signed out (or signed in anew) meanwhile: the answer belongs to a session that is gone.
    if (impl->token == refreshed) {
      // A reply without a token changes nothing. tokenAt keeps its old value too, so the next
      // request tries again.
      if (auto fresh = text(reply, "token")) {
        impl->token = *fresh;
        impl->tokenAt = kv_clock::now();
        impl->persist();
        impl->changed.emit();
      }
    }
  } catch (...) {
    // A failed refresh is silent; the next request past the mark tries again.
  }
  // Reached after success and failure alike, since the catch-all lets nothing through. Left set,
  // the flag would stop later refreshes.
  impl->refreshing = false;
}

Task<void> ApiClient::loadAppBuild() {
  if (appBuildTried) co_return;
  // Marked before the value is read, so an empty build number is not looked up again; appBuild
  // then stays unset and no X-App-Build header goes out.
  appBuildTried = true;
  // The package information is compiled in; there is nothing to wait for.
  const std::string build = KV_BUILD_NUMBER;
  if (!build.empty()) appBuild = build;
}

// A path such as "/img/1.png" gets the API origin in front; anything else, an empty string
// included, comes back unchanged.
std::string ApiClient::resolveUrl(const std::string& url) const {
  if (url.starts_with("/")) return impl_->baseUrl + url;
  return url;
}

std::string ApiClient::wsBaseUrl() const {
  std::string out = impl_->baseUrl;
  if (auto p = out.find("https://"); p != std::string::npos) {
    out.replace(p, 8, "wss://");
  }
  if (auto p = out.find("http://"); p != std::string::npos) {
    out.replace(p, 7, "ws://");
  }
  return out;
}

// ---------------------------------------------------------------- session

Task<void> ApiClient::clearSession() {
  impl_->clear();
  co_return;
}

// Loads the stored session, puts it to use at once and then checks it with the server. Returns
// true while a token is held at the end. The stored role is tested before any request, and the
// server's answer decides afterwards.
Task<bool> ApiClient::restoreSession() {
  std::shared_ptr<Impl> impl = impl_;
  std::optional<session_store::Saved> saved;
  try {
    // A store that cannot be read counts as no session, and memory stays untouched.
    saved = session_store::load();
  } catch (const std::exception&) {
    co_return false;
  }
  if (!saved) co_return false;
  impl->token = saved->token;
  // A missing time is taken as now, because a token without one would not be refreshed at all.
  impl->tokenAt = saved->tokenAt.value_or(kv_clock::now());
  impl->userId = saved->userId != 0 ? std::optional<int64_t>(saved->userId) : std::nullopt;
  impl->name = nonEmpty(saved->name);
  impl->phone = nonEmpty(saved->phone);
  impl->role = nonEmpty(saved->role);
  impl->shopId = saved->shopId;
  if (impl->role && *impl->role != "customer") {
    impl->clear();
    co_return false;
  }
  // Listeners learn of the session before the server has answered, so the app need not wait for
  // the network; a refusal below signals again through clear().
  impl->changed.emit();

  bool refuse = false;
  try {
    // A handle without a scope: closing the page that started this must not cancel the check.
    ApiClient root(impl, nullptr);
    const Json me = co_await root._request("GET", "/auth/me");
    if (me.is_object()) {
      if (auto id = lenient::integer(me, "id")) {
        // A token stored beside another user's id is not this user's session.
        if (impl->userId && *impl->userId != *id) refuse = true;
        impl->userId = *id;
      }
      if (auto n = text(me, "name")) impl->name = n;
      if (auto p = text(me, "phone")) impl->phone = p;
      // Overwritten even when the reply has no role, unlike name and phone, so a reply without one
      // is refused by the next line.
      impl->role = text(me, "role");
      if (impl->role != "customer") refuse = true;
      if (!refuse) {
        impl->persist();
        impl->changed.emit();
      }
    }
  } catch (const ApiException& e) {
    // Offline or a server error: keep the session. Only a 401 ends it.
    refuse = e.status == 401;
  }
  if (refuse) {
    impl->clear();
    co_return false;
  }
  // Read afresh, because the user may have signed out while the check was waiting.
  co_return impl->token.has_value();
}

// Takes over a new sign-in in memory. The role is tested before any field is touched, so a refused
// account, or a reply without a role, leaves the earlier session whole. Saving and signalling are
// left to the caller.
void ApiClient::_adopt(std::string newToken, int64_t newUserId, std::string newName,
                       std::optional<std::string> newPhone, std::optional<std::string> newRole) {
  if (newRole != "customer") throw ApiException(0, kNotCustomer);
  Impl& i = *impl_;
  i.token = std::move(newToken);
  i.tokenAt = kv_clock::now();
  i.userId = newUserId;
  i.name = std::move(newName);
  i.phone = std::move(newPhone);
  i.role = std::move(newRole);
}

Task<std::optional<std::string>> ApiClient::sendSmsCode(std::string phoneNumber, std::string ticket,
                                                        std::optional<int64_t> slide) {
  Json body = {{"phone", phoneNumber}};
  // An empty ticket or an unset slide is left out of the body rather than sent blank. The result
  // is the reply's dev_code, or nothing when it has none.
  if (!ticket.empty()) body["ticket"] = ticket;
  if (slide) body["slide"] = *slide;
  CallOptions opts{.body = std::move(body)};  // named: GCC 12 mishandles temporaries across co_await
  const Json reply = co_await _object("POST", "/auth/sms-code", std::move(opts));
  co_return text(reply, "dev_code");
}

Task<Json> ApiClient::sliderChallenge() { return _object("GET", "/auth/slider"); }

Task<void> ApiClient::smsLogin(std::string phoneNumber, std::string code) {
  // The lambda captures nothing on purpose. Its closure is gone once smsLogin returns, whereas
  // parameters live in the coroutine's own frame, so the handle and the texts are passed as
  // arguments.
  auto run = [](ApiClient self, std::string phone, std::string code) -> Task<void> {
    std::string device;
    try {
      // Sign-in goes on with an empty device id when the store cannot supply one.
      device = session_store::deviceId();
    } catch (const std::exception&) {
    }
    Json body = {{"phone", phone}, {"code", code}, {"device_id", device}, {"role", "customer"}};
    CallOptions opts{.body = std::move(body)};
    const Json reply = co_await self._request("POST", "/auth/sms-login", std::move(opts));
    // Token, name and id are all checked before _adopt, so a malformed reply leaves the current
    // session as it was.
    if (!reply.is_object()) throw api_errors::badReply("sign-in reply is not an object");
    auto newToken = text(reply, "token");
    auto newName = text(reply, "name");
    if (!newToken || !newName) throw api_errors::badReply("sign-in reply lacks token or name");
    const int64_t id = idOf(reply, "user_id");
    self._adopt(*newToken, id, *newName, phone, text(reply, "role"));
    // Saved before the signal, so a listener that reads the store finds the new session there.
    self.impl_->persist();
    self.impl_->changed.emit();
  };
  return friendly(run(ApiClient(impl_, scope_), std::move(phoneNumber), std::move(code)));
}

Task<void> ApiClient::adoptQrLogin(Json grant) {
  // Signs in from a grant that already holds the token, then asks /auth/me for name and phone. It
  // is passed its own handle and arguments for the same reason as the coroutine in smsLogin.
  auto run = [](ApiClient self, Json grant) -> Task<void> {
    if (!grant.is_object()) throw api_errors::badReply("login grant is not an object");
    auto newToken = text(grant, "token");
    if (!newToken) throw api_errors::badReply("login grant lacks token");
    const int64_t id = idOf(grant, "user_id", true);
    // A grant without a name is accepted, and the phone is left unset until the reply below fills
    // it in.
    self._adopt(*newToken, id, text(grant, "name").value_or(""), std::nullopt, text(grant, "role"));
    self.impl_->changed.emit();
    try {
      // This request already carries the new token, because _adopt has put it in place. A 401 does
      // not clear the session here, as the path lies under /auth/.
      const Json me = co_await self._request("GET", "/auth/me");
      if (me.is_object()) {
        if (auto n = text(me, "name")) self.impl_->name = n;
        if (auto p = text(me, "phone")) self.impl_->phone = p;
      }
    } catch (const ApiException&) {
      // The grant alone is enough to sign in.
    }
    self.impl_->persist();
    self.impl_->changed.emit();
  };
  return friendly(run(ApiClient(impl_, scope_), std::move(grant)));
}

// ---------------------------------------------------------------- account, devices, service

Task<Json> ApiClient::_object(std::string method, std::string path, CallOptions opts) {
  // Like _request, but a list, a bare value or the null of an empty body fails with badReply, so
  // callers can look up keys straight away.
  Json reply = co_await _request(std::move(method), std::move(path), std::move(opts));
  if (!reply.is_object()) throw api_errors::badReply("reply is not an object");
  co_return reply;
}

// Not a coroutine: makePath runs before this returns, so callers' lambdas may capture their
// parameters by reference. `object` chooses between _object, which insists on a JSON object, and
// _request.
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
  co_return api_shape::record<UserProfile>(reply);
}

Task<UserProfile> ApiClient::updateMe(ProfileChanges changes) {
  std::shared_ptr<Impl> impl = impl_;
  // Holds just the fields that were set, so unset ones are not mentioned to the server. With no
  // changes at all the body is {}, not null.
  Json body = Json::object();
  if (changes.name) body["name"] = *changes.name;
  if (changes.avatarUrl) body["avatar_url"] = *changes.avatarUrl;
  if (changes.birthday) body["birthday"] = *changes.birthday;
  if (changes.marketingPush) body["marketing_push"] = *changes.marketingPush;
  CallOptions opts{.body = std::move(body)};
  const Json reply = co_await _request("PATCH", "/auth/me", std::move(opts));
  UserProfile profile = api_shape::record<UserProfile>(reply);
  // Takes the name from the server's reply rather than from the request, so the session shows what
  // was really stored.
  impl->name = profile.name;
  impl->changed.emit();
  co_return profile;
}

Task<Json> ApiClient::identityStatus() { return _object("GET", "/auth/identity-status"); }

Task<Json> ApiClient::verifyIdentity(std::string realName, std::string idNo) {
  return _object("POST", "/auth/verify-identity", {.body = Json{{"real_name", realName}, {"id_no", idNo}}});
}

// Leaves the local session as it is; clearSession is a separate call.
Task<Json> ApiClient::deleteAccount() { return _request("DELETE", "/auth/me"); }

Task<Json> ApiClient::createQrLogin(std::string platform, std::string deviceKey, std::string prevDeviceKey) {
  Json body = {{"client", "desktop"}};
  // Empty texts are left out of the body instead of being sent as "".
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
  // The reply is dropped, but a failed call still throws.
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
  // A missing or null `enabled` gives an empty list. Another type, or one entry that is not text,
  // fails the whole call, so no partial list is returned.
  if (it == reply.end() || it->is_null()) co_return out;
  if (!it->is_array()) throw api_errors::badReply("channels: `enabled` is not a list");
  for (const auto& e : *it) {
    if (!e.is_string()) throw api_errors::badReply("channels: `enabled` holds a non-text");
    out.push_back(e.get<std::string>());
  }
  co_return out;
}

Task<std::optional<CreditBrief>> ApiClient::myCreditBrief() {
  const Json reply = co_await _request("GET", "/credit/me/brief");
  // A failed request throws as usual; the optional covers just what tryParse makes of a reply that
  // arrived.
  co_return CreditBrief::tryParse(reply);
}

// ---------------------------------------------------------------- uploads

namespace {

// Uploads: only Authorization, only the head is limited (a slow link may take long over
// the body), no refresh and no 401 rule.
Task<std::pair<int, std::string>> sendUpload(std::shared_ptr<Impl> impl, ScopeRef scope, MessagePtr msg,
                                             ApiClient::Duration limit) {
  if (impl->token) {
    soup_message_headers_replace(soup_message_get_request_headers(msg.get()), "Authorization",
                                 ("Bearer " + *impl->token).c_str());
  }
  // The missing fourth limit leaves the body untimed. The status is returned, not judged, because
  // media and image uploads read error bodies differently.
  const soup_io::Reply reply = co_await soup_io::exchange(impl->client, msg.get(), limit, std::nullopt, scope.c);
  requireUtf8(reply.body);
  co_return std::pair<int, std::string>(reply.status, reply.body);
}

Json decodeUpload(int status, const std::string& body) {
  // The status is tested before the JSON, so an error page that is not JSON is still reported as
  // the server's error.
  if (status >= 400) throw api_errors::fromErrorBody(status, body, api_errors::ErrorBody::Upload);
  Json reply = parseJson(body);
  if (!reply.is_object()) throw api_errors::badReply("upload reply is not an object");
  return reply;
}

// A multipart form: the text fields in order, then the file part.
MessagePtr multipartMessage(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                            ApiClient::Bytes bytes, const std::string& fileName) {
  MessagePtr msg = newMessage("POST", url);  // validates the URL the same way as every call
  SoupMultipart* form = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
  for (const auto& [k, v] : fields) soup_multipart_append_form_string(form, k.c_str(), v.c_str());
  // The bytes move into the GBytes without a copy. The form takes its own reference on append, so
  // ours is dropped right after.
  GBytes* data = toGBytes(std::move(bytes));
  soup_multipart_append_form_file(form, "file", fileName.c_str(), "application/octet-stream", data);
  g_bytes_unref(data);
  GBytes* body = nullptr;
  // Sets the multipart Content-Type with its boundary on the request.
  soup_multipart_to_message(form, soup_message_get_request_headers(msg.get()), &body);
  soup_multipart_free(form);
  // No content type is passed, since the request already has the one with the boundary; another
  // value would make the parts unreadable to the server.
  soup_io::setBody(msg.get(), nullptr, body);
  g_bytes_unref(body);
  return msg;
}

Task<Json> uploadMedia(std::shared_ptr<Impl> impl, ScopeRef scope, ApiClient::Bytes bytes, std::string fileName,
                       std::string kind, std::string purpose, ApiClient::Duration limit) {
  MessagePtr msg =
      multipartMessage(impl->baseUrl + "/media/v1/upload", {{"kind", kind}, {"purpose", purpose}}, std::move(bytes), fileName);
  auto [status, body] = co_await sendUpload(impl, std::move(scope), std::move(msg), limit);
  co_return decodeUpload(status, body);
}

Task<Json> putChunk(std::shared_ptr<Impl> impl, ScopeRef scope, std::string uploadId, int64_t index,
                    ApiClient::Bytes bytes) {
  MessagePtr msg = newMessage(
      "PUT", impl->baseUrl + url_build::path({"media", "v1", "uploads", uploadId, "chunks", static_cast<long long>(index)}));
  GBytes* data = toGBytes(std::move(bytes));
  soup_io::setBody(msg.get(), "application/octet-stream", data);
  g_bytes_unref(data);
  // A second reference, because `msg` moves into sendUpload and is gone by the time its body is
  // dropped below. Dropping it frees the chunk without waiting for the message itself to go.
  MessagePtr sent(SOUP_MESSAGE(g_object_ref(msg.get())));
  auto [status, body] = co_await sendUpload(impl, std::move(scope), std::move(msg), ApiClient::kChunkTimeout);
  soup_io::dropBody(sent.get());
  co_return decodeUpload(status, body);
}

Task<std::string> uploadImageTo(std::shared_ptr<Impl> impl, ScopeRef scope, ApiClient::Bytes bytes,
                                std::string fileName, std::string purpose, ApiClient::Duration limit) {
  MessagePtr msg = multipartMessage(impl->baseUrl + "/upload", {{"purpose", purpose}}, std::move(bytes), fileName);
  auto [status, body] = co_await sendUpload(impl, std::move(scope), std::move(msg), limit);
  // Same order as decodeUpload, but the error body is read in the Image form, and a success needs
  // a text `url`.
  if (status >= 400) throw api_errors::fromErrorBody(status, body, api_errors::ErrorBody::Image);
  const Json reply = parseJson(body);
  auto url = text(reply, "url");
  if (!url) throw api_errors::badReply("image reply without url");
  co_return *url;
}

}  // namespace

Task<Json> ApiClient::uploadMediaBytes(Bytes bytes, std::string fileName, std::string kind, std::string purpose,
                                       Duration limit) {
  // Impl and scope are handed over by value, so the upload goes on even if this handle is
  // destroyed before it ends. The other two upload calls do the same.
  return friendly(
      uploadMedia(impl_, ScopeRef(scope_), std::move(bytes), std::move(fileName), std::move(kind), std::move(purpose), limit));
}

Task<Json> ApiClient::putMediaChunk(std::string uploadId, int64_t index, Bytes bytes) {
  return friendly(putChunk(impl_, ScopeRef(scope_), std::move(uploadId), index, std::move(bytes)));
}

Task<std::string> ApiClient::uploadImage(Bytes bytes, std::string fileName, std::string purpose, Duration limit) {
  return friendly(uploadImageTo(impl_, ScopeRef(scope_), std::move(bytes), std::move(fileName), std::move(purpose), limit));
}
