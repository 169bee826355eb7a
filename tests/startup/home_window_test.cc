// The home in a window: the navigation by width, tabs built on their first visit and kept,
// the app bars' actions with and without sign-in, the compose sheet, the notices from the
// services, a remote sign-out, and elder mode.
#include "app/app_main.h"
#include "app/home_page.h"
#include "app/profile/share_receiver.h"
#include "app/session.h"
#include "runtime/prefs.h"
#include "shared/kit/responsive.h"
#include "shared/start/login_page.h"
#include "startup_support.h"
#include "support/page_context.h"

namespace {

using startup_ui::press;
using startup_ui::shows;

class HomeWindowTest : public StartupWindowTest {
 protected:
  HomePage* home = nullptr;

  void openHome(int width, int height) {
    openWindow(width, height);
    home = Gtk::make_managed<HomePage>(app.pageContext());
    detach(nav().push(home));
    test_window::settle();
  }
  void TearDown() override { win.reset(); }
  // The title of the page on top (after its back arrow).
  std::string pageTitle() {
    Gtk::Widget* top = nav().currentPage();
    if (top == nullptr) return "";
    for (const std::string& t : startup_ui::texts(*top))
      if (t != "arrow_back") return t;
    return "";
  }
  // Leaves the page on top (the sign-in page, a placeholder).
  void back() {
    nav().pop();
    test_window::settle();
  }
};

TEST_F(HomeWindowTest, ABarARailOrAnExtendedRailByWidth) {
  struct Case {
    int width, height;
    KvWidth cls;
    const char* shot;
  } cases[] = {
      {420, 800, KvWidth::compact, "startup_home_compact"},
      {800, 720, KvWidth::medium, "startup_home_medium"},
      {1280, 720, KvWidth::expanded, "startup_home_expanded"},
  };
  openHome(1280, 720);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot);
    win->resize(c.width, c.height);
    EXPECT_EQ(home->scaffold().widthClass(), c.cls);
    for (const char* label : {"首页", "视频", "聊天", "我的"}) EXPECT_TRUE(shows(*home, label)) << label;
    EXPECT_TRUE(shows(*home, "当前位置"));
    shot(c.shot);
  }
}

TEST_F(HomeWindowTest, TabsAreBuiltOnTheirFirstVisitAndKept) {
  int videoTabs = 0;
  hooks().videoTab = [&](const PageContext&) -> Gtk::Widget* {
    ++videoTabs;
    auto* l = Gtk::make_managed<Gtk::Label>("视频区");
    l->show();
    return l;
  };
  openHome(1280, 720);
  EXPECT_EQ(home->tabBody(1), nullptr);
  EXPECT_EQ(videoTabs, 0);
  home->state().select(1);
  test_window::settle();
  EXPECT_EQ(videoTabs, 1);
  EXPECT_TRUE(shows(*home, "视频区"));
  EXPECT_FALSE(shows(*home, "当前位置"));  // no app bar on the video tab
  Gtk::Widget* video = home->tabBody(1);
  home->state().select(3);
  test_window::settle();
  EXPECT_TRUE(shows(*home, "我的"));
  EXPECT_FALSE(shows(*home, "视频区"));
  home->state().select(1);
  test_window::settle();
  EXPECT_EQ(home->tabBody(1), video);
  EXPECT_EQ(videoTabs, 1);
  EXPECT_EQ(home->scaffold().maxWidth(), 1080);
  home->state().select(2);
  test_window::settle();
  EXPECT_EQ(home->scaffold().maxWidth(), 720);
  EXPECT_TRUE(shows(*home, "聊天"));  // the placeholder's empty state names the tab
}

TEST_F(HomeWindowTest, AFeedThatReportsItsPlaceWhileBuiltIsBuiltOnce) {
  int feeds = 0;
  hooks().merchantFeed = [&](MerchantFeedArgs args) -> Gtk::Widget* {
    ++feeds;
    args.onPlaceName("天府广场", false);  // at once, as a feed with a stored place does
    auto* l = Gtk::make_managed<Gtk::Label>("商家列表");
    l->show();
    return l;
  };
  openHome(1280, 720);
  EXPECT_EQ(feeds, 1);
  EXPECT_TRUE(shows(*home, "天府广场"));
  EXPECT_TRUE(shows(*home, "商家列表"));
}

TEST_F(HomeWindowTest, ProtectedActionsAskForSignInAndSettingsDoNot) {
  openHome(1280, 720);
  // The chip asks for sign-in first; leaving opens nothing.
  press(*home, "当前位置");
  ASSERT_NE(dynamic_cast<SmsLoginPage*>(nav().currentPage()), nullptr);
  back();
  test_window::settle();
  EXPECT_EQ(nav().currentPage(), home);

  home->state().select(3);
  test_window::settle();
  press(*home, "settings");
  EXPECT_EQ(pageTitle(), "设置");
  back();
  press(*home, "support_agent");
  EXPECT_NE(dynamic_cast<SmsLoginPage*>(nav().currentPage()), nullptr);
  back();

  // Signed in, support opens at once.
  signIn();
  press(*home, "support_agent");
  EXPECT_EQ(pageTitle(), "联系平台客服");
}

TEST_F(HomeWindowTest, TheComposeSheetOffersThreeRowsAndOpensWhatWasChosen) {
  openHome(1280, 720);
  press(*home, "add");
  ASSERT_EQ(host().modalCount(), 1u);
  EXPECT_FALSE(shows(host(), "扫一扫"));
  for (const char* row : {"我的名片", "发起群聊", "添加联系人"}) EXPECT_TRUE(shows(host(), row)) << row;
  shot("startup_compose_dialog");
  // Signed out: the choice asks for sign-in first.
  press(host(), "添加联系人");
  EXPECT_EQ(host().modalCount(), 0u);
  ASSERT_NE(dynamic_cast<SmsLoginPage*>(nav().currentPage()), nullptr);
  back();
  EXPECT_EQ(nav().currentPage(), home);

  signIn();
  win->resize(420, 800);
  press(*home, "add");
  ASSERT_EQ(host().modalCount(), 1u);
  shot("startup_compose_sheet");
  press(host(), "我的名片");
  EXPECT_EQ(pageTitle(), "我的名片");
  back();

  // Group: contacts are picked first; leaving the picker opens no group page.
  press(*home, "add");
  press(host(), "发起群聊");
  EXPECT_EQ(pageTitle(), "选择群成员");
  back();
  EXPECT_EQ(nav().currentPage(), home);
  test_pages::Recorder rec;
  rec.fill(app.dest().chatAdmin.pickContactsMulti, "pickContactsMulti", std::vector<int64_t>{7, 9});
  rec.fill(app.dest().chatAdmin.newChat, "newChat");
  press(*home, "add");
  press(host(), "发起群聊");
  test_window::settle();
  ASSERT_EQ(rec.calls().size(), 2u);
  EXPECT_EQ(test_pages::Recorder::arg<std::string>(rec.calls()[0], 0), "选择群成员");
  EXPECT_EQ(rec.calls()[1].entry, "newChat");
  EXPECT_EQ(test_pages::Recorder::arg<std::string>(rec.calls()[1], 0), "group");
  EXPECT_EQ(test_pages::Recorder::arg<std::vector<int64_t>>(rec.calls()[1], 1), (std::vector<int64_t>{7, 9}));
}

TEST_F(HomeWindowTest, NoticesOfTheServicesAndARemoteSignOut) {
  std::function<void(const Destinations::Home::Json&)> sanction;
  std::function<void()> signedOut;
  hooks().chatSanctions = [&](std::function<void(const Destinations::Home::Json&)> show) {
    sanction = std::move(show);
    return sigc::connection();
  };
  hooks().qrWatcherStart = [&](Destinations::Home::Owner, ApiClient&, std::function<void(const Destinations::Home::Json&)>,
                               std::function<void()> out) { signedOut = std::move(out); };
  signIn();
  openHome(1280, 720);
  sanction({{"can_appeal", true}, {"sanction_id", 12}});
  test_window::settle();
  EXPECT_EQ(host().currentSnackbarText(), "你被平台限制了");
  EXPECT_TRUE(host().triggerSnackbarAction());
  test_window::settle();
  EXPECT_EQ(pageTitle(), "处罚与申诉");  // the chat area's page, for the notice's sanction
  back();

  // Signed out from the phone: every page and dialog above the home goes, with the notice.
  press(*home, "add");
  ASSERT_EQ(host().modalCount(), 1u);
  run(api.clearSession());
  signedOut();
  test_window::settle();
  EXPECT_EQ(host().modalCount(), 0u);
  EXPECT_EQ(nav().depth(), 1u);
  EXPECT_EQ(host().currentSnackbarText(), "这台设备已在手机上退出登录");
  EXPECT_EQ(ticks(), 1);
}

TEST_F(HomeWindowTest, ElderModeEnlargesTheOpenHomeAtOnce) {
  openHome(1280, 720);
  KvLabel* chip = nullptr;
  for (KvLabel* l : startup_ui::onScreen<KvLabel>(*home))
    if (l->get_text() == "当前位置") chip = l;
  ASSERT_NE(chip, nullptr);
  int before = 0, after = 0, ignored = 0;
  chip->get_preferred_height(ignored, before);
  app_main::setElderMode(true, prefs::instance());
  test_window::settle();
  chip->get_preferred_height(ignored, after);
  EXPECT_GT(after, before * 1.25);
  shot("startup_home_elder");
  app_main::setElderMode(false, prefs::instance());
}

// Shares from the system go one at a time: one that comes while another is being sent
// stays pending until the holder changes again.
TEST_F(HomeWindowTest, ASecondShareWaitsForTheFirst) {
  const Destinations::Home real = destinations::installed().home;
  hooks().shareWatch = real.shareWatch;
  hooks().shareInit = real.shareInit;
  hooks().sharePending = real.sharePending;
  auto& pending = ShareReceiver::instance().pending;
  std::vector<std::string> sent;
  Completer<void> first;
  hooks().shareSendPending = [&](const PageContext&) -> Task<void> {
    sent.push_back(pending()->text);
    pending.set(std::nullopt);
    if (sent.size() == 1) co_await first;
  };
  openHome(1280, 720);
  pending.set(IncomingShare{"一", {}});
  test_window::settle();
  pending.set(IncomingShare{"二", {}});
  test_window::settle();
  EXPECT_EQ(sent, std::vector<std::string>{"一"});
  first.complete();
  test_window::settle();
  EXPECT_EQ(sent, std::vector<std::string>{"一"});  // still waiting for a change
  ASSERT_TRUE(pending().has_value());
  pending.set(IncomingShare{"三", {}});
  test_window::settle();
  EXPECT_EQ(sent, (std::vector<std::string>{"一", "三"}));
  EXPECT_FALSE(pending().has_value());
}

}  // namespace
