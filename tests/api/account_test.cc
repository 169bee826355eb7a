// Account, device and service calls against the fake platform, and KvGather.
#include "support/signed_in.h"
#include "area_account.h"
#include "area_auth.h"
#include "shared/client/kv_gather.h"
#include "shared/models/account_records.h"
#include "shared/models/credit_brief.h"

using namespace models;

namespace {

using Json = ApiClient::Json;

// Runs the client's account, device and service calls against the fake platform and checks both
// ends: the value a call returns and the request the platform recorded. Tests prepare server state
// through the area models behind fp, then make the call as a signed-in user where one is needed.
// sent() reads the latest request, so it belongs right after the call it checks; where member
// order matters the raw body is compared instead. The gather test needs no platform and feeds
// small coroutines that return or throw.
class AccountTest : public PlatformTest {
 protected:
  Json sent() { return fp.requests().back().jsonBody(); }
};

TEST_F(AccountTest, ProfileReadAndUpdate) {
  signIn();
  UserProfile me = run(api.me());
  EXPECT_EQ(me.name, "测试用户");
  EXPECT_TRUE(me.marketingPush);
  EXPECT_TRUE(me.createdAt);

  // Unset fields stay out of the body, while an explicit false is sent: unset and false are
  // different things here.
  me = run(api.updateMe({.marketingPush = false}));
  EXPECT_EQ(sent(), nlohmann::json({{"marketing_push", false}}));
  EXPECT_FALSE(me.marketingPush);
  run(api.updateMe({.name = "新名字", .birthday = "1990-01-02"}));
  EXPECT_EQ(fp.requests().back().body, R"({"name":"新名字","birthday":"1990-01-02"})");
  // Renaming also updates the name the client holds for its session.
  EXPECT_EQ(api.name(), "新名字");

  // Record rules: created_at from any text form; id and role required.
  const Json base = {{"id", 1}, {"role", "customer"}, {"phone", "1"}, {"name", "n"}};
  Json odd = base;
  // A number is no date text, so the field stays empty instead of failing the record, unlike the
  // missing role below.
  odd["created_at"] = 5;
  EXPECT_FALSE(UserProfile::fromJson(odd).createdAt);
  Json noRole = base;
  noRole.erase("role");
  EXPECT_THROW(UserProfile::fromJson(noRole), FormatError);
  Json realId = base;
  // 3.0 equals 3 but is a float in JSON, and the record refuses it as an id.
  realId["risk_action_id"] = 3.0;
  EXPECT_THROW(UserProfile::fromJson(realId), FormatError);
}

TEST_F(AccountTest, QrSessionBodies) {
  // An empty platform is left out of the body, not sent as an empty text.
  run(api.createQrLogin(""));
  EXPECT_EQ(sent(), nlohmann::json({{"client", "desktop"}}));
  // One click is offered only for a device key the server knows.
  EXPECT_EQ(failure(api.createQrLogin("linux", "dk", "old")).status, 403);
  auto [owner, ownerToken] = fp.signedInUser("老设备");
  area_auth::addDevice(fp, owner.id, "d-old", "linux", ownerToken);
  fp.model<area_auth::Model>().devices.back().deviceKey = "dk";
  // The same arguments as the refused call: the stored device with key "dk" is what turns the 403
  // into a success.
  run(api.createQrLogin("linux", "dk", "old"));
  EXPECT_EQ(fp.requests().back().body,
            R"({"client":"desktop","platform":"linux","device_key":"dk","prev_device_key":"old"})");
}

TEST_F(AccountTest, DevicesAgentTokensAndOwnership) {
  const fake::User me = signIn();
  auto [other, otherToken] = fp.signedInUser("别人");
  // Only QR sign-ins (with a device key) are login devices.
  area_auth::addDevice(fp, me.id, "d1", "linux", "tok-d1").deviceKey = "k1";
  area_auth::addDevice(fp, me.id, "d-sms", "linux", "tok-sms");
  area_auth::addDevice(fp, other.id, "d2", "linux", otherToken).deviceKey = "k2";
  const Json devices = run(api.loginDevices());
  // Three devices were added: d-sms drops out because it has no key, d2 because it is another
  // user's, which leaves d1.
  ASSERT_EQ(devices["items"].size(), 1u);
  EXPECT_EQ(devices["idle_days"], 30);
  const int64_t otherDevice = fp.model<area_auth::Model>().devices.back().id;
  EXPECT_EQ(failure(api.removeLoginDevice(otherDevice)).status, 404);  // not this user's device
  run(api.removeLoginDevice(devices["items"][0]["id"].get<int64_t>()));
  EXPECT_TRUE(run(api.loginDevices())["items"].empty());

  const Json created = run(api.createAgentToken("我的助手", {"order"}));
  // The call passed no number of days, so 90 is the default.
  EXPECT_EQ(fp.requests().back().body, R"({"name":"我的助手","days":90,"scopes":["order"]})");
  EXPECT_EQ(run(api.agentTokens()).size(), 1u);
  EXPECT_TRUE(run(api.agentActivity())["items"].is_array());
  run(api.revokeAgentToken(created["id"].get<int64_t>()));
  EXPECT_EQ(failure(api.revokeAgentToken(created["id"].get<int64_t>())).status, 404);
}

TEST_F(AccountTest, ServiceCalls) {
  signIn();
  run(api.registerPushDevice("jpush", "rid-1", true));
  EXPECT_EQ(fp.requests().back().body, R"({"channel":"jpush","token":"rid-1","sandbox":true,"app":"user"})");
  EXPECT_EQ(run(api.trackEvents(Json::array({{{"name", "open"}}})))["accepted"], 1);
  EXPECT_TRUE(run(api.platformConfig()).is_object());

  auto& m = fp.model<area_account::Model>();
  EXPECT_EQ(run(api.visibleChannels()), (std::vector<std::string>{"food", "voucher"}));
  // An empty object means no channels and is a valid answer; the array below is the wrong shape
  // and fails.
  m.channels = Json::object();
  EXPECT_TRUE(run(api.visibleChannels()).empty());
  m.channels = Json::array();
  EXPECT_EQ(failure(api.visibleChannels()).message, api_errors::kFormat);  // not an object

  struct Case {
    nlohmann::json reply;
    std::optional<int64_t> score;
    std::string label;
  };
  // A fraction is cut, not rounded: 88.9 gives 88. The text "70" is not converted, so there is no
  // brief at all, while a missing label only leaves the label empty.
  const std::vector<Case> cases = {
      {{{"score", 88.9}, {"level", "good"}, {"level_label", "良好"}}, 88, "良好"},
      {{{"score", 70}}, 70, ""},
      {{{"score", "70"}}, std::nullopt, ""},
      {{{"level_label", "x"}}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    m.credit[*api.userId()] = c.reply;
    const auto brief = run(api.myCreditBrief());
    EXPECT_EQ(brief.has_value(), c.score.has_value()) << c.reply;
    if (brief) {
      EXPECT_EQ(brief->score, *c.score);
      EXPECT_EQ(brief->levelLabel, c.label);
    }
  }
}

Task<int> failsWith(std::exception_ptr e) {
  // The co_return below is never reached, but it makes this a coroutine. Without it the exception
  // would leave at the call itself, before the gather had a task to await.
  std::rethrow_exception(e);
  co_return 0;
}
Task<int> value(int v) { co_return v; }

TEST(KvGatherTest, KeepsWhatSucceededAndTheFirstError) {
  KvGather g;
  EXPECT_EQ(test_loop::await(g.take(value(1))), 1);
  EXPECT_EQ(g.message(), "");
  EXPECT_FALSE(test_loop::await(g.soft(failsWith(std::make_exception_ptr(ApiException(500, "soft"))))));
  EXPECT_EQ(g.message(), "");
  EXPECT_FALSE(test_loop::await(g.take(failsWith(std::make_exception_ptr(ApiException(500, "第一个"))))));
  EXPECT_FALSE(test_loop::await(g.take(failsWith(std::make_exception_ptr(ApiException(0, "第二个"))))));
  EXPECT_EQ(test_loop::await(g.take(value(3))), 3);
  // The first failure's text stays: neither the second failure nor the success after it replaces
  // it.
  EXPECT_EQ(g.message(), "第一个");

  KvGather other;
  EXPECT_FALSE(test_loop::await(other.take(failsWith(std::make_exception_ptr(FormatError("bad"))))));
  EXPECT_EQ(other.message(), "加载失败,请重试");
}

}  // namespace
