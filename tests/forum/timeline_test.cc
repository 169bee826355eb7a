// The forum's pagers in both paging styles, and the forum home against the fake: its two
// tabs signed out and in, the views its timeline reports, the menu's sign-in rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/forum/home_page.h"
#include "app/forum/pages/compose_page.h"
#include "app/forum/pages/post_page.h"
#include "app/forum/pages/profile_page.h"
#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/forum/post_tile.h"
#include "app/forum/timeline.h"
#include "app/forum/view_reporter.h"
#include "shared/common/paged_list_view.h"
#include "app/session.h"
#include "area_forum.h"
#include "area_video.h"
#include "support/pointer.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace forum;

TEST(ForumPagers, NumberedAsksWhileHasMoreAndCursorEndsWithoutOne) {
  std::vector<int64_t> asked;
  // The loader captures this by reference, so changing it alters the later replies. Page p says
  // there is more while p < pages; with 0 even page 0 is the last.
  int pages = 0;  // how many pages say "has_more"
  auto numbered = forumPagePager<int>([&](int64_t page) -> Task<VPage<int>> {
    asked.push_back(page);
    VPage<int> v;
    v.items = {int(page)};
    v.hasMore = page < pages;
    co_return v;
  });
  test_loop::await(numbered->refresh());
  EXPECT_TRUE(numbered->done());  // the first page said false: nothing more
  // Once the pager is done, more() returns without calling the loader, so page 0 stays the only
  // one asked.
  test_loop::await(numbered->more());
  EXPECT_EQ(asked, std::vector<int64_t>{0});

  pages = 3;
  asked.clear();
  test_loop::await(numbered->refresh());
  // Pages 0, 1 and 2 say there is more and page 3 does not. Of the five calls three ask and two do
  // nothing. The count is 4, not 5, because refresh dropped the item of the first round.
  for (int i = 0; i < 5; ++i) test_loop::await(numbered->more());
  EXPECT_EQ(asked, (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(numbered->count(), 4u);

  std::vector<std::optional<std::string>> cursors;
  auto cursor = forumCursorPager<int>([&](std::optional<std::string> c) -> Task<VPage<int>> {
    cursors.push_back(c);
    VPage<int> v;
    v.items = {1};
    v.hasMore = true;  // not read: no cursor ends the list
    // Only the first request, made without a cursor, gets a next one. The second, with "abc", gets
    // none and so ends the list, and the third call sends nothing.
    if (!c) v.nextCursor = "abc";
    co_return v;
  });
  test_loop::await(cursor->refresh());
  test_loop::await(cursor->more());
  test_loop::await(cursor->more());
  EXPECT_EQ(cursors, (std::vector<std::optional<std::string>>{std::nullopt, "abc"}));
  EXPECT_TRUE(cursor->done());

  EXPECT_EQ(fPageOfCursor(std::nullopt), 0);
  // A cursor that is not a number falls back to the first page instead of failing.
  EXPECT_EQ(fPageOfCursor("x1"), 0);
  EXPECT_EQ(fPageOfCursor("12"), 12);
}

// Signed-out start for the home tests: one author with 200 posts, each liked by a second user, and
// a plain page at the bottom of the stack. A test opens the forum with open() and signs in itself
// when it needs to.
class ForumHomeTest : public PlatformTest {
 protected:
  ForumHomeTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    resetForumDeviceIdForTests();
    author = fp.addUser({0, "13900000201", "小厨娘", "customer"}).id;
    const int64_t fan = fp.addUser({0, "13900000202", "跑腿老李", "customer"}).id;
    // 200 posts are far more than a window 900 high can show, which lets a test tell built rows
    // from the whole list. The last argument falls from 300 to 101.
    for (int i = 0; i < 200; ++i) {
      const std::string pid = area_forum::addPost(fp, author, "第 " + std::to_string(i) + " 条 #美食#", "", 300 - i);
      fp.model<area_forum::Model>().posts.at(pid).likes = {fan};
    }
    detach(win.nav.push(test_window::page("首页")));
    test_window::settle();
  }
  // The window is settled before each check, so a condition sees widgets and layout as they are
  // after pending work. The result is false when the loop gives up, which is why callers assert
  // it.
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  // Returns the page once its first tiles are built. The checks are EXPECT because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  ForumHomePage* open() {
    detach(nav::openForumHome(pages));
    EXPECT_TRUE(waitFor([&] { return win.nav.currentRouteName() == "/forum"; }));
    auto* home = dynamic_cast<ForumHomePage*>(win.nav.currentPage());
    EXPECT_NE(home, nullptr);
    EXPECT_TRUE(waitFor([&] { return !widget_texts::ofClass(*home, "f-post-tile").empty(); }));
    return home;
  }
  // Bodies of the view reports in the order the fake received them, so back() is the newest.
  std::vector<nlohmann::json> viewReports() {
    std::vector<nlohmann::json> out;
    for (const auto& r : fp.requestsTo("POST", "/forum/v1/posts/views")) out.push_back(nlohmann::json::parse(r.body));
    return out;
  }
  int64_t author = 0;
  // The window must be declared before the context, which is built from it; members are
  // initialised in order of declaration.
  test_window::Window win{800, 900};
  test_pages::Context pages{api, win};
};

TEST_F(ForumHomeTest, SignedOutReportsShownRowsWithTheDeviceIdThenSignsIn) {
  ForumHomePage* home = open();
  // The first page replaced the spinner row: the list starts at its top.
  auto* timeline = dynamic_cast<ForumTimeline*>(test_window::findClass(*home, "forum-timeline"));
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->view().list().scrollOffset(), 0);
  // The device id came before the list: the recommended timeline has it.
  ASSERT_TRUE(waitFor([&] { return home->deviceId().has_value(); }));
  const std::string device = *home->deviceId();

  EXPECT_EQ(device.size(), 32u);
  EXPECT_TRUE(widget_texts::shows(*home, "推荐"));
  const auto texts = widget_texts::texts(*home);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("为什么推荐:"); }));
  test_window::screenshot(win.win, "forum_home_signed_out");
  // Counted before the tab changes, because the switch takes this timeline and its tiles away.
  const size_t shownTiles = widget_texts::ofClass(*home, "f-post-tile").size();

  home->selectTab(1);
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(*home, "登录后能看到你关注的人发了什么"));
  test_window::screenshot(win.win, "forum_home_following_gate");
  EXPECT_TRUE(fp.requestsTo("GET", "/forum/v1/timeline/following").empty());

  // The recommended timeline went with the tab: its reporter sent what it saw, once.
  ASSERT_TRUE(waitFor([&] { return !viewReports().empty(); }));
  const auto reports = viewReports();
  const nlohmann::json& last = reports.back();
  EXPECT_EQ(last.value("device_id", ""), device);
  // The report may name more posts than there were tiles at the moment of counting, so this is a
  // lower bound.
  EXPECT_GE(last["pids"].size(), shownTiles);
  EXPECT_LT(last["pids"].size(), 200u);  // built rows only, not the whole list

  // Signing in: the id goes, both timelines load again, 关注 shows its list.
  const fake::User me = signIn();
  (void)me;
  // The device id is dropped within the call itself, so it is checked without running the loop.
  // The reloads are requests and have to be waited for.
  home->_onAuth();
  EXPECT_FALSE(home->deviceId().has_value());
  // The signed-out gate sent none, so exactly one request means the sign-in caused a single load.
  ASSERT_TRUE(waitFor([&] { return fp.requestsTo("GET", "/forum/v1/timeline/following").size() == 1; }));
  // The new user follows nobody, so the list loads empty and shows its hint in place of the gate.
  EXPECT_TRUE(waitFor([&] { return widget_texts::shows(*home, "关注几个人,他们的帖子会出现在这里"); }));
  test_window::screenshot(win.win, "forum_home_following_signed_in");
}

TEST_F(ForumHomeTest, MenuAsksSignInForMineButNotForSettings) {
  ForumHomePage* home = open();
  const size_t depth = win.nav.depth();
  detach(home->_menu("settings"));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  EXPECT_EQ(page_kit::titleOf(*win.nav.currentPage())->get_text(), "论坛设置");
  win.nav.pop();
  test_window::settle();
  // Signed out, 我的主页 opens the sign-in page first.
  detach(home->_menu("me"));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  // The sign-in page is recognised by exclusion: one page was pushed, and it is neither the home
  // nor the profile.
  EXPECT_EQ(dynamic_cast<ForumHomePage*>(win.nav.currentPage()), nullptr);
  EXPECT_EQ(dynamic_cast<ForumProfilePage*>(win.nav.currentPage()), nullptr);
  win.nav.pop();
  test_window::settle();
  // Signed in, straight to the profile; composing and leaving changes nothing.
  signIn();
  detach(home->_menu("me"));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  EXPECT_NE(dynamic_cast<ForumProfilePage*>(win.nav.currentPage()), nullptr);
  win.nav.pop();
  test_window::settle();
  const size_t before = home->following()->count();
  // The task lasts as long as the compose page is open. It is kept, the page is popped, and only
  // then is it awaited; awaited first, it would never end.
  Task<void> composing = home->_compose();
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  win.nav.pop();
  test_loop::await(std::move(composing));
  EXPECT_EQ(home->following()->count(), before);
  EXPECT_FALSE(widget_texts::shows(win.win, "已发布"));
}

TEST_F(ForumHomeTest, ANewPostComesIntoViewAndALikeOnItsPageReachesTheTimeline) {
  const fake::User me = signIn();
  // Follows live in the video area's model and the forum reads them from there. Without this one
  // the 关注 tab would have no rows to scroll.
  fp.model<area_video::Model>().follows.insert({me.id, author});
  ForumHomePage* home = open();
  // Looked up anew on each call, since changing tabs replaces the timeline and a pointer kept from
  // before would dangle.
  auto timeline = [&] { return dynamic_cast<ForumTimeline*>(test_window::findClass(*home, "forum-timeline")); };
  // 关注, scrolled down a little: a row put on top would sit above the view.
  ASSERT_TRUE(test_window::clickText(win.win, *home, "关注"));
  ASSERT_TRUE(waitFor([&] { return home->tab() == 1 && home->following()->loaded() && timeline(); }));
  ASSERT_TRUE(waitFor([&] { return !widget_texts::ofClass(*timeline(), "f-post-tile").empty(); }));
  timeline()->view().list().scrollToOffset(400);
  test_window::settle();
  ASSERT_TRUE(pointer::press(*test_window::findClass(*home, "forum-compose")));
  ComposePage* page = nullptr;
  // Typed keys go to the focused widget, so the page being current is not enough: its text view
  // must have the focus first. The condition also sets the pointer used below.
  ASSERT_TRUE(waitFor([&] { return (page = dynamic_cast<ComposePage*>(win.nav.currentPage())) && page->textView().is_focus(); }))
      << "the focus: " << (pointer::focus(win.win) ? G_OBJECT_TYPE_NAME(pointer::focus(win.win)->gobj()) : "none");
  pointer::type(win.win, "fresh from the home");
  ASSERT_TRUE(waitFor([&] { return pointer::whyNot(page->sendButton()).empty(); }));
  ASSERT_TRUE(pointer::press(page->sendButton()));
  ASSERT_TRUE(waitFor([&] { return win.nav.currentPage() == home && widget_texts::shows(win.win, "已发布"); }));
  // On top of 关注 and in view; the row it pushed down has its hairline now.
  auto tileOf = [&](const std::string& pid) -> PostTile* {
    for (Gtk::Widget* w : widget_texts::ofClass(*timeline(), "f-post-tile"))
      if (auto* t = dynamic_cast<PostTile*>(w); t && t->post()->pid == pid) return t;
    return nullptr;
  };
  const auto& items = home->following()->items();
  ASSERT_GE(items.size(), 2u);
  ASSERT_EQ(items[0].post->text, "fresh from the home");
  // Copied, because the list behind the reference can change while later steps still need the id.
  const std::string fresh = items[0].post->pid;
  ASSERT_TRUE(waitFor([&] { return tileOf(fresh) && tileOf(items[1].post->pid); }));
  int x = 0, y = 0;
  // The tile's top edge in the list's coordinates. Had the list stayed at its offset of 400, a row
  // put on top would give a negative y; it has to lie in the upper half.
  ASSERT_TRUE(tileOf(fresh)->translate_coordinates(timeline()->view().list(), 0, 0, x, y));
  EXPECT_GE(y, 0);
  EXPECT_LT(y, timeline()->view().list().get_allocated_height() / 2);
  // The hairline is the first child of the row's box. This row was the first until the new post
  // came, and a first row has none, so it must have been rebuilt or updated.
  auto* second = dynamic_cast<Gtk::Box*>(tileOf(items[1].post->pid)->get_parent());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(dynamic_cast<Gtk::Separator*>(second->get_children().front()), nullptr);
  test_window::screenshot(win.win, "forum_home_new_post_on_top");

  // Its page is the same record: a like there shows here.
  ASSERT_TRUE(pointer::press(*test_window::findClass(*tileOf(fresh), "f-tile-tap")));
  PostPage* post = nullptr;
  ASSERT_TRUE(waitFor([&] { return (post = dynamic_cast<PostPage*>(win.nav.currentPage())) && test_window::findClass(*post, "f-post-detail"); }));
  Gtk::Widget* detail = test_window::findClass(*post, "f-post-detail");
  ASSERT_TRUE(pointer::press(*test_window::findClass(*detail, "f-act-favorite_border")));
  // The request must have gone out before the page is popped, so the check on the timeline follows
  // a like that was really sent.
  ASSERT_TRUE(waitFor([&] { return fp.requestsTo("POST", "/forum/v1/posts/" + fresh + "/like").size() == 1; }));
  win.nav.pop();
  ASSERT_TRUE(waitFor([&] { return win.nav.currentPage() == home && tileOf(fresh); }));
  EXPECT_TRUE(tileOf(fresh)->post()->viewer.liked);
  // The button keeps this class name after the like. The new post had no likes, so the count shown
  // is 1.
  EXPECT_TRUE(waitFor([&] { return widget_texts::shows(*test_window::findClass(*tileOf(fresh), "f-act-favorite_border"), "1"); }));
}

TEST_F(ForumHomeTest, ADeletedPostLeavesTheTimelineWithItsReposts) {
  const fake::User me = signIn();
  auto& graph = fp.model<area_video::Model>().follows;
  // Following the author brings the author's repost into this timeline next to the user's own
  // post, so one post id takes two rows.
  graph.insert({me.id, author});
  const std::string mine = area_forum::addPost(fp, me.id, "马上删掉的帖子");
  auto& post = fp.model<area_forum::Model>().posts.at(mine);
  post.reposts = {author};
  // The repost needs its time as well as its entry in the set; here it lies a minute ahead of the
  // clock.
  post.repostedAt[author] = std::time(nullptr) + 60;
  // The timeline is built on its own pager, without the home page, so the test can count rows in
  // the pager directly.
  auto pager = forumCursorPager<FTimelineItem>(
      [](std::optional<std::string> cursor) { return nav::forumApi().followingTimeline(std::move(cursor)); });
  auto* timeline = Gtk::make_managed<ForumTimeline>(pages, pager, ForumTimelineOpts{});
  detach(win.nav.push(timeline));
  detach(pager->refresh());
  auto ofMine = [&] {
    return std::count_if(pager->items().begin(), pager->items().end(), [&](const FTimelineItem& it) { return it.post->pid == mine; });
  };
  ASSERT_TRUE(waitFor([&] { return ofMine() == 2; }));
  PostTile* tile = nullptr;
  // Keeps the first tile of the post. Either row would do, since deleting goes by the post and not
  // by the row.
  for (Gtk::Widget* w : widget_texts::ofClass(*timeline, "f-post-tile"))
    if (auto* t = dynamic_cast<PostTile*>(w); t && t->post()->pid == mine && !tile) tile = t;
  ASSERT_NE(tile, nullptr);
  const size_t before = pager->count();
  // Detached because the menu action waits for the confirm dialog, which is answered below.
  detach(tile->_onMenu("delete"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "删掉这条帖子?"); }));
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "删除"));
  ASSERT_TRUE(waitFor([&] { return ofMine() == 0; }));
  // Exactly the post and its repost are gone and the other rows stay, all from the single DELETE
  // checked next.
  EXPECT_EQ(pager->count(), before - 2);
  EXPECT_EQ(fp.requestsTo("DELETE", "/forum/v1/posts/" + mine).size(), 1u);
}

}  // namespace
