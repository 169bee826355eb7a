// The comment lists against the fake platform: paging with de-duplication, placement of
// new comments and replies, votes, deletion counts, the sheet's rows by viewer, the focused
// thread, a reload that supersedes a page on its way, and the replies page's own rules.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "app/video/comments/comments_state.h"
#include "area_video.h"
#include "support/signed_in.h"

namespace {

using namespace std::chrono_literals;
using video::CommentsState;
using video::RepliesState;
using video::VComment;

// Gives each test a video by someone else and one by the signed-in user, since what a viewer may
// do depends on who uploaded it. The hooks stand in for the login prompt, the input sheet and the
// toasts, and record what they were given.
class CommentsTest : public SignedInTest {
 protected:
  CommentsTest() {
    up = fp.addUser({0, "13900000066", "评论区 UP", "customer"}).id;
    vid = area_video::addVideo(fp, up, "有评论的视频", {10000});
    mine = area_video::addVideo(fp, me.id, "我自己的视频", {10000});
  }
  ~CommentsTest() override {
    // The hooks and callbacks capture the fixture, so each state is unmounted before the fixture's
    // members go.
    for (auto& s : lists) s->unmount();
    for (auto& s : threads) s->unmount();
  }
  // Writes through the API, past any open CommentsState, so a list shows the comment only after it
  // loads again. The author is the signed-in user.
  int64_t post(const std::string& on, const std::string& text, std::optional<int64_t> parent = std::nullopt) {
    return run(vapi.comment(on, text, parent)).id;
  }
  std::shared_ptr<CommentsState> open(const std::string& on, std::optional<int64_t> commentId = std::nullopt,
                                      std::optional<int64_t> rootId = std::nullopt, bool load = true) {
    // The uploader's id has to match the video. It decides whether the viewer counts as the
    // uploader, for instance in the menus.
    auto s = CommentsState::create(vapi, {on, on == mine ? me.id : up, true, commentId, rootId});
    s->hooks.login = []() -> Task<bool> { co_return true; };
    s->hooks.input = [this](std::string hint, video::CommentSend send) { return input(std::move(hint), std::move(send)); };
    s->hooks.toast = [this](const std::string& t) { toasts.push_back(t); };
    s->onCount = [this](int64_t n) { counts.push_back(n); };
    s->openReplies = [this](int64_t root, std::optional<int64_t> focus) -> Task<void> {
      // A thread opened without a focused reply is recorded with 0.
      opened.emplace_back(root, focus.value_or(0));
      co_return;
    };
    lists.push_back(s);
    if (load) run(s->reload());
    return s;
  }
  // The input sheet: `typed` pressed into "发布" (nothing when dismissed); whether it closed.
  Task<void> input(std::string hint, video::CommentSend send) {
    hints.push_back(hint);
    // typed is read when the sheet opens, so a test can change it between two compose() calls.
    // Without a value, send is not called and closed gets no entry.
    if (!typed) co_return;
    Task<bool> sending = send(*typed);
    closed.push_back(co_await std::move(sending));
  }
  std::vector<int64_t> ids(const std::shared_ptr<CommentsState>& s) {
    std::vector<int64_t> out;
    for (const VComment& c : s->items()) out.push_back(c.id);
    return out;
  }

  video::VideoApi vapi{api};
  int64_t up = 0;
  std::string vid, mine;
  // The spaces around the text are there to show that it is trimmed before sending.
  std::optional<std::string> typed = "  新的一条  ";
  std::vector<std::string> hints, toasts;
  std::vector<bool> closed;
  std::vector<int64_t> counts;
  std::vector<std::pair<int64_t, int64_t>> opened;
  std::vector<std::shared_ptr<CommentsState>> lists;
  std::vector<std::shared_ptr<RepliesState>> threads;
};

TEST_F(CommentsTest, PagesByCursorWithoutRepeatsAndCountsEveryComment) {
  // 25 comments and one with a reply make 26 top-level rows and 27 comments in all. The page holds
  // rows, the count covers both kinds.
  for (int i = 0; i < 25; ++i) post(vid, "评论 " + std::to_string(i));
  const int64_t first = post(vid, "有回复的");
  post(vid, "一条回复", first);
  auto s = open(vid);
  s->switchSort();  // newest first
  // switchSort() starts a load of its own without handing back a task, so the test waits until the
  // new order is in place and loaded.
  ASSERT_TRUE(test_loop::runUntil([&] { return s->sort() == "new" && !s->loading() && !s->items().empty(); }));
  EXPECT_EQ(s->items().size(), 20u);
  EXPECT_TRUE(s->hasMore());
  EXPECT_EQ(s->count(), 27);  // replies count too
  EXPECT_EQ(counts.back(), 27);
  // A comment written meanwhile shifts the server's pages: the next page repeats one.
  post(vid, "后来的");
  run(s->loadMore());
  auto all = ids(s);
  // The late comment pushes each row down by one, so the second page brings 7 rows: one already
  // shown and 6 new. 20 + 6 = 26, and the late comment itself is not among them.
  EXPECT_EQ(all.size(), 26u);
  EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()).size(), all.size());
  EXPECT_FALSE(s->hasMore());
  EXPECT_FALSE(s->error());
  // The thread's preview is on its root.
  const VComment* root = s->find(first);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->replyCount, 1);
  ASSERT_EQ(root->replies.size(), 1u);
  EXPECT_EQ(root->replies[0].text, "一条回复");
}

TEST_F(CommentsTest, ASortSwitchDuringALoadDropsTheLatePageAndLoadsTheNewOrder) {
  const int64_t old = post(vid, "最早");
  post(vid, "中间");
  const int64_t newest = post(vid, "最新");
  // The vote makes the two orders disagree: hot begins with the oldest comment, new with the
  // newest. The first row then tells which page was kept.
  run(vapi.voteComment(old, 1));  // the hot order puts it first
  fp.fault("GET", "/video/v1/videos/" + vid + "/comments", fake::Fault::lateHead(400ms).times(1));
  auto s = open(vid, std::nullopt, std::nullopt, false);
  // Detached, so the hot page is still on its way when the sort changes.
  detach(s->reload());
  ASSERT_TRUE(s->loading());
  s->switchSort();
  ASSERT_TRUE(test_loop::runUntil([&] { return !s->loading() && !s->items().empty(); }));
  test_loop::settle(600ms);  // the late hot page has landed by now, and was dropped
  EXPECT_EQ(s->sort(), "new");
  EXPECT_EQ(s->items().front().id, newest);
  // Three rows and not six: the late page was not appended either.
  EXPECT_EQ(s->items().size(), 3u);
}

TEST_F(CommentsTest, NewCommentsGoBelowThePinnedAndRepliesIntoTheirRoot) {
  const int64_t a = post(mine, "第一条");
  const int64_t b = post(mine, "第二条");
  auto s = open(mine);
  run(s->pin(a));  // reloads
  s->switchSort();
  ASSERT_TRUE(test_loop::runUntil([&] { return s->sort() == "new" && !s->loading() && s->items().size() == 2; }));
  // Newest first alone would give b, a. The pin puts a ahead of it.
  ASSERT_EQ(ids(s), (std::vector<int64_t>{a, b}));  // pinned first
  const size_t before = counts.size();
  run(s->compose());
  EXPECT_EQ(hints.back(), "发一条友善的评论");
  ASSERT_EQ(s->items().size(), 3u);
  EXPECT_EQ(s->items()[0].id, a);
  EXPECT_EQ(s->items()[1].text, "新的一条");  // trimmed, right under the pinned one
  EXPECT_EQ(s->count(), 3);
  // One new comment reports the count once.
  EXPECT_EQ(counts.size(), before + 1);

  // A reply to a reply lands in the root's previews.
  const int64_t reply = post(mine, "楼中楼", b);
  // The reply was posted past the list, so a reload has to bring it in before it can be answered.
  run(s->reload());
  const VComment* r = s->find(reply);
  ASSERT_NE(r, nullptr);
  run(s->compose(*r));
  EXPECT_EQ(hints.back(), "回复 @测试用户");
  // Looked up again after compose(), because a pointer into the list may not outlive a change to
  // it.
  const VComment* root = s->find(b);
  EXPECT_EQ(root->replyCount, 2);
  ASSERT_EQ(root->replies.size(), 2u);
  EXPECT_EQ(root->replies.back().text, "新的一条");

  // Blank text sends nothing and lets the sheet close.
  typed = "   ";
  const int64_t count = s->count();
  run(s->compose());
  EXPECT_EQ(s->count(), count);
  EXPECT_TRUE(closed.back());
  // A send that fails keeps the sheet open (with its text) and says why in Chinese.
  typed = "服务器坏了的时候写的";
  fp.fault("POST", "/video/v1/videos/" + mine + "/comments", fake::Fault::html500().times(1));
  run(s->compose());
  EXPECT_FALSE(closed.back());
  EXPECT_EQ(s->count(), count);
  ASSERT_FALSE(toasts.empty());
  // The failed reply is an HTML page. Its raw text must not reach the user.
  EXPECT_EQ(toasts.back().find("Internal"), std::string::npos) << toasts.back();
}

TEST_F(CommentsTest, DeletingAReplyLowersItsRootButNotTheHeader) {
  const int64_t root = post(mine, "根");
  const int64_t reply = post(mine, "回复", root);
  auto s = open(mine);
  // The header stands at 2, the root and its reply, and stays there when the reply goes, although
  // the root's own reply count falls from 1 to 0.
  const int64_t header = s->count();
  run(s->remove(reply));
  EXPECT_EQ(s->find(root)->replyCount, 0);
  EXPECT_TRUE(s->find(root)->replies.empty());
  EXPECT_EQ(s->count(), header);
  run(s->remove(root));
  EXPECT_TRUE(s->items().empty());
  // Someone else's comment on someone else's video: refused, the list unchanged.
  auto theirs = open(vid);
  fake::User other = fp.addUser({0, "13900000067", "别人", "customer"});
  // Put straight into the platform's data, because a comment made with post() would belong to the
  // signed-in user, who may delete it.
  fp.model<area_video::Model>().comments[9999] = {9999, vid, other.id, std::nullopt, "别人的", {}, false, fake::stamp()};
  run(theirs->reload());
  run(theirs->remove(9999));
  EXPECT_EQ(theirs->items().size(), 1u);
  EXPECT_FALSE(toasts.empty());
}

TEST_F(CommentsTest, VotesToggleAndSwitch) {
  const int64_t id = post(vid, "投票");
  auto s = open(vid);
  run(s->vote(id, 1));
  EXPECT_EQ(s->find(id)->myVote, 1);
  EXPECT_EQ(s->find(id)->likes, 1);
  run(s->vote(id, 1));  // the same button again withdraws
  EXPECT_EQ(s->find(id)->myVote, 0);
  EXPECT_EQ(s->find(id)->likes, 0);
  run(s->vote(id, 1));
  run(s->vote(id, -1));
  EXPECT_EQ(s->find(id)->myVote, -1);
  // Going from like to dislike takes the like back in the same step: likes drop from 1 to 0 and
  // the vote becomes -1.
  EXPECT_EQ(s->find(id)->likes, 0);
}

// The menus are plain functions of comment, viewer and uploader, so no platform is needed. The
// author is 7 and the uploader 9; 8 is neither, and a viewer without a value is signed out.
TEST(CommentMenu, RowsByViewer) {
  VComment c;
  c.id = 1;
  c.user.id = 7;
  auto words = [](const std::vector<video::CommentAction>& rows) {
    std::string out;
    for (const auto& r : rows) out += r.text + " ";
    return out;
  };
  EXPECT_EQ(words(video::commentMenu(c, 7, 9)), "回复 复制 删除 ");            // own, not the uploader
  EXPECT_EQ(words(video::commentMenu(c, 9, 9)), "回复 复制 置顶 删除 举报 ");  // the uploader
  EXPECT_EQ(words(video::commentMenu(c, 8, 9)), "回复 复制 举报 ");
  EXPECT_EQ(words(video::commentMenu(c, std::nullopt, 9)), "回复 复制 举报 ");
  c.pinned = true;
  EXPECT_EQ(words(video::commentMenu(c, 9, 9)), "回复 复制 取消置顶 删除 举报 ");
  c.rootId = 3;  // a reply: no pin
  EXPECT_EQ(words(video::commentMenu(c, 9, 9)), "回复 复制 删除 举报 ");
  // The replies page's menu has no row for answering, and its other rows follow the same rules
  // about the viewer.
  EXPECT_EQ(words(video::replyMenu(c, 7, 9)), "复制 删除 ");
  EXPECT_EQ(words(video::replyMenu(c, 8, 9)), "复制 举报 ");
  c.myVote = 1;
  // Pressing the vote that already stands sends 0, which withdraws it. The opposite one is sent as
  // it is.
  EXPECT_EQ(video::voteToSend(c, 1), 0);
  EXPECT_EQ(video::voteToSend(c, -1), -1);
}

TEST_F(CommentsTest, TheFocusedThreadOpensOnceAndATopLevelFocusOpensNone) {
  const int64_t root = post(vid, "根");
  const int64_t reply = post(vid, "被点到的回复", root);
  auto s = open(vid, reply, root);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(root, reply));
  // The focus is used up by the first load. A reload must not push the same thread's page again.
  run(s->reload());
  EXPECT_EQ(opened.size(), 1u);
  // Here the focused comment is its own root, so it is already visible in the list and needs no
  // thread page.
  open(vid, root, root);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(CommentsTest, ClosedCommentsRefuseWritingWithTheirText) {
  // Changed on the platform before the list opens. The list learns it from the server's reply.
  fp.model<area_video::Model>().videos.at(vid).allowComments = false;
  auto s = open(vid);
  EXPECT_FALSE(s->allowComments());
  run(s->compose());
  EXPECT_EQ(toasts.back(), "UP 主关闭了这个视频的评论");
  EXPECT_TRUE(hints.empty());  // nothing asked
}

TEST_F(CommentsTest, RepliesPageAppendsReplyAndClosesWhenItsRootGoes) {
  const int64_t root = post(mine, "根");
  const int64_t a = post(mine, "一", root);
  post(mine, "二", root);
  // Hides the fixture's open() inside this test and makes a thread's state instead, loaded and
  // kept for unmounting.
  auto open = [&](bool allow) {
    auto t = RepliesState::create(vapi, root, {mine, me.id, allow, {}, {}});
    t->hooks.login = []() -> Task<bool> { co_return true; };
    t->hooks.input = [this](std::string hint, video::CommentSend send) { return input(std::move(hint), std::move(send)); };
    t->hooks.toast = [this](const std::string& m) { toasts.push_back(m); };
    threads.push_back(t);
    run(t->load());
    return t;
  };
  auto t = open(true);
  ASSERT_TRUE(t->root());
  EXPECT_EQ(t->root()->replyCount, 2);
  EXPECT_TRUE(t->root()->replies.empty());  // no previews on the root's row
  ASSERT_EQ(t->items().size(), 2u);
  run(t->reply(t->items()[0]));
  ASSERT_EQ(t->items().size(), 3u);
  EXPECT_EQ(t->items().back().text, "新的一条");
  EXPECT_EQ(t->root()->replyCount, 2);  // stays as it was
  // Takes away one of the three rows, counting the reply just written. The thread stays open, as
  // its root is still there.
  run(t->remove(a));
  EXPECT_EQ(t->items().size(), 2u);
  bool closed = false;
  // Set just before the root is deleted. It is the signal for the page to close, since a thread
  // cannot stand without its root.
  t->onRootDeleted = [&] { closed = true; };
  run(t->remove(root));
  EXPECT_TRUE(closed);

  // Comments closed: the same words as the comments view.
  const int64_t other = post(mine, "另一个根");
  (void)other;
  // This state is not loaded and gets no login or input hook. The refusal follows from the flag
  // passed in, before the viewer is asked for anything.
  auto shut = RepliesState::create(vapi, other, {mine, me.id, false, {}, {}});
  shut->hooks.toast = [this](const std::string& m) { toasts.push_back(m); };
  threads.push_back(shut);
  run(shut->reply(VComment{}));
  EXPECT_EQ(toasts.back(), "UP 主关闭了这个视频的评论");
}

}  // namespace
