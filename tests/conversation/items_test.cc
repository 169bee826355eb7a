// The displayed list of a conversation: runs, albums, day chips and the unread divider.
#include <gtest/gtest.h>

#include "app/chat/conversation/message_items.h"

namespace {

using chat::ConvItem;
using chat::Json;
using chat::MessagePtr;
using row_rules::RunPos;

// A message of `sender` (0: none) at a UTC time; Shanghai is 8 hours ahead.
MessagePtr msg(int64_t seq, int64_t sender, const std::string& utc, Json extra = Json::object()) {
  Json j = {{"chat_id", 1}, {"seq", seq}, {"kind", "text"}, {"text", "m" + std::to_string(seq)}, {"created_at", utc}};
  if (sender != 0) j["sender"] = {{"id", sender}, {"name", "u"}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return chat::ChatMessage::parse(j);
}

// One letter per item, newest first: m<seq>:<pos>, "album<seq>x<n>", "unread", "chip".
std::string describe(const std::vector<ConvItem>& items) {
  std::string out;
  for (const auto& it : items) {
    if (!out.empty()) out += " ";
    if (it.day) out += "chip";
    else if (it.unread) out += "unread";
    else {
      const char* pos[] = {"first", "middle", "last", "single"};
      out += (it.album.empty() ? "m" : "album") + std::to_string(it.message->seq);
      if (!it.album.empty()) out += std::string("x") + std::to_string(it.album.size());
      out += std::string(":") + pos[int(it.pos)];
    }
  }
  return out;
}

std::vector<ConvItem> build(const std::vector<MessagePtr>& ms, int64_t readAt = 0, int64_t lastAt = 0,
                            int64_t mine = -1) {
  chat::ItemsInput in;
  in.messages = &ms;
  in.readAtOpen = readAt;
  in.lastSeqAtOpen = lastAt;
  in.isMine = [mine](const chat::ChatMessage& m) { return m.sender && m.sender->id == mine; };
  return chat::buildItems(in);
}

TEST(SameRun, JoinsOneSendersMessagesWithinFiveMinutesOfOneDay) {
  struct Case {
    const char* what;
    MessagePtr a, b;
    bool joins;
  } cases[] = {
      {"4 min 59 s", msg(1, 2, "2026-03-07T02:00:00Z"), msg(2, 2, "2026-03-07T02:04:59Z"), true},
      {"5 min 0 s", msg(1, 2, "2026-03-07T02:00:00Z"), msg(2, 2, "2026-03-07T02:05:00Z"), false},
      {"either order", msg(2, 2, "2026-03-07T02:04:59Z"), msg(1, 2, "2026-03-07T02:00:00Z"), true},
      {"over local midnight, a minute apart", msg(1, 2, "2026-03-07T15:59:30Z"), msg(2, 2, "2026-03-07T16:00:30Z"),
       false},
      {"UTC midnight is no day change here", msg(1, 2, "2026-03-07T23:59:30Z"), msg(2, 2, "2026-03-08T00:00:30Z"),
       true},
      {"another sender", msg(1, 2, "2026-03-07T02:00:00Z"), msg(2, 3, "2026-03-07T02:01:00Z"), false},
      {"a service message", msg(1, 2, "2026-03-07T02:00:00Z"),
       msg(2, 2, "2026-03-07T02:01:00Z", {{"kind", "service"}}), false},
      {"posted as the chat", msg(1, 2, "2026-03-07T02:00:00Z"), msg(2, 2, "2026-03-07T02:01:00Z", {{"as_chat", true}}),
       false},
      {"both without sender", msg(1, 0, "2026-03-07T02:00:00Z"), msg(2, 0, "2026-03-07T02:01:00Z"), true},
      {"one without sender", msg(1, 0, "2026-03-07T02:00:00Z"), msg(2, 2, "2026-03-07T02:01:00Z"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(chat::sameRun(c.a.get(), *c.b), c.joins) << c.what;
  EXPECT_FALSE(chat::sameRun(nullptr, *msg(1, 2, "2026-03-07T02:00:00Z")));
}

TEST(Items, RunsAlbumsAndDayChipsNewestFirst) {
  struct Case {
    const char* what;
    std::vector<MessagePtr> ms;
    std::string expected;
  } cases[] = {
      {"a run of three",
       {msg(1, 2, "2026-03-07T02:00:00Z"), msg(2, 2, "2026-03-07T02:01:00Z"), msg(3, 2, "2026-03-07T02:02:00Z")},
       "m3:last m2:middle m1:first chip"},
      {"4:59 joins, 5:00 does not",
       {msg(1, 2, "2026-03-07T02:00:00Z"), msg(2, 2, "2026-03-07T02:04:59Z"), msg(3, 2, "2026-03-07T02:09:59Z")},
       "m3:single m2:last m1:first chip"},
      {"a service message stands alone",
       {msg(1, 2, "2026-03-07T02:00:00Z"), msg(2, 2, "2026-03-07T02:00:10Z", {{"kind", "service"}}),
        msg(3, 2, "2026-03-07T02:00:20Z")},
       "m3:single m2:single m1:single chip"},
      {"an album keyed by its oldest; a lone grouped message is plain",
       {msg(1, 2, "2026-03-07T02:00:00Z", {{"grouped_id", "g"}}), msg(2, 2, "2026-03-07T02:00:00Z", {{"grouped_id", "g"}}),
        msg(3, 2, "2026-03-07T02:00:30Z", {{"grouped_id", "h"}})},
       "m3:last album1x2:first chip"},
      {"a chip above the first message of each day",
       {msg(1, 2, "2026-03-06T02:00:00Z"), msg(2, 2, "2026-03-07T02:00:00Z"), msg(3, 3, "2026-03-07T02:00:00Z")},
       "m3:single m2:single chip m1:single chip"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(build(c.ms)), c.expected) << c.what;
}

TEST(Items, TheUnreadDividerSitsOnceAboveTheFirstUnreadOfTheOpening) {
  auto others = [](int from, int to) {
    std::vector<MessagePtr> ms;
    for (int s = from; s <= to; ++s) ms.push_back(msg(s, s % 2 ? 2 : 3, "2026-03-07T02:00:00Z"));
    return ms;
  };
  const std::string tail = " m10:single m9:single m8:single chip";
  struct Case {
    const char* what;
    std::vector<MessagePtr> ms;
    int64_t readAt, lastAt, mine;
    std::string expected;
  } cases[] = {
      {"between 10 and 11", others(8, 15), 10, 15, -1,
       "m15:single m14:single m13:single m12:single m11:single unread" + tail},
      {"the first unread is the user's own: none", others(8, 15), 10, 15, 2,
       "m15:single m14:single m13:single m12:single m11:single" + tail},
      {"nothing read when opened: none", others(8, 15), 0, 15, -1,
       "m15:single m14:single m13:single m12:single m11:single" + tail},
      {"messages after the opening never carry it", others(8, 12), 11, 11, -1,
       "m12:single m11:single m10:single m9:single m8:single chip"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(build(c.ms, c.readAt, c.lastAt, c.mine)), c.expected) << c.what;
}

TEST(Items, KeysAndLookups) {
  std::vector<MessagePtr> ms = {msg(4, 2, "2026-03-06T17:00:00Z", {{"grouped_id", "g"}}),
                                msg(5, 2, "2026-03-06T17:00:00Z", {{"grouped_id", "g"}}),
                                msg(0, 1, "2026-03-06T17:01:00Z", {{"random_id", "77"}})};
  const auto items = build(ms, 3, 5);
  ASSERT_EQ(items.size(), 4u);  // the unsent echo, the album, the divider, the chip
  EXPECT_EQ(items[0].key(), "r77");
  EXPECT_EQ(items[1].key(), "s4");
  EXPECT_EQ(items[2].key(), "unread");
  EXPECT_EQ(items[3].key(), "d2026-3-7");  // 01:00 on the 7th in Shanghai
  EXPECT_EQ(chat::itemIndexOfSeq(items, 5), 1u);  // an album member finds its album
  EXPECT_EQ(chat::itemIndexOfSeq(items, 9), std::nullopt);
}

}  // namespace
