// The login devices list and removal against the fake.
#include "app/qr_login/login_devices_state.h"
#include "app/session.h"
#include "devices_support.h"

namespace {

using Json = ApiClient::Json;
using Row = LoginDevicesState::Row;

class LoginDevicesTest : public devices_test::QrSignedInTest {
 protected:
  // Each call builds a new state and runs its load to the end, so no rows carry over from an
  // earlier one.
  std::shared_ptr<LoginDevicesState> loaded() {
    auto s = std::make_shared<LoginDevicesState>(api);
    run(s->load());
    return s;
  }
};

TEST_F(LoginDevicesTest, RowsReadTheReplyLeniently) {
  signIn();
  // Four items give three rows, as the entry that is no object is dropped. The id 7.9 is cut to 7,
  // and a time that can't be read or is missing leaves its part out of the detail, so the second
  // row's detail is empty and the third shows the IP alone.
  Json reply = {{"items",
                            {{{"id", 7.9}, {"device", "Corvane 电脑版"}, {"client", "desktop"}, {"current", true},
                              {"last_used_at", "2025-03-05T01:07:31Z"}, {"ip", "1.2.3.4"}},
                             {{"id", 8}, {"device", "网页版"}, {"client", "web"}, {"current", "true"},
                              {"last_used_at", "yesterday"}, {"ip", ""}},
                             {{"id", 9}, {"device", "x"}, {"ip", "5.6.7.8"}},
                             "not an item"}},
                {"idle_days", 30}};
  // The handler holds `reply` by reference: assigning to it further down changes what the next
  // load receives without another rewrite. It must therefore stay alive as long as loads are made.
  fp.rewrite("GET", "/auth/login-devices", [&reply](const fake::Request&, fake::Reply& r) { r = fake::Reply::orderedJson(reply); });
  auto s = loaded();
  const std::vector<Row> rows = s->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 7);
  EXPECT_EQ(rows[0].title, "Corvane 电脑版(这台)");
  // 01:07:31 UTC plus eight hours is 09:07 on the same day; the seconds are not shown.
  EXPECT_EQ(rows[0].detail, "最近使用 3 月 5 日 09:07 · IP 1.2.3.4");  // Asia/Shanghai
  EXPECT_TRUE(rows[0].desktop);
  EXPECT_EQ(rows[1].title, "网页版");  // only JSON true marks this device
  EXPECT_EQ(rows[1].detail, "");
  EXPECT_FALSE(rows[1].desktop);
  EXPECT_EQ(rows[2].detail, "IP 5.6.7.8");
  EXPECT_EQ(s->idleNote(), "30 天没用过的会自动失效,要再用就重新扫码。");
  // The question uses the bare device name, without the mark for this device that the row's title
  // carries.
  EXPECT_EQ(LoginDevicesState::askTitle(rows[0]), "移除「Corvane 电脑版」?");
  EXPECT_EQ(LoginDevicesState::askText(rows[0]), "这就是你现在用的这台。移除后这里马上退出登录,也不能再一键登录。");
  EXPECT_EQ(LoginDevicesState::askText(rows[1]), "那台设备会马上退出登录,也不能再一键登录。要再用,重新扫码登录。");

  // Zero idle days and no such field both give an empty note, and an empty list still counts as
  // loaded.
  for (const Json& idle : {Json{{"items", Json::array()}, {"idle_days", 0}}, Json{{"items", Json::array()}}}) {
    reply = idle;
    auto t = loaded();
    EXPECT_TRUE(t->loaded());
    EXPECT_TRUE(t->rows().empty());
    EXPECT_EQ(t->idleNote(), "") << idle;
  }
}

TEST_F(LoginDevicesTest, RemovingAnotherDeviceReloadsAndKeepsThisOneSignedIn) {
  auto [owner, ownerToken] = fp.signedInUser("手机");
  auto phone = clientOf(owner, ownerToken);
  // Two desktops of the account signed in by QR; this client is the second.
  ApiClient first(fp.origin());
  {
    // This desktop never polls for its grant; the phone's approval is enough for it to appear in
    // the list.
    const Json s = run(first.createQrLogin("linux"));
    run(phone->scanQrLogin(s["sid"]));
    run(phone->confirmQrLogin(s["sid"]));
  }
  signInByQr(*phone);
  auto s = loaded();
  std::vector<Row> rows = s->rows();
  ASSERT_EQ(rows.size(), 2u);  // the phone's own SMS-style session is no login device
  // Picks the row by its mark, so the test doesn't depend on the order of the list.
  const Row other = rows[0].current ? rows[1] : rows[0];
  EXPECT_EQ(run(s->remove(other)), LoginDevicesState::Removed::reloaded);
  rows = s->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].current);
  EXPECT_TRUE(api.signedIn());
  // The saved QR sign-in belongs to this device, so removing another one must leave it in place.
  EXPECT_TRUE(QrLoginMemory::load());

  // Not the caller's: the server refuses, the list stays, a toast says why.
  std::vector<std::string> toasts;
  s->snack.connect([&](const std::string& t) { toasts.push_back(t); });
  auto [stranger, strangerToken] = fp.signedInUser("别人");
  area_auth::addDevice(fp, stranger.id, "", "linux", strangerToken).deviceKey = "k";
  // back() is the stranger's device added just above, and the id is all this row fills in.
  const Row theirs{.id = fp.model<area_auth::Model>().devices.back().id};
  EXPECT_EQ(run(s->remove(theirs)), LoginDevicesState::Removed::failed);
  EXPECT_EQ(toasts, std::vector<std::string>{"设备不存在"});
  EXPECT_EQ(s->rows().size(), 1u);
}

TEST_F(LoginDevicesTest, RemovingThisDeviceSignsItOutEverywhereOnTheDevice) {
  auto [owner, ownerToken] = fp.signedInUser("手机");
  auto phone = clientOf(owner, ownerToken);
  signInByQr(*phone);
  {
    // Proves that a session was stored before the removal. Without this the failed restore at the
    // end could pass for the wrong reason.
    ApiClient restored(fp.origin());
    ASSERT_TRUE(run(restored.restoreSession()));  // the sign-in was stored
  }
  auto s = loaded();
  const std::vector<Row> rows = s->rows();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].current);
  // Read right before the removal, so the earlier sign-in doesn't count and the check below
  // demands exactly one step.
  const int64_t tick = session::authTick().value();
  EXPECT_EQ(run(s->remove(rows[0])), LoginDevicesState::Removed::signedOut);
  EXPECT_FALSE(api.signedIn());
  EXPECT_FALSE(QrLoginMemory::load());
  EXPECT_EQ(session::authTick().value(), tick + 1);
  // A fresh client finds no saved session to restore.
  ApiClient again(fp.origin());
  EXPECT_FALSE(run(again.restoreSession()));
}

}  // namespace
