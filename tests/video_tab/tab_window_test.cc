// The video tab and its grids in a real window against the fake video service: the
// immersive flag, the 关注 page across sign-in, the grid's columns and cell height, the
// card sheet and the reasons sheet, the coin bar, with screenshots of each.
#include <gtest/gtest.h>

#include "app/chat/store.h"
#include "app/session.h"
#include "app/video/video_cards.h"
#include "app/video/video_feed.h"
#include "app/video/video_tab.h"
#include "app/video/video_tab_flags.h"
#include "area_video.h"
#include "runtime/lazy_list.h"
#include "runtime/text_scale.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using video::VideoFeed;
using video::VideoTab;

// Each test starts with a home page already shown and thirty videos by one uploader in the fake
// service, so it only has to open the tab and drive it. Nobody is signed in yet. A test that needs
// an account calls signIn() itself, and whether it does so before or after openTab() decides what
// the tab shows first.
class TabWindowTest : public PlatformTest {
 protected:
  TabWindowTest() {
    kv_style::installTheme();
    session::setRootApi(&api);  // media paths resolve against the run's client
    // The daily coin lives outside the fixture, so it is cleared here and again in the destructor.
    // A claim left over from one test would break the next one that expects no coin before
    // sign-in.
    video::feed::resetDailyCoinForTests();
    detach(win.nav.push(test_window::page("首页")));
    test_window::settle();
    up = fp.addUser({0, "13900000078", "美食 UP 主", "customer"}).id;
    // Thirty videos are more than one page of a feed: the first page brings 20, so the second has
    // 10 left to bring. The paging tests need both pages.
    for (int i = 0; i < 30; ++i) {
      const std::string vid = area_video::addVideo(fp, up, "第 " + std::to_string(i + 1) + " 个视频:一碗面的做法", {65000});
      auto& v = fp.model<area_video::Model>().videos.at(vid);
      // Views run from 12000 for the first video to 41000 for the last, so no two cards show the
      // same count. Only the second video is a collaboration.
      v.views = 12000 + i * 1000;
      v.collab = i == 1;
    }
  }
  ~TabWindowTest() override { video::feed::resetDailyCoinForTests(); }

  // The tab is a managed widget that belongs to the page it is pushed on, so the returned
  // reference and `tab` are good only while that page stays. Don't touch either after popping it.
  VideoTab& openTab() {
    tab = Gtk::make_managed<VideoTab>(pages.ctx);
    detach(win.nav.push(tab));
    test_window::settle();
    return *tab;
  }
  // Both conditions are needed: a feed that has not begun is idle but empty, and one fetching a
  // later page has items but is still busy.
  bool loaded(VideoFeed& f) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return !f.state().loading() && !f.state().items().empty();
    });
  }
  // Counts by path alone, whatever the method or query, over everything the fake has received
  // since the test began. To check what a single step sends, compare with a count taken before it.
  size_t requestsTo(const std::string& path) const {
    return std::count_if(fp.requests().begin(), fp.requests().end(), [&](const auto& r) { return r.path == path; });
  }

  // A sheet's row, pressed through the pointer once the sheet has slid in under it.
  bool pressRow(const std::string& text) {
    return test_loop::runUntil([&] {
             test_window::settle();
             // The row may not exist yet while the sheet is being built, hence the null check
             // first. An empty answer from whyNot means nothing stands between the pointer and the
             // row.
             Gtk::Widget* row = pointer::find(win.win, text);
             return row && pointer::whyNot(*row).empty();
           }) &&
           pointer::press(win.win, text);
  }

  int64_t up = 0;
  test_window::Window win{1280, 720};
  // Built from `win`, so it has to stay declared after it: members are constructed in the order
  // they are declared.
  test_pages::Context pages{api, win};
  VideoTab* tab = nullptr;
};

// The listener counts changes as well as reading the value. Over the whole test it must fire four
// times: into 竖屏, out to 热门, in again by a swipe, and out when the tab is popped. Opening the tab
// and pressing the tab already selected add nothing.
TEST_F(TabWindowTest, TheImmersiveFlagFollowsTheVerticalPageOnly) {
  signIn();
  int sets = 0;
  auto conn = video_tab::videoImmersive().listen([&] { ++sets; });
  VideoTab& t = openTab();
  // The pages are numbered from the left: 0 is 关注, 1 the recommended feed shown at first, 2 热门 and
  // 3 竖屏.
  EXPECT_EQ(t.selected(), 1);
  EXPECT_FALSE(video_tab::videoImmersive().value());
  ASSERT_TRUE(loaded(*t.feed(1)));
  test_loop::settle(std::chrono::milliseconds(300));
  test_window::settle();
  test_window::screenshot(win.win, "video_tab");

  // The header's glyphs: drawn in a colour of their own (white) only while immersive.
  const auto ownInks = [&] {
    int n = 0;
    for (Gtk::Widget* w : widget_texts::ofClass(*test_window::findClass(t, "video-tab-header"), "kv-icon")) {
      PangoAttrList* attrs = gtk_label_get_attributes(GTK_LABEL(w->gobj()));
      // A fresh iterator stands on the first range of the list, which is enough for a glyph
      // coloured as a whole. A label without attributes gives a null list, so no iterator is made.
      // The iterator is ours to destroy, while the list stays the label's.
      PangoAttrIterator* it = attrs ? pango_attr_list_get_iterator(attrs) : nullptr;
      if (it && pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND)) ++n;
      if (it) pango_attr_iterator_destroy(it);
    }
    return n;
  };
  EXPECT_EQ(ownInks(), 0);
  ASSERT_TRUE(pointer::press(t.tabBar(), "竖屏"));
  test_window::settle();
  EXPECT_TRUE(video_tab::videoImmersive().value());
  EXPECT_GE(ownInks(), 3) << "search, zones and upload in white";
  ASSERT_TRUE(pointer::press(t.tabBar(), "竖屏"));
  EXPECT_EQ(sets, 1);
  EXPECT_FALSE(t.swipe(120));  // no swipe out of the vertical page
  EXPECT_EQ(t.selected(), 3);
  test_loop::settle(std::chrono::milliseconds(400));  // the pages' slide
  test_window::settle();
  test_window::screenshot(win.win, "video_tab_immersive");
  // The empty feed's actions read light on the black page.
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    // Waits for both actions, since they appear only once the vertical feed has answered and
    // turned out empty.
    return widget_texts::ofClass(t.page(3), "kv-text").size() == 2u;
  }));
  const auto actions = widget_texts::ofClass(t.page(3), "kv-text");
  Gtk::Widget* label = dynamic_cast<Gtk::Bin*>(actions[0])->get_child();
  ASSERT_NE(label, nullptr);
  const Gdk::RGBA ink = label->get_style_context()->get_color(label->get_state_flags());
  // Relative brightness from the three channels, each from 0 to 1: white gives 1.0, black 0, and a
  // middle grey of 0.5 gives 0.5 and fails. Testing for lightness leaves the theme free to change
  // the exact colour.
  EXPECT_GT(0.2126 * ink.get_red() + 0.7152 * ink.get_green() + 0.0722 * ink.get_blue(), 0.6);
  ASSERT_TRUE(pointer::press(t.tabBar(), "热门"));
  test_window::settle();
  EXPECT_FALSE(video_tab::videoImmersive().value());
  EXPECT_EQ(ownInks(), 0) << "back on the light header: the theme's ink again";
  // A negative distance moves on to the next page, here from 2 to 3, so a swipe may enter the
  // vertical page although none may leave it.
  EXPECT_TRUE(t.swipe(-120));
  EXPECT_EQ(t.selected(), 3);
  EXPECT_EQ(sets, 3);
  // Entering 竖屏 again makes a new feed from server page 0.
  ASSERT_TRUE(test_loop::runUntil([&] { return requestsTo("/video/v1/feed/vertical") == 2; }));
  EXPECT_EQ(fp.requestsTo("GET", "/video/v1/feed/vertical").back().rawQuery, "page=0");
  win.nav.pop();  // the tab goes while immersive
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return !video_tab::videoImmersive().value();
  }));
  EXPECT_EQ(sets, 4);
  // The flag outlives this test and the listener writes to the local `sets`, so it must be
  // disconnected before that variable goes.
  conn.disconnect();
}

TEST_F(TabWindowTest, FollowingAsksForSignInThenShowsTheFeedInPlace) {
  VideoTab& t = openTab();
  EXPECT_TRUE(widget_texts::shows(t.page(0), "登录后,关注的 UP 主的新视频会出现在这里"));
  EXPECT_EQ(t.feed(0), nullptr);
  EXPECT_FALSE(video::feed::dailyCoin().value());
  const fake::User u = signIn();
  // The follow is stored before the tick, so whatever the tick sets off already finds a followed
  // uploader. In the other order the first load could come back empty.
  fp.model<area_video::Model>().follows.insert({u.id, up});
  session::bumpAuthTick();
  ASSERT_TRUE(pointer::press(t.tabBar(), "关注"));
  ASSERT_NE(t.feed(0), nullptr);
  ASSERT_TRUE(loaded(*t.feed(0)));
  // The following feed pages by cursor.
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    // All thirty arrive without the test scrolling: 20 from the first request and 10 from the one
    // with cursor=20, checked below.
    return t.feed(0)->state().items().size() == 30;
  }));
  EXPECT_TRUE(std::any_of(fp.requests().begin(), fp.requests().end(),
                          [](const auto& r) { return r.path == "/video/v1/feed/following" && r.rawQuery == "cursor=20"; }));
  EXPECT_EQ(t.selected(), 0);
  // Signing in claimed the day's coin, once.
  ASSERT_TRUE(test_loop::runUntil([] { return video::feed::dailyCoin().value().has_value(); }));
  // A second tick for the same user must not claim again, so the count of requests stays at one.
  session::bumpAuthTick();
  test_window::settle();
  EXPECT_EQ(requestsTo("/video/v1/me/coins/daily"), 1u);
}

// The header's avatar is whoever is signed in: built anew at each sign-in and out.
TEST_F(TabWindowTest, TheHeaderAvatarFollowsSignInAndOut) {
  VideoTab& t = openTab();
  // Looked up anew at each call, because signing in or out replaces the avatar and a kept pointer
  // would refer to the old one.
  const auto avatar = [&]() -> chat::ChatAvatar* {
    Gtk::Widget* me = test_window::findClass(t, "video-tab-me");
    auto* tap = dynamic_cast<Gtk::Bin*>(me);
    return tap ? dynamic_cast<chat::ChatAvatar*>(tap->get_child()) : nullptr;
  };
  ASSERT_NE(avatar(), nullptr);
  EXPECT_EQ(avatar()->url(), "");
  const fake::User u = signIn();
  // The header takes the picture's path from the chat store, so the user has to be there before
  // the tick rebuilds the avatar.
  auto known = std::make_shared<chat::ChatUser>();
  known->id = u.id;
  known->name = u.name;
  known->avatar = "/media/v1/avatars/" + std::to_string(u.id) + ".jpg";
  chat::ChatStore::instance().users[u.id] = known;
  session::bumpAuthTick();
  test_window::settle();
  ASSERT_NE(avatar(), nullptr);
  EXPECT_NE(avatar()->url(), "");
  // Looks for the path inside the address rather than comparing the whole, since media paths are
  // resolved against the client's own base.
  EXPECT_NE(avatar()->url().find(known->avatar), std::string::npos) << avatar()->url();
  // The user stays in the chat store while the session is cleared, so the empty address below
  // shows that the avatar goes by the session.
  test_loop::await(api.clearSession());
  session::bumpAuthTick();
  test_window::settle();
  ASSERT_NE(avatar(), nullptr);
  EXPECT_EQ(avatar()->url(), "");
  // The store is shared by the whole process; the entry must not reach later tests.
  chat::ChatStore::instance().users.erase(u.id);
}

TEST_F(TabWindowTest, GridColumnsAndCellHeightsFollowWidthAndTextScale) {
  EXPECT_EQ(video::feed::columnsFor(200), 1);
  // 536 is the last width with two columns and 537 the first with three. A grid as narrow as 200
  // still gets one.
  EXPECT_EQ(video::feed::columnsFor(536), 2);
  EXPECT_EQ(video::feed::columnsFor(537), 3);
  signIn();
  VideoTab& t = openTab();
  VideoFeed& f = *t.feed(1);
  ASSERT_TRUE(loaded(f));
  struct Case {
    int window;
    int columns;
    const char* shot;
  };
  for (const Case& c : {Case{420, 2, "video_grid_420"}, Case{800, 3, "video_grid_800"}, Case{1280, 5, "video_grid_1280"}}) {
    win.resize(c.window, 720);
    test_window::settle();
    EXPECT_EQ(f.columns(), c.columns) << c.window;
    // Every cover starts at its card's top edge, whether the title takes one line or two.
    for (Gtk::Widget* card : widget_texts::ofClass(f, "video-grid-card")) {
      Gtk::Widget* cover = test_window::findClass(*card, "video-cover");
      // `y` starts at -1 because a failed translation stores nothing; starting from 0 would let
      // that pass as a cover at the top edge.
      int x = 0, y = -1;
      ASSERT_NE(cover, nullptr);
      cover->translate_coordinates(*card, 0, 0, x, y);
      EXPECT_EQ(y, 0) << c.window;
    }
    test_window::screenshot(win.win, c.shot);
  }
  const double before = f.cellHeight();
  const double block = video::VideoGridCard::textBlockHeight(f);
  text_scale::factor().set(1.4);
  // The text block is measured afresh on each call, so it grows at once. The cell height follows
  // only with a new layout and is waited for below.
  EXPECT_GT(video::VideoGridCard::textBlockHeight(f), block + 10);
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return f.cellHeight() > before;
  }));
  // The scale is shared by every window, so it goes back to normal for the tests that follow.
  text_scale::factor().set(1.0);
  test_window::settle();
}

// Later pages failing: the grid settling after a failure asks nothing more; the user's
// own scroll asks once again.
TEST_F(TabWindowTest, AFailingGridAsksAgainOnlyWhenScrolled) {
  signIn();
  fp.rewrite("GET", "/video/v1/feed/recommend", [](const fake::Request& req, fake::Reply& reply) {
    // Only page 0 gets through; later pages are answered with a 502, so the feed has items and a
    // failure at the same time.
    if (req.queryValue("page") != "0") reply = fake::Reply::error(502, "网关错误");
  });
  VideoTab& t = openTab();
  VideoFeed& f = *t.feed(1);
  ASSERT_TRUE(loaded(f));
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return requestsTo("/video/v1/feed/recommend") >= 2 && !f.state().loading();
  }));
  const size_t asked = requestsTo("/video/v1/feed/recommend");
  // Time enough for an unwanted retry to show itself before the count is compared.
  test_loop::settle(std::chrono::milliseconds(800));
  test_window::settle();
  EXPECT_EQ(requestsTo("/video/v1/feed/recommend"), asked);
  EXPECT_EQ(f.state().items().size(), 20u);
  // The list is first put at its end, where another page is due, and the wheel event then plays
  // the user's scroll.
  f.list().scrollToOffset(f.list().maxScrollOffset());
  test_window::wheel(f.list());
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return requestsTo("/video/v1/feed/recommend") == asked + 1;
  }));
  // The page asked for by the scroll fails as well. Waiting on shows that this failure does not
  // start a chain of requests.
  test_loop::settle(std::chrono::milliseconds(500));
  EXPECT_EQ(requestsTo("/video/v1/feed/recommend"), asked + 1);
}

TEST_F(TabWindowTest, TheCardSheetAndTheReasonsSheet) {
  signIn();
  VideoTab& t = openTab();
  VideoFeed& rec = *t.feed(1);
  ASSERT_TRUE(loaded(rec));
  // A copy, so it stays valid if the feed's list grows or is replaced while the sheets are open.
  const video::VideoCard card = rec.state().items()[0];
  ASSERT_FALSE(card.why.empty());
  // Detached rather than awaited, since the flow goes on while its sheet is open and the test has
  // to press the rows meanwhile.
  detach(rec.openSheet(card));
  test_window::settle();
  for (const char* row : {"为什么推荐给我", "稍后再看", "不感兴趣"}) EXPECT_TRUE(widget_texts::shows(win.win, row)) << row;
  test_window::screenshot(win.win, "video_card_sheet");
  ASSERT_TRUE(pressRow("为什么推荐给我"));
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    // The row ends in 我 and the second sheet's title in 你, so the row just pressed cannot satisfy
    // this wait.
    return widget_texts::shows(win.win, "为什么推荐给你");
  }));
  EXPECT_TRUE(widget_texts::shows(win.win, "· " + card.why[0]));
  test_window::screenshot(win.win, "video_why_sheet");
  win.host.closeTop();
  ASSERT_TRUE(test_loop::runUntil([&] {  // the sheet and its barrier are gone
    test_window::settle();
    return pointer::whyNot(*pointer::find(t.tabBar(), "热门")).empty();
  }));
  ASSERT_TRUE(pointer::press(t.tabBar(), "热门"));
  VideoFeed& hot = *t.feed(2);
  ASSERT_TRUE(loaded(hot));
  detach(hot.openSheet(hot.state().items()[0]));
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(win.win, "稍后再看"));
  // The hot feed makes no personal suggestions, so its sheet has neither the reasons row nor 不感兴趣.
  EXPECT_FALSE(widget_texts::shows(win.win, "不感兴趣"));
  EXPECT_FALSE(widget_texts::shows(win.win, "为什么推荐给我"));
  ASSERT_TRUE(pressRow("稍后再看"));
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return widget_texts::shows(win.win, "已加入稍后再看");
  }));
}

TEST_F(TabWindowTest, ACancelledSignInSendsNothing) {
  VideoTab& t = openTab();
  ASSERT_TRUE(pointer::press(t.tabBar(), "热门"));
  VideoFeed& hot = *t.feed(2);
  ASSERT_TRUE(loaded(hot));
  detach(hot.openSheet(hot.state().items()[0]));
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(win.win, "稍后再看"));
  ASSERT_TRUE(pressRow("稍后再看"));
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    // The home page and the tab are the two pages so far; a greater depth means the sign-in page
    // has come up.
    return win.nav.depth() > 2;
  }));
  win.nav.pop();  // the sign-in page is left
  test_window::settle();
  // Gives a request that wrongly went on after the sign-in was left time to reach the fake.
  test_loop::settle(std::chrono::milliseconds(200));
  EXPECT_EQ(requestsTo("/video/v1/me/watch-later"), 0u);
}

TEST_F(TabWindowTest, TheCoinBarOpensForAnyClaimAndCloses) {
  signIn();
  VideoTab& t = openTab();
  ASSERT_TRUE(loaded(*t.feed(1)));
  auto* bar = dynamic_cast<video::DailyCoinBar*>(test_window::findClass(t.page(1), "video-daily-coin"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    // open() tells the state and the height tells that the bar has really taken up room, which
    // comes later as it slides open.
    return bar->open() && bar->get_allocated_height() > 20;
  }));
  EXPECT_EQ(bar->text(), "今天的 1 枚硬币已到账 · 余额 11");
  test_loop::settle(std::chrono::milliseconds(300));  // the bar's 220 ms opening
  test_window::settle();
  test_window::screenshot(win.win, "video_coin_bar");
  // Set directly, with no claim sent: the bar follows the shared value whoever changes it, even
  // while it is already open.
  video::feed::dailyCoin().set(video::feed::DailyCoin{12, false});
  test_window::settle();
  EXPECT_EQ(bar->text(), "今天的 1 枚硬币已到账 · 余额 12");
  video::feed::dailyCoin().set(std::nullopt);
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    // The limit is 1 and not 0 because GTK never allocates a widget less than one pixel.
    return !bar->open() && bar->get_allocated_height() <= 1;
  }));
}

}  // namespace
