// A post's pictures and their viewer, and the tile's more menu and actions row: the
// block's shapes, the menu's rows, and in a window the viewer's counter and paging, the
// delete that asks first, the pin that changes no local flag, and what busy holds back.
#include <gtest/gtest.h>

#include "app/forum/post_media.h"
#include "app/forum/post_tile.h"
#include "app/forum/tile_state.h"
#include "app/session.h"
#include "area_forum.h"
#include "runtime/kv_clock.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/zoom_view.h"
#include "support/page_context.h"
#include "support/page_test.h"
#include "support/pointer.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace forum;

// Picture layout and menu rows are checked first as plain functions, then through tiles in a
// window. The windowed tests seed posts in the fake server and read them back as JSON, so the
// tile's record and the server's are separate objects that can be compared after each action. Most
// steps start a task or press a widget and then wait for the visible result, because pages,
// dialogs and replies arrive through the main loop. Seeding must be finished before the JSON is
// read, as later changes to the fake do not reach a tile already built.
std::vector<FMedia> sized(std::initializer_list<std::pair<int64_t, int64_t>> sizes) {
  std::vector<FMedia> out;
  for (const auto& [w, h] : sizes) out.push_back({"/p.png", w, h});
  return out;
}

// One picture keeps its own width over height within 0.8 to 2.0, and a missing side falls back to
// 4:3. From two pictures on, the sizes no longer matter and the count alone picks the shape:
// 100x900 beside 900x100 still gives 2.0, and five share the shape of four.
TEST(ForumMedia, BlockShapesAndCells) {
  const struct {
    std::vector<FMedia> media;
    double aspect;
  } cases[] = {
      {{}, 0},
      {sized({{1000, 500}}), 2.0},
      {sized({{400, 1000}}), 0.8},   // 0.4 held at the floor
      {sized({{5000, 1000}}), 2.0},  // 5 held at the ceiling
      {sized({{0, 0}}), 4.0 / 3.0},
      {sized({{800, 0}}), 4.0 / 3.0},
      {sized({{100, 900}, {900, 100}}), 2.0},
      {sized({{1, 1}, {1, 1}, {1, 1}}), 1.6},
      {sized({{1, 1}, {1, 1}, {1, 1}, {1, 1}}), 1.35},
      {sized({{1000, 500}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}), 1.35},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(fMediaAspect(c.media), c.aspect) << c.media.size();
  // Widths serve as labels here: of 1 to 5, the last one kept is 4, so the cut drops the tail and
  // keeps the order.
  EXPECT_EQ(fMediaShown(sized({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}})).back().w, 4);
  // Three: the first takes the left half at full height; four: two rows of two.
  const struct {
    // A cell is column, row, columns spanned, rows spanned: {0, 0, 1, 2} is the left column over
    // both rows.
    size_t count, index;
    FMediaCell cell;
  } cells[] = {{1, 0, {0, 0, 1, 1}}, {2, 1, {1, 0, 1, 1}}, {3, 0, {0, 0, 1, 2}}, {3, 1, {1, 0, 1, 1}},
               {3, 2, {1, 1, 1, 1}}, {4, 2, {0, 1, 1, 1}}, {4, 3, {1, 1, 1, 1}}};
  for (const auto& c : cells) {
    const FMediaCell got = fMediaCell(c.count, c.index);
    EXPECT_EQ(std::tie(got.col, got.row, got.cols, got.rows), std::tie(c.cell.col, c.cell.row, c.cell.cols, c.cell.rows))
        << c.count << "/" << c.index;
  }
}

TEST(ForumMenu, RowsByOwnerAgeEditsAndPin) {
  auto post = [](int minutesAgo, int64_t edits, bool pinned) {
    FPost p("fp1");
    // The ten extra seconds put the ages at 29:10 and 30:10, clearly on either side of the half
    // hour that ends editing, so a slow run cannot tip a case over.
    p.createdAt = kv_clock::now() - std::chrono::minutes(minutesAgo) - std::chrono::seconds(10);
    p.editCount = edits;
    p.edited = edits > 0;
    p.pinned = pinned;
    return p;
  };
  // Joining the labels into one string makes the comparison cover their order as well as their
  // presence.
  auto values = [](const std::vector<FMenuRow>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r.label;
    return out;
  };
  // Two limits close editing separately: age (29 minutes allows it, 30 does not) and the number of
  // edits (4 allows it, 5 does not). The history row depends on there having been an edit, so it
  // also appears on someone else's post, while pin, appeal and delete are the owner's.
  const struct {
    FPost post;
    bool mine;
    const char* want;
  } cases[] = {
      {post(29, 4, false), true, "编辑 编辑历史 置顶到主页 分享 对下架申诉 删除"},
      {post(30, 4, false), true, "编辑历史 置顶到主页 分享 对下架申诉 删除"},
      {post(3, 5, true), true, "编辑历史 取消置顶 分享 对下架申诉 删除"},
      {post(3, 0, false), false, "分享 举报"},
      {post(3, 2, true), false, "编辑历史 分享 举报"},
  };
  for (const auto& c : cases) EXPECT_EQ(values(fMenuRows(c.post, c.mine)), c.want) << c.want;
  EXPECT_TRUE(fMenuRows(post(3, 0, false), true).back().destructive);

  FPost p("fp2");
  EXPECT_FALSE(fIsMine(p, 7));  // no author
  p.author = VPerson{};
  p.author->id = 7;
  EXPECT_TRUE(fIsMine(p, 7));
  // A signed-out viewer owns nothing, even when the post has an author.
  EXPECT_FALSE(fIsMine(p, std::nullopt));
  EXPECT_FALSE(fIsMine(p, 8));
}

class ForumMediaWindowTest : public WindowTestOf<PlatformTest> {
 protected:
  ForumMediaWindowTest() : WindowTestOf(600, 800, "首页") {}
  // The snackbar shows `text`; then it goes, so the next need not wait its turn.
  bool toasted(const std::string& text) {
    // The result is kept before clearing, since the text is gone afterwards. Clearing happens on
    // failure too, so one missed message does not hold up the next check.
    const bool shown = waitFor([&] { return win.host.currentSnackbarText() == text; });
    win.host.clearSnackbars();
    return shown;
  }
  // ASSERT macros need a function returning void. A failed one leaves this helper only, so the
  // calling test is marked failed but keeps running.
  static void tap(Gtk::Widget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pointer::press(*w));
    test_window::settle();
  }
  // The viewer decides what the JSON says about likes, reposts and replies; an empty one reads the
  // post as signed out.
  FPostPtr postBy(int64_t author, const std::string& text, std::optional<int64_t> viewer) {
    const std::string pid = area_forum::addPost(fp, author, text);
    return FPost::fromJson(area_forum::postJson(fp, pid, viewer));
  }
};

TEST_F(ForumMediaWindowTest, TheThirdOfFivePicturesOpensTheViewerAtThreeOfFour) {
  const std::string pid = area_forum::addPost(fp, fp.addUser({0, "13951002001", "摄影阿杰", "customer"}).id, "五张");
  auto& m = fp.model<area_forum::Model>().posts.at(pid).media;
  for (int i = 0; i < 5; ++i) m.push_back({{"url", area_forum::picturePath(300, 200, i * 60)}, {"w", 300}, {"h", 200}});
  // The fourth picture is the last one shown, so breaking it tests the tile and the viewer's last
  // page together.
  m[3]["url"] = area_forum::kBrokenPicture;
  auto post = FPost::fromJson(area_forum::postJson(fp, pid, std::nullopt));
  Gtk::Widget& shown = show(Gtk::make_managed<PostTile>(pages, post));
  auto tiles = widget_texts::ofClass(shown, "f-media-tile");
  ASSERT_EQ(tiles.size(), 4u);
  // In reading order: top left, top right, bottom left, bottom right.
  std::sort(tiles.begin(), tiles.end(), [](Gtk::Widget* a, Gtk::Widget* b) {
    return std::pair(a->get_allocation().get_y(), a->get_allocation().get_x()) <
           std::pair(b->get_allocation().get_y(), b->get_allocation().get_x());
  });
  Gtk::Widget* block = test_window::findClass(shown, "f-media");
  ASSERT_NE(block, nullptr);
  // Allocations are whole pixels, so the ratio can only be close to 1.35.
  EXPECT_NEAR(double(block->get_allocated_width()) / block->get_allocated_height(), 1.35, 0.02);
  // Two rows of two with 3 px between them.
  EXPECT_EQ(tiles[1]->get_allocation().get_x() - (tiles[0]->get_allocation().get_x() + tiles[0]->get_allocated_width()), 3);
  EXPECT_TRUE(waitFor([&] {
    // A tile is ready when its child is a picture that has stopped loading; any other child counts
    // as not ready. The broken picture has to stop loading too, or this wait would fail.
    for (auto* k : widget_texts::ofClass(shown, "f-media-tile"))
      if (auto* pic = dynamic_cast<KvPicture*>(static_cast<Gtk::Bin*>(k)->get_child()); !pic || pic->loading()) return false;
    return true;
  }));
  test_window::screenshot(win.win, "forum_media_four");

  tap(tiles[2]);
  _PhotoPage* viewer = nullptr;
  ASSERT_TRUE(waitFor([&] { return (viewer = dynamic_cast<_PhotoPage*>(win.nav.currentPage())) != nullptr; }));
  // The position counts from zero and the counter from one, so 2 here reads as 3 / 4. The total is
  // the four pictures shown, not the five in the post.
  EXPECT_EQ(viewer->_at(), 2u);
  ASSERT_TRUE(waitFor([&] { return viewer->surface().loaded(); }));
  EXPECT_TRUE(widget_texts::shows(*viewer, "3 / 4"));
  EXPECT_EQ(viewer->surface().maxZoom(), 4);
  test_window::screenshot(win.win, "forum_viewer_3_of_4");
  // The fourth did not load: the broken mark; there is no fifth.
  viewer->go(1);
  EXPECT_EQ(viewer->_at(), 3u);
  EXPECT_TRUE(waitFor([&] { return viewer->showsBroken(); }));
  EXPECT_TRUE(widget_texts::shows(*viewer, "4 / 4"));
  test_window::screenshot(win.win, "forum_viewer_broken");
  viewer->go(1);
  // Paging past the end stays on index 3; it neither wraps round to the first picture nor closes
  // the viewer.
  EXPECT_EQ(viewer->_at(), 3u);
  // Escape closes it.
  viewer->grab_focus();
  // The key is sent to the window, which hands it to the focused widget, hence the focus taken
  // just before.
  test_window::sendKey(win.win, GDK_KEY_Escape);
  EXPECT_TRUE(waitFor([&] { return dynamic_cast<_PhotoPage*>(win.nav.currentPage()) == nullptr; }));

  // One picture: the viewer has no counter.
  detach(post_media::openForumPhotos(pages, {post->media[0]}, 0));
  ASSERT_TRUE(waitFor([&] { return (viewer = dynamic_cast<_PhotoPage*>(win.nav.currentPage())) != nullptr; }));
  EXPECT_EQ(test_window::findClass(*viewer, "photo-counter"), nullptr);
  tap(test_window::findClass(*viewer, "photo-viewer-close"));
  EXPECT_TRUE(waitFor([&] { return dynamic_cast<_PhotoPage*>(win.nav.currentPage()) == nullptr; }));
}

TEST_F(ForumMediaWindowTest, OwnPostsMenuDeletesAfterAskingAndPinsWithoutTheFlag) {
  const fake::User me = signIn();
  const int64_t other = fp.addUser({0, "13951002002", "别人", "customer"}).id;
  auto mine = postBy(me.id, "我的帖子", me.id);
  auto theirs = postBy(other, "别人的帖子", me.id);
  std::vector<std::string> deleted;
  int changed = 0;
  PostTileOpts o;
  o.onDeleted = [&](const std::string& pid) { deleted.push_back(pid); };
  o.onChanged = [&] { ++changed; };
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // Both tiles share the same callbacks, so the counter and the list below cover either of them.
  auto* own = Gtk::make_managed<PostTile>(pages, mine, o);
  auto* their = Gtk::make_managed<PostTile>(pages, theirs, o);
  col->pack_start(*own, Gtk::PACK_SHRINK);
  col->pack_start(*their, Gtk::PACK_SHRINK);
  show(col);

  tap(test_window::findClass(*own, "f-more"));
  // The appeal row belongs to the owner's menu alone, so seeing it shows that the right menu is
  // open before the other rows are checked.
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "对下架申诉"); }));
  for (const char* row : {"编辑", "置顶到主页", "分享", "删除"}) EXPECT_TRUE(widget_texts::shows(win.win, row)) << row;
  EXPECT_FALSE(widget_texts::shows(win.win, "举报"));
  test_window::screenshot(win.win, "forum_post_menu");
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "删除"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "删掉这条帖子?"); }));
  EXPECT_TRUE(widget_texts::shows(win.win, "下面的回复会留着,这一条显示「这条帖子已删除」。"));
  test_window::screenshot(win.win, "forum_delete_confirm");
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "取消"));
  ASSERT_TRUE(waitFor([&] { return !widget_texts::shows(win.win, "删掉这条帖子?"); }));
  // The request log is the proof that cancelling stopped the delete; the dialog closing would not
  // show that.
  EXPECT_TRUE(fp.requestsTo("DELETE", "/forum/v1/posts/" + mine->pid).empty());

  // Someone else's post cannot be deleted here: the server says 403, the message shows.
  test_loop::await(their->_pin());
  EXPECT_TRUE(toasted("只能动自己的帖子"));
  EXPECT_EQ(changed, 0);
  // Pinning says so, but the tile keeps drawing the post as it was until it is reloaded.
  test_loop::await(own->_pin());
  EXPECT_TRUE(toasted("已置顶到主页"));
  // The three checks separate the two records: the tile's copy still says unpinned, the server's
  // says pinned, and the owner of the tile was told once so that it can reload.
  EXPECT_FALSE(mine->pinned);
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(fp.model<area_forum::Model>().posts.at(mine->pid).pinned);

  // This task stops at the question until a button is pressed. Awaiting it here would never get to
  // the click below, so it is detached.
  detach(own->_onMenu("delete"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "删掉这条帖子?"); }));
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "删除"));
  ASSERT_TRUE(waitFor([&] { return !deleted.empty(); }));
  // Exactly one id is expected, which also shows that the cancelled attempt reported nothing.
  EXPECT_EQ(deleted, std::vector<std::string>{mine->pid});
  // The fake marks the post deleted but keeps its record, so the lookup still finds it.
  EXPECT_TRUE(fp.model<area_forum::Model>().posts.at(mine->pid).deleted);
  EXPECT_TRUE(toasted("已删除"));
}

TEST_F(ForumMediaWindowTest, ActionsRowRepliesBookmarksAndHoldsWhileBusy) {
  const fake::User me = signIn();
  const int64_t other = fp.addUser({0, "13951002003", "出题人", "customer"}).id;
  const std::string pid = area_forum::addPost(fp, other, "周末吃什么?");
  auto& seeded = fp.model<area_forum::Model>().posts.at(pid);
  seeded.replyPolicy = "following";
  // Listing the viewer among the reposters makes the post load as already reposted, which the
  // sheet further down depends on.
  seeded.reposts = {me.id};
  seeded.poll = {{"options", {"火锅", "烧烤"}}, {"ends_sec", std::time(nullptr) + 86400}};
  auto post = FPost::fromJson(area_forum::postJson(fp, pid, me.id));
  ASSERT_FALSE(post->canReply);
  auto* tile = Gtk::make_managed<PostTile>(pages, post);
  show(tile);
  Gtk::Widget* reply = test_window::findClass(*tile, "f-act-chat_bubble_outline");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->get_tooltip_text(), "只有我关注的人能回复");
  // The reply button is not disabled when replying is restricted: it still takes the press and
  // answers with the reason.
  tap(reply);
  EXPECT_TRUE(toasted("这条帖子只有我关注的人能回复"));
  EXPECT_EQ(test_window::findClass(*tile, "f-act-bookmark_border")->get_tooltip_text(), "书签(只有你看得到)");

  // Already reposted: the sheet offers to undo it, beside the quote.
  tap(test_window::findClass(*tile, "f-act-repeat"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "引用"); }));
  EXPECT_TRUE(widget_texts::shows(win.win, "取消转发"));
  test_window::screenshot(win.win, "forum_repost_sheet");
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "取消转发"));
  // The flag flips before the server replies, while busy lasts until the request is settled.
  // Waiting for both makes the request count below final.
  ASSERT_TRUE(waitFor([&] { return !post->viewer.reposted && !tile->state().busy; }));
  EXPECT_EQ(fp.requestsTo("DELETE", "/forum/v1/posts/" + pid + "/repost").size(), 1u);

  // While one of its requests is in flight the tile's toggles and votes hold still; the
  // reply and share buttons do not.
  auto held = std::make_shared<FTileState>();
  // A state made by hand and passed in lets the tile be drawn as busy with no request running. The
  // first tile keeps its own state, so it is not held back by this one.
  held->busy = true;
  auto* busy = Gtk::make_managed<PostTile>(pages, post, PostTileOpts{}, held);
  show(busy);
  // The viewer has not voted, so the poll still draws its two buttons, and there is something for
  // busy to hold.
  ASSERT_EQ(widget_texts::ofClass(*busy, "f-vote").size(), 2u);
  for (const char* cls : {"f-act-repeat", "f-act-favorite_border", "f-act-bookmark_border"})
    EXPECT_FALSE(test_window::findClass(*busy, cls)->get_sensitive()) << cls;
  for (Gtk::Widget* b : widget_texts::ofClass(*busy, "f-vote")) EXPECT_FALSE(b->get_sensitive());
  for (const char* cls : {"f-act-chat_bubble_outline", "f-act-share", "f-more"})
    EXPECT_TRUE(test_window::findClass(*busy, cls)->get_sensitive()) << cls;
  // This takes the busy tile's page away again, leaving the first tile for the rest of the test.
  win.nav.pop();
  test_window::settle();

  // A bookmark says it is private; the count is the server's alone.
  test_loop::await(tile->_bookmark());
  EXPECT_TRUE(post->viewer.bookmarked);
  EXPECT_TRUE(toasted("已加书签,只有你看得到"));
  // The flag is set but the count stays at 0: unlike likes and reposts, a bookmark does not add
  // one locally.
  EXPECT_EQ(post->counts.bookmarks, 0);
  // The same call undoes the bookmark. The first one was awaited to its end, because a toggle made
  // while busy is ignored.
  test_loop::await(tile->_bookmark());
  EXPECT_TRUE(toasted("已取消书签"));
}

}  // namespace
