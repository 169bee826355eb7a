// The realtime socket over a real WebSocket on the virtual clock: auth first, ready then
// view then catch-up, the silence watchdog, backoff windows, foreground changes, refused
// and dropped connections, garbage frames, the typing throttle.
#include "chat_fixture.h"

#include "runtime/lifecycle.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// The tests move the virtual clock and then settle, so that frames and handshakes on the real
// socket can arrive before anything is checked.
class RealtimeTest : public ChatTest {
 protected:
  chat::ChatRealtime& rt() { return store.realtime(); }
  // Refused handshakes are counted too, which the backoff tests depend on.
  size_t handshakes() { return fp.requestsTo("GET", "/ws/v2").size(); }
  // Virtual milliseconds until the next handshake arrives (-1 when none within `limit`).
  int64_t msUntilHandshake(std::chrono::milliseconds limit = 60s) {
    // Only handshakes after this point count, so a caller must not let the awaited one arrive
    // first. The clock moves in steps of 50 ms, and results are multiples of 50.
    const size_t before = handshakes();
    for (int64_t ms = 0; ms <= limit.count(); ms += 50) {
      if (handshakes() > before) return ms;
      kv_clock::advance(50ms);
      settle(std::chrono::milliseconds(3));
    }
    return -1;
  }
  std::vector<json> framesOfType(const std::string& t) {
    std::vector<json> out;
    for (const auto& f : clientFrames())
      if (f.value("t", "") == t) out.push_back(f);
    return out;
  }
};

TEST_F(RealtimeTest, AuthFirstThenReadyViewAndCatchUp) {
  const int64_t chat = newChat();
  startChat();
  auto first = clientFrames();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], (json{{"t", "auth"}, {"token", *api.token()}, {"device", "user-desktop"}, {"app", "user"},
                            {"foreground", true}}));
  store.openChatId = chat;
  const size_t syncs = fp.requestsTo("POST", "/chat/v1/sync").size();
  lastSocket()->close();
  ASSERT_TRUE(until([&] { return store.connState == chat::ConnState::offline; }));
  // The first retry comes between 0.5 and 1.5 s after the loss, so 1.6 s covers the latest case.
  advance(1600ms, 100ms);
  ASSERT_TRUE(until([&] { return store.connState == chat::ConnState::online; }));
  ASSERT_TRUE(until([&] { return fp.requestsTo("POST", "/chat/v1/sync").size() == syncs + 1; }, 10s));
  const auto frames = clientFrames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0]["t"], "auth");
  // With a chat open, the view frame comes directly after auth on the new connection, so the
  // server learns again which chat is in front.
  EXPECT_EQ(frames[1], (json{{"t", "view"}, {"chat_id", chat}}));
  EXPECT_EQ(rt().attempts(), 0);
}

TEST_F(RealtimeTest, SilenceIsNoticedBetween60And70Seconds) {
  startChat();
  // The server stops answering but keeps the socket open, so only the watchdog can find out that
  // the connection is dead.
  server().silent = true;
  const auto socket = lastSocket();
  advance(59s, 1s);
  EXPECT_TRUE(socket->open());
  EXPECT_EQ(store.connState, chat::ConnState::online);
  EXPECT_GE(framesOfType("ping").size(), 2u);
  // Makes 70 s in all. The connection had to be up at 59 s and must now be given up, with one
  // reconnect counted.
  advance(11s, 1s);
  EXPECT_EQ(store.connState, chat::ConnState::offline);
  ASSERT_TRUE(until([&] { return !socket->open(); }));
  EXPECT_EQ(rt().attempts(), 1);
}

TEST_F(RealtimeTest, GarbageKeepsTheConnectionAlive) {
  startChat();
  server().silent = true;
  // Four rounds of 30 s and one more after them make 150 s, more than twice the watchdog's limit.
  // The connection survives only if each unusable frame counts as a sign of life.
  for (int i = 0; i < 4; ++i) {
    advance(30s, 1s);
    auto s = lastSocket();
    switch (i) {
      case 0: s->sendBinary(std::string("\x00\x01", 2)); break;
      case 1: s->sendText("not json"); break;
      case 2: s->sendText("[1,2]"); break;
      // Valid JSON of a known type, but with text where a number belongs, so it gets further than
      // the other three before it is refused.
      case 3: s->send({{"t", "ev"}, {"chat_id", "x"}, {"pts", 1}}); break;
    }
    settle();
  }
  advance(30s, 1s);
  EXPECT_EQ(store.connState, chat::ConnState::online);
  EXPECT_EQ(socketCount(), 1u);
}

TEST_F(RealtimeTest, BackoffWindowsAndResetAfterReady) {
  startChat();
  fp.handshakeFault("/ws/v2", {.status = 403, .remaining = 3});
  lastSocket()->drop();  // gone without a close frame
  ASSERT_TRUE(until([&] { return store.connState == chat::ConnState::offline; }));
  // The windows are half to one and a half times a base of 1, 2 and 4 s. The fourth attempt
  // follows with a base of 8 s and so comes after 4 s at the earliest.
  const std::pair<int64_t, int64_t> windows[] = {{500, 1500}, {1000, 3000}, {2000, 6000}};
  for (const auto& [low, high] : windows) {
    const int64_t ms = msUntilHandshake();
    EXPECT_GE(ms, low - 50);
    EXPECT_LE(ms, high + 300);  // the handshake reaches the server a little after it is sent
    // Lets the refusal arrive, so that the next retry is already scheduled when the next
    // measurement begins.
    settle();
  }
  // The fourth attempt is accepted; after its ready frame the count starts again.
  ASSERT_GE(msUntilHandshake(), 4000 - 50);
  ASSERT_TRUE(until([&] { return store.connState == chat::ConnState::online; }));
  EXPECT_EQ(rt().attempts(), 0);
  lastSocket()->close();
  const int64_t again = msUntilHandshake();
  EXPECT_GE(again, 450);
  EXPECT_LE(again, 1800);
}

TEST_F(RealtimeTest, RefusedOrCutHandshakesAreRetriedAndNeverDoubled) {
  startChat();
  fp.handshakeFault("/ws/v2", {.status = 0, .remaining = 1});
  lastSocket()->close();
  ASSERT_TRUE(until([&] { return store.connState == chat::ConnState::offline; }));
  msUntilHandshake();
  // The closed socket counts as the first attempt and the failed handshake as the second.
  ASSERT_TRUE(until([&] { return store.connState == chat::ConnState::offline && rt().attempts() == 2; }));
  // A pending handshake is the connection: reconnectNow opens no second one.
  server().withholdReady = true;
  const size_t before = handshakes();
  msUntilHandshake();
  rt().reconnectNow();
  rt().reconnectNow();
  settle(200ms);
  EXPECT_EQ(handshakes(), before + 1);
}

TEST_F(RealtimeTest, ForegroundChanges) {
  startChat();
  lifecycle::state().set(lifecycle::State::hidden);
  settle();
  const size_t syncs = fp.requestsTo("POST", "/chat/v1/sync").size();
  lifecycle::state().set(lifecycle::State::resumed);
  ASSERT_TRUE(until([&] { return fp.requestsTo("POST", "/chat/v1/sync").size() == syncs + 1; }));
  auto states = framesOfType("state");
  // One frame for going hidden and one for coming back, both on the same socket: a change of
  // foreground alone does not reconnect.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]["foreground"], false);
  EXPECT_EQ(states[1]["foreground"], true);
  EXPECT_EQ(socketCount(), 1u);

  // Back in front while a long retry waits: connect at once, from attempt 0.
  fp.handshakeFault("/ws/v2", {.status = 403, .remaining = 5});
  lifecycle::state().set(lifecycle::State::hidden);
  lastSocket()->close();
  // Five refused handshakes after the closed socket bring the count to six, which puts a long wait
  // before the next try.
  for (int i = 0; i < 5; ++i) msUntilHandshake();
  fp.clearFaults();
  ASSERT_TRUE(until([&] { return rt().attempts() == 6; }));
  const size_t before = handshakes();
  lifecycle::state().set(lifecycle::State::resumed);
  // No clock is advanced here, so the handshake can only come from the return to the foreground
  // and not from the pending retry.
  ASSERT_TRUE(until([&] { return handshakes() == before + 1 && store.connState == chat::ConnState::online; }));
  EXPECT_EQ(rt().attempts(), 0);
  EXPECT_EQ(lastSocket()->receivedJson()[0]["foreground"], true);
}

TEST_F(RealtimeTest, TypingIsThrottledPerChat) {
  startChat();
  const auto t0 = kv_clock::now();
  // Moves the clock to a point counted from t0, not by a fixed step, so small delays in earlier
  // steps do not add up.
  auto at = [&](std::chrono::milliseconds ms) {
    settle(std::chrono::milliseconds(20));  // what was sent arrives at the time it was sent
    kv_clock::advance(std::chrono::duration_cast<kv_clock::Duration>(t0 + ms - kv_clock::now()));
    settle(std::chrono::milliseconds(5));
  };
  rt().typing(1);  // 0 s: sent
  at(1000ms);
  rt().typing(1, "cancel");  // always sent, restarts the window
  at(2000ms);
  rt().typing(1);  // held back
  rt().typing(2);  // another chat: sent
  at(3500ms);
  // Held-back calls must not restart the window. The cancel at 1 s opened it, so the call at 4 s
  // is 3 s later and passes; counted from the held call at 2 s, it would be held as well.
  rt().typing(1);  // 2.5 s after the cancel: held back
  at(4000ms);
  rt().typing(1);  // sent
  settle();
  auto s = lastSocket();
  std::vector<std::pair<int64_t, std::string>> sent;
  const int64_t base = std::chrono::duration_cast<std::chrono::milliseconds>(t0.time_since_epoch()).count();
  for (size_t i = 0; i < s->received().size(); ++i) {
    const json f = json::parse(s->received()[i]);
    // The server's arrival times are turned into milliseconds since t0, which lets the expected
    // list name the planned times directly.
    if (f["t"] == "typing") sent.emplace_back(s->receivedAt()[i] - base, f["action"].get<std::string>() + std::to_string(f["chat_id"].get<int>()));
  }
  EXPECT_EQ(sent, (std::vector<std::pair<int64_t, std::string>>{{0, "typing1"}, {1000, "cancel1"}, {2000, "typing2"}, {4000, "typing1"}}));
}

TEST_F(RealtimeTest, OtherFramesReachListenersThatMayLeave) {
  startChat();
  std::vector<std::string> got;
  chat::ChatRealtime::Listener a, b;
  a = std::make_shared<std::function<void(const Json&)>>([&](const Json& f) {
    // The listener removes itself while the frame is still being handed out. The listener after it
    // must still get that frame, hence a1, b1 and then only b2.
    got.push_back("a" + f.value("a", std::string()));
    rt().removeListener(a);
  });
  b = std::make_shared<std::function<void(const Json&)>>([&](const Json& f) { got.push_back(std::string("b").append(f.value("a", std::string()))); });
  rt().listeners = {a, b};
  area_chat::sendTo(fp, me.id, {{"t", "call"}, {"a", "1"}});
  area_chat::sendTo(fp, me.id, {{"t", "call"}, {"a", "2"}});
  ASSERT_TRUE(until([&] { return got.size() == 3; }));
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "b2"}));
  // The listeners refer to local variables of this test, so they are taken out before those go
  // away.
  rt().listeners.clear();
  store.stop();
  EXPECT_FALSE(rt().send(json{{"t", "ping"}}));
}

}  // namespace
}  // namespace chat_test
