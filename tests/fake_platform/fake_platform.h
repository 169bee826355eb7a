// The fake platform: a real SoupServer on 127.0.0.1 with an in-memory model, bearer-token
// auth, WebSocket endpoints and scriptable faults. Tests run it on the main loop they drive;
// the fake-platform program serves it for `make run`.
//
// How to add an area (a source file, and a header when tests need its model):
//
//   // tests/fake_platform/area_orders.h
//   #include "fake_platform.h"
//   namespace area_orders {
//   struct Model { std::map<std::string, nlohmann::json> orders; };  // this area's data
//   }
//
//   // tests/fake_platform/area_orders.cc
//   #include "area_orders.h"
//   namespace area_orders {
//   void install(fake::FakePlatform& p) {                           // routes and sockets
//     p.route("GET", "/orders/{no}", [&p](fake::Request& req) {
//       auto& m = p.model<Model>();
//       // 401 unless signed in; another user's order is as missing as an unknown one
//       return fake::Reply::json(fake::ownedBy(p.requireUser(req), m.orders, req.param("no"), "订单不存在"));
//     });
//     p.socket("/ws/orders/{no}", {.onOpen = [](fake::SocketConn& c) { ... }});
//   }
//   void seed(fake::FakePlatform& p) { p.model<Model>().orders["A1"] = ...; }  // make run data
//   }  // namespace area_orders
//   FAKE_PLATFORM_AREA(orders, area_orders::install, area_orders::seed);
//
// Every FakePlatform installs every registered area's routes; seed data is loaded only on
// `seed()` (the program's --seed), so tests start from an empty model and add what they need.
// Seeds run in area-name order; a seed that needs another area's data first calls
// `p.seedFirst("shops")`. Per-user seed data belongs to the demo user
// (area_auth::demoUser). When two routes match, the one added last wins, so a test can
// replace an area's route with its own. An area that uses another's data includes that
// area's header and reaches it through `p.model<other::Model>()`.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fake {

using json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;
// One query parameter as sent; a bare key ("?a&b=1" → a) has no value.
using QueryParam = std::pair<std::string, std::optional<std::string>>;

// Case-insensitive header lookup (first match).
std::optional<std::string> findHeader(const Headers& headers, const std::string& name);

// A request as the server received it. `rawQuery` is exactly what the client sent; `path`
// is percent-decoded; `params` and `query` are decoded. `rawPath` is the path as libsoup
// kept it: still encoded when `pathEncoded` (then an encoded "/" stays inside its segment),
// else already decoded by libsoup.
struct Request {
  std::string method;
  std::string path;
  std::string rawPath;
  bool pathEncoded = false;
  std::string rawQuery;  // without "?"; empty when there was none
  bool hasQueryString = false;  // "?" present (even if empty)
  std::vector<QueryParam> query;  // in order, repeated keys kept
  Headers headers;  // in the order received
  std::string body;
  std::map<std::string, std::string> params;  // named path segments, decoded

  std::optional<std::string> header(const std::string& name) const { return findHeader(headers, name); }
  const std::string& param(const std::string& name) const;  // throws HttpError 404 when absent
  // First value of a key (a bare key gives ""), or nullopt when the key is absent.
  std::optional<std::string> queryValue(const std::string& key) const;
  std::vector<std::string> queryValues(const std::string& key) const;
  bool hasQuery(const std::string& key) const;
  // The body as JSON; throws HttpError 400 when it is not JSON (an empty body gives null).
  json jsonBody() const;
  // The body, which must be a JSON object; throws HttpError 400 otherwise.
  json objectBody() const;
  // The token of an "Authorization: Bearer <token>" header.
  std::optional<std::string> bearer() const;
};

// What a handler answers.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Headers headers;
  bool withLength = true;  // false: the body goes chunked, without a Content-Length

  static Reply json(const nlohmann::json& value, int status = 200);
  // The same with the members of its objects in the order given (not sorted).
  static Reply orderedJson(const nlohmann::ordered_json& value, int status = 200);
  static Reply empty(int status = 204);
  // {"detail": "<text>"} with the status, the way the real server reports errors.
  static Reply error(int status, const std::string& detail);
  // {"detail": {...}} (for example {"message": ..., "code": 1234}).
  static Reply errorDetail(int status, const nlohmann::json& detail);
  static Reply text(int status, std::string body, std::string contentType);
};

// Thrown by a handler to answer an error; the body is {"detail": ...}.
struct HttpError : std::runtime_error {
  HttpError(int status, const std::string& detail);
  HttpError(int status, const char* detail) : HttpError(status, std::string(detail)) {}
  // {"detail": {...}}: a map detail, e.g. {"message": ..., "code": 1234}.
  static HttpError withDetail(int status, nlohmann::json detail);
  int status;
  nlohmann::json detail;
};

// A fault scripted for a path. The fault either changes how the route's own reply is
// delivered (late head, trickle, drop) or replaces the reply (status/body factories).
struct Fault {
  enum class Drop { None, BeforeHead, AfterHead };
  std::chrono::milliseconds headDelay{0};  // wait before the status line and headers
  size_t trickleBytes = 0;  // when > 0: body sent this many bytes every `trickleEvery`
  std::chrono::milliseconds trickleEvery{0};
  Drop drop = Drop::None;  // AfterHead: headers (with the full Content-Length) and no body
  size_t dropAfterBytes = 0;  // when > 0: the connection is cut once this much body went out
  std::optional<Reply> replacement;  // answered instead of the route's reply
  bool runRoute = true;  // whether the route still runs (its side effects happen)
  int remaining = -1;  // how many requests it hits; -1 = every one

  static Fault lateHead(std::chrono::milliseconds delay);
  static Fault trickle(size_t bytes, std::chrono::milliseconds every);
  static Fault dropBeforeHead();
  static Fault dropAfterHead();
  // The head and `bytes` of the body (in steps of `step`), then the connection is cut.
  static Fault dropAfterBody(size_t bytes, size_t step = 1024);
  static Fault reply(int status, std::string body, std::string contentType = "application/json");
  static Fault html500();  // 500 with an HTML page
  static Fault invalidUtf8();  // 200, application/json, bytes that are not UTF-8
  static Fault notJson();  // 200, application/json, text that is not JSON

  Fault& times(int n) {
    remaining = n;
    return *this;
  }
  Fault& withoutRoute() {
    runRoute = false;
    return *this;
  }
  Fault& withReplacement(Reply r) {
    replacement = std::move(r);
    runRoute = false;
    return *this;
  }
};

struct User {
  int64_t id = 0;
  std::string phone;
  std::string name;
  std::string role = "customer";
};

// What the server recorded of one request.
struct RecordedRequest {
  std::string method;
  std::string path;  // percent-decoded (see Request)
  std::string rawPath;
  std::string rawQuery;  // as sent
  bool hasQueryString = false;
  Headers headers;
  std::string body;

  std::optional<std::string> header(const std::string& name) const { return findHeader(headers, name); }
  nlohmann::json jsonBody() const;  // throws on non-JSON
};

class FakePlatform;

// A reply that a handler sends later (long polls, replies that wait for an event).
// The request stays open until send(); sending twice or after the client left is ignored.
class Responder {
 public:
  void send(Reply reply);
  bool done() const { return done_; }
  bool clientGone() const;
  ~Responder();

 private:
  friend class FakePlatform;
  Responder(FakePlatform* p, SoupServerMessage* msg, std::optional<Fault> fault, std::shared_ptr<bool> alive);
  FakePlatform* platform_;
  SoupServerMessage* msg_;  // a reference held until done
  std::optional<Fault> fault_;
  std::shared_ptr<bool> alive_;  // false once the platform is gone
  std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
  bool done_ = false;
  std::function<void(Reply&)> rewrite_;  // a reply rewrite that matched the request
};

using Handler = std::function<Reply(Request&)>;
using AsyncHandler = std::function<void(Request&, std::shared_ptr<Responder>)>;

// One accepted WebSocket connection.
class SocketConn {
 public:
  const std::string& path() const { return path_; }
  const Request& request() const { return request_; }  // the handshake: query, headers, params
  const std::vector<std::string>& received() const { return received_; }  // text frames from the client
  // When each text frame arrived, in milliseconds of the platform's clock.
  const std::vector<int64_t>& receivedAt() const { return receivedAt_; }
  std::vector<nlohmann::json> receivedJson() const;  // frames that parse as JSON
  bool open() const;
  void sendText(const std::string& text);
  void sendBinary(const std::string& bytes);
  // Cuts the connection without a close frame, as a lost network does.
  void drop();
  void send(const nlohmann::json& frame) { sendText(frame.dump()); }
  void close(int code = 1000, const std::string& reason = "");
  // Free for the area's per-connection state (for example the authenticated user id).
  std::map<std::string, nlohmann::json> state;
  ~SocketConn();

 private:
  friend class FakePlatform;
  SocketConn() = default;
  std::string path_;
  Request request_;
  SoupWebsocketConnection* conn_ = nullptr;
  std::vector<std::string> received_;
  std::vector<int64_t> receivedAt_;
  std::vector<gulong> signals_;
  FakePlatform* platform_ = nullptr;
};

struct SocketHandlers {
  std::function<void(SocketConn&)> onOpen = {};
  std::function<void(SocketConn&, const std::string&)> onText = {};
  std::function<void(SocketConn&)> onClose = {};
};

class FakePlatform {
 public:
  struct Options {
    uint16_t port = 0;  // 0 = any free port
    bool tls = false;  // https with a self-signed certificate made for this run
    bool seed = false;  // load every area's seed data
  };
  FakePlatform();
  explicit FakePlatform(Options options);
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  uint16_t port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:PORT" (https with tls)
  std::string wsOrigin() const;  // "ws://127.0.0.1:PORT" (wss with tls)
  // The self-signed certificate in PEM (tls only), for tests that trust it on purpose.
  const std::string& certificatePem() const { return certPem_; }

  // Routes. A pattern is a path with named segments: "/orders/{no}/events".
  void route(const std::string& method, const std::string& pattern, Handler handler);
  void routeAsync(const std::string& method, const std::string& pattern, AsyncHandler handler);
  // WebSocket endpoint; the pattern has the same form.
  void socket(const std::string& pattern, SocketHandlers handlers);

  // Faults: the first fault whose method ("" = any) and pattern match a request applies.
  void fault(const std::string& method, const std::string& pattern, Fault f);
  // Faults of a socket's handshake: refused with a status, or the connection cut before
  // any answer. `times` handshakes (-1: every one).
  struct HandshakeFault {
    int status = 403;  // 0: cut the connection instead
    int remaining = -1;
  };
  void handshakeFault(const std::string& pattern, HandshakeFault f);
  // Changes the replies of every route matching method and pattern before they are sent.
  void rewrite(const std::string& method, const std::string& pattern, std::function<void(const Request&, Reply&)> fn);
  // The clock socket frames are stamped with (milliseconds); the real clock by default.
  std::function<int64_t()> clock;
  // That clock, else the platforms' wall clock (wallMs()).
  int64_t nowMs() const;
  // Changes the JSON of every reply and of every text frame a socket sends (after a
  // route's rewrite), in its member order: hostile replies everywhere at once, e.g. the
  // program's --set username=5. Bodies that are not JSON pass untouched.
  std::function<void(nlohmann::ordered_json&)> everyReply;
  void clearFaults() { faults_.clear(); }

  // Users and tokens.
  User& addUser(User user);  // id 0 → a fresh id
  User* findUser(int64_t id);
  // The user with this phone, or null.
  const User* userByPhone(const std::string& phone) const;
  std::string issueToken(int64_t userId);
  void revokeToken(const std::string& token);
  // A token of a shape the test or area made itself, live for the user from now on.
  void adoptToken(const std::string& token, int64_t userId);
  void revokeTokensOf(int64_t userId);
  std::optional<int64_t> userForToken(const std::string& token) const;
  // A fresh user with a live token (for tests).
  std::pair<User, std::string> signedInUser(const std::string& name = "测试用户", const std::string& role = "customer");
  // The request's user; throws HttpError 401 {"detail": ...} for a missing, unknown or revoked token.
  const User& requireUser(const Request& req);
  std::optional<User> optionalUser(const Request& req);

  // One instance of each area's model, made on first use.
  template <typename M>
  M& model() {
    auto& slot = models_[std::type_index(typeid(M))];
    if (!slot) slot = std::shared_ptr<void>(new M(), [](void* p) { delete static_cast<M*>(p); });
    return *static_cast<M*>(slot.get());
  }
  int64_t nextId() { return ++lastId_; }

  // Recording: every request in arrival order, WebSocket handshakes included.
  const std::vector<RecordedRequest>& requests() const { return requests_; }
  std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
  void clearRequests() { requests_.clear(); }

  // Sockets, in connection order; `pattern` "" gives all.
  std::vector<std::shared_ptr<SocketConn>> sockets(const std::string& pattern = "") const;
  // Sends a frame to every open connection matching the pattern; returns how many got it.
  int broadcast(const std::string& pattern, const nlohmann::json& frame);

  // Runs `fn` after `delay` on the main loop; cancelled when the platform goes away.
  void later(std::chrono::milliseconds delay, std::function<void()> fn);

  // Loads every registered area's seed data (once).
  void seed();
  // Loads one area's seed data now unless it is loaded already (for seeds that build on
  // another area's data). Throws for an unknown area.
  void seedFirst(const std::string& area);

 private:
  friend class Responder;
  friend class SocketConn;
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    AsyncHandler handler;
  };
  struct SocketRoute {
    std::vector<std::string> segments;
    SocketHandlers handlers;
  };
  struct ScriptedFault {
    std::string method;
    std::vector<std::string> segments;
    Fault fault;
  };
  struct ScriptedHandshake {
    std::vector<std::string> segments;
    HandshakeFault fault;
  };
  struct Rewrite {
    std::string method;
    std::vector<std::string> segments;
    std::function<void(const Request&, Reply&)> fn;
  };
  static void onSocketRequest(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer self);

  static void onRequest(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer self);
  static void onWebsocket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection*, gpointer self);
  void handle(SoupServerMessage* msg);
  // `body` through everyReply when it is JSON.
  std::string changed(std::string body) const;
  void record(const Request& req);
  void deliver(SoupServerMessage* msg, Reply reply, const std::optional<Fault>& fault, std::shared_ptr<bool> gone);
  void writeHead(SoupServerMessage* msg, const Reply& reply, bool streamed);
  void streamBody(SoupServerMessage* msg, std::shared_ptr<std::string> body, size_t offset, size_t step,
                  std::chrono::milliseconds every, std::shared_ptr<bool> gone, bool cut = false);
  std::optional<Fault> takeFault(const std::string& method, const std::vector<std::string>& segs, bool encoded);
  void makeCertificate();

  Options options_;
  SoupServer* server_ = nullptr;
  uint16_t port_ = 0;
  std::string certPem_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<Route> routes_;
  std::vector<SocketRoute> socketRoutes_;
  std::vector<ScriptedFault> faults_;
  std::vector<ScriptedHandshake> handshakeFaults_;
  std::vector<Rewrite> rewrites_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::shared_ptr<SocketConn>> conns_;
  std::map<int64_t, User> users_;
  std::map<std::string, int64_t> tokens_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> models_;
  std::vector<guint> timers_;
  int64_t lastId_ = 1000;
  bool seeded_ = false;
  std::vector<std::string> seededAreas_;
  std::vector<std::string> socketPrefixes_;
};

// Area registration (see the top of this file).
struct Area {
  const char* name;
  void (*install)(FakePlatform&);
  void (*seed)(FakePlatform&);  // may be null
};
bool registerArea(Area area);
const std::vector<Area>& areas();

// Records kept as server JSON with a "user_id": the one under `key` when it belongs to
// `me`. Another user's answers 404 exactly as a missing one does, so ids of others
// cannot be probed.
template <class Map>
json& ownedBy(const User& me, Map& all, const typename Map::key_type& key, const char* missing) {
  auto it = all.find(key);
  if (it == all.end() || it->second["user_id"] != me.id) throw HttpError(404, missing);
  return it->second;
}

// The wall clock of every fake platform in the process, in milliseconds since the epoch:
// the real one unless a test set another, so that the app and the platform date alike
// (test_loop::ShiftedClock). Areas read the time of day and the date from it, not std::time.
int64_t wallMs();
inline int64_t wallSec() { return wallMs() / 1000; }
void setWallClock(std::function<int64_t()> clock);  // nullptr: the real clock again

// "2025-03-07T09:05:00+08:00": now plus `minutes`, local time with its offset.
std::string stamp(int minutes = 0);

// A path parameter as a number; anything else names nothing here: 404.
int64_t pathId(const Request& req, const char* name = "id");

}  // namespace fake

#define FAKE_PLATFORM_AREA(name, installFn, seedFn) \
  [[maybe_unused]] static const bool fake_platform_area_##name = ::fake::registerArea({#name, installFn, seedFn})
