/*
 * Sets up and tears down the state that chat tab tests share. The chat extras and the store are
 * process-wide instances, so what one test leaves in them would reach the next; the constructor
 * resets the extras and the destructor resets both. The seeding helpers write straight into the
 * fake platform's models, while holdNotices fills the client's own list.
 */
#include "tab_fixture.h"

#include <glib.h>

#include "app/chat/chat_tab_badges.h"
#include "runtime/kv_clock.h"
#include "runtime/lifecycle.h"
#include "support/main_loop.h"

namespace tab_test {

namespace {
void resetExtras(chat::ChatExtras& x) {
  x.client = nullptr;
  x.stop();
  x.release();
  x.notices.clear();
  x.seenNoticeId = 0;
  x.noticesEnd = false;
  x.loadingOlder = false;
  x.interactionsUnavailable = false;
  // Replacing the callback also drops whatever an earlier test's callback had captured.
  x.inboxBadge = [] { return int64_t{0}; };
  video::VideoNotifyPrefs::instance().muted = false;
  chat_tab::chatExtraBadge().set(0);
}
}  // namespace

std::string isoAgo(int minutes) {
  const auto at = kv_clock::now() - std::chrono::minutes(minutes);
  // The division below drops the fraction, so the text has whole seconds, in local time with an
  // offset such as +08:00.
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  GDateTime* t = g_date_time_new_from_unix_local(us / 1000000);
  gchar* text = g_date_time_format(t, "%Y-%m-%dT%H:%M:%S%:z");
  std::string out = text;
  g_free(text);
  g_date_time_unref(t);
  return out;
}

TabTest::TabTest() {
  kv_clock::useVirtual(test_loop::VirtualClock::start());
  // Read at each call, so the platform follows when a derived fixture goes back to the real clock.
  fp.clock = [] { return kv_clock::nowMs(); };
  lifecycle::state().set(lifecycle::State::resumed);
  fp.seedFirst("shops");  // orders are made from the shops' dishes
  resetExtras(extras);
}

TabTest::~TabTest() {
  resetExtras(extras);
  if (store.api) store.stop();
  store.openChatId.reset();
  store.connState = chat::ConnState::offline;
  // Lets the loop run what stopping left pending before the real clock returns.
  settle(std::chrono::milliseconds(20));
  kv_clock::useReal();
}

void TabTest::announce(const std::vector<int64_t>& ids) {
  server().announcements.clear();
  for (int64_t id : ids) server().announcements.push_back(area_chat_extras::announcement(id, "公告 " + std::to_string(id)));
}

std::string TabTest::orderThread(const std::string& status, int64_t unread, int minutesAgo) {
  auto& shops = fp.model<area_shops::Model>();
  // Needs the shops seeded by the constructor: begin() of an empty map must not be dereferenced.
  const int64_t shop = shops.dishes.begin()->first;
  const std::string no = area_orders::addOrder(fp, me.id, shop, {{shops.dishes[shop][0]["id"], 1}}, status);
  fp.model<area_orders::Model>().messages[no].push_back(
      {{"to", "group"}, {"from", "rider"}, {"sender_name", "骑手"}, {"kind", "text"}, {"content", "到了"},
       {"created_at", fake::stamp(-minutesAgo)}});
  // Set apart from the messages: unread 3 still goes with the single message added here.
  server().threadUnread[no] = unread;
  return no;
}

void TabTest::notice(const std::string& kind, const std::string& text, int minutesAgo) {
  auto& list = server().notices[me.id][kind];
  // The newest call goes first whatever its age: a notice 5 minutes old, then one 10 minutes old,
  // lists the older first.
  list.insert(list.begin(), json{{"id", fp.nextId()}, {"kind", kind}, {"text", text}, {"actor", {{"name", "阿杰"}}},
                                 {"created_at", fake::stamp(-minutesAgo)}});
}

bool TabTest::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return test_loop::runUntil(done, limit);
}

void TabTest::settle(std::chrono::milliseconds d) { test_loop::settle(d); }

void TabTest::advance(std::chrono::milliseconds d, std::chrono::milliseconds step) {
  // With the default step, advancing 1 s takes ten steps of 100 ms.
  test_loop::advance(d, {.step = step, .each = std::chrono::milliseconds(0), .after = std::chrono::milliseconds(40)});
}

std::vector<int64_t> TabTest::noticeIds() const {
  std::vector<int64_t> ids;
  for (const auto& n : extras.notices) ids.push_back(n.id);
  return ids;
}

void TabTest::holdNotices(const std::vector<int64_t>& ids) {
  extras.notices.clear();
  for (int64_t id : ids) {
    chat::ServiceNotice n;
    n.id = id;
    n.title = "旧公告 " + std::to_string(id);
    extras.notices.push_back(n);
  }
}

}  // namespace tab_test
