/*
 * Turns the named chat fixtures into the client's own records. It fills in the JSON fields that a
 * fixture leaves out and runs the result through the client's parser, so tests work on parsed
 * records and not on hand-built ones. message() does this for one name, and messages() and album()
 * are built on it. knowSenders() is different: it writes to the shared chat store, so its effect
 * outlasts the call.
 */
#include "rows_fixture.h"

#include "app/chat/store.h"

namespace rows {

using chat::Json;
using chat_fixtures::From;

MessagePtr message(const std::string& name, int64_t seq) {
  const auto& all = chat_fixtures::all();
  int64_t place = 0;
  // Places count from 1, because seq 0 stands for a message that has not been sent.
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) place = int64_t(i) + 1;
  const auto& f = chat_fixtures::byName(name);
  Json j = f.fields;
  const int64_t id = f.from == From::me ? chat_fixtures::kMe : f.from == From::ann ? chat_fixtures::kAnn : chat_fixtures::kBob;
  j["chat_id"] = 1;
  // An unsent echo gets 0 even when the caller passes a seq. For a sent message a given seq wins
  // over the place in the list.
  j["seq"] = f.local == "sent" ? (seq != 0 ? seq : place) : 0;
  // The user's own unsent echoes get no sender, so code under test has to recognise them by their
  // local status.
  if (f.local == "sent" || f.from != From::me) j["sender"] = {{"id", id}, {"name", chat_fixtures::nameOf(f.from)}, {"avatar", ""}};
  j["created_at"] = "2026-03-10T02:05:00Z";
  auto m = chat::ChatMessage::parse(j);
  if (f.local == "sending") return m->copyWith({.localStatus = chat::LocalStatus::sending});
  if (f.local == "failed") return m->copyWith({.localStatus = chat::LocalStatus::failed});
  return m;
}

std::vector<MessagePtr> messages() {
  std::vector<MessagePtr> out;
  for (const auto& f : chat_fixtures::all()) out.push_back(message(f.name));
  return out;
}

std::vector<MessagePtr> album() { return {message("album_1"), message("album_2"), message("album_3")}; }

ChatPtr chatOf(const std::string& type, int64_t peerReadSeq) {
  auto c = chat::ChatInfo::parse({{"id", 1}, {"type", type}, {"title", type == "channel" ? "美食频道" : "周末饭搭子"}});
  c->peerReadSeq = peerReadSeq;
  return c;
}

chat::MsgEntity entity(const std::string& type, int64_t offset, int64_t length, std::optional<std::string> url,
                       std::optional<int64_t> user) {
  chat::MsgEntity e;
  e.type = type;
  e.offset = offset;
  e.length = length;
  e.url = std::move(url);
  e.userId = user;
  return e;
}

void knowSenders() {
  auto& store = chat::ChatStore::instance();
  for (auto [id, from] : {std::pair{chat_fixtures::kAnn, From::ann}, std::pair{chat_fixtures::kBob, From::bob}}) {
    auto u = std::make_shared<chat::ChatUser>();
    u->id = id;
    u->name = chat_fixtures::nameOf(from);
    store.users[id] = u;
  }
  store.myId = kMe;
}

}  // namespace rows
