// The personal video home: its counts and where each tap leads, which returns reload it,
// the closed service before a first reply, and the inbox row's unread count.
#include <gtest/gtest.h>

#include "app/video/me/video_me_page.h"
#include "shared/service/notify_watch.h"
#include "area_video.h"
#include "runtime/navigator.h"
#include "support/page_test.h"

namespace {

using namespace std::chrono_literals;

class VideoMePageTest : public PageWindowTest {
 protected:
  VideoMePageTest() {
    auto& vm = fp.model<area_video::Model>();
    for (int i = 0; i < 3; ++i) {
      const int64_t fan = fp.addUser({0, "1370000" + std::to_string(1000 + i), "观众" + std::to_string(i), "customer"}).id;
      vm.follows.insert({fan, me.id});
    }
    area_video::addVideo(fp, me.id, "我的第一个视频", {60000});
  }
  VideoMePage* openHome() {
    auto* page = open<VideoMePage>();
    until([&] { return page->space().has_value() || shows("视频功能暂未开放"); });
    test_window::settle();
    return page;
  }
  // The count cell with this label.
  Gtk::Button* num(const std::string& label) {
    for (Gtk::Widget* w : all("me-num"))
      if (widget_texts::shows(*w, label)) return dynamic_cast<Gtk::Button*>(w);
    ADD_FAILURE() << "no cell " << label;
    return nullptr;
  }
  // Taps, waits for the pushed page, closes it and lets what follows start (a reload
  // counts as it starts).
  void tapAndClose(Gtk::Button* b) {
    const size_t depth = win.nav.depth();
    ASSERT_TRUE(tap(b));
    ASSERT_TRUE(until([&] { return win.nav.depth() == depth + 1; }));
    test_window::settle();
    win.nav.pop();
    ASSERT_TRUE(until([&] { return win.nav.depth() == depth; }));
    test_window::settle();
  }
};

TEST_F(VideoMePageTest, CountsLeadToTheirPagesAndReturnsReloadOnlyWhereTheyShould) {
  auto* page = openHome();
  EXPECT_TRUE(shows("我的视频"));
  EXPECT_TRUE(shows("我的空间"));
  ASSERT_EQ(all("me-num").size(), 4u);
  EXPECT_TRUE(widget_texts::shows(*num("粉丝"), "3"));
  EXPECT_TRUE(widget_texts::shows(*num("投稿"), "1"));
  for (const char* t : {"历史记录", "稍后再看", "我的收藏", "我的硬币", "投稿", "创作中心", "互动消息", "视频设置"})
    EXPECT_TRUE(shows(t)) << t;
  shot("video_me_home");
  const int loads = page->loads();
  tapAndClose(num("粉丝"));  // through _open
  EXPECT_EQ(page->loads(), loads + 1);
  tapAndClose(num("投稿"));  // the space, directly
  tapAndClose(dynamic_cast<Gtk::Button*>(one("me-header")));
  EXPECT_EQ(page->loads(), loads + 1);
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(tap(num("获赞")));  // does nothing
  test_window::settle();
  EXPECT_EQ(win.nav.depth(), depth);
}

TEST_F(VideoMePageTest, AClosedServiceShowsItsEmptyStateUntilAReturnBringsTheHeaderBack) {
  fp.model<area_video::Model>().closed = true;
  auto* page = openHome();
  EXPECT_TRUE(shows("视频功能暂未开放"));
  EXPECT_FALSE(shows("重试"));
  EXPECT_FALSE(one("me-header"));
  EXPECT_EQ(all("me-num").size(), 4u);  // the counts stay, all 0
  shot("video_me_home_closed");
  fp.model<area_video::Model>().closed = false;
  tapAndClose(num("关注"));
  ASSERT_TRUE(until([&] { return page->space().has_value(); }));
  test_window::settle();
  EXPECT_TRUE(one("me-header") != nullptr);
  EXPECT_FALSE(shows("视频功能暂未开放"));
}

TEST_F(VideoMePageTest, TheInboxRowShowsUnreadInsteadOfItsSubtitle) {
  auto* page = openHome();
  EXPECT_TRUE(shows("回复、@、赞和投稿审核结果"));
  int64_t badge = 3;
  page->notifyBadge = [&badge] { return badge; };
  notifications_page::videoNotifyUnreadKinds().notify();
  test_window::settle();
  EXPECT_TRUE(shows("3 条未读"));
  EXPECT_FALSE(shows("回复、@、赞和投稿审核结果"));
  badge = 0;
  notifications_page::videoNotifyUnreadKinds().notify();
  test_window::settle();
  EXPECT_TRUE(shows("回复、@、赞和投稿审核结果"));
}

}  // namespace
