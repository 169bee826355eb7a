/*
 * Runs an HTTP and WebSocket server on loopback whose routes, seed data and failures are set by
 * its callers. handle turns a libsoup message into a Request, records it, takes a matching
 * scripted fault and finds the route; the handler answers through a Responder, which passes the
 * reply to deliver to be written whole, in pieces or cut short. Sockets enter by onWebsocket and
 * live on in conns_. Areas have to be registered before a FakePlatform is built, since the
 * constructor installs and seeds them. Delays, streaming and socket traffic run on the GLib main
 * loop, which has to keep turning.
 */
#include "fake_platform.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <strings.h>

namespace fake {
namespace {

// Empty pieces are kept: "/vod/a" becomes "", "vod", "a", and a trailing slash adds one more empty
// piece, so "/vod/a/" does not match a pattern "/vod/a".
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

// Percent-decoding that keeps the text as sent when it is not valid escaping.
std::string decode(const std::string& raw, bool plusIsSpace) {
  std::string s = raw;
  // The plus signs go first, so an escaped "%2B" still comes out as a real plus.
  if (plusIsSpace) std::replace(s.begin(), s.end(), '+', ' ');
  char* d = g_uri_unescape_string(s.c_str(), nullptr);
  if (d == nullptr) return s;
  std::string out(d);
  g_free(d);
  return out;
}

bool isPlaceholder(const std::string& seg) { return seg.size() > 2 && seg.front() == '{' && seg.back() == '}'; }

// Matches path segments against a pattern; fills the named segments (decoded when `encoded`).
bool matchSegments(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
                   std::map<std::string, std::string>* params, bool encoded = false) {
  if (pattern.size() != path.size()) return false;
  std::map<std::string, std::string> found;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The path was split before decoding, so "a%2Fb" is compared as the one segment "a/b".
    const std::string value = encoded ? decode(path[i], false) : path[i];
    if (isPlaceholder(pattern[i])) {
      // A named segment needs some text: "/users/" does not match "/users/{id}".
      if (value.empty()) return false;
      found[pattern[i].substr(1, pattern[i].size() - 2)] = value;
    } else if (pattern[i] != value) {
      return false;
    }
  }
  // Written only on a full match, so a failed attempt leaves the caller's map as it was.
  if (params) *params = std::move(found);
  return true;
}

// Splits before it decodes, so an escaped "&" or "=" stays inside its value. "a=1&&b" gives a with
// "1" and b with no value; the empty piece is skipped.
std::vector<QueryParam> parseQuery(const std::string& raw) {
  std::vector<QueryParam> out;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t amp = raw.find('&', start);
    std::string piece = raw.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      if (eq == std::string::npos) {
        out.emplace_back(decode(piece, true), std::nullopt);
      } else {
        out.emplace_back(decode(piece.substr(0, eq), true), decode(piece.substr(eq + 1), true));
      }
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

Headers readHeaders(SoupMessageHeaders* h) {
  Headers out;
  soup_message_headers_foreach(
      h, [](const char* name, const char* value, gpointer data) { static_cast<Headers*>(data)->emplace_back(name, value); },
      &out);
  return out;
}

Request readRequest(SoupServerMessage* msg) {
  Request req;
  req.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  // Depending on how libsoup parsed the target the path may still be encoded; keep both forms.
  req.rawPath = g_uri_get_path(uri);
  req.pathEncoded = (g_uri_get_flags(uri) & G_URI_FLAGS_ENCODED_PATH) != 0;
  req.path = req.pathEncoded ? decode(req.rawPath, false) : req.rawPath;
  const char* q = g_uri_get_query(uri);
  // Keeps "/x?" apart from "/x", as both have an empty rawQuery.
  req.hasQueryString = q != nullptr;
  req.rawQuery = q ? q : "";
  req.query = parseQuery(req.rawQuery);
  req.headers = readHeaders(soup_server_message_get_request_headers(msg));
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  if (body != nullptr) {
    GBytes* bytes = soup_message_body_flatten(body);
    gsize len = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &len));
    if (data && len) req.body.assign(data, len);
    g_bytes_unref(bytes);
  }
  return req;
}

// Shuts both directions at socket level, beneath HTTP and TLS, so the client sees the connection
// end without a proper finish.
void shutdownSocket(SoupServerMessage* msg) {
  if (GSocket* s = soup_server_message_get_socket(msg)) g_socket_shutdown(s, TRUE, TRUE, nullptr);
}

// Two 64-bit draws of 16 hex digits each make 32 characters, and the closing NUL fills the 33rd
// byte of buf.
std::string randomToken() {
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[33];
  g_snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
             static_cast<unsigned long long>(rng()));
  return buf;
}

// A static inside a function is built on first use, so areas can register from initialisers in
// other source files whatever order those run in.
std::vector<Area>& areaList() {
  static std::vector<Area> list;
  return list;
}

}  // namespace

// ---------- small types ----------

std::optional<std::string> findHeader(const Headers& headers, const std::string& name) {
  // Names compare without regard to case, and the first match wins.
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return std::nullopt;
}

const std::string& Request::param(const std::string& name) const {
  auto it = params.find(name);
  // An unknown name becomes a 404 for the client, since handle turns an HttpError into a reply.
  if (it == params.end()) throw HttpError(404, "Not Found");
  return it->second;
}

// Gives the first value of a repeated key. A key sent without "=" yields an empty string, not
// nullopt, so hasQuery is true for "?flag".
std::optional<std::string> Request::queryValue(const std::string& key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v.value_or("");
  return std::nullopt;
}

std::vector<std::string> Request::queryValues(const std::string& key) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : query)
    if (k == key) out.push_back(v.value_or(""));
  return out;
}

bool Request::hasQuery(const std::string& key) const { return queryValue(key).has_value(); }

json Request::jsonBody() const {
  // An empty body reads as JSON null, so a route can treat the body as optional; objectBody
  // rejects it, as null is no object.
  if (body.empty()) return nullptr;
  try {
    return json::parse(body);
  } catch (const json::exception& e) {
    throw HttpError(400, std::string("body is not JSON: ") + e.what());
  }
}

std::optional<std::string> Request::bearer() const {
  auto h = header("Authorization");
  // The scheme is matched in any case. "Bearer " is 7 characters, so a header no longer than that
  // carries no token.
  if (!h || h->size() <= 7 || strncasecmp(h->c_str(), "Bearer ", 7) != 0) return std::nullopt;
  return h->substr(7);
}

json Request::objectBody() const {
  json b = jsonBody();
  if (!b.is_object()) throw HttpError(400, "请求格式错误");
  return b;
}

// Unlike Request::jsonBody, this lets the parser's own exception through, also for an empty body.
json RecordedRequest::jsonBody() const { return json::parse(body); }

Reply Reply::json(const nlohmann::json& value, int status) { return Reply{status, value.dump(), "application/json", {}}; }
Reply Reply::orderedJson(const nlohmann::ordered_json& value, int status) {
  return Reply{status, value.dump(), "application/json", {}};
}
Reply Reply::empty(int status) { return Reply{status, "", "", {}}; }
Reply Reply::error(int status, const std::string& detail) { return json(nlohmann::json{{"detail", detail}}, status); }
Reply Reply::errorDetail(int status, const nlohmann::json& detail) {
  return json(nlohmann::json{{"detail", detail}}, status);
}
Reply Reply::text(int status, std::string body, std::string contentType) {
  return Reply{status, std::move(body), std::move(contentType), {}};
}

HttpError::HttpError(int s, const std::string& d) : std::runtime_error("HTTP " + std::to_string(s) + ": " + d), status(s), detail(d) {}
// what() gets the detail as dumped text, while detail keeps the structure, which handle sends as
// it is.
HttpError HttpError::withDetail(int s, nlohmann::json d) {
  HttpError e(s, d.dump());
  e.detail = std::move(d);
  return e;
}

Fault Fault::lateHead(std::chrono::milliseconds delay) {
  Fault f;
  f.headDelay = delay;
  return f;
}
Fault Fault::trickle(size_t bytes, std::chrono::milliseconds every) {
  Fault f;
  // Zero would read as "no trickle" in deliver, so the smallest step is 1.
  f.trickleBytes = bytes == 0 ? 1 : bytes;
  f.trickleEvery = every;
  return f;
}
Fault Fault::dropAfterBody(size_t bytes, size_t step) {
  // The cut is carried out by the trickle path of deliver, hence the trickle underneath. Zero
  // means "no cut" there, so the count is raised to 1.
  Fault f = trickle(step, std::chrono::milliseconds(1));
  f.dropAfterBytes = bytes == 0 ? 1 : bytes;
  return f;
}
Fault Fault::dropBeforeHead() {
  Fault f;
  f.drop = Drop::BeforeHead;
  return f;
}
Fault Fault::dropAfterHead() {
  Fault f;
  f.drop = Drop::AfterHead;
  return f;
}
Fault Fault::reply(int status, std::string body, std::string contentType) {
  Fault f;
  f.withReplacement(Reply::text(status, std::move(body), std::move(contentType)));
  return f;
}
Fault Fault::html500() {
  return reply(500, "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
               "<body><h1>Internal Server Error</h1></body></html>",
               "text/html; charset=utf-8");
}
// The bytes ff and fe never occur in UTF-8, and c3 needs a continuation byte, which 28, a "(", is
// not. The JSON around them is well formed.
Fault Fault::invalidUtf8() { return reply(200, std::string("{\"name\":\"\xff\xfe\xc3\x28\"}")); }
Fault Fault::notJson() { return reply(200, "<html>not json</html>"); }

int64_t pathId(const Request& req, const char* name) {
  // stoll reports text without a number and numbers out of range by two kinds of logic_error.
  // HttpError is a runtime_error, so the 404 from param passes through untouched.
  try {
    return std::stoll(req.param(name));
  } catch (const std::logic_error&) {
    throw HttpError(404, "Not Found");
  }
}

namespace {
std::function<int64_t()>& wallClock() {
  // While this is empty, wallMs uses the system time; setting an empty function brings that back.
  static std::function<int64_t()> clock;
  return clock;
}
}  // namespace

int64_t wallMs() {
  if (const auto& c = wallClock()) return c();
  return g_get_real_time() / 1000;
}

void setWallClock(std::function<int64_t()> clock) { wallClock() = std::move(clock); }

// A platform's own clock goes before the shared one, so one instance can run in its own time.
int64_t FakePlatform::nowMs() const { return clock ? clock() : wallMs(); }

std::string stamp(int minutes) {
  const std::time_t t = static_cast<std::time_t>(wallSec()) + minutes * 60;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  // With its zone ("+08:00"): a time without one is read as the reader's local time, and
  // the fake and the app need not share a zone.
  std::string out(buf);
  // strftime writes the zone as "+0800"; the colon goes in two characters from the end.
  if (out.size() >= 5) out.insert(out.size() - 2, ":");
  return out;
}

// ---------- areas ----------

bool registerArea(Area area) {
  areaList().push_back(area);
  return true;
}
const std::vector<Area>& areas() { return areaList(); }

// ---------- responder ----------

Responder::Responder(FakePlatform* p, SoupServerMessage* msg, std::optional<Fault> fault, std::shared_ptr<bool> alive)
    : platform_(p), msg_(msg), fault_(std::move(fault)), alive_(std::move(alive)) {
  // This reference lasts until deliver takes it over, or until send drops it when the platform is
  // gone.
  g_object_ref(msg_);
  // The flag outlives this object: delivery may still run after the handler let go.
  auto* gone = new std::shared_ptr<bool>(gone_);
  // The closure owns a heap copy of the shared flag and deletes it when the signal goes away with
  // the message.
  g_signal_connect_data(
      msg_, "disconnected", G_CALLBACK(+[](SoupServerMessage*, gpointer data) { **static_cast<std::shared_ptr<bool>*>(data) = true; }),
      gone, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<bool>*>(data); }, GConnectFlags(0));
  // Paused, the message waits for send even after handle has returned, so a handler can answer
  // later.
  soup_server_message_pause(msg_);
}

bool Responder::clientGone() const { return *gone_; }

void Responder::send(Reply reply) {
  // The first reply wins; a second one, such as an error after the handler already answered, is
  // ignored.
  if (done_) return;
  done_ = true;
  // The platform may be destroyed while a handler still holds the responder; platform_ must not be
  // touched then.
  if (!*alive_) {
    g_object_unref(msg_);
    return;
  }
  // The rewrite runs first, so everyReply sees the rewritten body.
  if (rewrite_) rewrite_(reply);
  if (platform_->everyReply) reply.body = platform_->changed(std::move(reply.body));
  platform_->deliver(msg_, std::move(reply), fault_, gone_);  // takes our reference
}

Responder::~Responder() {
  // A handler that dropped its request without answering must not leave the client hanging.
  if (!done_) send(Reply::error(500, "the fake platform's handler gave no reply"));
}

// ---------- sockets ----------

std::vector<json> SocketConn::receivedJson() const {
  std::vector<json> out;
  for (const auto& t : received_) {
    // Frames that are not JSON are left out, so positions here can differ from those in received_.
    json j = json::parse(t, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

bool SocketConn::open() const {
  return conn_ != nullptr && soup_websocket_connection_get_state(conn_) == SOUP_WEBSOCKET_STATE_OPEN;
}

void SocketConn::sendText(const std::string& text) {
  if (!open()) return;
  if (platform_ && platform_->everyReply) {
    soup_websocket_connection_send_text(conn_, platform_->changed(text).c_str());
  } else {
    soup_websocket_connection_send_text(conn_, text.c_str());
  }
}

// Parses into ordered_json so the keys keep their order; a body that is not JSON passes unchanged.
// The result is dumped afresh, so the original spacing is lost.
std::string FakePlatform::changed(std::string body) const {
  auto j = nlohmann::ordered_json::parse(body, nullptr, false);
  if (j.is_discarded()) return body;
  everyReply(j);
  return j.dump();
}

void SocketConn::sendBinary(const std::string& bytes) {
  if (open()) soup_websocket_connection_send_binary(conn_, bytes.data(), bytes.size());
}

// Ends the connection with no close frame, as a network failure would, while close goes through
// the WebSocket closing handshake.
void SocketConn::drop() {
  if (!open()) return;
  GIOStream* stream = soup_websocket_connection_get_io_stream(conn_);
  if (G_IS_SOCKET_CONNECTION(stream)) {
    g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)), TRUE, TRUE, nullptr);
  } else {
    g_io_stream_close(stream, nullptr, nullptr);
  }
}

void SocketConn::close(int code, const std::string& reason) {
  if (open()) soup_websocket_connection_close(conn_, static_cast<gushort>(code), reason.empty() ? nullptr : reason.c_str());
}

SocketConn::~SocketConn() {
  if (conn_ == nullptr) return;
  // The callbacks hold a bare pointer to this object, and conn_ may live on if others hold
  // references, so they are disconnected first.
  for (gulong id : signals_) g_signal_handler_disconnect(conn_, id);
  g_object_unref(conn_);
}

// ---------- platform ----------

FakePlatform::FakePlatform() : FakePlatform(Options{}) {}

FakePlatform::FakePlatform(Options options) : options_(options) {
  // raw-paths: keep paths as sent, so an encoded "/" inside a segment stays inside it.
  server_ = soup_server_new("server-header", "corvane-fake ", "raw-paths", TRUE, nullptr);
  // The certificate has to be in place before the server listens with HTTPS.
  if (options_.tls) {
    makeCertificate();
  }
  soup_server_add_handler(server_, nullptr, &FakePlatform::onRequest, this, nullptr);
  GError* err = nullptr;
  auto opts = SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | (options_.tls ? SOUP_SERVER_LISTEN_HTTPS : 0));
  if (!soup_server_listen_local(server_, options_.port, opts, &err)) {
    std::string m = err ? err->message : "unknown error";
    g_clear_error(&err);
    // No destructor runs after a throwing constructor, so the server is released by hand.
    g_object_unref(server_);
    throw std::runtime_error("fake platform cannot listen: " + m);
  }
  // With port 0 the system picks a free one, so the real number is read back from the server.
  GSList* uris = soup_server_get_uris(server_);
  if (uris) port_ = static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // Every area is installed before any is seeded, so a seed can count on the routes of the others
  // being there.
  for (const Area& a : areas()) a.install(*this);
  if (options_.seed) seed();
}

FakePlatform::~FakePlatform() {
  *alive_ = false;
  // Timer callbacks point at this object, so the pending ones are removed before the members they
  // use are torn down.
  for (guint id : timers_) g_source_remove(id);
  timers_.clear();
  for (auto& c : conns_) c->close(1001, "server going away");
  conns_.clear();
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::string FakePlatform::origin() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakePlatform::wsOrigin() const {
  return std::string(options_.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_);
}

// Has openssl write a short-lived self-signed certificate and key to a temporary folder and loads
// them into the server. problem stays empty while all goes well and otherwise becomes the text of
// the exception.
void FakePlatform::makeCertificate() {
  char* dir = g_dir_make_tmp("fake-platform-tls-XXXXXX", nullptr);
  if (dir == nullptr) throw std::runtime_error("fake platform: cannot make a temporary folder for TLS");
  const std::string key = std::string(dir) + "/key.pem", cert = std::string(dir) + "/cert.pem";
  const char* argv[] = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key.c_str(), "-out", cert.c_str(), "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", nullptr};
  gint status = 0;
  GError* err = nullptr;
  gchar* errOut = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, &errOut, &status, &err);
  std::string problem;
  // A failed start and a failing exit are told apart: err explains the first, openssl's own error
  // output the second.
  if (!ran) problem = err ? err->message : "cannot run openssl";
  else if (!g_spawn_check_wait_status(status, nullptr)) problem = std::string("openssl failed: ") + (errOut ? errOut : "");
  g_clear_error(&err);
  g_free(errOut);
  GTlsCertificate* tls = nullptr;
  if (problem.empty()) {
    gchar *certText = nullptr, *keyText = nullptr;
    if (g_file_get_contents(cert.c_str(), &certText, nullptr, nullptr) &&
        g_file_get_contents(key.c_str(), &keyText, nullptr, nullptr)) {
      // certPem_ keeps the certificate alone; the key is joined only for the call that needs both.
      certPem_ = certText;
      tls = g_tls_certificate_new_from_pem((certPem_ + keyText).c_str(), -1, &err);
      if (tls == nullptr) problem = err ? err->message : "bad certificate";
      g_clear_error(&err);
    } else {
      problem = "openssl wrote no certificate";
    }
    g_free(certText);
    g_free(keyText);
  }
  // The files go whether loading worked or not, and before the folder, which g_rmdir removes only
  // when empty.
  g_remove(key.c_str());
  g_remove(cert.c_str());
  g_rmdir(dir);
  g_free(dir);
  if (tls == nullptr) {
    g_object_unref(server_);
    throw std::runtime_error("fake platform TLS: " + problem);
  }
  soup_server_set_tls_certificate(server_, tls);
  g_object_unref(tls);
}

void FakePlatform::route(const std::string& method, const std::string& pattern, Handler handler) {
  // An exception from the handler leaves before send is reached, so handle can turn it into an
  // error reply.
  routeAsync(method, pattern, [h = std::move(handler)](Request& req, std::shared_ptr<Responder> r) { r->send(h(req)); });
}

void FakePlatform::routeAsync(const std::string& method, const std::string& pattern, AsyncHandler handler) {
  routes_.push_back(Route{method, splitPath(pattern), std::move(handler)});
}

void FakePlatform::socket(const std::string& pattern, SocketHandlers handlers) {
  socketRoutes_.push_back(SocketRoute{splitPath(pattern), std::move(handlers)});
  // libsoup routes sockets by path prefix: register the literal part before the first
  // named segment; onWebsocket matches the whole pattern. (A catch-all socket handler would
  // turn every plain request into a failed handshake.)
  std::string prefix;
  const auto& segs = socketRoutes_.back().segments;
  // Index 0 is the empty piece before the first slash. "/ws/{id}/log" gives the prefix "/ws", and
  // patterns with the same prefix share one registration.
  for (size_t i = 1; i < segs.size() && !isPlaceholder(segs[i]); ++i) prefix += "/" + segs[i];
  if (prefix.empty()) prefix = "/";
  if (std::find(socketPrefixes_.begin(), socketPrefixes_.end(), prefix) != socketPrefixes_.end()) return;
  socketPrefixes_.push_back(prefix);
  soup_server_add_websocket_handler(server_, prefix.c_str(), nullptr, nullptr, &FakePlatform::onWebsocket, this, nullptr);
  // Runs before libsoup answers the handshake: the place for handshake faults.
  soup_server_add_handler(server_, prefix.c_str(), &FakePlatform::onSocketRequest, this, nullptr);
}

void FakePlatform::handshakeFault(const std::string& pattern, HandshakeFault f) {
  handshakeFaults_.push_back(ScriptedHandshake{splitPath(pattern), f});
}

void FakePlatform::rewrite(const std::string& method, const std::string& pattern,
                           std::function<void(const Request&, Reply&)> fn) {
  rewrites_.push_back(Rewrite{method, splitPath(pattern), std::move(fn)});
}

// When no fault matches, the status stays unset and libsoup goes on with the handshake.
void FakePlatform::onSocketRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
  auto* p = static_cast<FakePlatform*>(self);
  Request req = readRequest(msg);
  const auto segs = splitPath(req.rawPath);
  for (auto it = p->handshakeFaults_.begin(); it != p->handshakeFaults_.end(); ++it) {
    if (!matchSegments(it->segments, segs, nullptr, req.pathEncoded)) continue;
    // Copied first, as the erase below destroys the entry. A count of 2 serves two handshakes and
    // then goes; a count of 0 or less does not run down.
    const HandshakeFault f = it->fault;
    if (it->fault.remaining > 0 && --it->fault.remaining == 0) p->handshakeFaults_.erase(it);
    // onWebsocket will not run for a refused handshake, so it is recorded here.
    p->record(req);
    if (f.status == 0) {
      shutdownSocket(msg);
      // The socket is already shut, so this status does not reach the client; having one set stops
      // libsoup from continuing the handshake.
      soup_server_message_set_status(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
    } else {
      const std::string body = json{{"detail", "handshake refused"}}.dump();
      soup_server_message_set_status(msg, static_cast<guint>(f.status), nullptr);
      soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
    }
    return;
  }
}

void FakePlatform::fault(const std::string& method, const std::string& pattern, Fault f) {
  faults_.push_back(ScriptedFault{method, splitPath(pattern), std::move(f)});
}

// The oldest matching fault is taken, one per request, so faults queued for the same path play in
// order. An empty method fits any method.
std::optional<Fault> FakePlatform::takeFault(const std::string& method, const std::vector<std::string>& segs,
                                             bool encoded) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    if (!matchSegments(it->segments, segs, nullptr, encoded)) continue;
    Fault f = it->fault;
    if (it->fault.remaining > 0 && --it->fault.remaining == 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

// Id 0 asks for a fresh id, while a chosen id raises lastId_ when it is larger. An existing user
// with the same id is replaced.
User& FakePlatform::addUser(User user) {
  if (user.id == 0) user.id = nextId();
  lastId_ = std::max(lastId_, user.id);
  auto& slot = users_[user.id];
  slot = std::move(user);
  return slot;
}

User* FakePlatform::findUser(int64_t id) {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

const User* FakePlatform::userByPhone(const std::string& phone) const {
  for (const auto& [id, u] : users_)
    if (u.phone == phone) return &u;
  return nullptr;
}

std::string FakePlatform::issueToken(int64_t userId) {
  std::string t = randomToken();
  tokens_[t] = userId;
  return t;
}

void FakePlatform::revokeToken(const std::string& token) { tokens_.erase(token); }

void FakePlatform::adoptToken(const std::string& token, int64_t userId) { tokens_[token] = userId; }
void FakePlatform::revokeTokensOf(int64_t userId) {
  std::erase_if(tokens_, [userId](const auto& t) { return t.second == userId; });
}

std::optional<int64_t> FakePlatform::userForToken(const std::string& token) const {
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

std::pair<User, std::string> FakePlatform::signedInUser(const std::string& name, const std::string& role) {
  User u;
  u.name = name;
  u.role = role;
  // The remainder lies in 0 to 89999999, so the sum keeps 8 digits and the phone 11. With lastId_
  // at 41 the last 8 digits are 10000042.
  u.phone = "138" + std::to_string(10000000 + (lastId_ + 1) % 90000000);
  User& stored = addUser(u);
  // The caller gets a copy of the user, so changing it does not change the stored one.
  return {stored, issueToken(stored.id)};
}

// A missing token, an unknown one and one whose user is gone all read as "not signed in";
// requireUser throws a 401 in the same cases.
std::optional<User> FakePlatform::optionalUser(const Request& req) {
  auto token = req.bearer();
  if (!token) return std::nullopt;
  auto id = userForToken(*token);
  if (!id) return std::nullopt;
  User* u = findUser(*id);
  if (!u) return std::nullopt;
  return *u;
}

const User& FakePlatform::requireUser(const Request& req) {
  auto token = req.bearer();
  if (!token) throw HttpError(401, "Not authenticated");
  auto id = userForToken(*token);
  User* u = id ? findUser(*id) : nullptr;
  if (!u) throw HttpError(401, "Invalid or expired token");
  return *u;
}

// Compares the decoded path exactly, without the query. An empty method takes any.
std::vector<RecordedRequest> FakePlatform::requestsTo(const std::string& method, const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if ((method.empty() || r.method == method) && r.path == path) out.push_back(r);
  return out;
}

// An empty pattern gives the whole list. Closed connections are not filtered out, which is why
// broadcast checks open() itself.
std::vector<std::shared_ptr<SocketConn>> FakePlatform::sockets(const std::string& pattern) const {
  if (pattern.empty()) return conns_;
  const auto segs = splitPath(pattern);
  std::vector<std::shared_ptr<SocketConn>> out;
  for (const auto& c : conns_)
    if (matchSegments(segs, splitPath(c->request().rawPath), nullptr, c->request().pathEncoded)) out.push_back(c);
  return out;
}

int FakePlatform::broadcast(const std::string& pattern, const json& frame) {
  int n = 0;
  for (auto& c : sockets(pattern)) {
    if (!c->open()) continue;
    c->send(frame);
    ++n;
  }
  return n;
}

// Runs fn once on the main loop after delay, a negative one counting as 0. Pending belongs to the
// GLib source, whose destroy function deletes it whether the timer fired or was removed.
void FakePlatform::later(std::chrono::milliseconds delay, std::function<void()> fn) {
  struct Pending {
    FakePlatform* self;
    std::function<void()> fn;
    guint id = 0;
  };
  auto* p = new Pending{this, std::move(fn)};
  p->id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<int64_t>(0, delay.count())),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        auto& ids = pending->self->timers_;
        // The id is taken out before fn runs, as the destructor would otherwise try to remove a
        // source that has already ended.
        ids.erase(std::remove(ids.begin(), ids.end(), pending->id), ids.end());
        pending->fn();
        return G_SOURCE_REMOVE;
      },
      p, [](gpointer data) { delete static_cast<Pending*>(data); });
  timers_.push_back(p->id);
}

void FakePlatform::seed() {
  if (seeded_) return;
  // Set before the work, so a nested call to seed from an area returns at once.
  seeded_ = true;
  // Registration order follows link order; sort so every program seeds alike.
  std::vector<Area> sorted = areas();
  std::sort(sorted.begin(), sorted.end(), [](const Area& a, const Area& b) { return std::string(a.name) < b.name; });
  for (const Area& a : sorted) seedFirst(a.name);
}

// An area's seed can call this for another area whose data it builds on; a second call for the
// same name does nothing. Unknown names throw.
void FakePlatform::seedFirst(const std::string& area) {
  if (std::find(seededAreas_.begin(), seededAreas_.end(), area) != seededAreas_.end()) return;
  for (const Area& a : areas()) {
    if (area != a.name) continue;
    seededAreas_.push_back(area);  // before running, so a cycle cannot recurse forever
    if (a.seed) a.seed(*this);
    return;
  }
  throw std::invalid_argument("fake platform: no area named " + area);
}

// ---------- serving ----------

void FakePlatform::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
  static_cast<FakePlatform*>(self)->handle(msg);
}

void FakePlatform::record(const Request& req) {
  requests_.push_back(RecordedRequest{req.method, req.path, req.rawPath, req.rawQuery, req.hasQueryString, req.headers, req.body});
}

void FakePlatform::handle(SoupServerMessage* msg) {
  Request req = readRequest(msg);
  // Recorded before any fault or route is looked at, so requests that get no answer show up too.
  record(req);
  const auto segs = splitPath(req.rawPath);

  // Taken before the route lookup, so a fault also works, and is used up, on a path no route
  // serves.
  std::optional<Fault> fault = takeFault(req.method, segs, req.pathEncoded);
  auto responder = std::shared_ptr<Responder>(new Responder(this, msg, fault, alive_));
  // Each match overwrites rewrite_, so the latest rewrite wins and they do not add up. The request
  // is copied, since the reply may come after handle returns; its params are still empty at this
  // point.
  for (const Rewrite& r : rewrites_) {
    if ((r.method.empty() || r.method == req.method) && matchSegments(r.segments, segs, nullptr, req.pathEncoded)) {
      responder->rewrite_ = [fn = r.fn, req](Reply& reply) { fn(req, reply); };
    }
  }
  // The route does not run, so its side effects do not happen either. Without a replacement the
  // client gets an empty 200.
  if (fault && !fault->runRoute) {
    responder->send(fault->replacement.value_or(Reply::empty(200)));
    return;
  }
  const Route* found = nullptr;
  // Tells a known path with the wrong method, a 405, from an unknown path, a 404.
  bool pathKnown = false;
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {  // the latest route wins
    const Route& r = *it;
    std::map<std::string, std::string> params;
    if (!matchSegments(r.segments, segs, &params, req.pathEncoded)) continue;
    pathKnown = true;
    if (r.method != req.method) continue;
    found = &r;
    req.params = std::move(params);
    break;
  }
  if (!found) {
    responder->send(pathKnown ? Reply::error(405, "Method Not Allowed") : Reply::error(404, "Not Found"));
    return;
  }
  // The order of the catches matters, as the last one would take all three kinds. If the handler
  // had already replied, send ignores the error reply. Errors thrown later, from a timer or
  // another callback, do not come through here.
  try {
    found->handler(req, responder);
  } catch (const HttpError& e) {
    responder->send(Reply::json(json{{"detail", e.detail}}, e.status));
  } catch (const json::exception& e) {
    responder->send(Reply::error(400, std::string("bad request: ") + e.what()));
  } catch (const std::exception& e) {
    responder->send(Reply::error(500, std::string("fake platform error: ") + e.what()));
  }
}

// With streamed set only the head is prepared and the caller appends the body itself. The reply's
// own headers go in first, so a non-empty contentType replaces a Content-Type among them.
void FakePlatform::writeHead(SoupServerMessage* msg, const Reply& reply, bool streamed) {
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  for (const auto& [k, v] : reply.headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
  soup_server_message_set_status(msg, reply.status, nullptr);
  if (!reply.withLength) {
    if (!reply.contentType.empty()) soup_message_headers_replace(h, "Content-Type", reply.contentType.c_str());
    // Chunked encoding means the client is not told the size in advance, even when the whole body
    // is already at hand.
    soup_message_headers_set_encoding(h, SOUP_ENCODING_CHUNKED);
    if (!streamed) {
      SoupMessageBody* out = soup_server_message_get_response_body(msg);
      if (!reply.body.empty()) soup_message_body_append(out, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
      soup_message_body_complete(out);
    }
    return;
  }
  if (!streamed) {
    // A reply with neither body nor type, such as Reply::empty gives, sets no content at all.
    if (!reply.body.empty() || !reply.contentType.empty())
      soup_server_message_set_response(msg, reply.contentType.empty() ? nullptr : reply.contentType.c_str(),
                                       SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
    return;
  }
  if (!reply.contentType.empty()) soup_message_headers_replace(h, "Content-Type", reply.contentType.c_str());
  // The full size is promised here even if deliver then sends less, which is how a client can
  // notice the cut.
  soup_message_headers_set_encoding(h, SOUP_ENCODING_CONTENT_LENGTH);
  soup_message_headers_set_content_length(h, static_cast<goffset>(reply.body.size()));
}

// Takes over the caller's reference to msg, then gives it up or hands it to a callback. A fault is
// applied in a fixed order: the delay, a cut before the head, a cut after it, then the trickle;
// without these the reply goes out whole.
void FakePlatform::deliver(SoupServerMessage* msg, Reply reply, const std::optional<Fault>& fault,
                           std::shared_ptr<bool> gone) {
  if (fault && fault->headDelay.count() > 0) {
    Fault rest = *fault;
    // With the delay set to zero, the second call skips this branch and applies the rest of the
    // fault.
    rest.headDelay = std::chrono::milliseconds(0);
    later(fault->headDelay, [this, msg, reply = std::move(reply), rest, gone]() mutable {
      deliver(msg, std::move(reply), rest, gone);
    });
    return;
  }
  // The client may have left during a delay or before a late answer; then only the reference is
  // given back.
  if (*gone) {
    g_object_unref(msg);
    return;
  }
  const Fault::Drop drop = fault ? fault->drop : Fault::Drop::None;
  if (drop == Fault::Drop::BeforeHead) {
    shutdownSocket(msg);
    soup_server_message_set_status(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
    // Unpausing lets libsoup carry on and end the message over the socket that was shut.
    soup_server_message_unpause(msg);
    g_object_unref(msg);
    return;
  }
  if (drop == Fault::Drop::AfterHead) {
    writeHead(msg, reply, true);
    // Once the head is on the wire, cut the connection before any body byte.
    g_signal_connect(msg, "wrote-headers", G_CALLBACK(+[](SoupServerMessage* m, gpointer) {
                       shutdownSocket(m);
                       // Completing the body keeps libsoup from waiting for pieces that will not
                       // come.
                       soup_message_body_complete(soup_server_message_get_response_body(m));
                     }),
                     nullptr);
    soup_server_message_unpause(msg);
    g_object_unref(msg);
    return;
  }
  if (fault && fault->trickleBytes > 0) {
    // The head goes first because it reads the body's full size, and the lines below move the body
    // away and may shorten it. A 1000-byte body cut at 300 still announces 1000.
    writeHead(msg, reply, true);
    auto body = std::make_shared<std::string>(std::move(reply.body));
    // A cut mid-body: the head promised the whole, only the first bytes come.
    if (fault->dropAfterBytes > 0) body->resize(std::min(body->size(), fault->dropAfterBytes));
    streamBody(msg, body, 0, fault->trickleBytes, fault->trickleEvery, gone, fault->dropAfterBytes > 0);
    return;
  }
  writeHead(msg, reply, false);
  soup_server_message_unpause(msg);
  g_object_unref(msg);
}

// Appends one piece per call and schedules itself for the next, so other requests are served in
// between. A 10-byte body with step 4 goes out as 4, 4 and 2 bytes. An empty body ends on the
// first call.
void FakePlatform::streamBody(SoupServerMessage* msg, std::shared_ptr<std::string> body, size_t offset, size_t step,
                              std::chrono::milliseconds every, std::shared_ptr<bool> gone, bool cut) {
  if (*gone) {
    g_object_unref(msg);
    return;
  }
  SoupMessageBody* out = soup_server_message_get_response_body(msg);
  // offset does not pass the size, so the subtraction cannot wrap.
  const size_t n = std::min(step, body->size() - offset);
  if (n > 0) soup_message_body_append(out, SOUP_MEMORY_COPY, body->data() + offset, n);
  offset += n;
  if (offset >= body->size()) {
    if (cut) {
      // Once the last bytes are written, cut the connection short of the promised length.
      soup_server_message_unpause(msg);
      // The short wait gives libsoup time to write the last piece; shutting the socket at once
      // could lose it. The client may leave meanwhile, hence the second look at gone.
      later(std::chrono::milliseconds(20), [msg, gone] {
        if (!*gone) shutdownSocket(msg);
        g_object_unref(msg);
      });
      return;
    }
    soup_message_body_complete(out);
    soup_server_message_unpause(msg);
    g_object_unref(msg);
    return;
  }
  soup_server_message_unpause(msg);
  // The reference to msg travels with the callback until the last piece.
  later(every, [this, msg, body, offset, step, every, gone, cut] { streamBody(msg, body, offset, step, every, gone, cut); });
}

void FakePlatform::onWebsocket(SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* conn,
                               gpointer self) {
  auto* p = static_cast<FakePlatform*>(self);
  Request req = readRequest(msg);
  p->record(req);  // the handshake, so tests see the socket's query and headers too
  const auto segs = splitPath(req.rawPath);
  const SocketRoute* route = nullptr;
  // The latest registration wins, as for routes. libsoup matched only the literal prefix, so a
  // path can still fit no pattern here.
  for (auto it = p->socketRoutes_.rbegin(); it != p->socketRoutes_.rend(); ++it) {
    const SocketRoute& s = *it;
    if (matchSegments(s.segments, segs, &req.params, req.pathEncoded)) {
      route = &s;
      break;
    }
  }
  if (route == nullptr) {
    soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "no such socket");
    return;
  }
  auto c = std::shared_ptr<SocketConn>(new SocketConn());
  c->path_ = req.path;
  c->request_ = std::move(req);
  // The extra reference keeps the connection usable after this callback returns.
  c->conn_ = SOUP_WEBSOCKET_CONNECTION(g_object_ref(conn));
  c->platform_ = p;
  // conns_ keeps the SocketConn alive, which the bare pointer in Ctx relies on.
  p->conns_.push_back(c);
  SocketConn* raw = c.get();
  const SocketHandlers* handlers = &route->handlers;
  struct Ctx {
    SocketConn* conn;
    SocketHandlers handlers;
  };
  // The handlers are copied so that later route registrations cannot move them away.
  auto* ctx = new Ctx{raw, *handlers};
  // Only the "message" closure frees ctx; the "closed" closure shares it. Giving both the deleter
  // would free it twice.
  GClosureNotify freeCtx = [](gpointer data, GClosure*) { delete static_cast<Ctx*>(data); };
  raw->signals_.push_back(g_signal_connect_data(
      conn, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
        auto* x = static_cast<Ctx*>(data);
        // Binary frames are neither kept nor passed on.
        if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize len = 0;
        const char* d = static_cast<const char*>(g_bytes_get_data(bytes, &len));
        std::string text(d ? d : "", len);
        // Text and time are pushed together, so the two lists keep matching positions, and before
        // onText, so the handler finds its own frame there.
        x->conn->received_.push_back(text);
        FakePlatform* p = x->conn->platform_;
        x->conn->receivedAt_.push_back(p ? p->nowMs() : wallMs());
        if (x->handlers.onText) x->handlers.onText(*x->conn, text);
      }),
      ctx, freeCtx, GConnectFlags(0)));
  raw->signals_.push_back(g_signal_connect(conn, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                                             auto* x = static_cast<Ctx*>(data);
                                             if (x->handlers.onClose) x->handlers.onClose(*x->conn);
                                           }),
                                           ctx));
  // Called last: the connection is in conns_ and its signals are connected, so the handler can
  // already send on it or find it through sockets.
  if (handlers->onOpen) handlers->onOpen(*raw);
}

}  // namespace fake
