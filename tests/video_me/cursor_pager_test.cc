// The cursor pager against replies answered by hand: when a next page may load, stale
// replies after a refresh or a dispose, failures, and the page's own changes.
#include <gtest/gtest.h>

#include "shared/common/cursor_pager.h"
#include "support/main_loop.h"

namespace {

using Pager = CursorPager<int>;
using Reply = Pager::Reply;

// The server holds each call until the test answers it by index, counted from 0 in the order the
// pager asked, so a test chooses when replies land and in which order. The cursors list records
// what each call asked for, and notified counts the changed signals.
struct Fixture {
  test_loop::HandReplies<Reply> server;
  std::vector<std::optional<std::string>> cursors;  // as asked
  std::shared_ptr<Pager> pager;
  int notified = 0;

  Fixture() {
    // The lambda reads the pager member when a load runs, not when it is built, so the assignment
    // must finish before the first load. Passing the pager's cancel scope ties the waiting call to
    // the pager, so a dispose ends it.
    pager = Pager::create([this](std::optional<std::string> cursor) {
      cursors.push_back(cursor);
      return server.call(pager->cancelScope());
    });
    pager->changed.connect([this] { ++notified; });
  }
  static Reply page(std::vector<int> items, std::optional<std::string> next, nlohmann::json extra = nlohmann::json::object()) {
    return Reply{std::move(extra), std::move(items), std::move(next)};
  }
  // The drain lets the waiting load take the reply before the test goes on; without it the
  // expectations would see the state from before the answer.
  void answer(size_t i, Reply r) {
    server.answer(i, std::move(r));
    test_loop::drain();
  }
  void fail(size_t i, int status = 500) {
    server.fail(i, std::make_exception_ptr(ApiException(status, "服务器开小差了")));
    test_loop::drain();
  }
  // The task is detached, not awaited, because its reply comes from the test itself further down.
  // After the drain the load has asked the server and waits there.
  void start(Task<void> t) {
    detach(std::move(t));
    test_loop::drain();
  }
};

TEST(CursorPager, MoreAsksOnlyAfterALoadWhileIdleAndBeforeTheEnd) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
  };
  const Case cases[] = {
      {"before any load", [](Fixture&) {}},
      {"while the first load runs", [](Fixture& f) { f.start(f.pager->refresh()); }},
      {"when done", [](Fixture& f) {
         f.start(f.pager->refresh());
         f.answer(0, Fixture::page({1}, std::nullopt));
       }},
      {"while a next page runs", [](Fixture& f) {
         f.start(f.pager->refresh());
         f.answer(0, Fixture::page({1}, "c1"));
         f.start(f.pager->more());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    // Both counts are taken after the case is set up, when 0, 1, 1 and 2 calls have been made in
    // case order, so only a reaction to the extra more() can move them.
    const size_t asked = f.server.count();
    const int notified = f.notified;
    f.start(f.pager->more());
    EXPECT_EQ(f.server.count(), asked);
    EXPECT_EQ(f.notified, notified);
    // Two of the cases still have an unanswered call here; the dispose ends it before the fixture
    // goes.
    f.pager->dispose();
  }
}

TEST(CursorPager, PagesFollowTheCursorAndKeepTheNewestExtra) {
  Fixture f;
  f.start(f.pager->refresh());
  EXPECT_TRUE(f.pager->loading());
  f.answer(0, Fixture::page({1, 2}, "c1", {{"coins", 5}}));
  EXPECT_TRUE(f.pager->loaded());
  EXPECT_FALSE(f.pager->done());
  f.start(f.pager->more());
  f.answer(1, Fixture::page({3}, std::nullopt, {{"coins", 6}}));
  EXPECT_EQ(f.pager->items(), (std::vector<int>{1, 2, 3}));
  // The first page is asked for without a cursor, the second with the one the first reply carried.
  EXPECT_EQ(f.cursors, (std::vector<std::optional<std::string>>{std::nullopt, "c1"}));
  EXPECT_EQ(f.pager->extra()["coins"], 6);
  EXPECT_TRUE(f.pager->done());
}

TEST(CursorPager, ARefreshDuringANextPageDropsTheOlderReply) {
  Fixture f;
  f.start(f.pager->refresh());
  f.answer(0, Fixture::page({1}, "c1"));
  f.start(f.pager->more());
  f.start(f.pager->refresh());
  // Calls are numbered as asked: 0 the first refresh, 1 the next page from c1, 2 the second
  // refresh. Answering 2 before 1 makes the older reply arrive over newer data.
  f.answer(2, Fixture::page({10, 11}, "n1", {{"v", 2}}));
  f.answer(1, Fixture::page({2}, "c2", {{"v", 1}}));  // the stale next page lands last
  // Had the late reply been taken, 2 would be appended, the cursor would be c2 and v would be 1.
  EXPECT_EQ(f.pager->items(), (std::vector<int>{10, 11}));
  EXPECT_EQ(f.pager->cursor(), "n1");
  EXPECT_EQ(f.pager->extra()["v"], 2);
  EXPECT_FALSE(f.pager->loading());
}

TEST(CursorPager, FailuresBeforeAndAfterTheFirstPage) {
  Fixture f;
  f.start(f.pager->refresh());
  f.fail(0);
  ASSERT_TRUE(f.pager->error());
  EXPECT_FALSE(f.pager->moreError());
  EXPECT_FALSE(f.pager->loaded());
  f.start(f.pager->refresh());  // the retry shows the spinner again
  EXPECT_FALSE(f.pager->error());
  f.answer(1, Fixture::page({1, 2}, std::nullopt));
  // A failed refresh over loaded items keeps them and reports as moreError.
  f.start(f.pager->refresh());
  // A status other than the helper's default 500 shows below that moreError carries this very
  // failure.
  f.fail(2, 502);
  EXPECT_EQ(f.pager->items(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(f.pager->loaded());
  EXPECT_FALSE(f.pager->error());
  ASSERT_TRUE(f.pager->moreError());
  EXPECT_EQ(f.pager->moreError()->status, 502);
  // A failed next page does not hold the next one.
  Fixture g;
  g.start(g.pager->refresh());
  g.answer(0, Fixture::page({1}, "c1"));
  g.start(g.pager->more());
  g.fail(1);
  ASSERT_TRUE(g.pager->moreError());
  g.start(g.pager->more());
  // Three calls: the refresh, the failed next page and its retry.
  EXPECT_EQ(g.server.count(), 3u);
  EXPECT_FALSE(g.pager->moreError());  // cleared while the new load runs
  g.answer(2, Fixture::page({2}, std::nullopt));
  EXPECT_EQ(g.pager->items(), (std::vector<int>{1, 2}));
  f.pager->dispose();
  g.pager->dispose();
}

TEST(CursorPager, AfterAFailedRefreshMoreGoesOnFromTheCursor) {
  Fixture f;
  f.start(f.pager->refresh());
  f.answer(0, Fixture::page({1, 2}, "c1"));
  f.start(f.pager->refresh());
  f.fail(1);
  ASSERT_TRUE(f.pager->moreError());
  EXPECT_FALSE(f.pager->done());
  f.start(f.pager->more());
  // An assertion that stops the test, since the cursor check and the answer to call 2 below need
  // that third call.
  ASSERT_EQ(f.server.count(), 3u);
  // The failed refresh left the first page's cursor in place, so reading goes on after item 2
  // instead of starting over.
  EXPECT_EQ(f.cursors.back(), "c1");
  f.answer(2, Fixture::page({3}, std::nullopt));
  EXPECT_EQ(f.pager->items(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(f.pager->done());
  EXPECT_FALSE(f.pager->moreError());
  // All read, then a failed refresh: still done, so the tail's retry refreshes.
  f.start(f.pager->refresh());
  f.fail(3);
  EXPECT_TRUE(f.pager->done());
  ASSERT_TRUE(f.pager->moreError());
  f.start(f.pager->more());
  // The four calls are the refresh, the failed refresh, the next page and the second failed
  // refresh; more() adds none because the list is done.
  EXPECT_EQ(f.server.count(), 4u);
  f.pager->dispose();
}

TEST(CursorPager, AnEmptyRefreshEmptiesTheList) {
  Fixture f;
  f.start(f.pager->refresh());
  f.answer(0, Fixture::page({1, 2}, "c1"));
  f.start(f.pager->refresh());
  // An empty page is a good reply, not a failure: it replaces the old items and counts as loaded.
  f.answer(1, Fixture::page({}, std::nullopt));
  EXPECT_TRUE(f.pager->items().empty());
  EXPECT_TRUE(f.pager->done());
  EXPECT_TRUE(f.pager->loaded());
}

TEST(CursorPager, NothingNotifiesOrChangesAfterDispose) {
  Fixture f;
  f.start(f.pager->refresh());
  // Taken after the refresh has started, so its own notifications are not counted against the
  // dispose.
  const int notified = f.notified;
  f.pager->dispose();
  f.answer(0, Fixture::page({1}, "c1"));  // ended with the scope: dropped
  f.pager->touch();
  // On a live pager this would insert 5 into the empty list and notify; here it must do neither.
  f.pager->upsert([](int) { return true; }, 5, true);
  EXPECT_EQ(f.notified, notified);
  f.start(f.pager->refresh());
  EXPECT_EQ(f.server.count(), 1u);
  EXPECT_FALSE(f.pager->loaded());
}

TEST(CursorPager, UpsertRemoveAndTouch) {
  Fixture f;
  f.start(f.pager->refresh());
  f.answer(0, Fixture::page({1, 2, 3}, std::nullopt));
  int before = f.notified;
  f.pager->upsert([](int i) { return i == 9; }, 9);  // no match, no insert: still notifies
  EXPECT_EQ(f.pager->items(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(f.notified, before + 1);
  f.pager->upsert([](int i) { return i == 9; }, 9, true);
  f.pager->upsert([](int i) { return i == 2; }, 20);
  f.pager->removeWhere([](int i) { return i == 3; });
  // The steps give 9,1,2,3, then 9,1,20,3, then 9,1,20: an insert goes to the front, a replacement
  // keeps its place.
  EXPECT_EQ(f.pager->items(), (std::vector<int>{9, 1, 20}));
  // Taken anew because the three changes above may notify too; only touch() is to be counted.
  before = f.notified;
  f.pager->touch();
  EXPECT_EQ(f.notified, before + 1);
}

}  // namespace
