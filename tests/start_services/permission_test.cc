// Permission rationale: once per kind, remembered only on "去授权", the caller's reason in
// place of the default, the call checks, and the dialog itself over a screen.
#include "runtime/prefs.h"
#include "shared/start/permission_helper.h"
#include "start_support.h"
#include "support/pointer.h"

namespace {

using Kind = AppPermissionKind;

class Rationale : public StartTest {
 protected:
  // A screen whose dialog answers from `answers` in turn (false once they run out).
  PermissionRationale::Asker screen(bool* mounted = nullptr) {
    return {[mounted] { return mounted == nullptr || *mounted; }, [this](PermissionCopy copy) -> Task<bool> {
              shown.push_back(copy);
              const bool yes = !answers.empty() && answers.front();
              if (!answers.empty()) answers.erase(answers.begin());
              co_return yes;
            }};
  }
  bool ensure(Kind kind, std::optional<std::string> reason = std::nullopt, bool* mounted = nullptr) {
    return test_loop::await(PermissionRationale::ensure(screen(mounted), kind, std::move(reason)));
  }
  std::vector<bool> answers;
  std::vector<PermissionCopy> shown;
};

TEST_F(Rationale, AsksOncePerKindAndRemembersOnlyAYes) {
  answers = {false, true};
  EXPECT_FALSE(ensure(Kind::location));
  EXPECT_FALSE(prefs::instance().contains("perm_rationale_v1_location"));
  EXPECT_TRUE(ensure(Kind::location));
  EXPECT_EQ(prefs::instance().getBool("perm_rationale_v1_location"), true);
  EXPECT_TRUE(ensure(Kind::location));  // no dialog now
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "需要使用定位权限");
  EXPECT_EQ(shown[0].reason, "用于展示附近商家、计算配送费。\n拒绝后将展示演示区域内容,你仍可手动选择收货地址。");

  // A caller's reason replaces the default; the title stays the kind's.
  answers = {true};
  EXPECT_TRUE(ensure(Kind::camera, "用于「扫一扫」:扫网页版、电脑版上的登录二维码,或者别人的名片二维码。\n拒绝不影响其他功能。"));
  EXPECT_EQ(shown[2].title, "需要使用相机权限");
  EXPECT_EQ(shown[2].reason.rfind("用于「扫一扫」", 0), 0u);
  EXPECT_EQ(prefs::instance().getBool("perm_rationale_v1_camera"), true);

  // A screen that has gone gets false and no dialog.
  bool mounted = false;
  EXPECT_FALSE(ensure(Kind::photos, std::nullopt, &mounted));
  EXPECT_EQ(shown.size(), 3u);
}

TEST_F(Rationale, CallsNeedTheMicrophoneAndForVideoTheCamera) {
  EXPECT_FALSE(PermissionRationale::agreed());
  answers = {true, false};  // microphone yes, camera no
  EXPECT_FALSE(test_loop::await(PermissionRationale::ensureCall(screen(), true)));
  EXPECT_TRUE(PermissionRationale::agreed());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].reason, "用于视频通话时让对方看到你。\n拒绝的话可以只开语音。");
  // The voice call still works: only the camera was refused.
  EXPECT_TRUE(test_loop::await(PermissionRationale::ensureCall(screen(), false)));
  EXPECT_EQ(shown.size(), 2u);
  bool mounted = false;
  EXPECT_FALSE(test_loop::await(PermissionRationale::ensureCall(screen(&mounted), false)));
}

TEST(RationaleCopy, EveryKindHasItsTitleAndKey) {
  struct Case {
    Kind kind;
    const char* key;
    const char* title;
  } cases[] = {
      {Kind::location, "perm_rationale_v1_location", "需要使用定位权限"},
      {Kind::riderLocation, "perm_rationale_v1_riderLocation", "需要使用定位权限"},
      {Kind::camera, "perm_rationale_v1_camera", "需要使用相机权限"},
      {Kind::microphone, "perm_rationale_v1_microphone", "需要使用麦克风权限"},
      {Kind::photos, "perm_rationale_v1_photos", "需要访问相册"},
      {Kind::bluetooth, "perm_rationale_v1_bluetooth", "需要使用蓝牙权限"},
      {Kind::notification, "perm_rationale_v1_notification", "需要开启通知"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permission_helper::prefKey(c.kind), c.key);
    EXPECT_EQ(permission_helper::copyOf(c.kind).title, c.title);
  }
}

class RationaleDialog : public StartWindowTest {};

TEST_F(RationaleDialog, ShowsOverTheScreenAndTheAnswerDecides) {
  openWindow(720, 560);
  Task<bool> first = PermissionRationale::ensure(*screen, Kind::microphone);
  test_window::settle();
  ASSERT_EQ(win->host.modalCount(), 1u);
  EXPECT_TRUE(start_ui::shows(layer(), "需要使用麦克风权限"));
  EXPECT_TRUE(start_ui::shows(layer(), "用于在聊天里录语音消息、打语音或视频电话。\n拒绝不影响其他功能。"));
  screenshot("start_permission_rationale");

  test_window::clickAt(win->win, 4, 4);  // outside: a no, nothing stored
  ASSERT_TRUE(test_loop::runUntil([&] { return first.done(); }));
  EXPECT_FALSE(test_loop::await(std::move(first)));
  EXPECT_FALSE(prefs::instance().contains("perm_rationale_v1_microphone"));

  Task<bool> second = PermissionRationale::ensure(*screen, Kind::microphone);
  test_window::settle();
  EXPECT_TRUE(pointer::press(layer(), "去授权"));
  ASSERT_TRUE(test_loop::runUntil([&] { return second.done(); }));
  EXPECT_TRUE(test_loop::await(std::move(second)));
  EXPECT_TRUE(PermissionRationale::agreed());
}

}  // namespace
