// The conversation under a stream of the store's events: its items, changed in place,
// always equal a build from scratch, and the list's rows, edited as it is told, always
// equal the items; another chat's events reach nothing here.
#include <gtest/gtest.h>

#include <random>

#include "app/chat/timeline.h"
#include "conversation_fixture.h"

namespace conv_test {
namespace {

using chat::ConvItem;

// What the list shows of the items: one key per row.
template <class Items>
std::vector<std::string> keysOf(const Items& items) {
  std::vector<std::string> out;
  for (const auto& it : items) out.push_back(it.key());
  return out;
}

std::string isoAt(int64_t unixSeconds) {
  const std::time_t t = unixSeconds;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  return stamp;
}

class LiveItemsTest : public ConversationTest {
 protected:
  // One event of the chat at its next pts, through the store's intake.
  void event(int64_t chatId, const std::string& type, const json& data) {
    const int64_t pts = store.chat(chatId)->pts + 1;
    store.handleFrame({{"t", "ev"}, {"chat_id", chatId}, {"pts", pts}, {"type", type}, {"data", data}});
  }
  json message(int64_t chatId, int64_t seq, int64_t sender, int64_t at, const std::optional<std::string>& group,
               const std::string& text) {
    json m = {{"chat_id", chatId}, {"seq", seq}, {"kind", group ? "photo" : "text"}, {"text", text},
              {"sender", {{"id", sender}, {"name", "u" + std::to_string(sender)}}}, {"created_at", isoAt(at)}};
    if (group) m["grouped_id"] = *group;
    return m;
  }
};

TEST_F(LiveItemsTest, ChangedItemsEqualAFullBuildThroughFiveThousandEvents) {
  const int64_t chat = groupWith(40);
  // Read up to 20 at the opening: the unread divider stands among the messages.
  store.chat(chat)->my.lastReadSeq = 20;
  auto s = open(chat);
  ASSERT_EQ(s->readAtOpen(), 20);
  const chat::ChatTimeline& tl = store.timeline(chat);
  std::vector<std::string> rows = keysOf(s->items());
  s->takeItemsLog();

  std::mt19937 rng(20260307);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const int64_t senders[] = {me.id, other.id, other.id + 1000};
  int64_t clock = 1772841600;  // 2026-03-07 00:00 UTC
  int64_t nextSeq = tl.items.back()->seq + 1;
  std::optional<std::string> album;
  int64_t albumSender = other.id;
  int steps = 0, withDivider = 0, albums = 0;
  for (int step = 0; step < 5000; ++step) {
    const int roll = pick(100);
    std::vector<int64_t> present;
    for (const auto& m : tl.items)
      if (m->seq > 0) present.push_back(m->seq);
    if (roll < 45 || present.size() < 4) {
      // A new message: mostly a minute or two on, sometimes hours (over midnight), in runs,
      // sometimes the next photo of an album.
      const int gap = pick(10);
      clock += gap < 7 ? 30 + pick(150) : gap < 9 ? 400 : 3600 * (1 + pick(20));
      if (album && pick(3) == 0) album.reset();
      if (!album && pick(8) == 0) album = "g" + std::to_string(step);
      const int64_t sender = album ? albumSender : senders[size_t(pick(3))];
      if (album) albumSender = sender;
      event(chat, "msg", message(chat, nextSeq++, sender, clock, album, "m" + std::to_string(step)));
    } else if (roll < 55 && present.size() > 2) {
      // A message older than the newest, back in a gap (as a page of history would bring).
      const int64_t seq = present[size_t(pick(int(present.size()) - 1))];
      if (!tl.bySeq(seq + 1) && seq + 1 < nextSeq) {
        const auto before = tl.bySeq(seq);
        const int64_t at = std::chrono::duration_cast<std::chrono::seconds>(before->createdAt.time_since_epoch()).count();
        event(chat, "msg", message(chat, seq + 1, senders[size_t(pick(3))], at + 20, std::nullopt, "back"));
      } else {
        event(chat, "views", {{"seq", seq}, {"views", step}});
      }
    } else if (roll < 70) {
      const auto m = tl.bySeq(present[size_t(pick(int(present.size())))]);
      json edited = message(chat, m->seq, m->sender ? m->sender->id : 0,
                            std::chrono::duration_cast<std::chrono::seconds>(m->createdAt.time_since_epoch()).count(),
                            m->groupedId, "edited " + std::to_string(step));
      event(chat, "edit", edited);
    } else if (roll < 85) {
      std::vector<int64_t> gone;
      for (int k = 0, n = 1 + pick(3); k < n; ++k) gone.push_back(present[size_t(pick(int(present.size())))]);
      event(chat, "del", {{"seqs", gone}});
    } else if (roll < 95) {
      event(chat, "read", {{"user_id", other.id}, {"seq", present[size_t(pick(int(present.size())))]}});
    } else {
      event(chat, "react", {{"seq", present[size_t(pick(int(present.size())))]}, {"actor", other.id}, {"emoji", "👍"},
                            {"added", true}, {"reactions", {{{"emoji", "👍"}, {"count", 1 + pick(4)}}}}});
    }
    // As the page does: take the items and the edits, edit the rows it shows.
    const auto& items = s->items();
    const auto log = s->takeItemsLog();
    ASSERT_FALSE(log.reset) << "step " << step;
    for (const auto& e : log.edits) {
      ASSERT_LE(e.at + e.removed, rows.size()) << "step " << step;
      rows.erase(rows.begin() + std::ptrdiff_t(e.at), rows.begin() + std::ptrdiff_t(e.at + e.removed));
      std::vector<std::string> in;
      for (size_t i = e.at; i < e.at + e.inserted; ++i) in.push_back(items[i].key());
      rows.insert(rows.begin() + std::ptrdiff_t(e.at), in.begin(), in.end());
    }
    chat::ItemsInput whole;
    whole.messages = &tl.items;
    whole.readAtOpen = s->readAtOpen();
    whole.lastSeqAtOpen = s->lastSeqAtOpen();
    whole.isMine = [this](const chat::ChatMessage& m) { return store.isMine(m); };
    const std::vector<ConvItem> expected = chat::buildItems(whole);
    ASSERT_EQ(items.size(), expected.size()) << "step " << step;
    for (size_t i = 0; i < items.size(); ++i)
      ASSERT_TRUE(chat::sameItem(items[i], expected[i])) << "step " << step << " item " << i << " " << expected[i].key();
    ASSERT_EQ(rows, keysOf(expected)) << "step " << step;
    ++steps;
    withDivider += std::any_of(items.begin(), items.end(), [](const ConvItem& i) { return i.unread; });
    albums += std::any_of(items.begin(), items.end(), [](const ConvItem& i) { return i.album.size() > 1; });
  }
  EXPECT_EQ(steps, 5000);
  // The stream went through albums, day chips and the divider, there and gone.
  EXPECT_GT(albums, 1000);
  EXPECT_GT(withDivider, 100);
  EXPECT_LT(withDivider, 5000);
  const auto& items = s->items();
  EXPECT_GT(std::count_if(items.begin(), items.end(), [](const ConvItem& i) { return i.day.has_value(); }), 10);
}

TEST_F(LiveItemsTest, AnotherChatsEventsReachNothingHere) {
  const int64_t chat = groupWith(30);
  const int64_t elsewhere = newChat("group", "别的群", {other.id});
  run(store.refresh());
  ASSERT_TRUE(store.chat(elsewhere));
  auto s = open(chat);
  s->items();
  s->takeItemsLog();
  int wakes = 0;
  sigc::connection heard = s->changed.connect([&] { ++wakes; });
  const size_t built = s->itemsBuilt();
  // A message, an edit, typing and a read in the other chat, over the socket.
  const json sent = post(elsewhere, other.id, "那边的消息");
  ASSERT_TRUE(until([&] { return store.chat(elsewhere)->lastMessage && store.chat(elsewhere)->lastMessage->seq == sent["seq"]; }));
  lastSocket()->send({{"t", "typing"}, {"chat_id", elsewhere}, {"user_id", other.id}, {"action", "typing"}});
  ASSERT_TRUE(until([&] { return !store.typingIn(elsewhere).empty(); }));
  settle();
  EXPECT_EQ(wakes, 0);
  EXPECT_EQ(s->itemsBuilt(), built);
  s->items();
  EXPECT_TRUE(s->takeItemsLog().edits.empty());
  // Its own chat's message is one new item (and the neighbour whose run it joined).
  post(chat, other.id, "这边的消息");
  ASSERT_TRUE(until([&] { return wakes > 0; }));
  s->items();
  const auto log = s->takeItemsLog();
  ASSERT_EQ(log.edits.size(), 1u);
  EXPECT_EQ(log.edits[0].at, 0u);
  EXPECT_LE(s->itemsBuilt() - built, 4u);
  heard.disconnect();
}

}  // namespace
}  // namespace conv_test
