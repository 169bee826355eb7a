// How every call travels: headers, URLs, bodies, reply decoding and the error conversion,
// all over real HTTP against the fake platform.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "runtime/cancel_scope.h"
#include "support/signed_in.h"

namespace {

using namespace std::chrono_literals;
using Json = ApiClient::Json;

// Sends calls through the client over real HTTP and checks what the server received and what the
// caller got back. The echo routes supply plain replies, and faults set on the fake platform
// replace them with broken, late or refused ones. Failures are compared by status and message,
// where status 0 marks a failure that is not the server's own error answer. Later tests cover
// deadlines, the sign-out rule for 401 replies and the cancelling of calls by scope; the last ones
// check URL helpers and error texts without a server.
class TransportTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    fp.route("GET", "/t/echo", [](fake::Request&) { return fake::Reply::json({{"ok", true}}); });
    fp.route("POST", "/t/echo", [](fake::Request& r) { return fake::Reply::json(r.jsonBody()); });
  }
  // Refers into the platform's own list, so tests read it anew after a call instead of keeping the
  // reference.
  const fake::RecordedRequest& last() { return fp.requests().back(); }
};

TEST_F(TransportTest, DefaultHeadersAndCallerHeadersWin) {
  signIn();
  // testSession replaces the whole session, so the shop is added to a copy of the current one; a
  // session with only a shop id would lose the token.
  ApiClient::TestSession withShop = session();
  withShop.shopId = 77;
  api.testSession(withShop);
  EXPECT_EQ(run(api.requestJson("GET", "/t/echo")), Json({{"ok", true}}));
  EXPECT_EQ(last().header("Content-Type"), "application/json");
  EXPECT_EQ(last().header("Authorization"), "Bearer " + *api.token());
  EXPECT_EQ(last().header("X-Shop-Id"), "77");
  EXPECT_EQ(last().header("X-App-Build"), KV_BUILD_NUMBER);

  ApiClient::CallOptions opts;
  opts.headers = {{"Authorization", "Bearer other"}, {"X-Extra", "1"}};
  run(api._request("GET", "/t/echo", opts));
  EXPECT_EQ(last().header("Authorization"), "Bearer other");
  EXPECT_EQ(last().header("X-Extra"), "1");

  // With an empty session the two headers are absent, not sent with empty values.
  api.testSession({});
  run(api.requestJson("GET", "/t/echo"));
  EXPECT_FALSE(last().header("Authorization"));
  EXPECT_FALSE(last().header("X-Shop-Id"));
}

TEST_F(TransportTest, JsonBodyKeepsOrderAndDeclaresUtf8) {
  // The keys are deliberately out of alphabetical order: a JSON type that sorts its members would
  // send "a" first. The null member must travel too.
  Json body = {{"z", 1}, {"a", "点"}, {"m", nullptr}};
  run(api.requestJson("POST", "/t/echo", {.body = body}));
  EXPECT_EQ(last().body, body.dump());
  EXPECT_EQ(last().header("Content-Type"), "application/json; charset=utf-8");
}

// No map leaves the path's query alone, while an empty map removes it. Inside a map, a value of
// monostate or empty text sends the bare name, a list repeats its name, spaces become %20 rather
// than +, and number(30) is written 30.0.
TEST_F(TransportTest, QueryMapRules) {
  struct Case {
    std::string path;
    std::optional<url_build::Query> query;
    std::string sent;  // the raw query the server saw
    // Tells "/t/echo?" from "/t/echo", since the raw query is empty for both.
    bool hasQuery;
  };
  const std::vector<Case> cases = {
      {"/t/echo?a=1", std::nullopt, "a=1", true},
      {"/t/echo?a=1", url_build::Query{{"b", "2"}}, "b=2", true},  // the map replaces the path's query
      {"/t/echo?a=1", url_build::Query{}, "", false},
      {"/t/echo",
       url_build::Query{{"n", std::monostate{}}, {"e", ""}, {"tag", std::vector<std::string>{"x", "y z"}}},
       "n&e&tag=x&tag=y%20z", true},
      {"/t/echo", url_build::Query{{"q", "川菜&面"}, {"lat", url_build::number(30)}, {"lng", url_build::number(0.1)}},
       "q=%E5%B7%9D%E8%8F%9C%26%E9%9D%A2&lat=30.0&lng=0.1", true},
  };
  for (const auto& c : cases) {
    run(api.requestJson("GET", c.path, {.body = {}, .query = c.query}));
    EXPECT_EQ(last().rawQuery, c.sent) << c.path;
    EXPECT_EQ(last().hasQueryString, c.hasQuery) << c.path;
  }
}

TEST_F(TransportTest, PathSegmentsAreEncodedAndDotSegmentsRefused) {
  fp.route("GET", "/t/items/{id}", [](fake::Request&) { return fake::Reply::json({{"ok", true}}); });
  // Unescaped, the slash would start another segment and the question mark a query; escaped, the
  // text reaches the {id} route as one segment.
  EXPECT_EQ(run(api.requestJson("GET", url_build::path({"t", "items", "a/b?c 点"}))), Json({{"ok", true}}));
  EXPECT_EQ(last().rawPath, "/t/items/a%2Fb%3Fc%20%E7%82%B9");
  EXPECT_EQ(url_build::path({"auth", "login-devices", 42}), "/auth/login-devices/42");
  for (const char* bad : {"..", ".", ""}) {
    EXPECT_THROW(url_build::path({"t", "items", bad}), url_build::BadSegment) << bad;
  }
  // A refused segment inside a call is a format failure, not a request.
  EXPECT_EQ(failure(api.cancelQrLogin("..")).message, api_errors::kFormat);
  // The one request is the items call above, so the refused segment sent nothing.
  EXPECT_TRUE(fp.requests().size() == 1);
}

// A server text is shown when it contains Chinese, even mixed as in "余额不足 x". Plain English, a
// missing message or a detail of another shape gives the default text with the status, except for
// 401, which gets the signed-out text. A reply whose body can't be read has status 0.
TEST_F(TransportTest, ReplyDecoding) {
  struct Case {
    fake::Fault fault;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {fake::Fault::notJson(), 0, "返回内容读不出来,请稍后再试"},  // says what happened, blames no network
      {fake::Fault::invalidUtf8(), 0, api_errors::kFormat},
      {fake::Fault::html500(), 500, "请求失败(500)"},
      {fake::Fault::reply(422, R"({"detail":"手机号不对"})"), 422, "手机号不对"},
      {fake::Fault::reply(409, R"({"detail":{"message":"余额不足","code":4012}})"), 409, "余额不足"},
      {fake::Fault::reply(409, R"({"detail":{"message":"余额不足 x","code":"E1"}})"), 409, "余额不足 x"},
      // A server's English is for developers: the page gets the default text.
      {fake::Fault::reply(404, R"({"detail":"Not Found"})"), 404, "请求失败(404)"},
      {fake::Fault::reply(409, R"({"detail":{"message":"x","code":7}})"), 409, "请求失败(409)"},
      {fake::Fault::reply(401, R"({"detail":"Invalid or expired token"})"), 401, api_errors::kSignedOut},
      {fake::Fault::reply(401, "<html>401</html>"), 401, api_errors::kSignedOut},
      {fake::Fault::reply(401, R"({"detail":"验证码错误或已过期"})"), 401, "验证码错误或已过期"},
      {fake::Fault::reply(400, R"({"detail":{"code":7}})"), 400, "请求失败(400)"},
      {fake::Fault::reply(400, R"({"detail":[1,2]})"), 400, "请求失败(400)"},
      {fake::Fault::reply(400, R"(["detail"])"), 400, "请求失败(400)"},
  };
  for (const auto& c : cases) {
    // These faults are not limited with times(1), so the previous round's is dropped before the
    // next is set.
    fp.clearFaults();
    fp.fault("GET", "/t/echo", c.fault);
    const ApiException e = failure(api.requestJson("GET", "/t/echo"));
    EXPECT_EQ(e.status, c.status) << c.message;
    EXPECT_EQ(e.message, c.message);
  }
  fp.clearFaults();
  fp.fault("GET", "/t/echo", fake::Fault::reply(409, R"({"detail":{"message":"余额不足","code":4012}})"));
  const ApiException withCode = failure(api.requestJson("GET", "/t/echo"));
  // A numeric code is kept as a number, and detail holds the whole object, so callers can read
  // further members.
  EXPECT_EQ(withCode.code, 4012);
  EXPECT_EQ(withCode.detail, Json({{"message", "余额不足"}, {"code", 4012}}));

  fp.clearFaults();
  fp.fault("GET", "/t/echo", fake::Fault::reply(409, R"({"detail":{"message":"x","code":"E1"}})"));
  const ApiException textCode = failure(api.requestJson("GET", "/t/echo"));
  // "E1" is no number, so code stays empty, yet detail is still there.
  EXPECT_FALSE(textCode.code);
  EXPECT_TRUE(textCode.detail);
  EXPECT_EQ(textCode.serverText, "x");  // kept for flows that read a signal in it

  // An empty body gives null instead of a parse failure, even with status 200 and a JSON content
  // type.
  for (int status : {200, 204}) {
    fp.clearFaults();
    fp.fault("GET", "/t/echo", fake::Fault::reply(status, "", "application/json"));
    EXPECT_TRUE(run(api.requestJson("GET", "/t/echo")).is_null()) << status;
  }
}

// An unused loopback port: bound, then closed.
uint16_t closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The braces zero the port, and binding to port 0 lets the kernel choose a free one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  // The chosen port is known only after the bind, so it is read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The socket never listened, and once it is closed a connection to the port is refused.
  close(fd);
  return ntohs(addr.sin_port);
}

TEST_F(TransportTest, NetworkFailuresGetTheirMessages) {
  ApiClient refused("http://127.0.0.1:" + std::to_string(closedPort()));
  EXPECT_EQ(failure(refused.requestJson("GET", "/t/echo")).message, api_errors::kNetwork);

  // The .invalid domain is reserved and never resolves, so this is a failed name lookup; it gives
  // the same message as a refused connection.
  ApiClient nowhere("http://no-such-host.invalid");
  const ApiException e = failure(nowhere.requestJson("GET", "/t/echo"));
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.message, api_errors::kNetwork);

  // Here the connection is made and then dropped before any reply, which has a message of its own.
  fp.fault("GET", "/t/echo", fake::Fault::dropBeforeHead().times(1));
  EXPECT_EQ(failure(api.requestJson("GET", "/t/echo")).message, api_errors::kClient);
}

TEST_F(TransportTest, UntrustedCertificateIsATlsFailure) {
  // The handshake leaves GIO worker threads that LeakSanitizer's exit check trips over,
  // so the call runs in a child that leaves with _exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed expectation inside the child would not reach the parent, so the result travels as the
  // exit code. The empty request list shows that the handshake stopped the call before anything
  // was sent.
  EXPECT_EXIT(
      {
        fake::FakePlatform tls({.port = 0, .tls = true, .seed = false});
        ApiClient secure(tls.origin());
        const ApiException e = failure(secure.requestJson("GET", "/config"));
        _exit(e.status == 0 && e.message == api_errors::kTls && tls.requests().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TransportTest, HeadAndBodyHaveSeparateDeadlines) {
  // One limit of 400 ms that applies to the head and to the body separately; the first fault holds
  // the head back for 2000 ms.
  api.setTimeout(400ms);
  fp.fault("GET", "/t/echo", fake::Fault::lateHead(2000ms).times(1));
  EXPECT_EQ(failure(api.requestJson("GET", "/t/echo")).message, api_errors::kTimeout);

  // The head arrives in time, the body trickles past the limit.
  fp.route("GET", "/t/long", [](fake::Request&) {
    return fake::Reply::json({{"text", std::string(200, 'x')}});
  });
  // The body is 211 bytes, so pieces of 20 make 11 of them, 100 ms apart: about a second, well
  // past the limit.
  fp.fault("GET", "/t/long", fake::Fault::trickle(20, 100ms).times(1));
  EXPECT_EQ(failure(api.requestJson("GET", "/t/long")).message, api_errors::kTimeout);

  // Head and body each within the limit, together past it: counted afresh, so it passes.
  fake::Fault both = fake::Fault::trickle(70, 100ms);
  both.headDelay = 250ms;
  fp.fault("GET", "/t/long", both.times(1));
  EXPECT_EQ(run(api.requestJson("GET", "/t/long"))["text"], std::string(200, 'x'));
}

TEST_F(TransportTest, UnauthorizedRule) {
  int cleared = 0, unauthorized = 0;
  std::vector<std::string> order;
  ApiClient::onSessionCleared = [&] { order.push_back("cleared"); ++cleared; };
  ApiClient::onUnauthorized = [&] { order.push_back("unauthorized"); ++unauthorized; };
  // requireUser answers 401 for a token the platform doesn't accept, so the empty list is reached
  // only with a valid one.
  fp.route("GET", "/orders", [this](fake::Request& r) {
    fp.requireUser(r);
    return fake::Reply::json(Json::array());
  });

  // Outside /auth/ while signed in: the session ends, then the hook, then the 401.
  signIn();
  // Revoked on the server only: the client still holds the token and sends it.
  fp.revokeToken(*api.token());
  const ApiException expired = failure(api.requestJson("GET", "/orders"));
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.message, api_errors::kSignedOut);  // not the server's "Invalid or expired token"
  EXPECT_FALSE(api.token());
  // The order matters to the hook: when onUnauthorized runs, the session is already gone.
  EXPECT_EQ(order, (std::vector<std::string>{"cleared", "unauthorized"}));

  // /auth/ paths never clear; nor does a 401 without a token.
  for (const char* path : {"/auth/me", "/auth/sms-login"}) {
    // Signs in afresh each round, because the token before it was either cleared or revoked.
    signIn();
    fp.revokeToken(*api.token());
    const std::string method = std::string(path) == "/auth/me" ? "GET" : "POST";
    fp.fault(method, path, fake::Fault::reply(401, R"({"detail":"expired"})"));
    EXPECT_EQ(failure(api.requestJson(method, path)).status, 401) << path;
    EXPECT_TRUE(api.token()) << path;
  }
  api.testSession({});
  const ApiException signedOut = failure(api.requestJson("GET", "/orders"));
  EXPECT_EQ(signedOut.status, 401);
  EXPECT_EQ(signedOut.message, api_errors::kSignedOut);  // not "Not authenticated"
  // The counters run through the whole test, so 1 means that neither the /auth/ replies nor the
  // call without a token fired a hook.
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(unauthorized, 1);
}

// A handle bound to a scope: ending the scope ends its calls at once (a long poll
// included) with Cancelled, leaves other handles' calls running, and refuses new calls.
TEST_F(TransportTest, EndingAScopeEndsItsCallsOnly) {
  signIn();
  // Keeping the responders leaves both polls open until the test answers them.
  std::vector<std::shared_ptr<fake::Responder>> parked;
  fp.routeAsync("GET", "/t/poll", [&](fake::Request&, std::shared_ptr<fake::Responder> r) { parked.push_back(r); });
  auto page = std::make_unique<CancelScope>();
  ApiClient scoped = api.within(*page);
  EXPECT_EQ(scoped.token(), api.token());  // one session

  auto poll = scoped.requestJson("GET", "/t/poll");
  auto other = api.requestJson("GET", "/t/poll");
  // Both calls must have reached the server, so that the cancel meets a request in flight and not
  // one still to be sent.
  ASSERT_TRUE(test_loop::runUntil([&] { return parked.size() == 2; }));
  page->cancel();
  // The server has not answered this poll, so only the cancel can end it within the two seconds.
  EXPECT_THROW(test_loop::await(std::move(poll), 2s), Cancelled);
  EXPECT_FALSE(other.done());
  for (auto& r : parked) r->send(fake::Reply::json({{"ok", true}}));
  EXPECT_EQ(run(std::move(other))["ok"], true);

  EXPECT_THROW(test_loop::await(scoped.requestJson("GET", "/t/echo"), 2s), Cancelled);
  page.reset();  // the handle outlives its scope safely
  EXPECT_THROW(test_loop::await(scoped.requestJson("GET", "/t/echo"), 2s), Cancelled);
  EXPECT_EQ(run(api.requestJson("GET", "/t/echo"))["ok"], true);
}

// The trailing slash is dropped from the base so that joined paths don't get two. Absolute
// addresses pass unchanged, an empty one stays empty instead of becoming the base, and https turns
// into wss as http turns into ws.
TEST(UrlHelpers, ResolveAndWebSocketOrigin) {
  ApiClient a("https://api.example.com/");
  EXPECT_EQ(a.baseUrl(), "https://api.example.com");
  EXPECT_EQ(a.resolveUrl("/media/1.png"), "https://api.example.com/media/1.png");
  EXPECT_EQ(a.resolveUrl("https://cdn.example.com/x.png"), "https://cdn.example.com/x.png");
  EXPECT_EQ(a.resolveUrl(""), "");
  EXPECT_EQ(a.wsBaseUrl(), "wss://api.example.com");
  EXPECT_EQ(ApiClient("http://127.0.0.1:8080").wsBaseUrl(), "ws://127.0.0.1:8080");
}

}  // namespace

// What a page shows for a failure: the server's message, never a developer's text.
TEST(MessageOf, OnlyAServersMessageIsShown) {
  const std::string fallback = "加载失败,请重试";
  // Reading a number as a string makes the JSON library throw its own type error, a real sample of
  // developer text for the table.
  nlohmann::json notText = 5;
  std::exception_ptr typeError;
  try {
    (void)notText.get<std::string>();
  } catch (...) {
    typeError = std::current_exception();
  }
  ASSERT_TRUE(typeError);
  // The last row throws a plain int, which is no std::exception, so the functions must cope with
  // an error that has no text at all.
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string shown;
  } cases[] = {
      {"server", std::make_exception_ptr(ApiException(409, "库存不足")), "库存不足"},
      {"parser", std::make_exception_ptr(FormatError("coupons[1].usable: not a boolean")), fallback},
      {"json type", typeError, fallback},
      {"library", std::make_exception_ptr(std::runtime_error("Connection refused")), fallback},
      {"other", std::make_exception_ptr(42), fallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api_errors::messageOf(c.error, fallback), c.shown) << c.name;
    EXPECT_EQ(api_errors::textOf(c.error, fallback), c.shown) << c.name;
  }
  // Without a text of the page's own: the one fixed fallback.
  EXPECT_EQ(api_errors::messageOf(std::make_exception_ptr(std::out_of_range("at"))), api_errors::kOther);
}
