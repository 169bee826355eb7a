// The inbox page in a real window against the fake: the seeded demo inbox with its day
// labels and divider, opening at the bottom and taking the badge to 0; a short list that
// loads older pages until the view is full; each card kind; mute, the settings sheet,
// the empty inbox and the gate. Each screen leaves a screenshot.
#include <gtest/gtest.h>

#include "app/video/notify/notifications_page.h"
#include "area_auth.h"
#include "notify_fixture.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_style.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/wrong_type.h"
#include "support/window.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace np = notifications_page;

class InboxPage : public NotifyTest {
 protected:
  // A plain page goes in first, so the inbox is pushed on top of another page instead of being the
  // bottom of the stack.
  InboxPage() {
    kv_style::installTheme();
    detach(win.nav.push(test_window::page("聊天")));
    test_window::settle();
  }
  // Pushes an inbox and waits up to 8 s until its state is loaded or in error, so tests of a
  // failed load use it too. A timeout only records a failure and the page is still returned, which
  // is why tests go on to assert the state they need. The settling after the wait gives the
  // widgets time to follow the state.
  VideoNotificationsPage& open() {
    auto* p = Gtk::make_managed<VideoNotificationsPage>(pages.ctx);
    detach(pages.ctx.push(p));
    test_window::settle();
    EXPECT_TRUE(test_loop::runUntil([&] { return p->state().loaded() || p->state().error(); }, 8s));
    test_window::settle();
    test_loop::settle(100ms);
    test_window::settle();
    return *p;
  }
  bool shows(const std::string& t) { return widget_texts::shows(win.win, t); }
  // Matches inside one text at a time; a phrase split over two widgets is not found.
  bool showsPart(const std::string& part) {
    for (const auto& t : widget_texts::texts(win.win))
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  size_t count(const std::string& cls) { return widget_texts::ofClass(win.win, cls).size(); }
  void shot(const std::string& name) {
    test_window::settle();
    test_window::screenshot(win.win, "notify_" + name);
  }
  // Declaration order matters here: this is built before the window and outlives it, and pages
  // takes both api and win, so it has to come after win.
  test_window::Animations off{false};
  test_window::Window win{480, 900};
  test_pages::Context pages{api, win};
};

TEST_F(InboxPage, SeededInboxOpensAtTheBottomAndMarksRead) {
  fp.seedFirst("chat_extras");
  const int64_t demo = area_auth::demoUser(fp);
  // Replaces the fixture's signed-in user with the demo user. This must happen before open(), or
  // the page would read the inbox of me instead of the seeded one.
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
  auto& page = open();
  ASSERT_TRUE(page.state().loaded());
  EXPECT_TRUE(showsPart("这个会话只收别人对你的互动"));
  EXPECT_GE(count("notify-card"), 3u);
  // No query is given, so every POST to this path counts: opening the inbox marks it read exactly
  // once.
  EXPECT_EQ(asked("POST", "/social/v1/notifications/read"), 1u);
  EXPECT_EQ(np::videoNotifyUnread().value(), 0);
  ASSERT_NE(page.list(), nullptr);
  EXPECT_EQ(page.list()->scrollOffset(), 0) << "the view starts at the newest end";
  shot("seeded");
  // Scrolled up to the divider: the oldest unread item, 23 down.
  EXPECT_TRUE(page.state().divider().has_value());
}

TEST_F(InboxPage, AShortListLoadsOlderPagesUntilTheViewIsFull) {
  // Two notices to a page and 14 replies, aged 5, 35, 65 up to 395 minutes, make seven pages of
  // replies.
  server().noticePage = 2;
  for (int i = 0; i < 14; ++i) notice("reply", 5 + i * 30, true);
  auto& page = open();
  // Either end is good enough: nothing older is left, or the list can already scroll by more than
  // 400. The test itself never scrolls, so each older page has to be asked for by the page.
  ASSERT_TRUE(test_loop::runUntil([&] { return !page.state().merge().hasMore() || page.list()->maxScrollOffset() > 400; }, 8s));
  EXPECT_GT(fp.requestsTo("GET", "/social/v1/notifications").size(), 4u) << "older pages came without a scroll";
}

TEST_F(InboxPage, CardsOfEveryKind) {
  const json video = {{"vid", "v1"}, {"title", "七分钟弹幕实验"}, {"cover", ""}};
  // Only count, actors, video and data are given, so the actor that notice() fills in stays in
  // place beside the two listed here.
  notice("like", 5, true, {{"count", 5}, {"actors", {{{"id", 8}, {"name", "小雨"}}, {{"id", 7}, {"name", "阿杰"}}}},
                           {"video", video}, {"data", {{"target", "video"}}}});
  notice("follow", 6, true);
  // No deleted flag is sent, only this text, and exactly one card must end up with the
  // notify-text-deleted class.
  notice("reply", 7, true, {{"text", "该评论已删除"}, {"video", video}, {"data", {{"target", "video"}}}});
  notice("system", 8, true, {{"release", {{"rid", "r1"}, {"title", "城市夜谈"}}},
                             {"data", {{"action", "reject"}, {"reason_label", "封面不清楚"}}}});
  notice("system", 9, true, {{"data", {{"action", "failed"}}}});
  notice("system", 10, true, {{"data", {{"action", "approve"}, {"coins", 10}}}});
  open();
  // The spaces on both sides matter: notifyHeadline writes 阿杰等 3 人 with none before 等, so that
  // wording would not match here.
  EXPECT_TRUE(showsPart(" 等 ")) << "the merged like names its count";
  EXPECT_EQ(count("notify-text-deleted"), 1u);
  EXPECT_TRUE(shows("未通过"));
  EXPECT_TRUE(shows("原因:封面不清楚"));
  // The rejected notice is about a release, and its hint names 音乐人中心. The last text check of this
  // test looks for the same sentence with 创作中心, which must not appear.
  EXPECT_TRUE(shows("觉得判错了可以在「音乐人中心」里申诉,会由另一名审核员复核"));
  EXPECT_TRUE(shows("转码失败"));
  EXPECT_TRUE(shows("审核通过"));
  EXPECT_TRUE(shows("+10 硬币"));
  EXPECT_TRUE(shows("看看 TA"));
  EXPECT_TRUE(shows("看视频"));
  EXPECT_EQ(count("notify-day"), 1u) << "one day: one label, above its oldest item";
  EXPECT_FALSE(shows("觉得判错了可以在「创作中心」里申诉,会由另一名审核员复核")) << "a failed transcode has no hint";
  shot("cards");
}

// A strict field of the wrong type in a page of the inbox: its error view with 重试, which
// reads the inbox once the server answers right.
TEST_F(InboxPage, AWrongTypedFieldIsTheErrorWithRetry) {
  // The extra fields replace top-level keys whole, so this actor has to repeat id and name to add
  // a username.
  notice("reply", 5, true, {{"actor", {{"id", 7}, {"name", "阿杰"}, {"username", "ajie_77"}}}});
  // Shared with the rewrite below, so that clearing it later in the test changes what the server
  // answers without installing another rewrite.
  auto broken = std::make_shared<bool>(true);
  fp.rewrite("GET", "/social/v1/notifications", wrong_type::numbering(broken, "username"));
  auto& page = open();
  ASSERT_TRUE(page.state().error());
  EXPECT_TRUE(shows(api_errors::badReply("").message));
  *broken = false;
  ASSERT_TRUE(test_window::clickText(win.win, page, "重试"));
  ASSERT_TRUE(test_loop::runUntil([&] { return page.state().loaded(); }));
  // The state can be loaded before the card's widget exists, so the card gets a wait of its own.
  EXPECT_TRUE(test_loop::runUntil([&] { return count("notify-card") == 1; }));
}

TEST_F(InboxPage, MuteSettingsEmptyAndGate) {
  // The fixture leaves the chat store without a client of its own; this test gives it one before
  // the page opens.
  chatSession(true);
  auto& page = open();
  EXPECT_TRUE(shows("还没有互动\n有人回复、@ 你、赞你或者关注你,会在这里告诉你"));
  shot("empty");
  ASSERT_TRUE(test_window::clickText(win.win, page, "提醒设置"));
  ASSERT_TRUE(test_loop::runUntil([&] { return shows("哪几类算进「互动消息」的未读"); }));
  EXPECT_TRUE(shows("有人关注了你,同一天的合并成一条"));
  shot("settings");
  pointer::key(win.win, GDK_KEY_Escape);
  // Waits for the sheet to be gone before the next tap, which is meant for the page underneath.
  ASSERT_TRUE(test_loop::runUntil([&] { return !shows("哪几类算进「互动消息」的未读"); }));
  ASSERT_TRUE(test_window::clickText(win.win, page, "静音"));
  // Shown at once; the toast once the server has it.
  ASSERT_TRUE(test_loop::runUntil([&] { return prefs().muted && shows("取消静音"); }));
  EXPECT_TRUE(test_loop::runUntil(
      [&] { return win.host.currentSnackbarText().value_or("") == "已静音:这个会话的未读不再算进底栏"; }));
  shot("muted");
  page.state().close();

  run(api.clearSession());
  // Built by hand because open() expects a loaded or failed inbox, while this page only has to
  // show the sign-in text.
  auto* gated = Gtk::make_managed<VideoNotificationsPage>(pages.ctx);
  detach(pages.ctx.push(gated));
  test_window::settle();
  // Looks inside the new page only. The first inbox was never popped, so a search of the whole
  // window could still find its 提醒设置.
  EXPECT_TRUE(widget_texts::shows(*gated, "登录后能看到谁回复了你、赞了你、关注了你"));
  EXPECT_FALSE(widget_texts::shows(*gated, "提醒设置")) << "no bottom bar when signed out";
  shot("signed_out");
}

}  // namespace
