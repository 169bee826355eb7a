// Event frames read straight from their text: whatever the reader takes must come out as
// the JSON tree and ChatMessage::fromJson would give it; whatever it cannot read exactly
// it leaves to the full parser.
#include <gtest/gtest.h>

#include <random>

#include "app/chat/frame_scan.h"
#include "shared/models/json_keys.h"
#include "support/json_mutation.h"

using namespace chat;

namespace {

// The opt overloads turn an optional value into text, with "-" for a missing one, so a digest
// tells a missing string from an empty one.
std::string opt(const Boxed<Json>& v) { return v ? v->dump() : "-"; }
std::string opt(const Boxed<std::string>& v) { return v ? *v : "-"; }
template <class T>
std::string opt(const std::optional<T>& v) {
  if (!v) return "-";
  // The branch must be chosen at compile time, since std::to_string does not accept a std::string.
  if constexpr (std::is_same_v<T, std::string>) return *v;
  else return std::to_string(*v);
}

// Every field a message holds, but its arrival time (compared apart: a missing one is now).
std::string digest(const ChatMessage& m) {
  // Both readers' messages are flattened into one string, so a single comparison covers them and a
  // failure prints both in full. A field added to the message must be added here too, or a
  // difference in it goes unnoticed.
  std::string s = std::to_string(m.chatId) + "|" + std::to_string(m.seq) + "|" + m.kind + "|" + m.text + "|";
  if (m.sender) s += std::to_string(m.sender->id) + "," + m.sender->name + "," + m.sender->avatar;
  s += "|" + std::to_string(m.asChat) + opt(m.senderChat) + opt(m.forward) + opt(m.groupedId) + opt(m.location) +
       opt(m.contact) + opt(m.dice) + opt(m.service) + opt(m.call) + opt(m.preview) + opt(m.sticker) + opt(m.card) +
       opt(m.signature) + opt(m.markup) + opt(m.randomId) + opt(m.replyToSeq) + opt(m.views);
  for (const auto& e : m.entities)
    s += "|e" + e.type + std::to_string(e.offset) + "/" + std::to_string(e.length) + opt(e.url) + opt(e.userId) +
         opt(e.language);
  for (const auto& x : m.media) {
    s += "|m" + std::to_string(x.id) + x.kind + x.url + std::to_string(x.w) + "x" + std::to_string(x.h) + "," +
         std::to_string(x.size) + x.mime + x.name + std::to_string(x.durationMs) + opt(x.thumb) + "~";
    for (int64_t v : x.waveform) s += std::to_string(v) + ",";
  }
  for (const auto& r : m.reactions) s += "|r" + r.emoji + std::to_string(r.count) + std::to_string(r.me);
  if (m.replyTo) s += "|reply" + std::to_string(m.replyTo->seq) + m.replyTo->preview;
  // Of a poll only the question and the number of options are compared.
  if (m.poll) s += "|poll" + m.poll->question + std::to_string(m.poll->options.size());
  s += "|" + std::to_string(m.silent) + std::to_string(m.pinned) + (m.editedAt ? lenient::utcIso(*m.editedAt) : "-");
  return s;
}

// A small payload's keys as the event reads them from the tree.
std::string fieldsDigest(const EventFields& f) {
  std::string s = opt(f.seq) + "|" + opt(f.userId) + "|" + opt(f.actor) + "|" + opt(f.views) + "|" + f.emoji + "|" +
                  std::to_string(f.added) + std::to_string(f.pinned) + "|";
  for (int64_t n : f.seqs) s += std::to_string(n) + ",";
  for (const auto& [emoji, count] : f.reactions) s += "|" + emoji + "=" + std::to_string(count);
  return s;
}

std::string treeFieldsDigest(const Json& data) {
  using namespace lenient;
  // Builds the expected fields from the parsed tree, as the reference for the reader's own fields.
  // Both go through fieldsDigest, so the two sides are written out alike.
  EventFields f;
  f.seq = json_keys::truncatedOf(at(data, "seq"));
  f.userId = json_keys::truncatedOf(at(data, "user_id"));
  f.actor = json_keys::truncatedOf(at(data, "actor"));
  f.views = json_keys::truncatedOf(at(data, "views"));
  f.emoji = _str(at(data, "emoji"));
  // Only a literal true counts. A number such as "pinned":1 differs in type from the boolean and
  // gives false.
  f.added = at(data, "added") == Json(true);
  f.pinned = at(data, "pinned") == Json(true);
  // A missing list, or a value that is no array, leaves the sequences empty.
  if (const Json& seqs = at(data, "seqs"); seqs.is_array())
    for (const auto& n : seqs) f.seqs.push_back(json_keys::truncatedOf(n).value_or(-999));
  // Entries without an emoji or a count are kept with the defaults of the lenient readers, so the
  // number of reactions must agree as well.
  if (const Json& list = at(data, "reactions"); list.is_array())
    for (const auto& r : list) f.reactions.emplace_back(_str(at(r, "emoji")), _int(at(r, "count")));
  return fieldsDigest(f);
}

// The reader's outcome for `text` checked against the tree's. True when it took the frame.
bool agreesWithTree(const std::string& text) {
  // A refused frame returns false and is no failure here, since the full parser handles it. A
  // frame that was taken returns true even when a comparison fails, so callers can count how many
  // were taken while mismatches are reported as test failures.
  const std::optional<EventFrame> ev = readEventFrame(text);
  // With exceptions off, broken text gives a discarded value, which is no object. Taking such a
  // frame therefore fails the next check instead of throwing.
  const Json frame = Json::parse(text, nullptr, false);
  if (!ev) return false;
  EXPECT_TRUE(frame.is_object()) << text;
  if (!frame.is_object()) return true;
  EXPECT_EQ(lenient::_str(lenient::at(frame, "t")), "ev") << text;
  EXPECT_EQ(json_keys::truncatedOf(lenient::at(frame, "chat_id")), ev->chatId) << text;
  EXPECT_EQ(json_keys::truncatedOf(lenient::at(frame, "pts")), ev->pts) << text;
  EXPECT_EQ(lenient::_str(lenient::at(frame, "type")), ev->type) << text;
  const Json& data = lenient::at(frame, "data");
  EXPECT_TRUE(data.is_object()) << text;
  // Only msg and edit carry a whole message. The other types come either as fields read in place
  // or as a data tree, and each form has its own comparison.
  if (ev->type != "msg" && ev->type != "edit") {
    if (ev->fields) {
      EXPECT_EQ(fieldsDigest(*ev->fields), treeFieldsDigest(data)) << text;
    } else {
      EXPECT_EQ(ev->data, data) << text;
    }
    return true;
  }
  EXPECT_EQ(ev->senderId, json_keys::truncatedOf(lenient::at(lenient::at(data, "sender"), "id"))) << text;
  ChatMessage tree;
  try {
    // The tree's reader throws when a strict key has the wrong type. The fast reader must refuse
    // the same payload, so having taken it is a failure.
    tree = ChatMessage::fromJson(data);
  } catch (const FormatError&) {
    ADD_FAILURE() << "taken, though the tree refuses it: " << text;
    return true;
  }
  EXPECT_EQ(digest(*ev->message), digest(tree)) << text;
  // Without a readable created_at both readers use the current time, taken at slightly different
  // moments. Exact equality would then fail by chance, so up to five seconds are allowed.
  if (lenient::_time(lenient::at(data, "created_at")))
    EXPECT_EQ(ev->message->createdAt, tree.createdAt) << text;
  else
    EXPECT_LT(std::chrono::abs(ev->message->createdAt - tree.createdAt), std::chrono::seconds(5)) << text;
  return true;
}

constexpr const char* kFrame =
    R"({"t":"ev","chat_id":17,"pts":420,"type":"msg","data":{"chat_id":17,"seq":417,"kind":"text",)"
    R"("sender":{"id":3,"name":"用户3","avatar":"a.png"},"text":"第 417 条 \"引号\"\n\u4e2d\ud83d\ude00",)"
    R"("entities":[{"type":"bold","offset":0,"length":3}],"media":[{"id":9,"kind":"photo","w":640,"h":480,"url":"/m/9"}],)"
    R"("reply_to":{"seq":2,"sender_name":"甲","preview":"早"},"reply_to_seq":2,"forward":{"from":"乙"},)"
    R"("grouped_id":"g1","reactions":[{"emoji":"👍","count":2,"me":true}],"views":5,"silent":true,)"
    R"("edited_at":"2025-03-07T09:06:00Z","created_at":"2025-03-07T09:05:00Z","random_id":"r1"}})";

TEST(ChatFrameScan, TakesPlainFramesAsTheTreeReadsThem) {
  const std::vector<std::string> taken = {
      kFrame,
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"seq":3,"text":"hi","sender":null,"created_at":"x"}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"edit","data":{"chat_id":"7","seq":-3,"sender":{"id":"5","username":"u"}}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"sender":{"name":"无号"},"entities":[],"media":[]}})",
      R"( { "pts" : 2 , "type" : "react" , "chat_id" : 1 , "extra" : [1.5e3, {"a": null}] , "t" : "ev" ,)"
      R"( "data" : {"seq": 4, "emoji": "\u2764", "added": true} } )",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"read","data":{}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"read","data":{"user_id":3,"seq":9}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"views","data":{"seq":9,"views":1200,"extra":{"x":[1,2]}}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"pin","data":{"seqs":[4,-5,6],"pinned":true}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"pin","data":{"seqs":[],"pinned":false}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"react","data":{"seq":4,"actor":3,"emoji":"👍","added":false,)"
      R"("reactions":[{"emoji":"👍","count":2,"me":true},{"count":1},{}]}})",
      // Payloads the tree reads instead: a float, a text number, a null, a repeated key.
      R"({"t":"ev","chat_id":1,"pts":2,"type":"views","data":{"seq":9.7,"views":"12"}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"pin","data":{"seqs":[1,null],"pinned":1}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"react","data":{"seq":4,"reactions":[{"emoji":"a","emoji":"b"}]}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"read","data":{"user_id":null,"seq":3}})",
      // Entities and media with every key, and ones the tree reads (a null url, a float).
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"seq":5,"entities":[{"type":"text_mention","offset":1,)"
      R"("length":2,"user_id":7,"url":"https://a","language":"go","x":[]}],"media":[{"id":1,"kind":"voice","w":0,)"
      R"("h":3,"size":99,"mime":"audio/ogg","name":"v.ogg","duration_ms":1500,"waveform":[1,2,30],"url":"/m",)"
      R"("thumb":"/t"}]}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"entities":[{"type":"url","url":null}],)"
      R"("media":[{"id":1.5,"waveform":[0.5,"2"]}]}})",
  };
  // Being taken is required as well as agreeing: a reader that refused everything would otherwise
  // pass.
  for (const auto& text : taken) EXPECT_TRUE(agreesWithTree(text)) << text;
  // The small payloads above are read in place; the floats and nulls are not.
  EXPECT_TRUE(readEventFrame(taken[7])->fields);
  // The indices are positions in the list above: 7 is the views payload with an extra key and 10
  // the reaction with three entries, while 11 holds 9.7 and a text number and 14 a null user id.
  // An entry inserted before them would shift what is checked here.
  EXPECT_TRUE(readEventFrame(taken[10])->fields);
  EXPECT_FALSE(readEventFrame(taken[11])->fields);
  EXPECT_FALSE(readEventFrame(taken[14])->fields);

  // Left to the full parser: not an event, numbers it does not take, repeated keys, a
  // broken text, a payload that is no object, a strict key of the wrong type.
  const std::vector<std::string> left = {
      R"({"t":"ready"})",
      R"({"t":"ev","chat_id":1.0,"pts":2,"type":"msg","data":{}})",
      R"({"t":"ev","chat_id":1,"pts":"2","type":"msg","data":{}})",
      R"({"t":"ev","chat_id":1,"pts":2,"pts":3,"type":"msg","data":{}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"seq":1,"seq":2}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{},})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{}} x)",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":[]})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"text":"\ud83d"}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"text":"\x"}})",
      R"({"t":"ev","chat_id":1,"pts":2,"type":"msg","data":{"random_id":5}})",
      R"({"t":"ev","chat_id":1,"pts":12345678901234567890,"type":"msg","data":{}})",
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"type\":\"msg\",\"data\":{\"text\":\"\xff\"}}",
      // Bytes that are not UTF-8 anywhere: a key, a value passed over, a cut character.
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"type\":\"read\",\"data\":{\"x\xff\":1}}",
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"extra\":[\"\xc3\"],\"type\":\"read\",\"data\":{}}",
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"type\":\"msg\",\"data\":{\"text\":\"\xe4\xb8\"}}",
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"type\":\"msg\",\"data\":{\"text\":\"a\tb\"}}",
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"type\":\"msg\",\"data\":{\"text\":\"abcdefghijklm\x01n\"}}",
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"type\":\"msg\",\"data\":{\"text\":\"abcdefghijklmnopq\x80\"}}",
  };
  for (const auto& text : left) EXPECT_FALSE(readEventFrame(text)) << text;
}

TEST(ChatFrameScan, MutatedFramesAgreeWithTheTree) {
  // Carries keys that the reaction samples above do not use, such as seqs, views and pinned, so
  // the damage reaches every field of the small payloads but the user id.
  const std::string reaction =
      R"({"t":"ev","chat_id":3,"pts":8,"type":"react","data":{"seq":4,"actor":3,"emoji":"👍","added":true,)"
      R"("reactions":[{"emoji":"👍","count":2},{"emoji":"❤","count":1}],"seqs":[1,2],"views":3,"pinned":true}})";
  for (const std::string& text : {std::string(kFrame), reaction}) {
    const json_mutation::Json fixture = json_mutation::Json::parse(text);
    // The seed is fixed and set again for each frame, so a failing round can be repeated and does
    // not depend on the frame before it.
    std::mt19937 rng(20250307);
    int took = 0;
    for (int i = 0; i < 4000; ++i) {
      // Each round starts from a fresh copy, so damage does not pile up over the rounds.
      std::optional<json_mutation::Json> j = fixture;
      // Every tenth round, 400 of the 4000, damages the text instead of the tree. That may leave
      // nothing that parses, and such a round is skipped.
      if (i % 10 == 0) j = json_mutation::mutateText(fixture, rng);
      else json_mutation::mutate(*j, rng);
      if (!j) continue;
      // A mutated string may hold bytes that are not UTF-8, on which dump would throw by default.
      // The replace handler writes a substitute character instead, so the round still yields a
      // frame.
      if (agreesWithTree(j->dump(-1, ' ', false, json_mutation::Json::error_handler_t::replace))) ++took;
    }
    // Most damage stays within what the reader takes; the rest went to the tree.
    EXPECT_GT(took, 1000) << text;
    // The two bounds guard the test itself. Too few taken frames would mean that hardly anything
    // was compared, and 4000 would mean that no round was skipped or refused.
    EXPECT_LT(took, 4000) << text;
  }
}

}  // namespace
