// The chat records: lenient readers, strict keys, the rules records carry (merge, absorb,
// folders, presence), the timeline's operations, and every parser under 10,000
// mutations of its fixture giving a record or a FormatError and nothing else.
#include <gtest/gtest.h>

#include <random>

#include "app/chat/models.h"
#include "app/chat/timeline.h"
#include "support/record_table.h"
#include "runtime/kv_clock.h"
#include "support/json_mutation.h"
#include "support/main_loop.h"

using namespace chat;
using record_table::kMissing;
using record_table::Row;

namespace {

Json j(const char* text) { return Json::parse(text); }

// The lenient readers convert where a value has a plain meaning and otherwise give the fallback;
// they do not throw. The cases below mark where that line runs.
TEST(ChatLenient, Readers) {
  using namespace lenient;
  EXPECT_EQ(_int(Json(12)), 12);
  // Numbers are cut towards zero, not rounded: 12.9 gives 12 and -12.9 gives -12.
  EXPECT_EQ(_int(Json(12.9)), 12);
  EXPECT_EQ(_int(Json(-12.9)), -12);
  // Text may carry spaces around it, a sign and a hexadecimal prefix. Text with a fraction is not
  // an integer, though, so "12.5" gives the fallback while the number 12.5 would be cut.
  EXPECT_EQ(_int(Json(" +12 ")), 12);
  EXPECT_EQ(_int(Json("-0x1f")), -31);
  EXPECT_EQ(_int(Json("12.5"), 7), 7);
  EXPECT_EQ(_int(Json(), 7), 7);
  EXPECT_EQ(_int(Json(true), 7), 7);
  // Values outside the range of a 64-bit integer give the fallback, as a number or as text.
  // Converting such a floating-point number directly would be undefined in C++.
  EXPECT_EQ(_int(Json(1e300), 7), 7);
  EXPECT_EQ(_int(Json("99999999999999999999"), 7), 7);
  EXPECT_EQ(_str(Json(5)), "5");
  EXPECT_EQ(_str(Json(true)), "true");
  EXPECT_EQ(_str(Json(), "d"), "d");
  EXPECT_TRUE(_map(Json::array()).empty());
  EXPECT_FALSE(_time(Json("yesterday")));
  EXPECT_FALSE(_time(Json(5)));
  // Microseconds must survive reading and writing. Six digits are written when they are needed,
  // and three when the time has none, as the last check shows.
  const auto t = _time(Json("2025-03-07T01:05:00.000250Z"));
  ASSERT_TRUE(t);
  EXPECT_EQ(utcIso(*t), "2025-03-07T01:05:00.000250Z");
  EXPECT_EQ(utcIso(*_time(Json("2025-03-07T01:05:00Z"))), "2025-03-07T01:05:00.000Z");
}

// Shows which keys are forgiving and which are strict: kind and seq accept odd types, while
// optional texts such as random_id and signature must be text or null, or the whole message is
// refused.
TEST(ChatRecords, MessageTable) {
  const Json base = j(R"({"chat_id":5,"seq":9,"kind":"photo","text":"hi","sender":{"id":3,"name":"A"}})");
  // Each row changes the named keys of the base record; kMissing takes a key out. A row without a
  // check function expects the parser to refuse the record.
  record_table::run<ChatMessage>(base, {
      {"empty", {{"chat_id", kMissing}, {"seq", kMissing}, {"kind", kMissing}, {"text", kMissing}, {"sender", kMissing}},
       [](const ChatMessage& m) {
         EXPECT_EQ(m.chatId, 0);
         EXPECT_EQ(m.kind, "text");
         EXPECT_FALSE(m.sender);
         EXPECT_EQ(m.localStatus, LocalStatus::sent);
         // A message without a creation time gets the current one. The five seconds allow for the
         // time between parsing and this check.
         EXPECT_LE(std::chrono::abs(m.createdAt - kv_clock::now()), std::chrono::seconds(5));
       }},
      {"kind null and number", {{"kind", nullptr}}, [](const ChatMessage& m) { EXPECT_EQ(m.kind, "text"); }},
      {"kind 5", {{"kind", 5}}, [](const ChatMessage& m) { EXPECT_EQ(m.kind, "5"); }},
      {"text seq and float seq", {{"seq", "12"}}, [](const ChatMessage& m) { EXPECT_EQ(m.seq, 12); }},
      {"float seq", {{"seq", 12.9}}, [](const ChatMessage& m) { EXPECT_EQ(m.seq, 12); }},
      {"only integers count", {{"reply_to_seq", "12"}, {"views", 3.0}},
       [](const ChatMessage& m) { EXPECT_FALSE(m.replyToSeq); EXPECT_FALSE(m.views); }},
      {"bad times", {{"created_at", "yesterday"}, {"edited_at", "yesterday"}},
       [](const ChatMessage& m) { EXPECT_FALSE(m.editedAt); }},
      {"random_id number fails", {{"random_id", 123}}, nullptr},
      {"random_id null", {{"random_id", nullptr}}, [](const ChatMessage& m) { EXPECT_FALSE(m.randomId); }},
      {"grouped_id object fails", {{"grouped_id", Json::object()}}, nullptr},
      {"signature number fails", {{"signature", 1}}, nullptr},
      {"sender username fails", {{"sender", j(R"({"id":1,"username":5})")}}, nullptr},
      {"entity url fails", {{"entities", j(R"([{"type":"text_link","url":5}])")}}, nullptr},
      {"media thumb fails", {{"media", j(R"([{"id":1,"thumb":[]}])")}}, nullptr},
      {"waveform", {{"media", j(R"([{"waveform":[3,4.7,"5","x",null]}])")}},
       [](const ChatMessage& m) { EXPECT_EQ(m.media[0].waveform, (std::vector<int64_t>{3, 4, 5, 0, 0})); }},
      {"poll defaults", {{"poll", j(R"({"options":[{"text":"a","votes":"3"},7]})")}},
       [](const ChatMessage& m) {
         EXPECT_TRUE(m.poll->anonymous);
         // Votes written as text count as unknown, not as 3. The option given as a bare 7 is kept
         // as an empty option, so later options keep their index.
         EXPECT_FALSE(m.poll->options[0].votes);
         EXPECT_EQ(m.poll->options[1].text, "");
       }},
  });
}

TEST(ChatRecords, SignedAddressesEntitiesAndCopies) {
  auto signedUrl = [](const char* u) { return MediaInfo::urlIsSigned(u); };
  // An address counts as signed when its query has a `u` parameter, in any position, or when its
  // path begins with /img/. The same folder further inside another host's address does not count.
  EXPECT_TRUE(signedUrl("/media/9?u=x"));
  EXPECT_TRUE(signedUrl("/media/9?a=1&u=x"));
  EXPECT_TRUE(signedUrl("/img/a.jpg"));
  EXPECT_FALSE(signedUrl("/media/9"));
  EXPECT_FALSE(signedUrl("https://x.com/a/img/b.jpg"));
  EXPECT_EQ(MsgEntity::fromJson(j(R"({"type":"bold","offset":1,"length":2})")).toJson().dump(),
            R"({"type":"bold","offset":1,"length":2})");
  // The keys come out in a fixed order whatever the input order was. Offset and length are written
  // even when missing from the input, while the optional keys appear only when set.
  EXPECT_EQ(MsgEntity::fromJson(j(R"({"language":"c","url":"u","user_id":4,"type":"pre"})")).toJson().dump(),
            R"({"type":"pre","offset":0,"length":0,"url":"u","user_id":4,"language":"c"})");
  MessagePtr failed = ChatMessage::fromJson(Json::object()).copyWith({.localStatus = LocalStatus::failed, .localError = "x"});
  // Fields not named in copyWith keep their value, even when the status changes to sent. A caller
  // that wants the error gone has to clear it itself.
  MessagePtr again = failed->copyWith({.localStatus = LocalStatus::sent});
  EXPECT_EQ(again->localError, "x");
}

TEST(ChatRecords, PollResults) {
  const PollInfo open = PollInfo::fromJson(j(R"({"options":[{"text":"a"},{"text":"b"},{"text":"c","votes":1}]})"));
  // The user has not voted and the poll is open, so the counts per option are held back and only
  // the number of voters is taken over.
  PollInfo merged = open.mergeResults(j(R"({"counts":[5,2],"total_voters":7})"));
  EXPECT_FALSE(merged.options[0].votes);
  EXPECT_EQ(merged.totalVoters, 7);
  PollInfo voted = open;
  voted.myVotes = {0};
  // After a vote the counts apply by position. Two counts for three options leave the third at its
  // earlier 1, and a total that is not a number becomes 0.
  merged = voted.mergeResults(j(R"({"counts":[5,2],"total_voters":"x"})"));
  EXPECT_EQ(merged.options[0].votes, 5);
  EXPECT_EQ(merged.options[1].votes, 2);
  EXPECT_EQ(merged.options[2].votes, 1);
  EXPECT_EQ(merged.totalVoters, 0);
  // Closing the poll shows the counts even to someone who did not vote. Only a real true closes
  // it: the text "yes" below leaves the poll open and the counts hidden.
  merged = open.mergeResults(j(R"({"closed":true,"counts":[1]})"));
  EXPECT_TRUE(merged.closed);
  EXPECT_EQ(merged.options[0].votes, 1);
  merged = open.mergeResults(j(R"({"closed":"yes","counts":[1]})"));
  EXPECT_FALSE(merged.closed);
  EXPECT_FALSE(merged.options[0].votes);
}

TEST(ChatRecords, ChatAbsorbMergeAndRights) {
  ChatInfo held = ChatInfo::fromJson(j(R"({"id":1,"last_seq":9,"pts":9,"unread":4,"last_message":{"seq":9},"title":"a"})"));
  EXPECT_EQ(ChatInfo::fromJson(Json::object()).type, "private");
  // The incoming record is older, with pts 3 against 9. The counters must not go back, and unread
  // stays with them, but the title is still taken over. The missing last_message does not erase
  // the held one.
  held.absorb(ChatInfo::fromJson(j(R"({"id":1,"last_seq":5,"pts":3,"unread":0,"title":"b"})")));
  EXPECT_EQ(held.lastSeq, 9);
  EXPECT_EQ(held.pts, 9);
  EXPECT_EQ(held.unread, 4);
  EXPECT_EQ(held.title, "b");
  ASSERT_TRUE(held.lastMessage);
  MyState my = MyState::fromJson(j(R"({"muted_until":"2099-01-01T00:00:00Z","last_read_seq":9,"pinned_rank":2})"));
  EXPECT_TRUE(my.muted());
  // An explicit null clears the mute, while the read position only moves forward, so 5 does not
  // replace 9. A rank given as text is no rank, and the chat loses its pin.
  my.merge(j(R"({"muted_until":null,"last_read_seq":5,"pinned_rank":"3"})"));
  EXPECT_FALSE(my.muted());
  EXPECT_EQ(my.lastReadSeq, 9);
  EXPECT_FALSE(my.pinnedRank);
  // A right is granted by a literal true only; neither 1 nor "true" is enough.
  ChatInfo c = ChatInfo::fromJson(j(R"({"perms":{"pin_messages":1,"send_polls":"true","in_chat":true}})"));
  EXPECT_FALSE(c.can("pin_messages"));
  EXPECT_FALSE(c.can("send_polls"));
  EXPECT_TRUE(c.can("in_chat"));
  EXPECT_THROW(ChatInfo::fromJson(j(R"({"username":5})")), FormatError);
  EXPECT_THROW(ChatInfo::fromJson(j(R"({"my":{"role":1}})")), FormatError);
  // A missing folder id is accepted, as the folder tests below rely on, but one of the wrong type
  // is refused.
  EXPECT_THROW(ChatFolder::fromJson(j(R"({"id":"1"})")), FormatError);
  // No message, no creation time: 1 January 2000, local.
  const auto epoch2000 = ChatInfo::fromJson(Json::object()).sortTime();
  EXPECT_EQ(lenient::localIso(epoch2000), "2000-01-01T00:00:00.000");
}

TEST(ChatRecords, FolderMembership) {
  auto chat = [](const char* text) { return ChatInfo::fromJson(j(text)); };
  auto folder = [](const char* rules) { return ChatFolder::fromJson(Json{{"rules", j(rules)}}); };
  const ChatInfo archived = chat(R"({"id":4,"type":"group","my":{"archived":true}})");
  const ChatInfo botChat = chat(R"({"id":5,"type":"private","peer":{"id":9,"is_bot":true}})");
  const ChatInfo contact = chat(R"({"id":6,"type":"private","peer":{"id":8,"is_contact":true}})");
  // Exclude wins over include, and include in turn wins over the rule that leaves out archived
  // chats.
  EXPECT_FALSE(folder(R"({"include":[4],"exclude":[4]})").matches(archived));
  EXPECT_TRUE(folder(R"({"include":[4]})").matches(archived));
  // Archived chats are left out unless the rule is a real false. The text "false" does not switch
  // it off.
  EXPECT_FALSE(folder(R"({"types":["group"],"exclude_archived":"false"})").matches(archived));
  EXPECT_TRUE(folder(R"({"types":["group"],"exclude_archived":false})").matches(archived));
  // A chat with a bot is private by type, yet a folder for private chats does not take it; it
  // belongs to the bot type alone.
  EXPECT_FALSE(folder(R"({"types":["private"]})").matches(botChat));
  EXPECT_TRUE(folder(R"({"types":["bot"]})").matches(botChat));
  EXPECT_TRUE(folder(R"({"types":["contacts"]})").matches(contact));
  EXPECT_FALSE(folder(R"({"types":["non_contacts"]})").matches(contact));
  // A private chat without any peer counts as one with a non-contact.
  EXPECT_TRUE(folder(R"({"types":["non_contacts"]})").matches(chat(R"({"id":7,"type":"private"})")));
  // The chat has no unread count, so it is taken as read and filtered out.
  EXPECT_FALSE(folder(R"({"types":["group"],"exclude_read":true})").matches(chat(R"({"id":8,"type":"group"})")));
}

TEST(ChatRecords, PresenceLabels) {
  test_loop::VirtualClock clock;
  // Noon of a fixed day in the pinned zone.
  kv_clock::setVirtualWall(*lenient::_time(Json("2025-03-07T12:00:00")));
  // The times carry no zone and are read as local time, so the labels can be compared with the
  // noon set above.
  auto label = [](const std::string& at) { return LastSeen::fromJson(Json{{"at", at}}).label(); };
  EXPECT_EQ(LastSeen::fromJson(j(R"({"online":true})")).label(), "在线");
  EXPECT_EQ(LastSeen::fromJson(j(R"({"approx":"week"})")).label(), "一周内在线");
  EXPECT_EQ(LastSeen::fromJson(Json::object()).label(), "很久以前在线");
  // A time half an hour ahead of the clock, as from a device that runs fast, is shown as just now
  // and not as a negative age.
  EXPECT_EQ(label("2025-03-07T12:30:00"), "刚刚在线");
  // Minutes are used below one hour. At 2 h 55 min the label changes to the clock time, with today
  // or yesterday decided by calendar day.
  EXPECT_EQ(label("2025-03-07T11:01:00"), "59 分钟前在线");
  EXPECT_EQ(label("2025-03-07T09:05:00"), "今天 09:05 在线");
  EXPECT_EQ(label("2025-03-06T09:05:00"), "昨天 09:05 在线");
  // Exactly one year earlier: the label gives month and day without the year.
  EXPECT_EQ(label("2024-03-07T09:05:00"), "3月7日 在线");
  EXPECT_THROW(LastSeen::fromJson(j(R"({"approx":5})")), FormatError);
}

TEST(ChatRecords, BotsStickersThreadsNotices) {
  const BotInfo bot = BotInfo::fromJson(j(R"({"menu_button":{"type":"x","text":"T","app_id":"a"}})"));
  // An unknown menu type is dropped without losing the button's text.
  EXPECT_FALSE(bot.menuType);
  EXPECT_EQ(bot.menuText, "T");
  EXPECT_THROW(BotInfo::fromJson(j(R"({"commands":5})")), FormatError);
  const StickerItem s = StickerItem::fromJson(Json::object());
  EXPECT_EQ(s.w, 512);
  EXPECT_EQ(s.emoji, "🙂");
  const StickerItem full = StickerItem::fromJson(j(R"({"id":1,"set_id":2,"emoji":"x","media":{"id":3,"url":"u","w":5,"h":6}})"));
  EXPECT_EQ(StickerItem::fromJson(full.toJson()), full);
  EXPECT_EQ(full.toJson().dump(), R"({"id":1,"set_id":2,"emoji":"x","media":{"id":3,"url":"u","w":5,"h":6}})");
  EXPECT_FALSE(OrderThread::fromJson(j(R"({"status":"completed"})")).active());
  EXPECT_FALSE(OrderThread::fromJson(j(R"({"status":"paid","readonly":true})")).active());
  // A thread read from something that is not an object gives an empty record, whose time is the
  // zero value and not the current time.
  EXPECT_EQ(OrderThread::fromJson(Json(5)).time(), WallTime{});
  EXPECT_THROW(OrderThread::fromJson(j(R"({"unread":"2"})")), FormatError);
  // An unreadable start time falls back to the creation time.
  EXPECT_TRUE(ServiceNotice::fromJson(j(R"({"starts_at":"x","created_at":"2025-01-01T00:00:00Z"})")).time);
  EXPECT_THROW(ServiceNotice::fromJson(j(R"({"id":"1"})")), FormatError);
  const TagsBadges tb = TagsBadges::fromJson(j(R"({"tags":["a","",3],"badges":[{"key":"k"},{"name":"n"},5]})"));
  // Only "a" remains: the empty tag and the number are dropped one by one instead of failing the
  // list. The badges are filtered in the same way.
  EXPECT_EQ(tb.tags.size(), 1u);
  EXPECT_EQ(tb.badges.size(), 1u);
}

// Builds the smallest message the timeline needs. Tests give seq 0 to local messages, which have
// no number from the server yet.
MessagePtr msg(int64_t seq, std::optional<std::string> rid = std::nullopt, LocalStatus st = LocalStatus::sent) {
  auto m = std::make_shared<ChatMessage>();
  m->seq = seq;
  m->randomId = std::move(rid);
  m->localStatus = st;
  return m;
}

std::vector<int64_t> seqsOf(const ChatTimeline& t) {
  std::vector<int64_t> out;
  for (const auto& m : t.items) out.push_back(m->seq);
  return out;
}

TEST(ChatTimeline, Operations) {
  ChatTimeline t;
  EXPECT_FALSE(t.indexOfSeq(3));
  // The normal shape of a timeline: server messages in rising order, then local ones with seq 0 at
  // the end.
  t.items = {msg(3), msg(5), msg(8), msg(0, "r1", LocalStatus::sending), msg(0, "r2", LocalStatus::failed)};
  EXPECT_EQ(t.indexOfSeq(5), 1u);
  EXPECT_FALSE(t.indexOfSeq(4));
  EXPECT_FALSE(t.indexOfSeq(9));
  // 6 goes between 5 and 8, 9 goes behind 8 but before the local messages, and 2 goes to the
  // front.
  t.upsert(msg(6));
  t.upsert(msg(9));
  t.upsert(msg(2));
  EXPECT_EQ(seqsOf(t), (std::vector<int64_t>{2, 3, 5, 6, 8, 9, 0, 0}));
  t.upsert(msg(10, "r1"));  // the sending echo goes, the server copy takes its place
  t.upsert(msg(11, "r2"));  // so does a failed one
  EXPECT_EQ(seqsOf(t), (std::vector<int64_t>{2, 3, 5, 6, 8, 9, 10, 11}));
  MessagePtr replacement = msg(5);
  t.upsert(replacement);
  // Compares pointers, so this checks that the old message was really exchanged and not just found
  // equal.
  EXPECT_EQ(t.bySeq(5), replacement);
  t.upsert(msg(11, "r2"));  // a sent message of that random_id is replaced by seq only
  EXPECT_EQ(t.items.size(), 8u);
  t.items.push_back(msg(0, "r3", LocalStatus::sending));
  // The limit is included, so 2, 3 and 5 go. The local message stays although its seq 0 is below
  // 5.
  t.clearUpTo(5);
  EXPECT_EQ(seqsOf(t), (std::vector<int64_t>{6, 8, 9, 10, 11, 0}));
  t.clearUpTo(0);
  t.removeSeqs({8, 10});
  t.removeSeqs({});
  EXPECT_EQ(seqsOf(t), (std::vector<int64_t>{6, 9, 11, 0}));
  t.items = {msg(7), msg(3), msg(5)};  // out of order: the scan still finds them
  EXPECT_EQ(t.indexOfSeq(3), 1u);
  EXPECT_EQ(t.indexOfSeq(7), 0u);
}

// The remembered order saves scans only: every answer and every insertion is the one the
// plain algorithm gives (bisection, then a scan from the start), also after the window
// was changed from outside, in order or not.
TEST(ChatTimeline, SameAnswersAsThePlainAlgorithm) {
  // A second, simpler timeline that defines the right answers. It remembers nothing between calls,
  // so changes made from outside cannot mislead it.
  struct Plain {
    std::vector<MessagePtr> items;
    std::optional<size_t> indexOfSeq(int64_t seq) const {
      // Signed numbers are needed because high starts at -1 for an empty list and may fall below
      // zero.
      for (int64_t low = 0, high = static_cast<int64_t>(items.size()) - 1; high >= low;) {
        const int64_t mid = (low + high) / 2, s = items[mid]->seq;
        if (s == seq && s != 0) return mid;
        // A zero marks a local message. Those stand at the end, so the search goes left even
        // though 0 is smaller than the number sought.
        if (s == 0 || s > seq) high = mid - 1;
        else low = mid + 1;
      }
      // Reached when bisection finds nothing, which also happens in a list out of order. With [7,
      // 3, 5], a search for 7 goes right from 3 and misses it; this scan finds it at index 0.
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->seq == seq) return i;
      return std::nullopt;
    }
    void upsert(MessagePtr m) {
      // The unsent message goes first, because removing it shifts the positions the next lookup
      // returns.
      if (m->randomId)
        std::erase_if(items, [&](const MessagePtr& x) { return x->localStatus != LocalStatus::sent && x->randomId == m->randomId; });
      if (auto i = indexOfSeq(m->seq)) {
        items[*i] = m;
        return;
      }
      // Inserts before the first larger number or the first local message: 4 put into [3, 5, 0]
      // lands before 5, and 9 before the 0.
      items.insert(std::find_if(items.begin(), items.end(), [&](const MessagePtr& x) { return x->seq == 0 || x->seq > m->seq; }), m);
    }
  };
  // The seed is fixed and numbers are reduced with a plain remainder, so a failing step can be
  // repeated on any platform.
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  ChatTimeline t;
  Plain p;
  for (int step = 0; step < 20000; ++step) {
    // Numbers run from -2 to 57 with extra zeros, so lookups also meet negative numbers and the 0
    // shared by local messages.
    const int64_t seq = pick(12) == 0 ? 0 : pick(60) - 2;
    switch (pick(10)) {
      case 0:  // changed from outside: an element replaced, in order or not
        if (!t.items.empty()) {
          const size_t k = pick(static_cast<int>(t.items.size()));
          // Both lists get the same object, since they are later compared by pointer.
          t.items[k] = p.items[k] = msg(seq);
        }
        break;
      case 1:  // an echo appended
        t.items.push_back(msg(0, "r" + std::to_string(pick(4)), LocalStatus::sending));
        p.items.push_back(t.items.back());
        break;
      case 2:
        if (pick(20) == 0) {  // a fresh page
          t.items.clear();
          for (int64_t s = pick(10) + 1; s < 40; s += pick(3) + 1) t.items.push_back(msg(s));
          p.items = t.items;
        } else {
          t.removeSeqs({seq});
          // Numbers below 1 remove nothing. Otherwise removing 0 would take out all local
          // messages.
          std::erase_if(p.items, [&](const MessagePtr& x) { return x->seq >= 1 && x->seq == seq; });
        }
        break;
      case 3:
      case 4: {
        // The ids come from the same four names the echoes use, so a server copy often meets an
        // unsent message with its random_id.
        const MessagePtr m = msg(seq, pick(4) == 0 ? std::optional("r" + std::to_string(pick(4))) : std::nullopt);
        t.upsert(m);
        p.upsert(m);
        break;
      }
      default:
        ASSERT_EQ(t.indexOfSeq(seq), p.indexOfSeq(seq)) << "step " << step << " seq " << seq;
    }
    // Checked after each step, lookups included, so a difference is reported at the step that
    // caused it.
    ASSERT_EQ(t.items, p.items) << "step " << step;
  }
}

// ---- 10,000 mutations per parser

using Parser = std::function<void(const Json&)>;
// Hides the record type behind a function, so that one test body can serve all the parsers.
struct Target {
  const char* name;
  const char* fixture;
  Parser parse;
};
// GoogleTest finds this function by its name and prints the target's name in place of the raw
// bytes of the struct.
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

template <class R>
Target target(const char* name, const char* fixture) {
  // The record is thrown away: what counts is only whether parsing returns or throws.
  return {name, fixture, [](const Json& v) { (void)R::fromJson(v); }};
}

class ChatRecordMutation : public ::testing::TestWithParam<Target> {};

TEST_P(ChatRecordMutation, OnlyRecordsOrFormatErrors) {
  const Target& t = GetParam();
  const Json fixture = Json::parse(t.fixture);
  // The unchanged fixture must be accepted first. Otherwise the refusals counted below could come
  // from the fixture and not from the mutations.
  ASSERT_NO_THROW(t.parse(fixture));
  const auto outcome = json_mutation::run(fixture, t.parse);
  // Both outcomes must really occur. A parser that accepted everything, or refused nearly
  // everything, would otherwise pass without having been tested.
  EXPECT_GT(outcome.parsed, 100);
  EXPECT_GT(outcome.refused, 10);
}

// Each fixture includes optional and nested keys, strict ones among them, because a mutation can
// only damage what is present. The names become part of the test names, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ChatRecords, ChatRecordMutation,
    ::testing::Values(
        target<ChatMessage>("ChatMessage", R"({"chat_id":1,"seq":2,"kind":"poll","sender":{"id":3,"name":"n","username":"u"},
          "text":"t","entities":[{"type":"pre","offset":0,"length":1,"url":"u","user_id":1,"language":"c"}],
          "media":[{"id":1,"kind":"photo","url":"/img/a","thumb":"t","waveform":[1,2]}],"reply_to":{"seq":1,"deleted":true},
          "reply_to_seq":1,"grouped_id":"g","poll":{"options":[{"text":"a","votes":1}],"my_votes":[0],"close_at":"2025-01-01T00:00:00Z"},
          "signature":"s","reactions":[{"emoji":"x","count":2,"me":true}],"views":3,"created_at":"2025-01-01T00:00:00Z",
          "random_id":"r","service":{"action":"pin"}})"),
        target<ChatInfo>("ChatInfo", R"({"id":1,"type":"group","username":"u","my":{"role":"owner","muted_until":"2025-01-01T00:00:00Z",
          "pinned_rank":1,"draft":{"text":"d"}},"perms":{"in_chat":true},"peer":{"id":2,"username":"p","public_id":"x",
          "last_seen":{"approx":"week"},"tags":["a"],"badges":[{"key":"k"}]},"last_message":{"seq":3,"random_id":"r"}})"),
        target<ChatUser>("ChatUser", R"({"id":2,"username":"p","public_id":"x","last_seen":{"online":true,"approx":"week"},"badges":[{"key":"k"}]})"),
        target<ChatFolder>("ChatFolder", R"({"id":1,"title":"t","rules":{"include":[1],"types":["bot"]}})"),
        target<BotInfo>("BotInfo", R"({"name":"b","username":"u","commands":[{"command":"c"}],"menu_button":{"type":"web_app","app":{"name":"a"}}})"),
        target<StickerSetInfo>("StickerSetInfo", R"({"id":1,"cover":{"id":2},"stickers":[{"id":3,"media":{"id":4}}]})"),
        target<OrderThread>("OrderThread", R"({"order_no":"A","last":{"kind":"image","created_at":"2025-01-01T00:00:00Z"},"unread":2,"updated_at":"x"})"),
        target<ServiceNotice>("ServiceNotice", R"({"id":1,"title":"t","starts_at":"2025-01-01T00:00:00Z"})")),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
