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

std::string opt(const Boxed<Json>& v) { return v ? v->dump() : "-"; }
std::string opt(const Boxed<std::string>& v) { return v ? *v : "-"; }
template <class T>
std::string opt(const std::optional<T>& v) {
  if (!v) return "-";
  if constexpr (std::is_same_v<T, std::string>) return *v;
  else return std::to_string(*v);
}

// Every field a message holds, but its arrival time (compared apart: a missing one is now).
std::string digest(const ChatMessage& m) {
  std::string s = std::to_string(m.chatId) + "|" + std::to_string(m.seq) + "|" + m.kind + "|" + m.text + "|";
  if (m.sender) s += std::to_string(m.sender->id) + "," + m.sender->name + "," + m.sender->avatar;
  s += "|" + std::to_string(m.asChat) + opt(m.senderChat) + opt(m.forward) + opt(m.groupedId) + opt(m.location) +
       opt(m.contact) + opt(m.dice) + opt(m.service) + opt(m.call) + opt(m.preview) + opt(m.sticker) + opt(m.card) +
       opt(m.signature) + opt(m.markup) + opt(m.randomId) + opt(m.replyToSeq) + opt(m.views);
  for (const auto& e : m.entities) s += "|e" + e.type + std::to_string(e.offset) + "/" + std::to_string(e.length) + opt(e.url);
  for (const auto& x : m.media) s += "|m" + std::to_string(x.id) + x.kind + x.url + std::to_string(x.w);
  for (const auto& r : m.reactions) s += "|r" + r.emoji + std::to_string(r.count) + std::to_string(r.me);
  if (m.replyTo) s += "|reply" + std::to_string(m.replyTo->seq) + m.replyTo->preview;
  if (m.poll) s += "|poll" + m.poll->question + std::to_string(m.poll->options.size());
  s += "|" + std::to_string(m.silent) + std::to_string(m.pinned) + (m.editedAt ? lenient::utcIso(*m.editedAt) : "-");
  return s;
}

// The reader's outcome for `text` checked against the tree's. True when it took the frame.
bool agreesWithTree(const std::string& text) {
  const std::optional<EventFrame> ev = readEventFrame(text);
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
  if (ev->type != "msg" && ev->type != "edit") {
    EXPECT_EQ(ev->data, data) << text;
    return true;
  }
  EXPECT_EQ(ev->senderId, json_keys::truncatedOf(lenient::at(lenient::at(data, "sender"), "id"))) << text;
  ChatMessage tree;
  try {
    tree = ChatMessage::fromJson(data);
  } catch (const FormatError&) {
    ADD_FAILURE() << "taken, though the tree refuses it: " << text;
    return true;
  }
  EXPECT_EQ(digest(*ev->message), digest(tree)) << text;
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
  };
  for (const auto& text : taken) EXPECT_TRUE(agreesWithTree(text)) << text;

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
      "{\"t\":\"ev\",\"chat_id\":1,\"pts\":2,\"type\":\"msg\",\"data\":{\"text\":\"a\tb\"}}",
  };
  for (const auto& text : left) EXPECT_FALSE(readEventFrame(text)) << text;
}

TEST(ChatFrameScan, MutatedFramesAgreeWithTheTree) {
  const json_mutation::Json fixture = json_mutation::Json::parse(kFrame);
  std::mt19937 rng(20250307);
  int took = 0;
  for (int i = 0; i < 4000; ++i) {
    std::optional<json_mutation::Json> j = fixture;
    if (i % 10 == 0) j = json_mutation::mutateText(fixture, rng);
    else json_mutation::mutate(*j, rng);
    if (!j) continue;
    if (agreesWithTree(j->dump(-1, ' ', false, json_mutation::Json::error_handler_t::replace))) ++took;
  }
  // Most damage stays within what the reader takes; the rest went to the tree.
  EXPECT_GT(took, 1000);
  EXPECT_LT(took, 4000);
}

}  // namespace
