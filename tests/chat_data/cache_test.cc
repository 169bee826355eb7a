// The dialog-list cache, the downloads list and media signing: what is written and when,
// whose it is, what sign-out removes, and how unsigned media are asked for.
#include "chat_fixture.h"

#include "app/chat/chat_tab_badges.h"
#include "app/chat/downloads.h"
#include "runtime/kv_clock.h"
#include "runtime/prefs.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// Reads the persisted cache straight from the preferences under the store's own key, so the tests
// judge what was written and not what the store still holds in memory. A user without a cache
// gives nullopt.
class CacheTest : public ChatTest {
 protected:
  // In the order it was written.
  std::optional<Json> cache(int64_t user) {
    auto text = prefs::instance().getString(chat::ChatStore::cacheKey(user));
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }
};

// The first half checks the exact form of the written cache. The second half restarts the store
// with the dialog list failing, so what it then holds can only have come from that cache.
TEST_F(CacheTest, FormAndRestoreWithoutPositions) {
  const auto other = otherUser("老王");
  const int64_t chat = newChat("private", "", {other.id});
  area_chat::postMessage(fp, chat, other.id,
                         {{"kind", "photo"}, {"text", "秘密和粗体"},
                          {"entities", {{{"type", "spoiler"}, {"offset", 0}, {"length", 2}}, {{"type", "bold"}, {"offset", 3}, {"length", 2}}}},
                          {"media", {{{"id", 5}, {"kind", "photo"}, {"name", "p.jpg"}, {"url", "/m/5"}, {"w", 9}}}}});
  // The server's time has no offset. The cache below holds 12:00 UTC for this 20:00, so it was
  // read as eight hours ahead of UTC.
  server().users[me.id].dialogs[chat].my = {{"muted_until", "2025-03-07T20:00:00"}, {"pinned_rank", 2}};
  startChat();
  ASSERT_FALSE(cache(me.id)) << "nothing is written at once";
  // Just past the two quiet seconds that the store waits for before it saves.
  advance(2100ms);
  ASSERT_TRUE(cache(me.id));
  const Json c = *cache(me.id);
  EXPECT_EQ(c["user_pts"], 0);
  const Json entry = c["chats"][0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : entry.items()) keys.push_back(k);
  // Comparing vectors fixes the order of the keys as well as their presence. No pts or last
  // sequence is among them, which is why the restored chat starts at zero below.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "title", "photo", "username", "member_count", "perms", "my",
                                            "unread", "last_message", "peer"}));
  EXPECT_EQ(entry["my"].dump(),
            R"({"role":"owner","pinned":false,"pinned_rank":2,"archived":false,"muted_until":"2025-03-07T12:00:00.000Z","marked_unread":false,"last_read_seq":0})");
  EXPECT_EQ(entry["peer"].dump(), R"({"id":)" + std::to_string(other.id) +
                                      R"(,"name":"老王","avatar":"","username":null,"contact_alias":"","is_contact":false})");
  // Two entities were posted, a spoiler over characters 0 to 1 and bold over 3 to 4, and one of
  // them reaches the cache.
  EXPECT_EQ(entry["last_message"]["entities"].size(), 1u);
  // The posted url and width are dropped, while a duration that was never posted is written as 0.
  EXPECT_EQ(entry["last_message"]["media"].dump(), R"([{"id":5,"kind":"photo","name":"p.jpg","duration_ms":0}])");

  // The next start shows the cached chats before the server answers, at pts 0. The calls
  // and stickers areas hear the stop and the start.
  std::vector<std::string> heard;
  // Both handlers hold a reference to the local list and the store outlives the test, so they are
  // disconnected before the list goes away. The fixture's destructor stops the store once more.
  sigc::connection stopping = store.stopping.connect([&] { heard.push_back("stopping"); });
  sigc::connection started = store.started.connect([&] { heard.push_back("started"); });
  store.stop();
  // A failing dialog list keeps fresh server data from standing in for the cached chats. The start
  // still has to finish and announce itself.
  fp.fault("GET", "/chat/v1/dialogs", fake::Fault::reply(500, "{}"));
  run(store.start(api));
  stopping.disconnect();
  started.disconnect();
  EXPECT_EQ(heard, (std::vector<std::string>{"stopping", "started"}));
  ASSERT_TRUE(store.chat(chat));
  EXPECT_EQ(store.chat(chat)->pts, 0);
  EXPECT_EQ(store.chat(chat)->lastSeq, 0);
  EXPECT_EQ(store.chat(chat)->lastMessage->entities.size(), 1u);
  EXPECT_EQ(chat::lenient::utcIso(*store.chat(chat)->my.mutedUntil), "2025-03-07T12:00:00.000Z");
}

TEST_F(CacheTest, CapMembersOnlyQuietPeriodAndNoCrossUserRead) {
  const auto other = otherUser();
  // 250 groups exceed the 200 that a cache may hold, so the cap has something to cut.
  for (int i = 0; i < 250; ++i) newChat("group", "群" + std::to_string(i), {other.id});
  startChat();
  // A chat held for preview only is never written.
  auto preview = chat::ChatInfo::parse(json{{"id", 1}, {"perms", {{"in_chat", false}}}});
  store.putChat(preview);
  // Each notification restarts the two-second wait. Ten rounds of one second therefore pass
  // without a save, although ten seconds went by in all.
  for (int i = 0; i < 10; ++i) {
    store.notifyListeners();
    advance(1s, 250ms);
  }
  EXPECT_FALSE(cache(me.id)) << "saved only after 2 quiet seconds";
  // One second has passed since the last notification, and 1.1 more makes 2.1, which is past the
  // quiet period.
  advance(1100ms);
  ASSERT_TRUE(cache(me.id));
  EXPECT_EQ((*cache(me.id))["chats"].size(), 200u);
  EXPECT_EQ((*cache(me.id))["chats"][0]["title"], "群0");

  const auto [b, token] = fp.signedInUser("乙");
  api.testSession({.token = token, .userId = b.id, .name = b.name, .role = "customer"});
  // One dialog-list reply is held back by 300 ms, which leaves a gap after the start in which a
  // wrongly read cache would show.
  fp.fault("GET", "/chat/v1/dialogs", fake::Fault::lateHead(300ms).times(1));
  run(store.start(api));
  EXPECT_TRUE(store.chats.empty()) << "another user's cache is never read";
}

// The badge counts chats and not messages. Chat a has two unread messages and adds one, b is muted
// until 2099 and c is archived though marked unread, so the total is 1.
TEST_F(CacheTest, BadgeCountsUnmutedUnarchivedUnreadChats) {
  const auto other = otherUser();
  const int64_t a = newChat("group", "a", {other.id}), b = newChat("group", "b", {other.id}), c = newChat("group", "c", {other.id});
  post(a, other.id, "1", false);
  post(a, other.id, "2", false);
  for (int i = 0; i < 5; ++i) post(b, other.id, "m", false);
  server().users[me.id].dialogs[b].my = {{"muted_until", "2099-01-01T00:00:00"}};
  server().users[me.id].dialogs[c].my = {{"archived", true}, {"marked_unread", true}};
  startChat();
  EXPECT_EQ(chat_tab::chatUnreadBadge().value(), 1);
  // The count is read right after the call, so the local state must move without waiting for the
  // server.
  store.markRead(a);
  EXPECT_EQ(chat_tab::chatUnreadBadge().value(), 0);
}

// The count a notification after one chat's event adjusts must equal a full recount,
// through nested notifications, removals, other notifications and a mute running out.
TEST_F(CacheTest, BadgeMovedByOneChatEqualsAFullRecount) {
  const auto other = otherUser();
  std::vector<int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(newChat("group", std::string("g").append(std::to_string(i)), {other.id}));
  // The mute ends 20 seconds from now on the virtual clock, which a later step passes by moving 30
  // seconds.
  server().users[me.id].dialogs[ids[1]].my = {{"muted_until", chat::lenient::utcIso(kv_clock::now() + 20s)}};
  server().users[me.id].dialogs[ids[2]].my = {{"archived", true}};
  server().users[me.id].dialogs[ids[3]].my = {{"marked_unread", true}};
  startChat();
  // States the counting rule independently over all chats, as the reference for the badge, which
  // is adjusted chat by chat.
  auto recount = [&] {
    int64_t n = 0;
    for (const auto& [id, c] : store.chats)
      if (!c->my.muted() && !c->my.archived && (c->unread > 0 || c->my.markedUnread)) ++n;
    return n;
  };
  // One counter serves every chat and starts well above the sequences of these chats, which have
  // no messages yet, so each pushed message is newer than the last.
  int64_t seq = 100;
  auto event = [&](int64_t chat, const std::string& type, Json data) {
    // The frame goes straight into the store, without the socket. Its pts is one past the chat's
    // current one, so no gap is seen.
    store.handleFrame({{"t", "ev"}, {"chat_id", chat}, {"pts", store.chat(chat)->pts + 1}, {"type", type}, {"data", data}});
  };
  auto message = [&](int64_t chat, int64_t sender) {
    event(chat, "msg", {{"chat_id", chat}, {"seq", ++seq}, {"sender", {{"id", sender}}}, {"text", "x"}});
  };
  // The steps share one store and build on each other, so their order matters.
  const struct Step {
    const char* what;
    std::function<void()> run;
  } steps[] = {
      {"a message to a plain chat", [&] { message(ids[0], other.id); }},
      {"a second one", [&] { message(ids[0], other.id); }},
      {"to the muted chat", [&] { message(ids[1], other.id); }},
      {"to the archived chat", [&] { message(ids[2], other.id); }},
      {"my own message reads the chat", [&] { message(ids[0], me.id); }},
      {"a read receipt", [&] { event(ids[3], "read", {{"user_id", other.id}, {"seq", 1}}); }},
      {"the open chat is read inside the event",
       [&] {
         // While the chat is open, its message is read inside the same event, which nests one
         // notification in another. Closing it again lets the next message count as unread.
         store.openChatId = ids[4];
         message(ids[4], other.id);
         store.openChatId.reset();
       }},
      {"a message to a chat read before", [&] { message(ids[4], other.id); }},
      {"a dialog change", [&] {
         store.handleFrame({{"t", "uev"}, {"pts", store.userPts + 1}, {"type", "dialog"},
                            {"data", {{"chat_id", ids[3]}, {"marked_unread", false}}}});
       }},
      {"the mute runs out", [&] {
         // No event names the chat whose mute ends. The count must notice it when another chat's
         // message arrives.
         advance(30s, 1s);
         message(ids[0], other.id);
       }},
      {"a chat is dissolved", [&] { event(ids[0], "chat", {{"deleted", true}}); }},
      {"after the removal", [&] { message(ids[1], other.id); }},
  };
  for (const auto& step : steps) {
    step.run();
    EXPECT_EQ(chat_tab::chatUnreadBadge().value(), recount()) << step.what;
  }
  // Chat 0 is gone, 2 is archived and 3 had its unread mark cleared. That leaves chat 1, no longer
  // muted, and chat 4 with its unread message.
  EXPECT_EQ(recount(), 2) << "the muted chat counts once its mute ended";
}

TEST_F(CacheTest, SignOutRemovesTheUsersCachesOnly) {
  int previous = 0;
  // This hook is set before the store installs its own, twice. A count of exactly 1 at the end
  // shows that the earlier hook is still called and that the second install adds no further call.
  ApiClient::onSessionCleared = [&] { ++previous; };
  chat::ChatStore::installSessionHook();
  chat::ChatStore::installSessionHook();
  newChat();
  startChat();
  advance(2100ms);
  prefs::instance().setString("chat_cache_v1_" + std::to_string(me.id), "old");
  prefs::instance().setString(chat::Outbox::keyFor(me.id), "[]");
  run(chat::Downloads::instance().record(chat::MediaInfo{.id = 3, .kind = "photo"}, 1, "群", "/tmp/x"));
  prefs::instance().setString(chat::ChatStore::cacheKey(me.id + 1), "{}");
  // The key must exist before sign-out, or its absence afterwards would prove nothing.
  ASSERT_TRUE(prefs::instance().getString(chat::Downloads::keyFor(me.id)));
  run(api.clearSession());
  settle();
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(store.api);
  for (const std::string& key : {chat::ChatStore::cacheKey(me.id), "chat_cache_v1_" + std::to_string(me.id),
                                 chat::Outbox::keyFor(me.id), chat::Downloads::keyFor(me.id)}) {
    EXPECT_FALSE(prefs::instance().contains(key)) << key;
  }
  EXPECT_TRUE(prefs::instance().contains(chat::ChatStore::cacheKey(me.id + 1)));
  // The static hook refers to a local counter and must not outlive this test.
  ApiClient::onSessionCleared = nullptr;
}

TEST_F(CacheTest, DownloadsBelongToTheUser) {
  startChat();
  auto& d = chat::Downloads::instance();
  run(d.load());
  // The list keeps 300 entries, newest first. Recording ids 1 to 301 drops id 1, so 301 stands in
  // front and 2 at the back.
  for (int i = 1; i <= 301; ++i) run(d.record(chat::MediaInfo{.id = i, .kind = "photo"}, 7, "群", ""));
  EXPECT_EQ(d.items().size(), 300u);
  EXPECT_EQ(d.items().front().mediaId, 301);
  EXPECT_EQ(d.items().back().mediaId, 2);
  EXPECT_EQ(d.items().front().name, "图片");
  // Recording id 5 again replaces its entry and moves it to the front, so the size stays 300.
  run(d.record(chat::MediaInfo{.id = 5, .kind = "sticker"}, 8, "别处", "/p"));
  EXPECT_EQ(d.items().size(), 300u);
  EXPECT_EQ(d.items().front().name, "文件");
  EXPECT_TRUE(d.items().front().onThisDevice());
  EXPECT_FALSE(run(d.remove(999)));
  EXPECT_EQ(run(d.remove(5))->chatTitle, "别处");

  const auto [b, token] = fp.signedInUser("乙");
  api.testSession({.token = token, .userId = b.id, .name = b.name, .role = "customer"});
  run(store.start(api));
  run(d.load());
  EXPECT_TRUE(d.items().empty()) << "another user's downloads are not shown";

  // Stored data may be damaged: the bare number is skipped, and the object with nothing but an id
  // is kept with the kind "file" and a zero time.
  prefs::instance().setString(chat::Downloads::keyFor(b.id), R"([42,{"media_id":5}])");
  store.stop();
  run(store.start(api));
  run(d.load());
  ASSERT_EQ(d.items().size(), 1u);
  EXPECT_EQ(d.items()[0].kind, "file");
  EXPECT_EQ(d.items()[0].at, chat::WallTime{});
}

TEST_F(CacheTest, SigningBatchesBacksOffAndForgetsAtStop) {
  startChat();
  std::vector<chat::MediaInfo> media;
  for (int i = 1; i <= 20; ++i) media.push_back(chat::MediaInfo{.id = i, .url = "/media/" + std::to_string(i)});
  // An address outside /media/ needs no signature and is returned at once.
  EXPECT_TRUE(store.signedMedia(chat::MediaInfo{.id = 99, .url = "/img/x.jpg"}));
  server().unsignable = {20};
  int notifications = 0;
  sigc::connection sub = store.changed.connect([&] { ++notifications; });
  // Each call answers with nothing and queues the id. After 50 ms no request has gone out, and by
  // 90 ms a single one carries all twenty.
  for (const auto& m : media) EXPECT_FALSE(store.signedMedia(m));
  advance(50ms, 10ms);
  EXPECT_TRUE(fp.requestsTo("POST", "/media/v1/sign").empty());
  advance(40ms, 10ms);
  ASSERT_TRUE(until([&] { return store.signedUrls.contains(1) && notifications > 0; }));
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/sign").size(), 1u);
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/sign")[0].jsonBody()["ids"].size(), 20u);
  ASSERT_TRUE(store.signedMedia(media[0]));
  EXPECT_EQ(store.signedMedia(media[0])->url, "/media/v1/media/1/file?u=" + std::to_string(me.id));

  // The id the server left out is not asked for at every redraw: it waits out a backoff.
  for (int redraw = 0; redraw < 10; ++redraw) {
    EXPECT_FALSE(store.signedMedia(media[19]));
    advance(100ms, 50ms);
  }
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/sign").size(), 1u);
  // The ten redraws covered one second without a new request. Two more seconds outlast the
  // backoff, and the next call queues the id again.
  advance(2s);
  EXPECT_FALSE(store.signedMedia(media[19]));
  advance(100ms, 50ms);
  ASSERT_TRUE(until([&] { return fp.requestsTo("POST", "/media/v1/sign").size() == 2; }));

  auto now = run(store.signMediaNow(chat::MediaInfo{.id = 21, .url = "/media/21"}));
  ASSERT_TRUE(now);
  EXPECT_EQ(store.signedUrls.count(21), 1u);
  // The direct way does not wait for a batch, but an id the server will not sign still gives
  // nothing.
  EXPECT_FALSE(run(store.signMediaNow(chat::MediaInfo{.id = 20, .url = "/media/20"})));

  store.stop();
  EXPECT_TRUE(store.signedUrls.empty()) << "the user's signed addresses go with the run";
  const size_t before = fp.requestsTo("POST", "/media/v1/sign").size();
  EXPECT_FALSE(store.signedMedia(media[0]));
  // Longer than the batching wait seen above, so a request queued by the stopped store would have
  // shown.
  advance(200ms, 50ms);
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/sign").size(), before);
  sub.disconnect();
}

}  // namespace
}  // namespace chat_test
