// The post tile: count labels, the optimistic toggles' arithmetic, the tile's forms and
// placeholders in a window, and the post text's runs, taps and links.
#include <gtest/gtest.h>

#include "app/forum/common.h"
#include "app/forum/entities.h"
#include "app/forum/nav.h"
#include "app/forum/post_text.h"
#include "app/forum/post_store.h"
#include "app/forum/post_tile.h"
#include "app/forum/tile_state.h"
#include "app/session.h"
#include "area_forum.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "support/page_context.h"
#include "support/page_test.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace forum;

TEST(ForumCounts, ShortLabels) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},          {9999, "9999"},       {10000, "1.0万"},     {12345, "1.2万"},
      {999999, "100.0万"}, {1000000, "100万"}, {123456789, "12346万"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(FActionButton::_short(n), want) << n;
}

TEST(ForumToggles, ApplySettleAndRollBack) {
  FPost p("fp1");
  // Like at 0: 1 at once, the server's 7 replaces it.
  FToggleBefore before = fToggleApply(p, FToggleKind::like);
  EXPECT_TRUE(p.viewer.liked);
  EXPECT_EQ(p.counts.likes, 1);
  fToggleSettle(p, FToggleKind::like, {{"liked", true}, {"likes", 7}});
  EXPECT_EQ(p.counts.likes, 7);
  // Unlike of a post already at 0 stays at 0; a failure gives back what was there.
  FPost q("fp2");
  q.viewer.bookmarked = true;
  before = fToggleApply(q, FToggleKind::bookmark);
  EXPECT_FALSE(q.viewer.bookmarked);
  EXPECT_EQ(q.counts.bookmarks, 0);
  fToggleRollback(q, FToggleKind::bookmark, before);
  EXPECT_TRUE(q.viewer.bookmarked);
  // The top of the range holds; a reply is read leniently: a count as text, a missing
  // flag false, and a reply that is no object as an empty one.
  q.counts.reposts = kFCountMax;
  fToggleApply(q, FToggleKind::repost);
  EXPECT_EQ(q.counts.reposts, kFCountMax);
  fToggleSettle(q, FToggleKind::repost, {{"reposted", "true"}, {"reposts", "12"}});
  EXPECT_FALSE(q.viewer.reposted);
  EXPECT_EQ(q.counts.reposts, 12);
  fToggleSettle(q, FToggleKind::repost, Json::array());
  EXPECT_EQ(q.counts.reposts, 0);
  // Unliking a post whose stale count is 0 keeps 0 until the reply.
  FPost r("fp3");
  r.viewer.liked = true;
  fToggleApply(r, FToggleKind::like);
  EXPECT_FALSE(r.viewer.liked);
  EXPECT_EQ(r.counts.likes, 0);
  // Bookmarks never move their count here, not even from the reply.
  q.counts.bookmarks = 5;
  fToggleApply(q, FToggleKind::bookmark);
  fToggleSettle(q, FToggleKind::bookmark, {{"bookmarked", true}, {"bookmarks", 9}});
  EXPECT_TRUE(q.viewer.bookmarked);
  EXPECT_EQ(q.counts.bookmarks, 5);
}

TEST(ForumTileStates, OnePerPidKeptAcrossAsks) {
  FTileStates states;
  states.of("a")->busy = true;
  EXPECT_TRUE(states.of("a")->busy);
  EXPECT_FALSE(states.of("b")->busy);
  EXPECT_EQ(states.size(), 2u);
}

TEST(ForumPostStore, OneRecordPerPostIdWhileShown) {
  FPostStore store;
  std::vector<std::string> told;
  store.changed.connect([&](const std::string& pid) { told.push_back(pid); });
  auto shown = std::make_shared<FPost>("fp1");
  EXPECT_EQ(store.intern(shown), shown);
  EXPECT_TRUE(told.empty());
  // Read again: the shown record takes the new data, and its holders hear of it.
  auto again = std::make_shared<FPost>("fp1");
  again->counts.likes = 3;
  EXPECT_EQ(store.intern(again), shown);
  EXPECT_EQ(shown->counts.likes, 3);
  EXPECT_EQ(told, std::vector<std::string>{"fp1"});
  // Nobody holds it any more: the next read is a record of its own.
  shown.reset();
  again.reset();
  auto later = std::make_shared<FPost>("fp1");
  EXPECT_EQ(store.intern(later), later);
  EXPECT_EQ(store.intern(nullptr), nullptr);
  // A saved edit: its text, entities, mark and count, nothing else.
  FPost saved("fp1");
  saved.text = "改过了";
  saved.entities.links = {"https://a.cn"};
  saved.edited = true;
  saved.editCount = 2;
  later->viewer.liked = true;
  fTakeEdit(*later, saved);
  EXPECT_EQ(later->text, "改过了");
  EXPECT_EQ(later->entities.links.size(), 1u);
  EXPECT_TRUE(later->edited);
  EXPECT_EQ(later->editCount, 2);
  EXPECT_TRUE(later->viewer.liked);
}

TEST(ForumPostText, SpansFollowTheSegments) {
  FEntities e;
  e.tags = {{"周末", "周末"}};
  e.mentions = {{5, "li"}};
  e.links = {"https://a.cn/x"};
  const auto segs = forumSegments("😀去 #周末# 找 @li 看 https://a.cn/x", e);
  const auto spans = postTextSpans(segs);
  ASSERT_EQ(spans.size(), segs.size());
  std::vector<rich_text::TapKind> kinds;
  for (const auto& s : spans)
    if (s.tap) kinds.push_back(s.tap->kind);
  EXPECT_EQ(kinds, (std::vector{rich_text::TapKind::hashtag, rich_text::TapKind::mention, rich_text::TapKind::url}));
  for (size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(spans[i].start8, segs[i].byteStart);
  EXPECT_TRUE(postTextSpans(forumSegments("", e)).empty());
}

class ForumTileTest : public WindowTestOf<PlatformTest> {
 protected:
  ForumTileTest() : WindowTestOf(800, 900, "聊天") {}
  static VPerson person(int64_t id, std::string name, std::optional<std::string> username = std::nullopt) {
    VPerson p;
    p.id = id;
    p.name = std::move(name);
    p.username = std::move(username);
    return p;
  }
  static FPostPtr post(const std::string& pid, const std::string& text) {
    auto p = std::make_shared<FPost>(pid);
    p->author = person(7, "小厨娘", "chef");
    p->text = text;
    p->createdAt = kv_clock::now() - std::chrono::minutes(5);
    return p;
  }
};

TEST_F(ForumTileTest, FormsHeadersAndPlaceholders) {
  auto plain = post("fp1", "今天做了红烧肉");
  plain->pinned = true;
  plain->replyToPid = "fp0";
  plain->replyToAuthor = person(8, "跑腿老李");
  plain->quote = std::make_shared<FPost>("fp9");
  plain->quote->unavailable = true;
  plain->quote->reason = "deleted";
  plain->card = FCard{"video", "", "", "", "https://a.cn", false};
  plain->counts.views = 1234;
  plain->counts.likes = 3;
  auto gone = std::make_shared<FPost>("fp2");
  gone->unavailable = true;
  gone->reason = "spam";
  auto detail = post("fp3", "详情");
  detail->counts.views = 1234;
  detail->counts.likes = 3;
  detail->edited = true;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  PostTileOpts repost;
  repost.repostedBy = person(9, "阿强");
  repost.repostedAt = kv_clock::now() - std::chrono::hours(2);
  col->pack_start(*Gtk::make_managed<PostTile>(pages, plain, repost), Gtk::PACK_SHRINK);
  col->pack_start(*Gtk::make_managed<PostTile>(pages, gone), Gtk::PACK_SHRINK);
  PostTileOpts d;
  d.detail = true;
  col->pack_start(*Gtk::make_managed<PostTile>(pages, detail, d), Gtk::PACK_SHRINK);
  auto unavailableCard = FCard{"video", "", "", "", "", true};
  col->pack_start(*PostCardView(pages, unavailableCard), Gtk::PACK_SHRINK);
  Gtk::Widget& shown = show(col);

  for (const char* text : {"阿强 转发了", "置顶", "回复 @跑腿老李", "这条帖子已删除", "视频", "这条帖子已不可见",
                           "1234 次浏览", "已编辑", "这条视频已不可见", "@chef"})
    EXPECT_TRUE(widget_texts::shows(shown, text)) << text;
  // The compact form counts views in its actions (1234 as is); the detail form never shortens.
  const auto texts = widget_texts::texts(shown);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "视频"), 2);  // the untitled card's title and type
  EXPECT_EQ(widget_texts::ofClass(shown, "f-unavailable").size(), 3u);
  // Counts row: quotes at 0 cannot be tapped, likes at 3 open the likers.
  EXPECT_EQ(test_window::findClass(shown, "f-count-引用"), nullptr);
  ASSERT_NE(test_window::findClass(shown, "f-count-赞"), nullptr);
  test_window::screenshot(win.win, "forum_tile_forms");
  ASSERT_TRUE(test_window::clickText(win.win, shown, "赞"));
  EXPECT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "赞过的人"); }));
}

TEST_F(ForumTileTest, ATagTapAfterEmojiAndCjkOpensItsPage) {
  FEntities e;
  e.tags = {{"weekend", "周末"}};
  auto* text = Gtk::make_managed<PostText>(pages, "😀今天 #周末# 去哪", e);
  show(text);
  size_t tag = 0;
  for (size_t i = 0; i < text->segments().size(); ++i)
    if (text->segments()[i].kind == FSegmentKind::tag) tag = i;
  const auto [x, y] = text->spanPoint(tag);
  int wx = 0, wy = 0;
  text->translate_coordinates(win.win, int(x), int(y), wx, wy);
  test_window::clickAt(win.win, wx, wy);
  ASSERT_TRUE(waitFor([&] { return win.nav.currentRouteName() == "/forum/t/weekend"; }));
  EXPECT_EQ(page_kit::titleOf(*win.nav.currentPage())->get_text(), "#周末");
}

TEST_F(ForumTileTest, OutsideLinksAskFirstAndFileLinksNeverLeave) {
  auto* anchor = Gtk::make_managed<Gtk::Label>("帖子");
  show(anchor);
  // Cancelled: nothing opens.
  detach(post_text::openForumOutLink(pages, *anchor, "https://example.cn/a"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "要打开这个链接吗?"); }));
  EXPECT_TRUE(widget_texts::shows(win.win, "https://example.cn/a"));
  test_window::screenshot(win.win, "forum_link_sheet");
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "取消"));
  ASSERT_TRUE(waitFor([&] { return !widget_texts::shows(win.win, "要打开这个链接吗?"); }));
  EXPECT_FALSE(widget_texts::shows(win.win, "打不开这个链接"));
  // A file path, confirmed: the launcher refuses its scheme and says so.
  detach(post_text::openForumOutLink(pages, *anchor, "file:///etc/passwd"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "打开"); }));
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "打开"));
  EXPECT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "打不开这个链接"); }));
  // A link without its scheme is read leniently: it asks, showing it as written.
  detach(post_text::openForumOutLink(pages, *anchor, "www.example.cn/recipes"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "www.example.cn/recipes"); }));
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "取消"));
  ASSERT_TRUE(waitFor([&] { return !widget_texts::shows(win.win, "要打开这个链接吗?"); }));
  // The service's own post link opens in the app, without asking; so does its path alone.
  detach(post_text::openForumOutLink(pages, *anchor, api_config::webOrigin() + "/forum/p/fp23456789ab"));
  EXPECT_TRUE(waitFor([&] { return win.nav.currentRouteName() == "/forum/p/fp23456789ab"; }));
  win.nav.pop();
  ASSERT_TRUE(waitFor([&] { return win.nav.currentRouteName() != "/forum/p/fp23456789ab"; }));
  detach(post_text::openForumOutLink(pages, *anchor, "/forum/p/fp3456789abc"));
  EXPECT_TRUE(waitFor([&] { return win.nav.currentRouteName() == "/forum/p/fp3456789abc"; }));
  EXPECT_FALSE(widget_texts::shows(win.win, "要打开这个链接吗?"));
}

TEST_F(ForumTileTest, ALikeShowsAtOnceAndKeepsTheServersCount) {
  const fake::User me = signIn();
  const fake::User other = fp.addUser({0, "13900000111", "别人", "customer"});
  const std::string pid = area_forum::addPost(fp, other.id, "红烧肉");
  auto p = FPost::fromJson(area_forum::postJson(fp, pid, me.id));
  int changed = 0;
  PostTileOpts o;
  o.onChanged = [&] { ++changed; };
  auto* tile = Gtk::make_managed<PostTile>(pages, p, o);
  show(tile);
  Task<void> liking = tile->_toggle(FToggleKind::like);
  EXPECT_TRUE(p->viewer.liked);
  EXPECT_EQ(p->counts.likes, 1);
  EXPECT_TRUE(tile->state().busy);
  // Busy: a second toggle does nothing.
  test_loop::await(tile->_toggle(FToggleKind::bookmark));
  EXPECT_FALSE(p->viewer.bookmarked);
  test_loop::await(std::move(liking));
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(tile->state().busy);
  EXPECT_EQ(p->counts.likes, 1);
  EXPECT_EQ(fp.requestsTo("POST", "/forum/v1/posts/" + pid + "/like").size(), 1u);
  // A refused call rolls back.
  fake::Fault refused;
  refused.replacement = fake::Reply::error(500, "坏了");
  refused.runRoute = false;
  fp.fault("DELETE", "/forum/v1/posts/" + pid + "/like", refused);
  test_loop::await(tile->_toggle(FToggleKind::like));
  EXPECT_TRUE(p->viewer.liked);
  EXPECT_EQ(p->counts.likes, 1);
}

}  // namespace
