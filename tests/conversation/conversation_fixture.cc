#include "conversation_fixture.h"

#include "shared/start/remote_copy.h"

namespace conv_test {

ConversationTest::~ConversationTest() {
  for (auto& s : states) s->end();
  RemoteCopy::resetForTests();
}

std::shared_ptr<chat::ConversationState> ConversationTest::open(int64_t chatId, std::optional<int64_t> jumpTo) {
  auto s = chat::ConversationState::create(chatId, jumpTo);
  states.push_back(s);
  s->start(&host);
  EXPECT_TRUE(until([&] { return !s->loading(); })) << "the first load did not end";
  settle();
  return s;
}

int64_t ConversationTest::groupWith(int n) {
  other = otherUser();
  const int64_t chat = newChat("group", "饭搭子", {other.id});
  fill(chat, other.id, n);
  startChat();
  return chat;
}

int64_t ConversationTest::groupWithThreeLunchHits() {
  other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  for (int i = 0; i < 3; ++i) {
    post(chat, other.id, "午饭吃什么", false);
    fill(chat, other.id, 2);
  }
  startChat();
  return chat;
}

int64_t ConversationTest::fill(int64_t chatId, int64_t sender, int n, json extra) {
  int64_t last = 0;
  for (int i = 0; i < n; ++i) {
    json fields = {{"kind", "text"}, {"text", "消息 " + std::to_string(i + 1)}};
    for (auto& [k, v] : extra.items()) fields[k] = v;
    last = area_chat::postMessage(fp, chatId, sender, fields, false)["seq"].get<int64_t>();
  }
  return last;
}

}  // namespace conv_test
