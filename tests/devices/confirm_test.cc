// Approving another device's sign-in: confirm, a failure, cancel, and leaving undecided.
#include "app/qr_login/qr_confirm_state.h"
#include "devices_support.h"

namespace {

using Json = ApiClient::Json;

class ConfirmTest : public devices_test::QrSignedInTest {
 protected:
  // Signing in happens before each test body, so `api` plays the phone, while the desktops are
  // separate clients made where a test needs one.
  ConfirmTest() { signIn(); }
  // A desktop's session as this phone scanned it: the scan reply.
  Json scanned() {
    // The desktop client can go out of scope here: the tests go on from the scan reply and read
    // the rest from the fake's own records.
    ApiClient desktop(fp.origin());
    const std::string sid = run(desktop.createQrLogin("linux"))["sid"].get<std::string>();
    return run(api.scanQrLogin(sid));
  }
  // Counted per session id, so a test with two sessions can check each one apart.
  size_t cancels(const std::string& sid) const { return fp.requestsTo("POST", "/auth/qr/sessions/" + sid + "/cancel").size(); }
  // Reads the state the fake service holds, not what the page's state object believes.
  std::string stateOf(const std::string& sid) { return fp.model<area_auth::Model>().qr.at(sid).state; }
};

TEST_F(ConfirmTest, TheRequestIsShownAsTheScanReplyTellsIt) {
  struct Case {
    Json reply;
    std::string question, ip, at;
    bool desktop, sameNetwork, oneClick;
  };
  const std::vector<Case> cases = {
      {{{"sid", "s"}, {"device", "Corvane 电脑版"}, {"client", "desktop"}, {"ip", "1.2.3.4"}, {"same_network", true},
        {"created_at", "2025-03-05T09:07:31+08:00"}, {"mode", "oneclick"}},
       "在 Corvane 电脑版 上登录Corvane?", "1.2.3.4", "3 月 5 日 09:07", true, true, true},
      {{{"sid", "s"}, {"client", "web"}, {"same_network", "true"}, {"created_at", "soon"}},
       "在 一台设备 上登录Corvane?", "未知", "", false, false, false},
  };
  for (const Case& c : cases) {
    QrConfirmState s(api, c.reply);
    EXPECT_EQ(s.question(), c.question);
    EXPECT_EQ(s.ip(), c.ip);
    EXPECT_EQ(s.requestedAt(), c.at);
    EXPECT_EQ(s.desktop(), c.desktop);
    EXPECT_EQ(s.sameNetwork(), c.sameNetwork);
    EXPECT_EQ(s.oneClick(), c.oneClick);
  }
}

TEST_F(ConfirmTest, ConfirmingDecidesSoLeavingSendsNoCancel) {
  const Json reply = scanned();
  const std::string sid = reply["sid"];
  auto s = std::make_shared<QrConfirmState>(api, reply);
  EXPECT_TRUE(run(s->confirm()));
  EXPECT_TRUE(s->decided());
  EXPECT_EQ(stateOf(sid), "confirmed");
  // unmount() and then leave() is how these tests close the page. The settle before counting gives
  // a stray cancel time to arrive; without it a count of zero would prove little.
  s->unmount();
  s->leave();
  test_loop::settle();
  EXPECT_EQ(cancels(sid), 0u);
}

TEST_F(ConfirmTest, AFailedConfirmationShowsItsMessageAndAcknowledgingSendsNothing) {
  ApiClient desktop(fp.origin());
  const std::string sid = run(desktop.createQrLogin("linux"))["sid"].get<std::string>();
  auto s = std::make_shared<QrConfirmState>(api, Json{{"sid", sid}});  // never scanned
  EXPECT_FALSE(run(s->confirm()));
  EXPECT_EQ(s->error(), "请先扫码");
  EXPECT_FALSE(s->busy());
  // A refused confirmation counts as decided too, which is why leaving afterwards sends no cancel.
  EXPECT_TRUE(s->decided());
  s->unmount();
  s->leave();
  test_loop::settle();
  EXPECT_EQ(cancels(sid), 0u);
}

TEST_F(ConfirmTest, CancelDeclinesOnceAndLeavingUndecidedDeclinesAfterThePageClosed) {
  const Json first = scanned();
  auto s = std::make_shared<QrConfirmState>(api, first);
  run(s->cancel());
  // The repeated cancel and the later leave must add no request, hence the count of exactly one
  // below.
  run(s->cancel());
  s->unmount();
  s->leave();
  test_loop::settle();
  EXPECT_EQ(cancels(first["sid"]), 1u);
  EXPECT_EQ(stateOf(first["sid"]), "cancelled");

  // Back without a choice: the page's calls have ended, the decline still goes out.
  const Json second = scanned();
  auto t = std::make_shared<QrConfirmState>(api, second);
  t->unmount();
  t->leave();
  // Waits for the first decline to arrive, then settles so that a duplicate would still be
  // counted.
  ASSERT_TRUE(test_loop::runUntil([&] { return cancels(second["sid"]) == 1; }));
  test_loop::settle();
  EXPECT_EQ(cancels(second["sid"]), 1u);
  EXPECT_EQ(stateOf(second["sid"]), "cancelled");
}

}  // namespace
