// The QR and one-click sign-in panel's state against the fake platform, on the virtual
// clock; a phone (another client of the same fake) scans and confirms.
#include "app/qr_login/qr_login_memory.h"
#include "app/qr_login/qr_login_panel_state.h"
#include "area_account.h"
#include "area_auth.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/start/remote_copy.h"
#include "startup_support.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Takes the sign-in panel through its whole exchange: it creates a session on the fake platform,
// polls it, and signs api in once the phone has confirmed. panel() starts the desktop side and
// phone() gives a second client of the same fake, so both meet only through the session's sid.
// done counts how often the panel reports success. Retries run on the virtual clock, which a test
// moves with kv_clock::advance(), while until() and test_loop::spin() let pending work finish.
class QrLoginTest : public StartupTest {
 protected:
  test_loop::VirtualClock clock;
  int done = 0;

  std::shared_ptr<QrLoginPanelState> panel() {
    auto s = std::make_shared<QrLoginPanelState>(api, [this] { ++done; });
    s->init();
    return s;
  }
  // The phone: the account `user` signed in on another device.
  struct Phone {
    fake::User user;
    std::unique_ptr<ApiClient> client;
  };
  // The token goes straight into the second client, so the phone is signed in without a login of
  // its own and api stays signed out. The role matters: a merchant's approval is refused by the
  // panel.
  Phone phone(const std::string& role = "customer") {
    auto [user, token] = fp.signedInUser("手机上的我", role);
    auto c = std::make_unique<ApiClient>(fp.origin());
    c->testSession({.token = token, .userId = user.id, .name = user.name, .phone = {}, .role = role, .shopId = {}, .tokenAt = {}});
    return {user, std::move(c)};
  }
  // Reads the session without checking that there is one, so wait for a status such as "pending"
  // first, or test session() as the renewal loop does.
  static std::string sid(const QrLoginPanelState& s) { return s.session()->at("sid").get<std::string>(); }
  bool until(const std::function<bool()>& f) { return test_loop::runUntil(f); }
  // The body of the newest session request.
  json lastCreate() const { return fp.requestsTo("POST", "/auth/qr/sessions").back().jsonBody(); }
  // Counts from the start of the test, over every panel it opened, including the one inside
  // rememberedDevice().
  size_t creates() const { return fp.requestsTo("POST", "/auth/qr/sessions").size(); }
  // Signs this desktop in once by QR code (so a device is remembered), then out again.
  QrLoginMemory rememberedDevice(Phone& p) {
    auto s = panel();
    EXPECT_TRUE(until([&] { return s->status() == "pending"; }));
    run(p.client->scanQrLogin(sid(*s)));
    run(p.client->confirmQrLogin(sid(*s)));
    EXPECT_TRUE(until([&] { return done == 1; }));
    s->unmount();
    // Signing out leaves the remembered device in place, which the load() below relies on. done
    // goes back to 0 so that a later wait for done == 1 can only be met by a new sign-in.
    run(api.clearSession());
    done = 0;
    return *QrLoginMemory::load();
  }
};

TEST_F(QrLoginTest, ScannedAndConfirmedOnThePhoneSignsInAndRemembersTheDevice) {
  auto s = panel();
  EXPECT_TRUE(s->qrMode());
  ASSERT_TRUE(until([&] { return s->status() == "pending"; }));
  // With nothing remembered the request carries neither device_key nor prev_device_key.
  EXPECT_EQ(lastCreate(), (json{{"client", "desktop"}, {"platform", "linux"}}));
  EXPECT_FALSE(s->qrText().empty());
  EXPECT_EQ(s->qrOpacity(), 1.0);
  EXPECT_EQ(s->instruction(), "打开Corvane App,在「聊天」(旧版 App 里叫「消息」)右上角点「新建」,选「扫一扫」");

  Phone p = phone();
  run(p.client->scanQrLogin(sid(*s)));
  ASSERT_TRUE(until([&] { return s->status() == "scanned"; }));
  EXPECT_TRUE(s->showsScannedBadge());
  EXPECT_EQ(s->scannedName(), "手机上的我");
  EXPECT_EQ(s->qrOpacity(), 0.12);
  EXPECT_EQ(s->instruction(), "已扫码,请在手机上点「登录」");
  EXPECT_EQ(done, 0);

  run(p.client->confirmQrLogin(sid(*s)));
  ASSERT_TRUE(until([&] { return done == 1; }));
  EXPECT_EQ(api.userId(), p.user.id);
  const std::optional<QrLoginMemory> m = QrLoginMemory::load();
  ASSERT_TRUE(m);
  // The newest device in the fake is the one this approval registered, so key and id must match
  // it.
  const auto& device = fp.model<area_auth::Model>().devices.back();
  EXPECT_EQ(m->key, device.deviceKey);
  EXPECT_EQ(m->deviceId, device.id);
  EXPECT_EQ(m->userId, p.user.id);
  EXPECT_EQ(m->name, "手机上的我");
  // A credential: kept with the secrets, never as a plain preference.
  EXPECT_TRUE(secrets::read(QrLoginMemory::kKey));
  EXPECT_FALSE(prefs::instance().contains(QrLoginMemory::kKey));
  // Gives a stray poll or second callback time to show itself; success must be reported once.
  test_loop::spin(50ms);
  EXPECT_EQ(done, 1);
}

TEST_F(QrLoginTest, AnUnreadableRememberedDeviceGivesQrModeWithoutAPreviousKey) {
  // In turn: no key, an empty key, JSON cut short, a usable key beside a name of the wrong type,
  // and an array instead of an object. One bad field discards the whole record, even when the key
  // is good.
  const char* stored[] = {R"({"device_id":3,"user_id":1,"name":"甲"})", R"({"key":"","user_id":1})", R"({"key":)",
                          R"({"key":"k","name":5})", R"([1,2])"};
  for (const char* text : stored) {
    SCOPED_TRACE(text);
    secrets::write(QrLoginMemory::kKey, {{"json", text}});
    auto s = panel();
    EXPECT_TRUE(s->qrMode());
    // The wait makes sure this round's request has gone out; otherwise lastCreate() could return
    // the one from the round before.
    ASSERT_TRUE(until([&] { return s->status() == "pending"; }));
    EXPECT_FALSE(lastCreate().contains("prev_device_key"));
    s->unmount();
  }
  // The stored form, key for key.
  QrLoginMemory m{"k1", 7, 9, "乙", "/a.png"};
  EXPECT_EQ(m.toJsonText(), R"({"key":"k1","device_id":7,"user_id":9,"name":"乙","avatar_url":"/a.png"})");
  // A fractional id is cut, not rounded (7.9 becomes 7), and missing texts become empty.
  EXPECT_EQ(QrLoginMemory::fromJsonText(R"({"key":"k1","device_id":7.9,"user_id":9})"),
            (QrLoginMemory{"k1", 7, 9, "", ""}));
}

TEST_F(QrLoginTest, AnExpiredCodeIsRenewedFourTimesThenWaitsForTheUser) {
  auto s = panel();
  ASSERT_TRUE(until([&] { return s->status() == "pending"; }));
  for (int expiry = 1; expiry <= 5; ++expiry) {
    const std::string current = sid(*s);
    area_auth::expireQr(fp, current);
    if (expiry <= 4) {
      // The old code was "pending" too, so the status alone proves nothing; only a different sid
      // shows the renewal. session() is tested first because sid() would read a missing one.
      ASSERT_TRUE(until([&] { return s->session() && sid(*s) != current && s->status() == "pending"; })) << expiry;
    } else {
      ASSERT_TRUE(until([&] { return s->status() == "expired"; }));
    }
  }
  // The first code plus four renewals. The fifth expiry creates nothing.
  EXPECT_EQ(creates(), 5u);
  EXPECT_EQ(s->instruction(), "二维码已过期");
  EXPECT_TRUE(s->showsRefresh());

  // "刷新二维码" allows four automatic renewals again.
  detach(s->startQr(true));
  ASSERT_TRUE(until([&] { return s->status() == "pending"; }));
  EXPECT_EQ(s->renewals(), 0);
  area_auth::expireQr(fp, sid(*s));
  ASSERT_TRUE(until([&] { return s->renewals() == 1 && s->status() == "pending"; }));
  // The refresh made the sixth request and the automatic renewal after it the seventh.
  EXPECT_EQ(creates(), 7u);
  s->unmount();
}

TEST_F(QrLoginTest, PollFailuresShowAndRetryEveryThreeSecondsWithTheLastStatus) {
  fp.fault("GET", "/auth/qr/sessions/{sid}", fake::Fault::reply(500, R"({"detail":"服务忙"})").times(1));
  auto s = panel();
  ASSERT_TRUE(until([&] { return s->errorText() == "服务忙"; }));
  // The failed poll leaves the status alone; only the error line tells of it.
  EXPECT_EQ(s->status(), "pending");
  const std::string pollPath = "/auth/qr/sessions/" + sid(*s);
  auto polls = [&] { return fp.requestsTo("GET", pollPath).size(); };
  EXPECT_EQ(polls(), 1u);

  // The next one times out (status 0): the network line, and again 3 s later.
  fp.fault("GET", "/auth/qr/sessions/{sid}", fake::Fault::lateHead(60s).times(1));
  kv_clock::advance(2999ms);
  // Spinning does not move the virtual clock: 2999 ms plus 50 ms would pass the 3 s mark, yet no
  // second poll may have gone out.
  test_loop::spin(50ms);
  EXPECT_EQ(polls(), 1u);
  kv_clock::advance(1ms);
  ASSERT_TRUE(until([&] { return polls() == 2u; }));
  // Long enough for the client to give up, but short of the 60 s the fake holds the answer, so the
  // error comes from the timeout. The request had to be under way before this jump.
  kv_clock::advance(35s);
  ASSERT_TRUE(until([&] { return s->errorText() == "网络不太顺,正在重试…"; }));

  // Scanned meanwhile: the next poll sends the last known status and clears the line.
  Phone p = phone();
  run(p.client->scanQrLogin(sid(*s)));
  kv_clock::advance(3s);
  ASSERT_TRUE(until([&] { return s->status() == "scanned"; }));
  // Index 2 is the third poll, after the 500 and the timeout. It still says "pending" although the
  // phone has scanned, because no answer has told the panel so.
  EXPECT_EQ(fp.requestsTo("GET", pollPath)[2].rawQuery, "state=pending&wait=25");
  EXPECT_EQ(s->errorText(), "");
  s->unmount();
}

TEST_F(QrLoginTest, OneClickAsksThePhoneAndStopWaitingDropsTheRequest) {
  Phone p = phone();
  const QrLoginMemory remembered = rememberedDevice(p);

  auto s = panel();
  EXPECT_TRUE(s->showsOneClick());
  EXPECT_EQ(s->statusLine(), "这台设备上次登录的账号");
  // The one request belongs to rememberedDevice(); opening this panel added none.
  EXPECT_EQ(creates(), 1u);  // nothing is sent before the user asks
  s->pressMain();
  // No scan happens here: the device key alone takes the session to "scanned", and the phone only
  // has to confirm.
  ASSERT_TRUE(until([&] { return s->status() == "scanned"; }));
  EXPECT_EQ(lastCreate(), (json{{"client", "desktop"}, {"platform", "linux"}, {"device_key", remembered.key}}));
  EXPECT_TRUE(s->waiting());
  EXPECT_EQ(s->statusLine(), "已发到你的手机,请在手机上点「登录」");
  EXPECT_EQ(s->mainLabel(), "等待手机确认…");
  EXPECT_EQ(s->textLabel(), "不等了");

  // "不等了": back to the idle view; the phone's late approval signs nothing in.
  const std::string abandoned = sid(*s);
  s->pressText();
  EXPECT_EQ(s->statusLine(), "这台设备上次登录的账号");
  EXPECT_TRUE(s->remembered());
  run(p.client->confirmQrLogin(abandoned));
  test_loop::spin(100ms);
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(api.signedIn());

  // Asked again and approved: signed in as the same device.
  s->pressMain();
  ASSERT_TRUE(until([&] { return s->status() == "scanned"; }));
  run(p.client->confirmQrLogin(sid(*s)));
  ASSERT_TRUE(until([&] { return done == 1; }));
  EXPECT_EQ(api.userId(), p.user.id);
  // Same key and device id as before, so a one-click approval replaces nothing in the stored
  // record.
  EXPECT_EQ(QrLoginMemory::load(), remembered);
}

TEST_F(QrLoginTest, AForgottenDeviceFallsBackToQrModeWithTheServersReason) {
  // Saved directly with a key the fake never issued, so the panel offers one click and the server
  // then turns it down.
  QrLoginMemory{"unknown-key", 4, 5, "旧账号", ""}.save();
  auto s = panel();
  ASSERT_TRUE(s->showsOneClick());
  detach(s->startOneClick());
  ASSERT_TRUE(until([&] { return s->qrMode() && s->status() == "pending"; }));
  EXPECT_FALSE(QrLoginMemory::load());
  EXPECT_FALSE(s->remembered());
  EXPECT_EQ(s->redLine(), "这台设备的登录已失效,请扫码登录");
  // The newest request is the fallback's, and the record is gone by then, so neither form of the
  // old key may appear in it.
  EXPECT_FALSE(lastCreate().contains("prev_device_key"));
  EXPECT_FALSE(lastCreate().contains("device_key"));
  s->unmount();
}

TEST_F(QrLoginTest, LeavingEndsThePollAndARefusedAccountIsNotTakenOver) {
  Phone p = phone();
  auto s = panel();
  ASSERT_TRUE(until([&] { return s->status() == "pending"; }));
  run(p.client->scanQrLogin(sid(*s)));
  ASSERT_TRUE(until([&] { return s->status() == "scanned"; }));
  // Unmounted after the scan but before the approval, the panel must not act on a confirmation
  // that the server does accept.
  s->unmount();
  run(p.client->confirmQrLogin(sid(*s)));
  test_loop::spin(100ms);
  EXPECT_FALSE(api.signedIn());
  EXPECT_FALSE(QrLoginMemory::load());

  // A merchant account's grant is refused: the error shows, the page is not told.
  Phone shop = phone("merchant");
  auto t = panel();
  ASSERT_TRUE(until([&] { return t->status() == "pending"; }));
  run(shop.client->scanQrLogin(sid(*t)));
  ASSERT_TRUE(until([&] { return t->status() == "scanned"; }));
  run(shop.client->confirmQrLogin(sid(*t)));
  ASSERT_TRUE(until([&] { return !t->errorText().empty(); }));
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(api.signedIn());
  EXPECT_FALSE(QrLoginMemory::load());
  // The refusal leaves the status at "scanned", so the instruction stays the same and only the
  // error line is new.
  EXPECT_EQ(t->instruction(), "已扫码,请在手机上点「登录」");
  t->unmount();
}

TEST_F(QrLoginTest, TheInstructionNamesTheChatTabAsTheServerDoes) {
  EXPECT_EQ(QrLoginPanelState::chatTabMention(), "「聊天」(旧版 App 里叫「消息」)");
  // The older name is added in brackets only when it differs: "消息" is that name and stands alone,
  // while "会话" gets the addition.
  for (auto [name, mention] : std::vector<std::pair<std::string, std::string>>{{"消息", "「消息」"}, {"会话", "「会话」(旧版 App 里叫「消息」)"}}) {
    fp.model<area_account::Model>().config = {{"copy", {{"nav.chat", name}}}};
    run(RemoteCopy::refresh(api));
    EXPECT_EQ(QrLoginPanelState::chatTabMention(), mention);
  }
}

}  // namespace
