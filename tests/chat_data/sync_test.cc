// Ordered event application and gap sync over the real socket: chat events at their
// chat's next pts, user events at the next user_pts, holes filled by the sync, and
// replies of a stopped or replaced run changing nothing.
#include "chat_fixture.h"

#include "app/chat/chat_tab_badges.h"

namespace chat_test {
namespace {

using area_chat::chatEvent;
using area_chat::chatFrame;
using area_chat::userEvent;
using area_chat::userFrame;

// Runs the chat store against a fake platform over a real socket and checks what each event or
// late reply leaves in it. A post or user event whose last argument is false changes the server
// without pushing a frame, and that is how the tests open a hole; the next pushed event then
// arrives ahead of the store's position and makes it sync. The tests wait for a state with until,
// and call settle where the expected result is that nothing changes. Request counts are taken
// before a step and compared afterwards.
class SyncTest : public ChatTest {
 protected:
  // Counts the sync requests recorded so far, so a test compares it with an earlier value and not
  // with zero.
  size_t syncs() { return fp.requestsTo("POST", "/chat/v1/sync").size(); }
  void push(const json& frame) { area_chat::sendTo(fp, me.id, frame); }
  // Gives -1 for a chat the store does not hold, so a polling condition can run before the chat
  // arrives without dereferencing null.
  int64_t pts(int64_t chatId) { return store.chat(chatId) ? store.chat(chatId)->pts : -1; }
};

TEST_F(SyncTest, InOrderDuplicateGapAndForcedReplay) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  // Each post takes one pts and one seq, so the chat starts at 10 with ten unread messages.
  for (int i = 0; i < 10; ++i) post(chat, other.id, "old", false);
  startChat();
  ASSERT_EQ(pts(chat), 10);
  const size_t before = syncs();

  post(chat, other.id, "11");  // pushed
  ASSERT_TRUE(until([&] { return pts(chat) == 11; }));
  EXPECT_EQ(store.chat(chat)->unread, 11);
  // Position 11 is no longer the next one, so the frame must be dropped; applied twice, it would
  // make unread 12.
  push(chatFrame(fp, chat, 11));  // the same event again
  // A dropped frame leaves nothing to wait for, so the test gives it time to arrive before
  // checking.
  settle();
  EXPECT_EQ(store.chat(chat)->unread, 11);

  post(chat, other.id, "12", false);
  // The chat stands at 11 and this event carries 13, so it cannot be applied until 12 is there.
  post(chat, other.id, "13");  // a hole at 12: not applied, a sync brings both
  ASSERT_TRUE(until([&] { return pts(chat) == 13; }));
  // The count was taken before the replayed frame, so this also shows that a duplicate does not
  // start a sync.
  EXPECT_EQ(syncs(), before + 1);
  EXPECT_EQ(store.chat(chat)->unread, 13);
  EXPECT_EQ(store.chat(chat)->lastMessage->text, "13");
  EXPECT_EQ(store.chat(chat)->lastSeq, 13);
}

TEST_F(SyncTest, UserEventsGapAndReset) {
  startChat();
  std::vector<std::string> seen;
  auto sub = store.userEvents.listen([&](const chat::UserEvent& e) { seen.push_back(e.type); });
  userEvent(fp, me.id, "custom_a", json::object());
  ASSERT_TRUE(until([&] { return store.userPts == 1; }));
  // The store is already at user_pts 1, so listeners must not hear custom_a a second time.
  push(userFrame(fp, me.id, 1));  // old
  userEvent(fp, me.id, "custom_b", json::object(), false);
  userEvent(fp, me.id, "custom_c", json::object());  // a hole: the sync brings b and c
  ASSERT_TRUE(until([&] { return store.userPts == 3; }));
  // Listeners get the events in user_pts order, although the frame for c came before b was known.
  EXPECT_EQ(seen, (std::vector<std::string>{"custom_a", "custom_b", "custom_c"}));

  // user_reset: the dialog list is reloaded instead; its user_pts is what counts.
  ASSERT_TRUE(until([&] { return !store.syncing; }));
  server().userReset = true;
  // Neither event is pushed, so the server moves to user_pts 5 while the store stays at 3 until
  // the sync below.
  userEvent(fp, me.id, "custom_d", json::object(), false);
  userEvent(fp, me.id, "custom_e", json::object(), false);
  const size_t dialogs = fp.requestsTo("GET", "/chat/v1/dialogs").size();
  run(store.sync());
  EXPECT_EQ(fp.requestsTo("GET", "/chat/v1/dialogs").size(), dialogs + 1);
  EXPECT_EQ(store.userPts, 5);
  // After a reset the position jumps from 3 to 5, and d and e are not delivered to listeners.
  EXPECT_EQ(seen.size(), 3u);
  sub.disconnect();
}

TEST_F(SyncTest, SyncAppliesUserEventsTheSocketAlreadyAppliedOnce) {
  startChat();
  std::vector<std::string> toasts;
  auto sub = store.toasts.listen([&](const std::string& t) { toasts.push_back(t); });
  // The sync's reply carries event 1; the socket applies it before that reply arrives.
  userEvent(fp, me.id, "join_request", json::object(), false);
  // Only the reply is held back: the request reaches the server at once, leaving 800 ms in which
  // the socket can apply the same event.
  fp.fault("POST", "/chat/v1/sync", fake::Fault::lateHead(std::chrono::milliseconds(800)).times(1));
  const size_t before = syncs();
  auto running = store.sync();
  // The request must be out before the frame is pushed; otherwise the sync would already ask from
  // user_pts 1 and the overlap would not happen.
  ASSERT_TRUE(until([&] { return syncs() == before + 1; }));
  push(userFrame(fp, me.id, 1));
  ASSERT_TRUE(until([&] { return store.userPts == 1; }));
  ASSERT_TRUE(until([&] { return running.done(); }));
  settle();
  // One toast means that the event in the late reply was checked against the position at the time
  // of applying, not the one the sync started from.
  EXPECT_EQ(toasts, (std::vector<std::string>{"有人申请加入你管理的群"}));
  sub.disconnect();
}

TEST_F(SyncTest, ChatEventsBeforeTheFirstLoadWaitForIt) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  post(chat, other.id, "1", false);
  fp.fault("GET", "/chat/v1/dialogs", fake::Fault::lateHead(std::chrono::milliseconds(400)).times(2));
  run(store.start(api));
  ASSERT_TRUE(until([&] { return store.connState == chat::ConnState::online; }));
  post(chat, other.id, "2");                       // dropped: not loaded yet
  userEvent(fp, me.id, "custom", json::object());  // user events apply at once
  ASSERT_TRUE(until([&] { return store.userPts == 1; }));
  EXPECT_FALSE(store.loaded);
  // The pushed frame for message 2 was dropped, so pts 2 has to come from what the store reads
  // from the server.
  ASSERT_TRUE(until([&] { return store.loaded && pts(chat) == 2 && !store.syncing; }));
  EXPECT_EQ(store.chat(chat)->lastMessage->text, "2");
}

TEST_F(SyncTest, TwoGapsDuringAHeldSyncMakeOneMorePass) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  startChat();
  const size_t before = syncs();
  fp.fault("POST", "/chat/v1/sync", fake::Fault::lateHead(std::chrono::milliseconds(400)).times(1));
  detach(store.sync());
  // Lets the sync reach the server before the posts, so that its held reply does not contain them.
  settle();
  post(chat, other.id, "1", false);
  // The chat is at 0 and this event is 2, but a sync is already running, so the gap can only be
  // noted for a later pass.
  post(chat, other.id, "2");  // gap
  post(chat, other.id, "3", false);
  post(chat, other.id, "4");  // another
  ASSERT_TRUE(until([&] { return pts(chat) == 4 && !store.syncing; }));
  settle();
  // The held sync plus one follow-up: both gaps, at 1 and at 3, are filled by the same extra pass.
  EXPECT_EQ(syncs(), before + 2);
}

TEST_F(SyncTest, GoneResetAndAdoption) {
  const auto other = otherUser();
  const int64_t gone = newChat("group", "走了", {other.id});
  const int64_t reset = newChat("group", "重置", {other.id});
  for (int i = 0; i < 3; ++i) post(reset, other.id, "m", false);
  startChat();
  // The timeline is loaded first so that the reset has a page to replace.
  run(store.loadLatest(reset));
  server().goneChats.insert(gone);
  server().resetChats.insert(reset);
  post(reset, other.id, "new", false);
  const size_t pages = fp.requestsTo("GET", "/chat/v1/chats/" + std::to_string(reset) + "/messages").size();
  run(store.sync());
  EXPECT_FALSE(store.chat(gone));
  // A reset chat has its messages read again with one page request; seq 4 in the next check comes
  // after the three posts made before the start.
  EXPECT_EQ(fp.requestsTo("GET", "/chat/v1/chats/" + std::to_string(reset) + "/messages").size(), pages + 1);
  EXPECT_EQ(seqs(reset).back(), 4);

  // A message in a chat the store does not hold brings the chat in.
  const int64_t fresh = newChat("group", "新群", {other.id});
  post(fresh, other.id, "hi");
  ASSERT_TRUE(until([&] { return store.chat(fresh) && store.chat(fresh)->lastMessage; }));
  // The chat is brought in together with its message, which must be counted once and not again for
  // the event that caused it.
  EXPECT_EQ(store.chat(fresh)->unread, 1);
}

TEST_F(SyncTest, StopDuringStartAndLateRepliesChangeNothing) {
  const auto other = otherUser();
  newChat("group", "A 的群", {other.id});
  fp.fault("GET", "/chat/v1/dialogs", fake::Fault::lateHead(std::chrono::milliseconds(300)));
  run(store.start(api));
  store.stop();
  // The wait outlasts the 300 ms delay, so the list's reply has had time to arrive; a shorter one
  // would pass without testing anything.
  settle(std::chrono::milliseconds(500));
  EXPECT_TRUE(store.chats.empty());
  EXPECT_FALSE(store.loaded);
  EXPECT_EQ(chat_tab::chatUnreadBadge().value(), 0);

  // A user switch while the first user's list is on its way.
  run(store.start(api));
  const auto [b, token] = fp.signedInUser("乙");
  // The same client object changes user, and the store is started again without a stop in between.
  api.testSession({.token = token, .userId = b.id, .name = b.name, .role = "customer"});
  run(store.start(api));
  EXPECT_EQ(store.myId, b.id);
  settle(std::chrono::milliseconds(800));
  ASSERT_TRUE(until([&] { return store.loaded; }));
  // B belongs to no chat, so anything found here would come from A's late list.
  EXPECT_TRUE(store.chats.empty()) << "A's chats must not land in B's store";
}

TEST_F(SyncTest, DeletingThePreviewOfADetachedWindowRereadsTheChat) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  for (int i = 0; i < 200; ++i) post(chat, other.id, std::string("m").append(std::to_string(i + 1)), false);
  startChat();
  // The window around seq 20 does not reach 200, which makes the timeline detached.
  run(store.loadAround(chat, 20));
  ASSERT_TRUE(store.timeline(chat).detached);
  const size_t reads = fp.requestsTo("GET", "/chat/v1/chats/" + std::to_string(chat)).size();
  // The server deletes the newest message; the window holds only old ones.
  server().chats[chat].messages.erase(200);
  chatEvent(fp, chat, "del", {{"seqs", {200}}});
  ASSERT_TRUE(until([&] { return fp.requestsTo("GET", "/chat/v1/chats/" + std::to_string(chat)).size() == reads + 1; }));
  // A request is recorded before its reply is applied, so the new preview needs its own wait.
  ASSERT_TRUE(until([&] { return store.chat(chat)->lastMessage != nullptr; }));
  EXPECT_EQ(store.chat(chat)->lastMessage->seq, 199) << "an old message of the window must not be the preview";
}

TEST_F(SyncTest, MarkReadReportsOncePerBurstAndTheChatsNewestWhenDetached) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  for (int i = 0; i < 100; ++i) post(chat, other.id, "m", false);
  startChat();
  run(store.loadLatest(chat));
  const std::string readPath = "/chat/v1/dialogs/" + std::to_string(chat) + "/read";
  for (int i = 0; i < 3; ++i) {
    post(chat, other.id, "new");
    ASSERT_TRUE(until([&] { return store.chat(chat)->lastSeq == 101 + i; }));
    store.markRead(chat);
    advance(std::chrono::milliseconds(200), std::chrono::milliseconds(100));
  }
  // On the test clock 600 ms have passed since the first mark and 200 ms since the last, and no
  // report has gone out.
  EXPECT_TRUE(fp.requestsTo("POST", readPath).empty());
  advance(std::chrono::milliseconds(500));
  ASSERT_TRUE(until([&] { return fp.requestsTo("POST", readPath).size() == 1; }));
  // Three marks give one report carrying the highest seq: 100 old messages plus 3 new ones.
  EXPECT_EQ(fp.requestsTo("POST", readPath)[0].jsonBody()["seq"], 103);
  EXPECT_EQ(store.chat(chat)->unread, 0);

  // In a window around an old message, reading means up to the chat's newest.
  run(store.loadAround(chat, 5));
  post(chat, other.id, "later");
  ASSERT_TRUE(until([&] { return store.chat(chat)->unread == 1; }));
  store.markRead(chat);
  advance(std::chrono::milliseconds(700));
  ASSERT_TRUE(until([&] { return fp.requestsTo("POST", readPath).size() == 2; }));
  // The report says 104, the seq of "later", though the window was loaded around seq 5.
  EXPECT_EQ(fp.requestsTo("POST", readPath)[1].jsonBody()["seq"], 104);
}

TEST_F(SyncTest, LatestPageKeepsMessagesTheSocketBroughtMeanwhile) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  for (int i = 0; i < 5; ++i) post(chat, other.id, "m", false);
  startChat();
  run(store.loadLatest(chat));
  const std::string path = "/chat/v1/chats/" + std::to_string(chat) + "/messages";
  fp.fault("GET", path, fake::Fault::lateHead(std::chrono::milliseconds(400)).times(1));
  auto page = store.loadLatest(chat);
  settle();  // the server has made its reply (up to seq 5)
  post(chat, other.id, "6");
  ASSERT_TRUE(until([&] { return page.done(); }));
  // The page ends at seq 5, so replacing the timeline with it instead of merging would lose
  // message 6.
  EXPECT_EQ(seqs(chat).back(), 6);
}

TEST_F(SyncTest, OpenChatMentionsTypingAndPins) {
  const auto a = otherUser("甲"), b = otherUser("乙"), c = otherUser("丙");
  const int64_t chat = newChat("group", "群", {a.id, b.id, c.id});
  userEvent(fp, me.id, "noop", json::object(), false);
  startChat();
  store.myUsername = "zhang";
  // "😀 @ZHANG": the mention starts after a surrogate pair, at UTF-16 offset 3.
  area_chat::postMessage(fp, chat, a.id,
                         {{"kind", "text"}, {"text", "😀 @ZHANG hi"}, {"entities", {{{"type", "mention"}, {"offset", 3}, {"length", 6}}}}});
  // This entity runs from 1 to 10 in a text of 6 units, so it must not count as a mention even
  // though the text names the user.
  area_chat::postMessage(fp, chat, a.id,
                         {{"kind", "text"}, {"text", "@zhang"}, {"entities", {{{"type", "mention"}, {"offset", 1}, {"length", 9}}}}});
  ASSERT_TRUE(until([&] { return store.chat(chat)->unread == 2; }));
  EXPECT_EQ(store.chat(chat)->unreadMentions, 1);

  store.openChatId = chat;
  post(chat, a.id, "to the open chat");
  ASSERT_TRUE(until([&] { return store.chat(chat)->lastSeq == 3; }));
  // A message in the open chat takes unread from 2 to 0, not to 3.
  EXPECT_EQ(store.chat(chat)->unread, 0);
  store.openChatId.reset();

  // Typing frames carry no pts, so they are pushed directly and leave the chat's position alone.
  for (const auto& u : {a, b, c})
    push({{"t", "typing"}, {"chat_id", chat}, {"user_id", u.id}, {"action", "record_voice"}});
  settle();
  store.users[a.id] = std::make_shared<chat::ChatUser>(chat::ChatUser{.id = a.id, .name = "甲"});
  // With an empty name the label falls back to the contact alias.
  store.users[b.id] = std::make_shared<chat::ChatUser>(chat::ChatUser{.id = b.id, .name = "", .contactAlias = "小乙"});
  // The label names the first two people and gives the total, so c needs no user entry here.
  EXPECT_EQ(store.typingLabel(*store.chat(chat)), "甲、小乙 等 3 人正在录音…");
  post(chat, a.id, "done typing");
  // A message from a ends a's typing, leaving b and c.
  ASSERT_TRUE(until([&] { return store.typingIn(chat).size() == 2; }));
  // No further typing frames come, so the remaining two expire and the label becomes empty.
  advance(std::chrono::seconds(7));
  EXPECT_FALSE(store.typingLabel(*store.chat(chat)));

  const int64_t version = store.pinsVersion.value();
  // An empty seqs list with pinned false means that every pin is removed, and it still raises the
  // version by one.
  chatEvent(fp, chat, "pin", {{"seqs", json::array()}, {"pinned", false}});
  ASSERT_TRUE(until([&] { return store.pinsVersion.value() == version + 1; }));
}

TEST_F(SyncTest, BotsLoadOnceForConcurrentCallersAndSentIdsStayBounded) {
  const int64_t chat = newChat();
  startChat();
  server().bots = {{{"name", "助手"}, {"username", "helper_bot"}}};
  auto first = store.loadBots(chat);
  // Called before the first result is awaited, so it has to share the request already under way.
  auto second = store.loadBots(chat);
  const auto a = test_loop::await(std::move(first));
  const auto b = test_loop::await(std::move(second));
  EXPECT_EQ(fp.requestsTo("GET", "/chat/v1/chats/" + std::to_string(chat) + "/bot-info").size(), 1u);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(b[0].name, "助手");
  // Ids id0 to id500 are 501 entries against a limit of 500, so only the oldest is dropped.
  for (int i = 0; i < 501; ++i) store.rememberSent("id" + std::to_string(i));
  EXPECT_FALSE(store.sentRandomIds.contains("id0"));
  EXPECT_TRUE(store.sentRandomIds.contains("id1"));
  EXPECT_EQ(store.sentRandomIds.size(), 500u);
}

// The small events read from the frame's text change the store exactly as their tree does:
// each case goes to one chat as text and to a twin chat as a parsed frame.
TEST_F(SyncTest, SmallEventsReadFromTheTextApplyAsTheirTree) {
  const auto other = otherUser();
  const int64_t text = newChat("group", "甲", {other.id}), tree = newChat("group", "乙", {other.id});
  startChat();
  // Gives both twins the same four messages: seq 2 pinned, 👍 marked as mine and ❤ as someone
  // else's.
  auto fill = [&](int64_t chat) {
    auto& tl = store.timeline(chat);
    tl.items.clear();
    for (int64_t seq = 1; seq <= 4; ++seq)
      tl.items.push_back(chat::ChatMessage::parse(
          {{"chat_id", chat}, {"seq", seq}, {"text", "m"}, {"pinned", seq == 2},
           {"reactions", {{{"emoji", "👍"}, {"count", 1}, {"me", true}}, {{"emoji", "❤"}, {"count", 1}, {"me", false}}}}}));
    tl.loaded = true;
  };
  // Leaves out the chat id so that the twins' strings can be equal; views that were never set
  // print as -1 and my own reactions carry a star.
  auto digest = [&](int64_t chat) {
    std::string out = std::to_string(store.chat(chat)->pts) + " read " + std::to_string(store.chat(chat)->peerReadSeq);
    for (const auto& m : store.timeline(chat).items) {
      out += " | " + std::to_string(m->seq) + (m->pinned ? " pin" : "") + " v" + std::to_string(m->views.value_or(-1));
      for (const auto& r : m->reactions) out += " " + r.emoji + std::to_string(r.count) + (r.me ? "*" : "");
    }
    return out;
  };
  // The order matters, since each case builds on the state left by the one before. On seq 3, the
  // other user's event gives 👍2 still marked mine, then my removal gives 👍1 unmarked and ❤ 0, as
  // its count is absent.
  const std::vector<std::pair<std::string, json>> cases = {
      {"react", {{"seq", 3}, {"actor", other.id}, {"emoji", "😀"}, {"added", true},
                 {"reactions", {{{"emoji", "👍"}, {"count", 2}}, {{"emoji", "😀"}, {"count", 1}}}}}},
      {"react", {{"seq", 3}, {"actor", me.id}, {"emoji", "👍"}, {"added", false},
                 {"reactions", {{{"emoji", "👍"}, {"count", 1}}, {{"emoji", "❤"}}}}}},
      {"react", {{"seq", 2}, {"actor", me.id}, {"emoji", "❤"}, {"added", true}, {"reactions", {{{"emoji", "❤"}, {"count", 2}}}}}},
      {"react", {{"actor", me.id}}},  // no seq: the position moves, nothing else
      {"read", {{"user_id", other.id}, {"seq", 3}}},
      {"read", {{"user_id", me.id}, {"seq", 4}}},
      {"read", {{"user_id", other.id}}},
      {"views", {{"seq", 4}, {"views", 120}}},
      {"views", {{"seq", 1}}},
      {"pin", {{"seqs", {1, 3}}, {"pinned", true}}},
      {"pin", {{"seqs", {3}}, {"pinned", false}}},
      {"pin", {{"seqs", json::array()}, {"pinned", false}}},
  };
  fill(text);
  fill(tree);
  for (const auto& [type, data] : cases) {
    auto frame = [&](int64_t chat) {
      // The position is read from the store for each frame, so every event is the chat's next one
      // and is applied without a sync.
      return json{{"t", "ev"}, {"chat_id", chat}, {"pts", store.chat(chat)->pts + 1}, {"type", type}, {"data", data}};
    };
    // The result is asserted so that the text path itself must accept the event.
    ASSERT_TRUE(store.handleEventText(frame(text).dump())) << type << data;
    store.handleFrame(frame(tree));
    EXPECT_EQ(digest(text), digest(tree)) << type << " " << data;
  }
  // What the rules give: my marks kept against others' reactions and moved by my own, the
  // peer's read, the views (0 when absent), every pin gone; the position at each event.
  EXPECT_EQ(digest(text), "12 read 3 | 1 v0 👍1* ❤1 | 2 v-1 ❤2* | 3 v-1 👍1 ❤0 | 4 v120 👍1* ❤1");
}

}  // namespace
}  // namespace chat_test
