// The inbox's settings and unread counts against the fake: the device copy and the
// server's, optimistic changes and their roll-back, the watcher's one subscription and
// its generations, and the page state's first load, read marks, refreshes and pages.
#include <gtest/gtest.h>

#include "app/video/notify/notifications_state.h"
#include "notify_fixture.h"
#include "support/main_loop.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace np = notifications_page;

// Every known kind mapped to 0. Stopping the watcher must leave this full map, not an empty one,
// so the test below compares against it.
std::map<std::string, int64_t> zeros() {
  std::map<std::string, int64_t> z;
  for (const auto& k : notify_format::notifyKindNames()) z[k] = 0;
  return z;
}

TEST_F(NotifyTest, FreshInstallAndTheDeviceCopy) {
  EXPECT_FALSE(prefs().muted);
  // All seven kinds count until the user drops some; the setter test relies on this when it
  // expects 6 after turning one off.
  EXPECT_EQ(prefs().badgeKinds.size(), 7u);
  EXPECT_EQ(np::videoNotifyBadge(), 0);
  // A stored empty list counts nothing, whatever the counts.
  prefs::instance().setStringList("video_notify_badge_kinds", {});
  prefs::instance().setBool("video_notify_muted", true);
  run(prefs().load());
  EXPECT_TRUE(prefs().muted);
  EXPECT_TRUE(prefs().badgeKinds.empty());
  // Puts counts in directly, with no watcher and no server reply. The total is 5, yet the badge
  // stays 0 because it sums only the kinds in badgeKinds, and that set is empty.
  np::_takeUnreadMap({{"total", 5}, {"like", 5}});
  EXPECT_EQ(np::videoNotifyBadge(), 0);
  EXPECT_EQ(asked("GET", "/social/v1/me"), 0u) << "no chat session: the device copy only";
}

TEST_F(NotifyTest, ServerCopyAppliesOnlyWhenItDiffers) {
  int told = 0;
  sigc::connection c = prefs().changed.connect([&] { ++told; });
  // An array is not a settings object, so it must leave the preferences alone and raise no signal.
  prefs().applyServer(json::array());
  prefs().applyServer(json::object());  // no keys: not muted, all counted, as now
  EXPECT_EQ(told, 0);
  EXPECT_FALSE(prefs::instance().contains("video_notify_muted")) << "an unchanged copy writes nothing";
  // Two keys change and one does not: "no" is not a boolean, so "at" keeps its old value and stays
  // counted. Both changes arrive under a single changed signal.
  prefs().applyServer({{"interactions", false}, {"interactions_like", false}, {"interactions_at", "no"}});
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(prefs().muted);
  EXPECT_FALSE(prefs().badgeKinds.contains("like"));
  EXPECT_TRUE(prefs().badgeKinds.contains("at"));
  EXPECT_EQ(prefs::instance().getBool("video_notify_muted"), true);
  c.disconnect();
}

TEST_F(NotifyTest, SettersWithAndWithoutAChatSession) {
  run(prefs().setKind("like", false));
  EXPECT_FALSE(prefs().badgeKinds.contains("like"));
  EXPECT_EQ(asked("PATCH", "/social/v1/me"), 0u);
  // The device copy stores the kinds still counted, not the ones switched off: 7 - 1 = 6.
  EXPECT_EQ(prefs::instance().getStringList("video_notify_badge_kinds")->size(), 6u);

  chatSession(true);
  run(prefs().setMuted(true));
  EXPECT_TRUE(prefs().muted);
  // The server's flag is the inverse of the local one: muted true travels as interactions false.
  EXPECT_EQ(fp.requestsTo("PATCH", "/social/v1/me").back().jsonBody(), (json{{"notify", {{"interactions", false}}}}));

  // Refused: shown at once, then back, and the error reaches the caller.
  server().patchMeRefused = true;
  // Records the value at each signal. The list must read false, then true: the optimistic change
  // first, then the roll-back after the refusal.
  std::vector<bool> seen;
  sigc::connection c = prefs().changed.connect([&] { seen.push_back(prefs().muted); });
  const ApiException e = failure(prefs().setMuted(false));
  EXPECT_EQ(e.status, 500);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_EQ(prefs::instance().getBool("video_notify_muted"), true) << "the device copy keeps the old value";
  c.disconnect();
}

TEST_F(NotifyTest, WatcherSubscribesOnceAndDropsStaleReplies) {
  notice("like", 5);
  notice("reply", 6);
  // Held replies collect in heldUnread, which lets the test choose the order in which they are
  // answered.
  server().holdUnread = true;
  np::startVideoNotifyWatcher(session::rootApi());
  np::startVideoNotifyWatcher(session::rootApi());
  // The second start adds no second listener, though it does send its own unread request, hence
  // the two held replies awaited next.
  EXPECT_EQ(store().userEvents.listenerCount(), 1u);
  ASSERT_TRUE(test_loop::runUntil([&] { return server().heldUnread.size() == 2; }));
  // The first start's reply comes after the second start: only the second counts.
  auto first = server().heldUnread[0];
  server().heldUnread.erase(server().heldUnread.begin());
  // Added before the stale reply is built, so that reply already carries 3. A count still at 0
  // afterwards shows the reply was dropped, not that it had nothing to say.
  notice("like", 7);
  first.second->send(fake::Reply::json(area_chat_extras::unreadOf(fp, me.id)));
  // A reply that is wrongly accepted needs time to arrive; checking at once would pass either way.
  test_loop::settle(100ms);
  EXPECT_EQ(np::videoNotifyUnread().value(), 0);
  area_chat_extras::releaseUnread(fp);
  ASSERT_TRUE(test_loop::runUntil([&] { return np::videoNotifyUnread().value() == 3; }));
  EXPECT_EQ(np::videoNotifyBadge(), 3);

  // A "notify" event wins over a reply still in flight; one without "total" is ignored.
  np::startVideoNotifyWatcher(session::rootApi());
  // The new start's request is held again, so the events below arrive before its reply. The count
  // stays at 3 meanwhile: a restart while signed in does not reset it.
  ASSERT_TRUE(test_loop::runUntil([&] { return server().heldUnread.size() == 1; }));
  store().userEvents.emit({json{{"kind", "like"}, {"unread", {{"like", 9}}}}, "notify"});
  EXPECT_EQ(np::videoNotifyUnread().value(), 3);
  // The count for "like" is the string "9" here and must still be read as the number 9.
  store().userEvents.emit({json{{"kind", "like"}, {"unread", {{"total", 9}, {"like", "9"}}}}, "notify"});
  EXPECT_EQ(np::videoNotifyUnreadKinds().value().at("like"), 9);
  // The held reply now goes out, after the event. Had it been applied, it would have replaced the
  // event's total of 9 with the server's own count.
  area_chat_extras::releaseUnread(fp);
  test_loop::settle(100ms);
  EXPECT_EQ(np::videoNotifyUnread().value(), 9);

  // A "settings" event reaches the preferences.
  store().userEvents.emit({json{{"notify", {{"interactions", false}}}}, "settings"});
  EXPECT_TRUE(prefs().muted);

  np::stopVideoNotifyWatcher();
  EXPECT_FALSE(np::_watching());
  EXPECT_EQ(np::videoNotifyUnreadKinds().value(), zeros());
  EXPECT_EQ(np::videoNotifyUnread().value(), 0);
}

TEST_F(NotifyTest, SignedOutStartCountsZero) {
  run(api.clearSession());
  // A leftover count of 4, so that the 0 below proves the start itself cleared it. That happens
  // before the loop runs, with no request needed.
  np::_takeUnreadMap({{"total", 4}, {"reply", 4}});
  np::startVideoNotifyWatcher(session::rootApi());
  EXPECT_EQ(np::videoNotifyUnread().value(), 0);
  test_loop::settle(100ms);
  EXPECT_EQ(asked("GET", "/social/v1/notifications/unread"), 0u);
}

// ---------- the page's state ----------

class InboxState : public NotifyTest {
 protected:
  // Opens a state and runs the loop until the first load succeeds or fails. The short settle
  // afterwards lets follow-up requests such as the read mark go out, because tests count them
  // right after this returns. The checks are EXPECT, since gtest's ASSERT cannot be used in a
  // function that returns a value. Callers close the state themselves.
  std::shared_ptr<np::NotificationsState> open() {
    auto s = np::NotificationsState::create();
    s->open();
    EXPECT_TRUE(test_loop::runUntil([&] { return s->loaded() || s->error(); }));
    test_loop::settle(60ms);
    return s;
  }
  // The raw query of each list request so far, in the order the server got them; a request for an
  // older page also carries its cursor.
  std::vector<std::string> kindsAsked() {
    std::vector<std::string> out;
    for (const auto& r : fp.requestsTo("GET", "/social/v1/notifications")) out.push_back(r.rawQuery);
    return out;
  }
};

TEST_F(InboxState, UnreadFailingReadsTheDefaultKinds) {
  server().unreadDown = true;
  // This kind has a notice but is missing from the four asked for below: without the unread counts
  // the page cannot know of it and reads its fixed defaults.
  notice("follow", 3);
  auto s = open();
  EXPECT_TRUE(s->loaded());
  auto asked = kindsAsked();  // in parallel: any order
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"kind=at", "kind=like", "kind=reply", "kind=system"}));
  s->close();
}

TEST_F(InboxState, DividerAndReadMarks) {
  const json newest = notice("reply", 1);
  const json older = notice("like", 30);
  // Already read and older than both others, so a divider placed on the oldest item of any state
  // would land here instead of on the 30 one.
  notice("like", 90, true);
  auto s = open();
  EXPECT_EQ(s->divider(), older["id"].get<int64_t>()) << "the oldest unread item shown";
  EXPECT_EQ(asked("POST", "/social/v1/notifications/read"), 1u);
  EXPECT_EQ(np::videoNotifyUnread().value(), 0);
  s->close();
  // Everything read: no divider, and no read request.
  auto again = open();
  EXPECT_FALSE(again->divider());
  EXPECT_EQ(asked("POST", "/social/v1/notifications/read"), 1u);
  EXPECT_EQ(again->merge().visible().front()->id, newest["id"].get<int64_t>());
  again->close();
}

// Events within 300 ms refresh once, every kind among them, then mark read once.
TEST_F(InboxState, EventsInOneWindowRefreshEachKindOnce) {
  test_loop::VirtualClock clock;
  // Both are already read, so opening sends no read request and the single one awaited later
  // belongs to the refresh.
  notice("reply", 10, true);
  notice("like", 10, true);
  auto s = open();
  const size_t before = kindsAsked().size();
  const json r = area_chat_extras::addNotice(fp, me.id, {{"kind", "reply"}, {"actor", {{"id", 3}, {"name", "甲"}}}});
  const json l = area_chat_extras::addNotice(fp, me.id, {{"kind", "like"}, {"actor", {{"id", 4}, {"name", "乙"}}}});
  store().userEvents.emit({json{{"kind", "like"}}, "notify"});
  store().userEvents.emit({json{{"kind", "gift"}}, "notify"});  // a kind the page does not read
  test_loop::advance(200ms);
  // Sent at 200 ms, this event restarts the window: nothing is asked by 400 ms, although the first
  // event is then more than 300 ms old. The refresh falls due at 500 ms, inside the last advance.
  store().userEvents.emit({json{{"kind", "reply"}}, "notify"});
  test_loop::advance(200ms);
  EXPECT_EQ(kindsAsked().size(), before) << "still inside the window";
  test_loop::advance(200ms);
  // The read mark follows the refresh, so once it is seen the list requests are complete and can
  // be compared.
  ASSERT_TRUE(test_loop::runUntil([&] { return asked("POST", "/social/v1/notifications/read") == 1; }));
  // This local hides the fixture's asked() from here on. The first load's queries are cut off its
  // front, leaving only the refresh.
  auto asked = kindsAsked();
  asked.erase(asked.begin(), asked.begin() + long(before));
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"kind=like", "kind=reply"}));
  std::set<int64_t> shown;
  for (const auto& i : s->merge().visible()) shown.insert(i->id);
  EXPECT_TRUE(shown.contains(r["id"].get<int64_t>()));
  EXPECT_TRUE(shown.contains(l["id"].get<int64_t>()));
  s->close();
}

TEST_F(InboxState, EventsBeforeTheFirstLoadAreIgnored) {
  test_loop::VirtualClock clock;
  server().holdUnread = true;
  auto s = np::NotificationsState::create();
  // Not the open() helper, which would wait for a load that cannot finish while the unread reply
  // is held.
  s->open();
  store().userEvents.emit({json{{"kind", "reply"}}, "notify"});
  test_loop::advance(400ms);
  area_chat_extras::releaseUnread(fp);
  ASSERT_TRUE(test_loop::runUntil([&] { return s->loaded(); }));
  // A second full window after the load shows the early event was dropped, not kept for later.
  test_loop::advance(400ms);
  EXPECT_EQ(kindsAsked().size(), s->merge().kinds().size()) << "the first pages only";
  s->close();
}

TEST_F(InboxState, OlderPagesFollowTheWatermark) {
  // Thirty replies and five likes, interleaved by age and all read. Loading everything must show
  // 30 + 5 = 35 items, with none lost or doubled where the pages of the two kinds meet.
  for (int i = 0; i < 30; ++i) notice("reply", 10 + i * 10, true);
  for (int i = 0; i < 5; ++i) notice("like", 15 + i * 60, true);
  auto s = open();
  // More must remain at this point, or the call with 500 below would do nothing for the wrong
  // reason.
  EXPECT_TRUE(s->merge().hasMore());
  const size_t first = s->merge().visible().size();
  s->_nearTop(500);
  test_loop::settle(100ms);
  EXPECT_EQ(s->merge().visible().size(), first) << "far from the top: nothing";
  s->_nearTop(100);
  ASSERT_TRUE(test_loop::runUntil([&] { return !s->loadingOlder() && !s->merge().hasMore(); }));
  EXPECT_EQ(s->merge().visible().size(), 35u);
  EXPECT_EQ(fp.requestsTo("GET", "/social/v1/notifications").back().rawQuery, "kind=reply&cursor=20");
  s->close();
}

}  // namespace
