// What the store tells, and to whom: each pushed event reaches its own chat's listeners
// with the bits of what changed, the list's listeners with the rows and the list's own
// changes, and no one listening to another chat.
#include "chat_fixture.h"

#include "app/chat/chat_tab_badges.h"

namespace chat_test {
namespace {

namespace ch = chat::change;

class ChangesTest : public ChatTest {
 protected:
  // Collects what the listeners of chat A, chat B and the list heard since the last clear. One
  // event may arrive as several notifications, so the checks use the bits joined by OR and the
  // rows without repeats.
  struct Heard {
    std::vector<uint32_t> a, b;
    std::vector<chat::ListChange> list;
    void clear() { *this = {}; }
    uint32_t bitsA() const {
      uint32_t out = 0;
      for (uint32_t x : a) out |= x;
      return out;
    }
    uint32_t listBits() const {
      uint32_t out = 0;
      for (const auto& l : list) out |= l.list;
      return out;
    }
    // Keeps each chat id once, in the order first heard, so a row told twice for one event still
    // compares equal to a single expected row.
    std::vector<int64_t> rows() const {
      std::vector<int64_t> out;
      for (const auto& l : list)
        for (int64_t id : l.rows)
          if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
      return out;
    }
  };
};

TEST_F(ChangesTest, EachEventReachesItsChatAndTheListWithWhatChanged) {
  const auto other = otherUser("安");
  const int64_t a = newChat("group", "甲", {other.id});
  const int64_t b = newChat("group", "乙", {other.id});
  for (int i = 0; i < 3; ++i) post(a, other.id, "旧消息", false);
  startChat();
  // Loading and reading chat A first brings its unread count to zero, and settling lets the
  // resulting notifications pass before any listener is attached. The first case can then move the
  // badge from 0 to 1.
  run(store.loadLatest(a));
  store.markRead(a);
  settle();
  Heard heard;
  sigc::connection ca = store.listenChat(a, [&](uint32_t bits) { heard.a.push_back(bits); });
  sigc::connection cb = store.listenChat(b, [&](uint32_t bits) { heard.b.push_back(bits); });
  sigc::connection cl = store.listenList([&](const chat::ListChange& c) { heard.list.push_back(c); });
  int badges = 0;
  sigc::connection cbadge = chat_tab::chatUnreadBadge().listen([&] { ++badges; });

  auto msg = [&](int64_t seq, const std::string& text) {
    return json{{"chat_id", a}, {"seq", seq}, {"kind", "text"}, {"text", text},
                {"sender", {{"id", other.id}, {"name", "安"}}}, {"created_at", "2026-03-07T02:00:00Z"}};
  };
  auto ev = [&](const std::string& type, const json& data) {
    return json{{"t", "ev"}, {"chat_id", a}, {"pts", store.chat(a)->pts + 1}, {"type", type}, {"data", data}};
  };
  auto uev = [&](const std::string& type, const json& data) {
    return json{{"t", "uev"}, {"pts", store.userPts + 1}, {"type", type}, {"data", data}};
  };
  struct Case {
    const char* what;
    // The frame is built only when its case runs, because pts and the newest sequence depend on
    // the cases before it. A frame built in advance would carry an outdated position.
    std::function<json()> frame;
    uint32_t chatBits;  // heard by chat A's listeners, all of them at least
    uint32_t listBits;  // the list's own bits, exactly
    bool row;           // chat A's row told to the list
    bool badge;         // the tab's unread count moved
  } cases[] = {
      {"new message", [&] { return ev("msg", msg(store.chat(a)->lastSeq + 1, "新的")); },
       ch::added | ch::preview | ch::badge, ch::order, true, true},
      {"edit", [&] { return ev("edit", msg(2, "改过的")); }, ch::edited, 0, false, false},
      {"edit of the newest", [&] { return ev("edit", msg(store.chat(a)->lastSeq, "改过的新消息")); },
       ch::edited | ch::preview, 0, true, false},
      {"delete", [&] { return ev("del", {{"seqs", {1}}}); }, ch::deleted, 0, false, false},
      {"peer read", [&] { return ev("read", {{"user_id", other.id}, {"seq", 3}}); }, ch::read, 0, true, false},
      {"typing", [&] { return json{{"t", "typing"}, {"chat_id", a}, {"user_id", other.id}, {"action", "typing"}}; },
       ch::typing, 0, true, false},
      {"title change", [&] { return ev("chat", {{"title", "甲改名"}}); }, ch::title, 0, true, false},
      {"message pin", [&] { return ev("pin", {{"seqs", {2}}, {"pinned", true}}); }, ch::edited, 0, false, false},
      {"chat pin", [&] { return uev("dialog", {{"chat_id", a}, {"pinned", true}, {"pinned_rank", 1}}); },
       ch::badge, ch::order, true, false},
      {"mark read", [&] { return uev("dialog", {{"chat_id", a}, {"last_read_seq", store.chat(a)->lastSeq}}); },
       ch::read | ch::badge, 0, true, true},
      {"archive", [&] { return uev("dialog", {{"chat_id", a}, {"archived", true}}); }, ch::title, ch::archive | ch::order, true, false},
  };
  for (const auto& c : cases) {
    heard.clear();
    badges = 0;
    lastSocket()->send(c.frame());
    // Waiting for chat A shows that the event arrived. Settling afterwards gives late
    // notifications time to come in, without which the checks that something was not heard would
    // mean little.
    ASSERT_TRUE(until([&] { return !heard.a.empty(); })) << c.what;
    settle();
    EXPECT_EQ(heard.bitsA() & c.chatBits, c.chatBits) << c.what << ": " << heard.bitsA();
    // Beyond the expected bits only read, badge and typing may come along, as side effects of an
    // event. Any other extra bit fails the case.
    EXPECT_EQ(heard.bitsA() & ~(c.chatBits | ch::read | ch::badge | ch::typing), 0u) << c.what << ": " << heard.bitsA();
    EXPECT_TRUE(heard.b.empty()) << c.what << ": chat B heard it";
    EXPECT_EQ(heard.listBits(), c.listBits) << c.what;
    EXPECT_EQ(heard.rows(), c.row ? std::vector<int64_t>{a} : std::vector<int64_t>{}) << c.what;
    // The badge bit and the badge itself are separate: a chat pin carries the bit but leaves the
    // unread count where it was.
    EXPECT_EQ(badges > 0, c.badge) << c.what;
    for (const auto& l : heard.list) EXPECT_FALSE(l.allRows) << c.what;
  }
  // Chat B's own message reaches B's listeners, not A's.
  heard.clear();
  post(b, other.id, "乙的消息");
  ASSERT_TRUE(until([&] { return !heard.b.empty(); }));
  settle();
  EXPECT_TRUE(heard.a.empty());
  EXPECT_EQ(heard.rows(), std::vector<int64_t>{b});
  // A change the store cannot name reaches everyone with every bit.
  heard.clear();
  store.notifyListeners();
  // The comparison is with a vector of one element, made right after the call, so the notification
  // must be immediate and must come exactly once.
  EXPECT_EQ(heard.a, std::vector<uint32_t>{ch::anyChat});
  EXPECT_EQ(heard.b, std::vector<uint32_t>{ch::anyChat});
  ASSERT_EQ(heard.list.size(), 1u);
  EXPECT_TRUE(heard.list[0].allRows);
  EXPECT_EQ(heard.list[0].list, uint32_t(ch::anyList));
  // The handlers refer to locals of this test, while the store and the badge live on.
  for (auto* c : {&ca, &cb, &cl, &cbadge}) c->disconnect();
}

TEST_F(ChangesTest, AListListenerHearsOnlyTheBitsItAsksFor) {
  const int64_t a = newChat("group", "甲");
  startChat();
  std::vector<uint32_t> status;
  // With status as the mask and false as the last argument, neither a changed row nor a changed
  // order may call this listener.
  sigc::connection c = store.listenList([&](const chat::ListChange& ch) { status.push_back(ch.list); }, chat::change::status,
                                        false);
  // Changes are gathered by note and delivered by notify. Both rounds are delivered in full, so
  // the silence comes from the listener's filter and not from a change still waiting.
  store.note(a, ch::typing);
  store.notify();
  store.note(a, ch::preview, ch::order);
  store.notify();
  EXPECT_TRUE(status.empty());
  store.onConnState(chat::ConnState::connecting);
  EXPECT_EQ(status, std::vector<uint32_t>{uint32_t(chat::change::status)});
  c.disconnect();
}

}  // namespace
}  // namespace chat_test
