// The chat extras against the fake platform: the announcements' merge and older pages,
// the seen mark, the extra badge, the order poll, the interaction notices and what a
// reply does after the run it belongs to has ended.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/chat/chat_tab_badges.h"
#include "runtime/lifecycle.h"
#include "runtime/prefs.h"
#include "tab_fixture.h"

using namespace std::chrono_literals;

namespace tab_test {
namespace {

// Counts down with both ends included, in the newest-first order of the notice list: range(45, 26)
// is 20 ids.
std::vector<int64_t> range(int64_t from, int64_t downTo) {
  std::vector<int64_t> out;
  for (int64_t i = from; i >= downTo; --i) out.push_back(i);
  return out;
}

// The id must be in the list, since erasing at end() is undefined.
std::vector<int64_t> without(std::vector<int64_t> ids, int64_t id) {
  ids.erase(std::find(ids.begin(), ids.end(), id));
  return ids;
}

class Extras : public TabTest {
 protected:
  // The badge is a value outside the extras object, so the tests read what the tab would show and
  // not a field of extras.
  int64_t badge() const { return chat_tab::chatExtraBadge().value(); }
};

TEST_F(Extras, RefreshMergesThePageWithOlderHeldNotices) {
  struct Case {
    const char* name;
    std::vector<int64_t> held, server, want;
    bool end;
  };
  // A page holds 20 notices. In the second case 30..10 without 25 is exactly 20 ids, so the page
  // is full and older ones may follow. In the last case three notices are fewer than 20, which
  // marks the end, and the held 3 goes because it lies above the page's lowest id, 2.
  const std::vector<Case> cases{
      {"an empty page empties the list (floor 0)", {9, 8}, {}, {}, true},
      // Full page 30..10 without 25: 35 (above the page's floor) and 25 (inside its range,
      // gone from the server) are dropped; 5 stays below the floor.
      {"full page keeps only what lies below it", {35, 25, 5}, without(range(30, 1), 25), [] {
         auto w = without(range(30, 10), 25);
         w.push_back(5);
         return w;
       }(),
       false},
      {"a short page ends the list", {3}, {7, 6, 2}, {7, 6, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from false, so a true afterwards can only come from the refresh.
    extras.noticesEnd = false;
    extras.client = &api;
    holdNotices(c.held);
    announce(c.server);
    // Counting starts after the held list is prepared, so the single emission expected below
    // belongs to the refresh alone.
    Emissions notified(extras.changed);
    run(extras.refreshNotices());
    EXPECT_EQ(noticeIds(), c.want);
    EXPECT_EQ(extras.noticesEnd, c.end);
    EXPECT_EQ(notified.count, 1);
    expectRequest("GET", "/announcements/history", "audience=user&limit=20");
  }
}

TEST_F(Extras, FailedNoticeLoadsChangeNothing) {
  extras.client = &api;
  holdNotices({4, 3});
  // Declared outside the loop, so the zero at the end covers all six failed loads, two for each
  // kind of fault.
  Emissions notified(extras.changed);
  for (auto fault : {fake::Fault::html500(), fake::Fault::notJson(), fake::Fault::reply(503, R"({"detail":"维护中"})")}) {
    fp.fault("GET", "/announcements/history", fault.times(1));
    run(extras.refreshNotices());
    // The first fault was used up by the refresh, so the load of older notices needs its own.
    fp.fault("GET", "/announcements/history", fault.times(1));
    run(extras.loadOlderNotices());
    // The flag has to come down after a failure too, not just after a page that was read.
    EXPECT_FALSE(extras.loadingOlder);
  }
  EXPECT_EQ(noticeIds(), (std::vector<int64_t>{4, 3}));
  EXPECT_FALSE(extras.noticesEnd);
  EXPECT_EQ(notified.count, 0);
}

TEST_F(Extras, OlderPagesAppendAfterTheOldestHeldNotice) {
  // 45 notices make pages of 20, 20 and 5: 45..26, 25..6 and 5..1. The second page is full, so the
  // end is not known until the short third one.
  announce(range(45, 1));
  extras.client = &api;
  run(extras.refreshNotices());
  ASSERT_EQ(noticeIds(), range(45, 26));
  run(extras.loadOlderNotices());
  // The cursor is the oldest held id, 26, and the server answers with ids below it, so the pages
  // neither overlap nor leave a gap.
  expectRequest("GET", "/announcements/history", "audience=user&limit=20&before_id=26");
  EXPECT_EQ(noticeIds(), range(45, 6));
  EXPECT_FALSE(extras.noticesEnd);
  run(extras.loadOlderNotices());
  EXPECT_EQ(noticeIds(), range(45, 1));
  EXPECT_TRUE(extras.noticesEnd);
  // At the end, and without a client or a list, nothing more is asked for.
  const size_t asked = requests("/announcements/history");
  run(extras.loadOlderNotices());
  // With the end flag lowered again, only the empty list is left to hold back the request.
  extras.noticesEnd = false;
  extras.notices.clear();
  run(extras.loadOlderNotices());
  EXPECT_EQ(requests("/announcements/history"), asked);
}

TEST_F(Extras, SeenMarkIsKeptAndOnlyMovesUp) {
  announce({12, 11, 10});
  // Stored before start, which takes the mark from the preferences. With 10 seen out of 12, 11 and
  // 10, two notices are unread.
  prefs::instance().setInt(chat::ChatExtras::kSeenKey, 10);
  run(extras.start(api));
  EXPECT_EQ(extras.seenNoticeId, 10);
  EXPECT_EQ(extras.noticeUnread(), 2);
  EXPECT_EQ(badge(), 1) << "the announcements add one however many are unread";
  extras.markNoticesSeen();
  EXPECT_EQ(extras.seenNoticeId, 12);
  EXPECT_EQ(prefs::instance().getInt(chat::ChatExtras::kSeenKey), 12);
  EXPECT_EQ(badge(), 0);
  // Already seen: no notification, no write.
  prefs::instance().setInt(chat::ChatExtras::kSeenKey, 99);
  // The 99 went into the preferences only, while the mark held by extras is still 12. A needless
  // write in the next call would therefore show up as 12 in place of 99.
  Emissions notified(extras.changed);
  extras.markNoticesSeen();
  EXPECT_EQ(notified.count, 0);
  EXPECT_EQ(prefs::instance().getInt(chat::ChatExtras::kSeenKey), 99);
}

TEST_F(Extras, BadgeCountsThreadsAnnouncementsAndTheInboxOnceEach) {
  announce({5, 4, 3, 2, 1});
  orderThread("picked_up", 3);
  orderThread("completed", 1);
  orderThread("delivered", 0);
  struct Case {
    const char* name;
    int64_t inbox;
    bool muted;
    bool signedIn;
    int64_t want;
  };
  // Threads count once each, whatever their status or number of unread messages: 3 and 1 unread
  // make two, and the delivered thread with 0 adds nothing. With one for the announcements and one
  // for an inbox of 12 the badge is 4.
  const std::vector<Case> cases{
      {"two unread threads, the announcements, the inbox", 12, false, true, 4},
      {"a muted inbox adds nothing", 12, true, true, 3},
      {"an inbox without unread adds nothing", 0, false, true, 3},
      {"signed out: the announcements only", 12, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captured by value, because extras keeps the function beyond this pass of the loop.
    extras.inboxBadge = [n = c.inbox] { return n; };
    video::VideoNotifyPrefs::instance().muted = c.muted;
    // Signing out is not undone, so this case has to stay the last of the table.
    if (!c.signedIn) {
      extras.stop();
      api.testSession({});
    }
    run(extras.start(api));
    EXPECT_EQ(badge(), c.want);
  }
}

TEST_F(Extras, InboxChangesRecountTheBadge) {
  run(extras.start(api));
  ASSERT_EQ(badge(), 0);
  int64_t inbox = 2;
  extras.inboxBadge = [&] { return inbox; };
  // The inbox function returns 2 from here on. What makes the badge count again is a change of the
  // unread kinds, and below the preferences' own signal, which is emitted by hand after the mute
  // flag is assigned.
  notifications_page::videoNotifyUnreadKinds().set({{"like", 2}, {"total", 2}});
  EXPECT_EQ(badge(), 1);
  video::VideoNotifyPrefs::instance().muted = true;
  video::VideoNotifyPrefs::instance().changed.emit();
  EXPECT_EQ(badge(), 0);
  // The unread kinds live outside the fixture, so they are emptied here for the tests that follow.
  notifications_page::videoNotifyUnreadKinds().set({});
}

TEST_F(Extras, OrderPollRunsWhileAThreadIsActive) {
  const std::string no = orderThread("picked_up", 1);
  run(extras.start(api));
  ASSERT_EQ(extras.threads.size(), 1u);
  EXPECT_TRUE(extras.pollTimer.active());
  const size_t before = requests("/orders/chat-threads");
  // The clock moves a whole poll period in steps of one second. The request then goes out on its
  // own, so the next line waits for it.
  advance(60s, 1s);
  EXPECT_TRUE(until([&] { return requests("/orders/chat-threads") == before + 1; }));
  // The order ends: the next refresh stops the poll.
  fp.model<area_orders::Model>().orders[no]["status"] = "completed";
  run(extras.refreshOrders());
  EXPECT_FALSE(extras.pollTimer.active());
  advance(120s, 5s);
  // One request came from the poll and one from the explicit refresh; two further minutes of clock
  // time add none.
  EXPECT_EQ(requests("/orders/chat-threads"), before + 2);
  // A new running order starts it again.
  orderThread("accepted");
  run(extras.refreshOrders());
  EXPECT_TRUE(extras.pollTimer.active());
}

// The two failures mean different things. A 500 says nothing about the threads, so they stay and
// stay polled, while a 404 is read as having none, which also ends the poll and clears the badge.
TEST_F(Extras, OrderFailures404EmptiesOthersKeep) {
  orderThread("picked_up", 2);
  run(extras.start(api));
  ASSERT_EQ(extras.threads.size(), 1u);
  ASSERT_EQ(badge(), 1);
  Emissions notified(extras.changed);
  fp.fault("GET", "/orders/chat-threads", fake::Fault::html500().times(1));
  run(extras.refreshOrders());
  EXPECT_EQ(extras.threads.size(), 1u) << "a failure keeps the threads";
  EXPECT_TRUE(extras.pollTimer.active()) << "and their poll";
  EXPECT_EQ(notified.count, 1) << "but notifies";
  fp.fault("GET", "/orders/chat-threads", fake::Fault::reply(404, R"({"detail":"没有"})").times(1));
  run(extras.refreshOrders());
  EXPECT_TRUE(extras.threads.empty());
  EXPECT_FALSE(extras.pollTimer.active());
  EXPECT_EQ(badge(), 0);
}

TEST_F(Extras, SignedOutLoadsAnnouncementsOnly) {
  announce({1});
  orderThread("picked_up", 1);
  // The session is cleared before start, so the thread waiting on the server must not even be
  // asked for.
  api.testSession({});
  run(extras.start(api));
  run(extras.refreshBot());
  EXPECT_EQ(noticeIds(), (std::vector<int64_t>{1}));
  EXPECT_EQ(requests("/orders/chat-threads"), 0u);
  EXPECT_EQ(requests("/social/v1/notifications"), 0u);
  EXPECT_TRUE(extras.threads.empty());
}

TEST_F(Extras, InteractionsTakeTheNewestOfEveryKind) {
  notice("like", "", 30);
  notice("reply", "说得好", 5);
  notice("follow", "", 60);
  run(extras.start(api));
  run(extras.refreshBot());
  // One request for each of the seven kinds. The notices are 30, 5 and 60 minutes old, so the
  // reply is the newest across kinds.
  EXPECT_EQ(requests("/social/v1/notifications"), 7u);
  ASSERT_TRUE(extras.latestInteraction);
  EXPECT_EQ(extras.latestInteraction->kind, "reply");
  EXPECT_EQ(extras.latestByKind.size(), 7u);
  // The kind has an entry, since it was asked for, but the entry holds no notice.
  EXPECT_FALSE(*extras.latestByKind.find("at"));

  // 503: the row hides and the kinds keep what they held, until a whole success.
  server().noticesDown = true;
  notice("at", "@你", 1);
  run(extras.refreshBot());
  EXPECT_TRUE(extras.interactionsUnavailable);
  EXPECT_EQ(extras.latestInteraction->kind, "reply");
  server().noticesDown = false;
  // Just one of the seven requests fails here and the others are answered. That is not a whole
  // success, so the flag raised by the 503 has to stay until the next round.
  fp.fault("GET", "/social/v1/notifications", fake::Fault::html500().times(1));
  run(extras.refreshBot());
  EXPECT_TRUE(extras.interactionsUnavailable) << "another failure leaves the flag";
  run(extras.refreshBot());
  EXPECT_FALSE(extras.interactionsUnavailable);
  EXPECT_EQ(extras.latestInteraction->kind, "at");
}

TEST_F(Extras, MalformedInteractionNoticesLeaveTheOtherKinds) {
  notice("reply", "说得好", 5);
  run(extras.start(api));
  auto& kinds = server().notices[me.id];
  // Not a record, a record of the wrong types, and a like that is fine but older.
  kinds["at"].insert(kinds["at"].begin(), json("坏的一条"));
  // Put at the front, where the newest notice is expected, so the malformed record is the one read
  // for its kind.
  kinds["follow"].insert(kinds["follow"].begin(),
                         json{{"id", "七"}, {"kind", 7}, {"actor", "阿杰"}, {"count", "许多"}, {"created_at", 12}});
  notice("like", "", 30);
  // Detached as the tab runs it: a reply that does not read must end inside the task.
  detach(extras.refreshBot());
  // A detached task gives no result to wait for. Seven entries after seven requests show that the
  // unreadable kinds were finished as well.
  ASSERT_TRUE(until([&] { return requests("/social/v1/notifications") == 7u && extras.latestByKind.size() == 7u; }));
  settle();
  ASSERT_TRUE(extras.latestInteraction);
  // The reply, 5 minutes old, wins over the like at 30. The follow notice has no readable time and
  // must not pass for the newest.
  EXPECT_EQ(extras.latestInteraction->kind, "reply");
  EXPECT_EQ(extras.latestInteraction->text, "说得好");
  EXPECT_FALSE(extras.interactionsUnavailable);
  ASSERT_TRUE(*extras.latestByKind.find("like"));
  EXPECT_EQ((*extras.latestByKind.find("like"))->kind, "like");
  ASSERT_TRUE(*extras.latestByKind.find("follow"));
  EXPECT_EQ((*extras.latestByKind.find("follow"))->count, 1) << "a count that is not a number reads as one";
  EXPECT_FALSE((*extras.latestByKind.find("follow"))->createdAt);
}

TEST_F(Extras, NotifyEventsRefreshOnlyTheLastKindAfter400ms) {
  run(extras.start(api));
  // The like comes at 0 ms and the reply at 100 ms, which restarts the wait. At 450 ms nothing has
  // been asked, though 400 ms have passed since the like; at 550 ms the reply's wait is over and
  // one request goes out.
  auto emit = [&](const std::string& kind) { store.userEvents.emit({json{{"kind", kind}}, "notify"}); };
  emit("like");
  advance(100ms, 50ms);
  emit("reply");
  store.userEvents.emit({json{{"kind", "like"}}, "read"});  // other types are ignored
  store.userEvents.emit({json{{"kind", ""}}, "notify"});   // so is an empty kind
  advance(350ms, 50ms);
  EXPECT_EQ(requests("/social/v1/notifications"), 0u);
  advance(100ms, 50ms);
  ASSERT_TRUE(until([&] { return requests("/social/v1/notifications") == 1; }));
  EXPECT_EQ(fp.requestsTo("GET", "/social/v1/notifications").back().rawQuery, "kind=reply");
  // Another second shows that the like was replaced by the reply and not merely put off.
  advance(1s);
  EXPECT_EQ(requests("/social/v1/notifications"), 1u);
}

TEST_F(Extras, ForegroundReloadsNoticesAndOrders) {
  run(extras.start(api));
  const size_t notices = requests("/announcements/history"), orders = requests("/orders/chat-threads");
  // Going to the background must load nothing; the counts taken above are compared again before
  // the return to the foreground.
  lifecycle::state().set(lifecycle::State::hidden);
  settle();
  EXPECT_EQ(requests("/announcements/history"), notices);
  lifecycle::state().set(lifecycle::State::resumed);
  EXPECT_TRUE(until([&] { return requests("/announcements/history") == notices + 1 && requests("/orders/chat-threads") == orders + 1; }));
}

// A reply that lands after stop, or after the next start, belongs to the run before: it
// must not fill the next user's rows and badge, nor start a poll.
TEST_F(Extras, RepliesOfAnEndedRunAreDropped) {
  orderThread("picked_up", 2);
  notice("reply", "旧用户的消息");
  announce({3});
  const auto [other, token] = fp.signedInUser("乙");
  ApiClient otherClient(fp.origin());
  ApiClient::TestSession session;
  session.token = token;
  session.userId = other.id;
  otherClient.testSession(session);
  // Both ways a run can end go through the same checks: with nothing after it, and with another
  // user's start directly after it.
  for (const bool nextStart : {false, true}) {
    SCOPED_TRACE(nextStart ? "a later start" : "stop");
    extras.stop();
    // Sets the client without calling start, so the only requests under way are the delayed ones
    // made below.
    extras.client = &api;
    fp.fault("GET", "/orders/chat-threads", fake::Fault::lateHead(300ms).times(1));
    fp.fault("GET", "/social/v1/notifications", fake::Fault::lateHead(300ms).times(7));
    detach(extras.refreshOrders());
    detach(extras.refreshBot());
    // 50 ms let the requests leave while their replies are held for 300 ms, so the run ends in
    // between. The 700 ms further down outlast the delay, and the late replies do arrive before
    // the checks.
    settle(50ms);
    if (nextStart) detach(extras.start(otherClient));
    else extras.stop();
    settle(700ms);
    const size_t asked = requests("/orders/chat-threads");
    EXPECT_TRUE(extras.threads.empty());
    EXPECT_FALSE(extras.latestInteraction);
    EXPECT_TRUE(extras.latestByKind.empty());
    EXPECT_FALSE(extras.pollTimer.active());
    EXPECT_EQ(badge(), nextStart ? 1 : 0) << "only the unseen announcement";
    // One second more than the poll period, so a poll started by a late reply would have sent its
    // request by now.
    advance(61s, 1s);
    EXPECT_EQ(requests("/orders/chat-threads"), asked) << "no poll was started";
  }
  extras.client = nullptr;  // the other client goes first
}

// The home starts the extras again on every sign-in tick: a start for the same user must
// not drop the tab's first interaction and order replies still on the way.
TEST_F(Extras, AStartForTheSameUserKeepsRepliesInFlight) {
  orderThread("picked_up", 1);
  notice("reply", "说得好", 5);
  run(extras.start(api));
  // The first start has already loaded the thread. Clearing it by hand means the one found at the
  // end must come from a reply that arrived later.
  extras.threads.clear();
  fp.fault("GET", "/orders/chat-threads", fake::Fault::lateHead(300ms).times(1));
  fp.fault("GET", "/social/v1/notifications", fake::Fault::lateHead(300ms).times(7));
  detach(extras.refreshOrders());
  detach(extras.refreshBot());
  settle(50ms);
  // Starts again with the same client while the eight delayed replies, one for orders and seven
  // for interactions, are still out.
  detach(extras.start(api));
  ASSERT_TRUE(until([&] { return requests("/social/v1/notifications") == 7u; }));
  settle(700ms);
  ASSERT_TRUE(extras.latestInteraction);
  EXPECT_EQ(extras.latestInteraction->text, "说得好");
  EXPECT_EQ(extras.threads.size(), 1u);
}

}  // namespace
}  // namespace tab_test
