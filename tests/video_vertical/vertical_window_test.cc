// The vertical feed in a real window over the fake platform and the scripted video
// channel: a page's rail, texts, tags and bar, the clean screen, the long-press sheet, the
// end card, the closed service, the wheel, and keys that go elsewhere under a text field,
// a pushed page or while the feed is hidden; with screenshots of each.
#include <gtest/gtest.h>

#include "app/session.h"
#include "app/video/pages/space_page.h"
#include "app/video/vertical/vertical_feed.h"
#include "app/video/vertical/vertical_item.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion_math.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "video_vertical/vertical_fixture.h"

using namespace std::chrono_literals;

namespace {

using video::VerticalFeed;
using video::VerticalItem;

// Runs the feed as the first page of a window's navigation stack, over the fake platform and the
// scripted channel. A test prepares the model, calls open() to push the feed and wait for its
// first page, sends input to the window, then reads widget texts, the feed's state and the
// recorded requests and channel calls. The view has its own state, and the fixture's `feed` stays
// null here. Replies and timers move when the test turns the loop and the virtual clock, so
// settle() usually stands between an action and its check.
class VerticalWindowTest : public VerticalFixture {
 protected:
  // The members are built before this body, so the window exists already, but the theme and the
  // root API are in place before open() creates the feed.
  VerticalWindowTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
  }
  // Runs before `win` and the base fixture are torn down, so the pages leave while the window, the
  // clock and the channel still work.
  ~VerticalWindowTest() override {
    // The setting is static and would carry over into the next test.
    KvMotion::platformReduced().set(false);
    while (win.nav.pop()) test_window::settle();
    test_window::settle();
  }
  // The feed as the only page, its first page's window loaded.
  VerticalFeed& open() {
    // GTK's container owns the managed view, so `view` is good only while its page is on the
    // stack.
    view = Gtk::make_managed<VerticalFeed>(pages.ctx, true, [this] { ++exits; });
    detach(win.nav.push(view));
    // An empty list ends the wait as well, as with a closed service; otherwise page 0 must have a
    // ready slot. gtest's ASSERT macros need a void function, so a timeout here is recorded and
    // the test goes on.
    EXPECT_TRUE(test_loop::runUntil([&] {
      test_window::settle();
      return !view->state().loading() && (view->state().items().empty() || (view->state().slot(0) && view->state().slot(0)->ready));
    }));
    settle();
    return *view;
  }
  // Two rounds, because the window may ask for more once the first replies are in. Each land()
  // moves the virtual clock by 50 ms, so one call spends at least 100 ms, which counts in the
  // tests of click timing.
  void settle() {
    land();
    test_window::settle();
    land();
    test_window::settle();
  }
  // Goes to the window rather than to the feed, so focus and the page in front decide who gets the
  // key.
  void key(guint k) {
    test_window::sendKey(win.win, k);
    test_window::sendKeyRelease(win.win, k);
    settle();
  }
  bool shows(const std::string& text) { return widget_texts::shows(win.win, text); }

  // Declared before the window, so it is in force when the window is built and until it is
  // destroyed.
  test_window::Animations still{false};
  test_window::Window win{420, 760};
  // Takes `win`, so it has to be declared after it.
  test_pages::Context pages{api, win};
  VerticalFeed* view = nullptr;
  int exits = 0;
};

TEST_F(VerticalWindowTest, APageShowsItsRailTextsAndFourTagsAndCleanScreenHidesThem) {
  const auto vids = upright(3);
  // Six tags, two more than a page shows: the first four must appear and the fifth must not. Set
  // before open(), so the first reply carries them.
  model().videos.at(vids[0]).tags = {"街拍", "竖屏", "日常", "vlog", "随手拍", "城市"};
  model().videos.at(vids[0]).title = "傍晚的街口,光线特别好,多拍了几条给大家看看";
  VerticalFeed& f = open();
  VerticalItem* page = f.item(0);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(shows("@UP"));
  EXPECT_TRUE(shows("傍晚的街口,光线特别好,多拍了几条给大家看看"));
  for (const char* tag : {"#街拍", "#竖屏", "#日常", "#vlog"}) EXPECT_TRUE(shows(tag)) << tag;
  EXPECT_FALSE(shows("#随手拍"));
  EXPECT_EQ(widget_texts::ofClass(*page, "vertical-rail-button").size(), 4u);
  EXPECT_EQ(widget_texts::ofClass(*page, "vertical-follow-badge").size(), 1u);
  EXPECT_FALSE(shows(video::vertical::kUnsupported));
  test_window::screenshot(win.win, "vertical_page");

  f.state().toggleCleanScreen();
  settle();
  // Looked up again rather than trusting the pointer from before the toggle.
  page = f.item(0);
  EXPECT_TRUE(widget_texts::ofClass(*page, "vertical-rail").empty());
  EXPECT_TRUE(widget_texts::ofClass(*page, "vertical-texts").empty());
  EXPECT_FALSE(shows("@UP"));
  EXPECT_FALSE(shows("#街拍"));
  EXPECT_NE(test_window::findClass(*page, "vertical-bar"), nullptr) << "the bar stays";
  test_window::screenshot(win.win, "vertical_clean");
}

TEST_F(VerticalWindowTest, RightClickOpensTheLongPressSheet) {
  upright(2);
  VerticalFeed& f = open();
  VerticalItem* page = f.item(0);
  ASSERT_NE(page, nullptr);
  // Button 3 is the right button.
  test_window::clickAt(win.win, 200, 300, 3);
  settle();
  for (const char* row : {"不感兴趣", "举报", "倍速(现在 1x)", "清屏"}) EXPECT_TRUE(shows(row)) << row;
  EXPECT_FALSE(shows("为什么推荐给我"));
  test_window::screenshot(win.win, "vertical_long_press");
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "清屏"));
  settle();
  EXPECT_TRUE(f.state().cleanScreen());
}

TEST_F(VerticalWindowTest, OnlyAFastLeftSwipeOpensTheUploadersSpace) {
  upright(2);
  VerticalFeed& f = open();
  ASSERT_NE(f.item(0), nullptr);
  // 300 px in a second is a drag, not a swipe; rightwards never opens it.
  test_window::swipeAt(win.win, 300, 400, -300, 0, 1000);
  test_window::swipeAt(win.win, 100, 400, 300, 0, 100);
  settle();
  EXPECT_EQ(dynamic_cast<video::SpacePage*>(win.nav.currentPage()), nullptr);
  EXPECT_EQ(f.state().index(), 0) << "a sideways drag does not page";
  // The same 300 px as the first drag, but in 100 ms: 3000 px/s against 300 px/s.
  test_window::swipeAt(win.win, 300, 400, -300, 0, 100);
  ASSERT_TRUE(test_loop::runUntil([&] {
    settle();
    return dynamic_cast<video::SpacePage*>(win.nav.currentPage()) != nullptr;
  }));
}

TEST_F(VerticalWindowTest, TheEndCardFollowsTheLastVideo) {
  upright(1);
  VerticalFeed& f = open();
  // With a single video at index 0, index 1 is the end card.
  key(GDK_KEY_Down);
  EXPECT_TRUE(test_loop::runUntil([&] {
    settle();
    return f.state().index() == 1;
  }));
  EXPECT_TRUE(shows("竖屏视频暂时刷完了"));
  EXPECT_TRUE(shows("看过一半以上的,7 天内不会再推给你"));  // signed in: personalised
  test_window::screenshot(win.win, "vertical_end_card");
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "去看热门"));
  // The exit callback just counts, so the feed stays on the stack and can take the wheel event
  // below.
  EXPECT_EQ(exits, 1);
  // The wheel over the end card does nothing.
  test_window::wheel(f, GDK_SCROLL_UP);
  settle();
  EXPECT_EQ(f.state().index(), 1);
}

TEST_F(VerticalWindowTest, AClosedServiceShowsItsTextWithoutButtons) {
  // Set before the feed is pushed, so its first load already meets the closed service.
  model().closed = true;
  open();
  EXPECT_TRUE(shows("视频功能暂未开放"));
  EXPECT_FALSE(shows("刷新"));
  EXPECT_FALSE(shows("重试"));
  EXPECT_FALSE(shows("去看热门"));
  test_window::screenshot(win.win, "vertical_closed");
}

TEST_F(VerticalWindowTest, TheWheelPagesAndKeysGoElsewhereWhenTheFeedIsNotInFront) {
  // Enough videos that no key below is ignored merely because the feed is at its end.
  upright(5);
  VerticalFeed& f = open();
  test_window::wheel(f);
  // No time passes between the two turns, so they count as one gesture and the index goes from 0
  // to 1, not 2.
  test_window::wheel(f);
  settle();
  EXPECT_EQ(f.state().index(), 1) << "one page for one gesture";
  test_loop::advance(310ms);
  key(GDK_KEY_Up);
  EXPECT_EQ(f.state().index(), 0);

  // A text field of a sheet above the feed keeps the keys.
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  detach(win.host.showSheet(entry));
  settle();
  // Focus makes the entry the target of the next key.
  entry->grab_focus();
  key(GDK_KEY_Down);
  EXPECT_EQ(f.state().index(), 0);
  test_window::sendKey(win.win, GDK_KEY_Escape);
  settle();
  // Gives the sheet time to leave, so the next part starts from the bare feed.
  test_loop::advance(500ms);
  settle();

  // A page pushed above the feed.
  detach(win.nav.push(test_window::page("另一页")));
  settle();
  key(GDK_KEY_Down);
  EXPECT_EQ(f.state().index(), 0);
  EXPECT_FALSE(f.state().visible());
  win.nav.pop();
  settle();
  EXPECT_TRUE(f.state().visible());

  // Not the selected page of the tab.
  f.setActive(false);
  key(GDK_KEY_Down);
  EXPECT_EQ(f.state().index(), 0);
  f.setActive(true);
  key(GDK_KEY_Down);
  // The same key pages again, which shows that the inactive state held it back and not a stuck
  // feed.
  EXPECT_EQ(f.state().index(), 1);
}

TEST_F(VerticalWindowTest, ADoubleTapDrawsAHeartUnlessMotionIsReducedAndLikesEitherWay) {
  upright(1);
  VerticalFeed& f = open();
  VerticalItem* page = f.item(0);
  ASSERT_NE(page, nullptr);
  const std::string likes = "/video/v1/videos/" + f.state().items()[0].vid + "/like";
  KvMotion::platformReduced().set(false);
  page->heart(200, 300);
  // Read before settle(), which moves the clock on and could end the heart.
  EXPECT_EQ(page->heartsRunning(), 1);
  settle();
  EXPECT_EQ(fp.requestsTo("POST", likes).size(), 1u);
  KvMotion::platformReduced().set(true);
  test_loop::await(f.state().like(0, false));  // unliked again, so the next double tap likes
  settle();
  // The first heart may still be running, so the check compares with this count and not with 0.
  const int before = page->heartsRunning();
  page->heart(200, 300);
  EXPECT_EQ(page->heartsRunning(), before) << "no heart with reduced motion";
  settle();
  // Like, unlike and like again each post to the same path.
  EXPECT_EQ(fp.requestsTo("POST", likes).size(), 3u);
  EXPECT_TRUE(f.state().slot(0)->liked());
}

TEST_F(VerticalWindowTest, ATagOpensItsSearchAndTheBarSeeksWhereTheDragEnds) {
  // upright() runs as the argument, so the video exists by the time at() looks it up.
  model().videos.at(upright(1)[0]).tags = {"竖屏"};
  VerticalFeed& f = open();
  VerticalItem* page = f.item(0);
  ASSERT_NE(page, nullptr);
  // The bar: half the page's width to the right from 0.
  page->scrubStart();
  // The fixture's videos last 20000 ms, so half the width is 10000 ms: shown as 0:10 during the
  // drag and sent as positionMs after it.
  page->scrubBy(page->get_allocated_width() / 2.0);
  settle();
  EXPECT_TRUE(shows("0:10 / 0:20"));
  page->scrubEnd();
  settle();
  ASSERT_FALSE(ch->callsOf("seek").empty());
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 10000);
  EXPECT_FALSE(page->scrubbing());

  ASSERT_TRUE(test_window::clickText(win.win, win.win, "#竖屏"));
  ASSERT_TRUE(test_loop::runUntil([&] {
    settle();
    return dynamic_cast<video::VerticalTagSearch*>(win.nav.currentPage()) != nullptr;
  }));
  EXPECT_EQ(dynamic_cast<video::VerticalTagSearch*>(win.nav.currentPage())->tag, "竖屏");
  ASSERT_TRUE(test_loop::runUntil([&] {
    settle();
    return !fp.requestsTo("GET", "/video/v1/search").empty();
  }));
  const std::string query = fp.requestsTo("GET", "/video/v1/search").back().rawQuery;
  // The tag in percent-encoded UTF-8, three bytes for each of its two characters.
  EXPECT_NE(query.find("q=%E7%AB%96%E5%B1%8F"), std::string::npos) << query;
  EXPECT_FALSE(f.state().visible()) << "covered by the tag page";
}

TEST_F(VerticalWindowTest, TheCommentsSheetWritesItsCountIntoThePage) {
  const std::string vid = upright(1)[0];
  VerticalFeed& f = open();
  EXPECT_EQ(f.state().slot(0)->shown().commentCount, 0);
  // Added after the feed has loaded, so the page still holds 0 and gets 2 through the comments
  // sheet.
  for (int i = 0; i < 2; ++i) {
    area_video::Comment c;
    c.id = fp.nextId();
    c.vid = vid;
    c.userId = up.id;
    c.text = "评论 " + std::to_string(i + 1);
    c.createdAt = fake::stamp(-i);
    model().comments[c.id] = c;
  }
  auto buttons = widget_texts::ofClass(*f.item(0), "vertical-rail-button");
  ASSERT_EQ(buttons.size(), 4u);
  ASSERT_TRUE(pointer::press(*buttons[1]));  // 评论
  ASSERT_TRUE(test_loop::runUntil([&] {
    settle();
    return f.state().slot(0)->shown().commentCount == 2;
  }));
  EXPECT_NE(test_window::findClass(win.win, "video-comments"), nullptr);
  EXPECT_TRUE(shows("评论 1"));
}

TEST_F(VerticalWindowTest, AClickTogglesPlayAfterAPauseAndADoubleClickOnlyLikes) {
  upright(1);
  VerticalFeed& f = open();
  // The view's own state is passed, since the fixture's feed is set by started(), which is not
  // used here.
  const std::string player = playerOf(0, &f.state());
  // The page plays by itself once open, so the first click has to pause it.
  ASSERT_EQ(count("play", player), 1u);
  test_window::clickAt(win.win, 200, 300);
  settle();
  EXPECT_EQ(count("pause", player), 0u) << "a click waits for a second one";
  test_loop::advance(300ms);
  settle();
  EXPECT_EQ(count("pause", player), 1u);

  test_window::clickAt(win.win, 200, 300);
  // Keeps the second click within the wait for a double click.
  test_loop::spin(60ms);
  test_window::clickAt(win.win, 200, 300);
  test_loop::advance(300ms);
  settle();
  // The video is paused at this point, so a toggle would have added a second play.
  EXPECT_EQ(count("play", player), 1u) << "a double click does not toggle";
  EXPECT_EQ(fp.requestsTo("POST", "/video/v1/videos/" + f.state().items()[0].vid + "/like").size(), 1u);
  EXPECT_TRUE(f.state().slot(0)->liked());
}

}  // namespace
