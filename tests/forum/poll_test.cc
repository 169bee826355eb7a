// The forum's poll: percents, footers and time left on the virtual clock; in a window,
// buttons or bars, and a vote through the tile against the fake (a second one refused).
#include <gtest/gtest.h>

#include "app/forum/poll_text.h"
#include "app/forum/poll_view.h"
#include "app/forum/post_tile.h"
#include "app/session.h"
#include "area_forum.h"
#include "runtime/kv_clock.h"
#include "shared/kit/kv_style.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace forum;
using namespace std::chrono_literals;

// Poll percents, labels, time left and footers are checked as plain functions against small
// tables, with no window. Polls for them come from one builder, which names the options 选项1, 选项2
// and so on and takes an empty vote count or total for results the viewer may not see yet. The
// windowed test then seeds a poll in the fake server, reads it back as JSON and follows one tile
// from vote buttons to result bars. That order matters: the signed-out attempt comes before
// sign-in, and the refused vote needs an accepted one before it.
FPoll testPoll(std::vector<std::optional<int64_t>> votes, std::optional<int64_t> total) {
  FPoll p;
  for (size_t i = 0; i < votes.size(); ++i) p.options.push_back({"选项" + std::to_string(i + 1), votes[i]});
  p.total = total;
  return p;
}

// Shares are not evened out to make 100: 1 of 3 three times gives 33 + 33 + 33 = 99, and 1 and 7
// of 8 give 13 + 88 = 101. A zero total and a hidden count both read as 0.
TEST(ForumPoll, PercentsRoundEachBarOnItsOwn) {
  struct Case {
    FPoll poll;
    std::vector<int64_t> percents;
  } cases[] = {
      {testPoll({1, 2}, 3), {33, 67}},
      {testPoll({1, 1, 1}, 3), {33, 33, 33}},
      {testPoll({0, 0}, 0), {0, 0}},
      {testPoll({1, std::nullopt}, 2), {50, 0}},
      {testPoll({1, 7}, 8), {13, 88}},  // 12.5 and 87.5: halves away from zero
  };
  for (const auto& c : cases) {
    std::vector<int64_t> got;
    for (size_t i = 0; i < c.poll.options.size(); ++i) got.push_back(fPollPercent(c.poll, i));
    EXPECT_EQ(got, c.percents);
  }
  // An index past the two options gives 0 instead of reading outside the list.
  EXPECT_EQ(fPollPercent(testPoll({1, 2}, 3), 5), 0);
  FPoll mine = testPoll({1, 2}, 3);
  // The voted index counts from zero, so 1 marks 选项2, whose share is 2 of 3, or 67%.
  mine.voted = 1;
  EXPECT_EQ(fPollBarLabel(mine, 1), "选项2,67%,我投的");
  EXPECT_EQ(fPollBarLabel(mine, 0), "选项1,33%");
}

TEST(ForumPoll, TimeLeftAndFooters) {
  const auto now = kv_clock::WallTime(std::chrono::seconds(1'800'000'000));
  // The clock stands at a fixed moment, so each offset below is exact however slowly the test
  // runs.
  kv_clock::useVirtual(now);
  // Units round down: 90 minutes read as 1 hour, and 71 hours as 2 days (71 / 24 = 2.96). Under a
  // minute already reads as ended, the closed flag wins over time still ahead, and a poll without
  // an end has no text at all.
  struct Case {
    std::optional<std::chrono::seconds> ahead;
    bool closed;
    const char* left;
  } cases[] = {
      {90min, false, "还有 1 小时"}, {59min, false, "还有 59 分钟"}, {30s, false, "已结束"},
      {25h, false, "还有 1 天"},     {71h, false, "还有 2 天"},     {-5min, false, "已结束"},
      {2h, true, "已结束"},          {std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    FPoll p = testPoll({std::nullopt, std::nullopt}, std::nullopt);
    if (c.ahead) p.endsAt = now + *c.ahead;
    p.closed = c.closed;
    EXPECT_EQ(models::fPollLeft(p), c.left) << (c.ahead ? c.ahead->count() : -1);
  }
  FPoll twelve = testPoll({5, 7}, 12);
  twelve.endsAt = now + 49h;
  FPollFooter f = fPollFooter(twelve);
  // The footer arrives in parts, and its dot flag says whether a separator belongs between them.
  // With the end time removed below, the flag must drop too, or the line would end in a stray dot.
  EXPECT_EQ(f.voters + (f.dot ? " · " : "") + f.left, "12 人投票 · 还有 2 天");
  twelve.endsAt.reset();
  f = fPollFooter(twelve);
  EXPECT_EQ(f.voters + (f.dot ? " · " : "") + f.left, "12 人投票");
  f = fPollFooter(testPoll({std::nullopt, std::nullopt}, std::nullopt));
  EXPECT_EQ(f.hint, "投票后才能看到结果");
  // The virtual clock is set through a free function, not a fixture, so it has to be put back by
  // hand. The checks above are EXPECTs, which carry on after a failure, so this line is still
  // reached.
  kv_clock::useReal();
}

class ForumPollWindowTest : public PlatformTest {
 protected:
  ForumPollWindowTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    detach(win.nav.push(test_window::page("首页")));
    test_window::settle();
  }
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  // Members are built in the order declared, and the page context takes the window, so the window
  // has to come first.
  test_window::Window win{800, 700};
  test_pages::Context pages{api, win};
};

TEST_F(ForumPollWindowTest, VoteButtonsGiveWayToBarsAndASecondVoteIsRefused) {
  const int64_t other = fp.addUser({0, "13900000301", "出题人", "customer"}).id;
  const std::string pid = area_forum::addPost(fp, other, "周末吃什么?");
  // The extra 600 seconds are slack: with exactly two days, the seconds spent before drawing would
  // round the label down to 1 day.
  fp.model<area_forum::Model>().posts.at(pid).poll = {{"options", {"火锅", "烧烤", "面"}},
                                                        {"ends_sec", std::time(nullptr) + 2 * 86400 + 600}};
  auto post = FPost::fromJson(area_forum::postJson(fp, pid, std::nullopt));
  ASSERT_TRUE(post->poll);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* tile = Gtk::make_managed<PostTile>(pages, post);
  col->pack_start(*tile, Gtk::PACK_SHRINK);
  FPoll closed = testPoll({std::nullopt, std::nullopt}, std::nullopt);
  closed.closed = true;
  col->pack_start(*PollView(closed, [](int64_t) {}, false), Gtk::PACK_SHRINK);
  col->show_all();
  detach(win.nav.push(col));
  test_window::settle();
  EXPECT_EQ(widget_texts::ofClass(*tile, "f-vote").size(), 3u);
  EXPECT_TRUE(widget_texts::shows(*tile, "还有 2 天"));
  EXPECT_TRUE(widget_texts::shows(*col, "已结束"));
  for (Gtk::Widget* b : widget_texts::ofClass(*col, "f-vote")) {
    // The column holds both polls, and only the closed one must be insensitive, so buttons inside
    // the open tile are skipped.
    if (!b->is_ancestor(*tile)) {
      EXPECT_FALSE(b->get_sensitive());
    }
  }
  test_window::screenshot(win.win, "forum_poll_buttons");

  // Signed out, a vote asks for sign-in first; abandoned, nothing is sent.
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(test_window::clickText(win.win, *tile, "烧烤"));
  // The vote waits on the page pushed on top; popping that page abandons it, and busy must clear
  // before the request log is worth reading.
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  win.nav.pop();
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth && !tile->state().busy; }));
  EXPECT_TRUE(fp.requestsTo("POST", "/forum/v1/posts/" + pid + "/vote").empty());
  EXPECT_EQ(widget_texts::ofClass(*tile, "f-vote").size(), 3u);

  signIn();
  test_loop::await(tile->_vote(1));
  ASSERT_TRUE(waitFor([&] { return widget_texts::ofClass(*tile, "f-poll-bar").size() == 3u; }));
  ASSERT_TRUE(tile->poll()->voted);
  EXPECT_EQ(*tile->poll()->voted, 1);
  EXPECT_TRUE(widget_texts::shows(*tile, "100%"));
  EXPECT_TRUE(widget_texts::shows(*tile, "1 人投票"));
  test_window::screenshot(win.win, "forum_poll_bars");
  // The server refuses a second vote: the poll stays, its message shows.
  test_loop::await(tile->_vote(0));
  EXPECT_EQ(*tile->poll()->voted, 1);
  // A refusal has to release busy as well, since the tile ignores further toggles while it is set.
  EXPECT_FALSE(tile->state().busy);
}

}  // namespace
