// Session: refresh on the virtual clock, persistence through the secret store, restore
// with its checks, clearing with its hooks, and the sign-in calls.
#include "support/signed_in.h"
#include "area_auth.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/session_store.h"
#include "shared/models/account_records.h"
#include "shared/models/order_models.h"

namespace {

using namespace std::chrono_literals;
using Json = ApiClient::Json;

class SessionTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    kv_clock::useVirtual(kv_clock::WallTime(std::chrono::seconds(1'740'000'000)));
    fp.route("GET", "/t/who", [this](fake::Request& r) {
      return fake::Reply::json({{"id", fp.requireUser(r).id}});
    });
  }
  size_t refreshes() const { return fp.requestsTo("POST", "/auth/refresh").size(); }
};

TEST_F(SessionTest, RefreshAtExactly24Hours) {
  signIn();
  const std::string first = *api.token();
  kv_clock::advance(24h - 1us);
  run(api.requestJson("GET", "/t/who"));
  EXPECT_EQ(refreshes(), 0u);
  EXPECT_EQ(api.token(), first);

  kv_clock::advance(1us);
  run(api.requestJson("GET", "/t/who"));
  ASSERT_EQ(refreshes(), 1u);
  EXPECT_NE(api.token(), first);
  EXPECT_EQ(api.tokenAt(), kv_clock::now());
  // The refresh went first, and the request carried the new token.
  EXPECT_EQ(fp.requests().back().header("Authorization"), "Bearer " + *api.token());
  EXPECT_EQ(session_store::load()->token, *api.token());
  // The refresh call itself never triggers one.
  EXPECT_EQ(fp.requestsTo("POST", "/auth/refresh")[0].header("Authorization"), "Bearer " + first);
}

TEST_F(SessionTest, RequestsDuringARefreshGoWithTheOldTokenAndAFailedRefreshIsSilent) {
  const fake::User user = signIn();
  const std::string old = *api.token();
  kv_clock::advance(24h);
  // Hold the first refresh until the test answers it; answer later ones at once.
  std::shared_ptr<fake::Responder> held;
  fp.routeAsync("POST", "/auth/refresh", [&](fake::Request& req, std::shared_ptr<fake::Responder> r) {
    if (!held) {
      held = r;
      return;
    }
    const std::string fresh = fp.issueToken(fp.requireUser(req).id);
    fp.revokeToken(*req.bearer());
    r->send(fake::Reply::json({{"token", fresh}}));
  });
  auto first = api.requestJson("GET", "/t/who");
  ASSERT_TRUE(api.refreshing());
  auto second = api.requestJson("GET", "/t/who");  // does not wait for the refresh
  test_loop::runUntil([&] { return second.done() && held; });
  EXPECT_FALSE(first.done());
  EXPECT_EQ(fp.requests().back().header("Authorization"), "Bearer " + old);
  EXPECT_EQ(run(std::move(second))["id"], user.id);
  const std::string fresh = fp.issueToken(user.id);
  fp.revokeToken(old);
  held->send(fake::Reply::json({{"token", fresh}}));
  run(std::move(first));
  EXPECT_FALSE(api.refreshing());
  EXPECT_EQ(api.token(), fresh);
  EXPECT_EQ(fp.requests().back().header("Authorization"), "Bearer " + fresh);

  // A refresh that fails keeps the token; the next request tries again.
  kv_clock::advance(24h);
  const std::string current = *api.token();
  fp.fault("POST", "/auth/refresh", fake::Fault::html500().times(1));
  run(api.requestJson("GET", "/t/who"));
  EXPECT_EQ(api.token(), current);
  run(api.requestJson("GET", "/t/who"));
  EXPECT_EQ(refreshes(), 3u);  // the held one, the failed one, the retry
  EXPECT_NE(api.token(), current);
}

TEST_F(SessionTest, SignOutDuringARefreshStaysSignedOut) {
  signIn();
  kv_clock::advance(24h);
  fp.fault("POST", "/auth/refresh", fake::Fault::lateHead(300ms).times(1));
  auto call = api.requestJson("GET", "/t/who");
  run(api.clearSession());
  EXPECT_THROW(run(std::move(call)), ApiException);  // went out without a token
  EXPECT_FALSE(api.token());
  EXPECT_FALSE(session_store::load());
}

TEST_F(SessionTest, PersistRestoreAndClear) {
  std::vector<std::string> calls;
  ApiClient::onSessionCleared = [&] { calls.push_back("cleared"); };
  const fake::User user = signIn("customer", "测试用户", "13800000000");
  run(api.clearSession());  // nothing stored yet; hook once
  EXPECT_EQ(calls.size(), 1u);

  signIn("customer", "测试用户", "13800000000");
  kv_clock::advance(24h);
  run(api.requestJson("GET", "/t/who"));  // refresh persists the session
  const auto tokenAt = api.tokenAt();

  ApiClient restored(fp.origin());
  EXPECT_TRUE(run(restored.restoreSession()));
  EXPECT_EQ(restored.token(), api.token());
  EXPECT_EQ(restored.userId(), api.userId());
  EXPECT_EQ(restored.role(), "customer");
  // Stored with millisecond precision as local time.
  EXPECT_LE(std::chrono::abs(*restored.tokenAt() - *tokenAt), 1ms);
  EXPECT_EQ(fp.requests().back().path, "/auth/me");

  const auto phone = restored.phone();
  ASSERT_TRUE(phone);
  run(restored.clearSession());
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_FALSE(restored.token() || restored.userId() || restored.role());
  EXPECT_FALSE(session_store::load());
  EXPECT_EQ(prefs::instance().getString("auth_user_phone"), phone);  // kept for the login page
  ApiClient again(fp.origin());
  EXPECT_FALSE(run(again.restoreSession()));
  (void)user;
}

TEST_F(SessionTest, RestoreChecks) {
  auto store = [&](const std::string& token, const std::string& role, int64_t userId) {
    session_store::save({.token = token, .tokenAt = kv_clock::now(), .userId = userId, .name = "n", .phone = "",
                         .role = role, .shopId = std::nullopt});
  };
  auto [user, token] = fp.signedInUser();

  // A merchant session is dropped without asking the server.
  store(token, "merchant", user.id);
  ApiClient a(fp.origin());
  EXPECT_FALSE(run(a.restoreSession()));
  EXPECT_TRUE(fp.requests().empty());
  EXPECT_FALSE(session_store::load());

  // An empty token is no session.
  store("", "customer", user.id);
  EXPECT_FALSE(run(a.restoreSession()));

  // The server no longer knows the token: 401 ends it.
  store("stale", "customer", user.id);
  EXPECT_FALSE(run(a.restoreSession()));
  EXPECT_FALSE(session_store::load());

  // A token stored beside another user's id is not used.
  store(token, "customer", user.id + 1);
  EXPECT_FALSE(run(a.restoreSession()));
  EXPECT_FALSE(a.token());

  // /auth/me without a role ends it; an empty stored role passes to the server check.
  fp.fault("GET", "/auth/me", fake::Fault::reply(200, R"({"id":)" + std::to_string(user.id) + "}").times(1));
  store(token, "", user.id);
  EXPECT_FALSE(run(a.restoreSession()));

  // Offline: the stored session stays.
  store(token, "customer", user.id);
  ApiClient offline("http://127.0.0.1:1");
  EXPECT_TRUE(run(offline.restoreSession()));
  EXPECT_EQ(offline.token(), token);
}

TEST_F(SessionTest, UnreadableTokenTimeCountsAsNew) {
  auto [user, token] = fp.signedInUser();
  secrets::write("corvane_session", {{"auth_token", token}, {"auth_token_at", "garbage"},
                                     {"auth_user_id", std::to_string(user.id)}, {"auth_role", "customer"}});
  ApiClient a(fp.origin());
  EXPECT_TRUE(run(a.restoreSession()));
  EXPECT_EQ(a.tokenAt(), kv_clock::now());
  kv_clock::advance(23h);
  run(a.requestJson("GET", "/t/who"));
  EXPECT_EQ(refreshes(), 0u);
}

TEST_F(SessionTest, SmsSignInWithSliderAndDeviceId) {
  auto& m = fp.model<area_auth::Model>();
  m.captchaPhones.insert("13900001111");
  const ApiException captcha = failure(api.sendSmsCode("13900001111"));
  EXPECT_EQ(captcha.status, 409);
  EXPECT_EQ(captcha.serverText, "captcha_required");  // the signal; the page never shows it
  EXPECT_EQ(captcha.message, "请求失败(409)");

  const Json slider = run(api.sliderChallenge());
  const auto code = run(api.sendSmsCode("13900001111", slider["ticket"], slider["target"].get<int64_t>()));
  ASSERT_TRUE(code);
  const Json sent = fp.requestsTo("POST", "/auth/sms-code").back().jsonBody();
  EXPECT_EQ(sent.size(), 3u);

  run(api.smsLogin("13900001111", *code));
  EXPECT_TRUE(api.token());
  EXPECT_EQ(api.phone(), "13900001111");
  EXPECT_EQ(api.role(), "customer");
  const std::string device = fp.requestsTo("POST", "/auth/sms-login").back().jsonBody()["device_id"];
  EXPECT_EQ(device.size(), 32u);
  EXPECT_EQ(device.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(session_store::load()->token, *api.token());

  // The device id stays; a wrong code changes nothing.
  const std::string token = *api.token();
  EXPECT_EQ(failure(api.smsLogin("13900001111", "000000x")).status, 400);
  EXPECT_EQ(api.token(), token);
  EXPECT_EQ(failure(api.sendSmsCode("13900001111", slider["ticket"], slider["target"].get<int64_t>())).status,
            409);  // a ticket is good for one try
}

TEST_F(SessionTest, NonCustomerSignInIsRefused) {
  auto& m = fp.model<area_auth::Model>();
  m.roles["13700002222"] = "rider";
  const auto code = run(api.sendSmsCode("13700002222"));
  const ApiException e = failure(api.smsLogin("13700002222", *code));
  EXPECT_EQ(e.message, "该账号不是顾客账号,请使用顾客账号登录");
  EXPECT_FALSE(api.token());
  EXPECT_FALSE(session_store::load());

  EXPECT_EQ(failure(api.adoptQrLogin({{"token", "t"}, {"user_id", 5}, {"role", "merchant"}})).message,
            "该账号不是顾客账号,请使用顾客账号登录");
  EXPECT_FALSE(api.token());
}

TEST_F(SessionTest, QrLoginFromCreateToAdoption) {
  const Json qr = run(api.createQrLogin("linux"));
  EXPECT_EQ(fp.requests().back().jsonBody(), nlohmann::json({{"client", "desktop"}, {"platform", "linux"}}));
  const std::string sid = qr["sid"], secret = qr["secret"];

  EXPECT_EQ(failure(api.pollQrLogin(sid, "wrong", "pending")).status, 403);

  // The phone: another signed-in client scans and confirms while the desktop waits.
  ApiClient phone(fp.origin());
  auto [user, token] = fp.signedInUser("手机用户");
  phone.testSession({.token = token, .userId = user.id, .role = "customer"});
  auto poll = api.pollQrLogin(sid, secret, "pending");
  const size_t seen = fp.requests().size();
  test_loop::runUntil([&] { return fp.requests().size() > seen; });
  EXPECT_EQ(fp.requests().back().rawQuery, "state=pending&wait=25");
  EXPECT_EQ(fp.requests().back().header("X-QR-Secret"), secret);
  run(phone.scanQrLogin(sid));
  EXPECT_EQ(run(std::move(poll))["status"], "scanned");
  auto confirmed = api.pollQrLogin(sid, secret, "scanned");
  run(phone.confirmQrLogin(sid));
  const Json grant = run(std::move(confirmed));
  ASSERT_EQ(grant["status"], "confirmed");

  run(api.adoptQrLogin(grant));
  EXPECT_EQ(api.userId(), user.id);
  EXPECT_EQ(api.phone(), user.phone);  // only from /auth/me
  EXPECT_EQ(api.name(), "手机用户");
  EXPECT_EQ(session_store::load()->userId, user.id);
}

}  // namespace

namespace {

// A sign-in reply whose user id is not a 64-bit integer fails as a reply of the wrong
// shape and stores nothing: no session half-taken, nothing in the store.
TEST_F(SessionTest, SignInRepliesWithUnusableIdsStoreNothing) {
  struct Row {
    const char* label;
    const char* smsReply;  // null: not an SMS case
    Json grant;            // null: not a QR case
  };
  const std::vector<Row> rows{
      {"1e300 (SMS)", R"({"token":"t","user_id":1e300,"name":"甲","role":"customer"})", nullptr},
      {"2^64-1 (SMS)", R"({"token":"t","user_id":18446744073709551615,"name":"甲","role":"customer"})", nullptr},
      {"12.0 (SMS)", R"({"token":"t","user_id":12.0,"name":"甲","role":"customer"})", nullptr},
      {"text (SMS)", R"({"token":"t","user_id":"12","name":"甲","role":"customer"})", nullptr},
      {"1e300 (QR)", nullptr, Json::parse(R"({"token":"t","user_id":1e300,"role":"customer"})")},
      {"2^64-1 (QR)", nullptr, Json::parse(R"({"token":"t","user_id":18446744073709551615,"role":"customer"})")},
      {"-1e19 (QR)", nullptr, Json::parse(R"({"token":"t","user_id":-1e19,"role":"customer"})")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    fp.clearFaults();
    if (r.smsReply) {
      fp.fault("POST", "/auth/sms-login", fake::Fault::reply(200, r.smsReply));
      expectBadReply(api.smsLogin("13900001111", "123456"));
    } else {
      expectBadReply(api.adoptQrLogin(r.grant));
    }
    EXPECT_FALSE(api.token());
    EXPECT_FALSE(session_store::load());
  }
  // A whole number sent as a float is still a QR grant's id.
  fp.clearFaults();
  run(api.adoptQrLogin(Json::parse(R"({"token":"t","user_id":12.0,"role":"customer"})")));
  EXPECT_EQ(api.userId(), 12);
}

// Account calls and business calls alike: a reply of the wrong shape reaches the caller
// as the fixed message with status 0, never as a parser's text.
TEST_F(SessionTest, WrongShapedAccountRepliesFailLikeBusinessCalls) {
  signIn();
  fp.fault("GET", "/auth/me", fake::Fault::reply(200, R"({"id":"x"})"));
  expectBadReply(api.me());
  fp.fault("GET", "/orders", fake::Fault::reply(200, R"({"items":[]})"));
  expectBadReply(api.myOrders());
  fp.fault("GET", "/config", fake::Fault::reply(200, "[1]"));
  expectBadReply(api.platformConfig());
}

}  // namespace
