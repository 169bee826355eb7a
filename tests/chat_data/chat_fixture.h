// The chat tests' fixture: a signed-in client against the fake platform's chat area, the
// app's one chat store started on it, the virtual clock, and small helpers to let the
// loop run, move the clock, and make chats, users and messages on the server side.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/chat/api.h"
#include "app/chat/outbox.h"
#include "app/chat/realtime.h"
#include "app/chat/store.h"
#include "area_chat.h"
#include "support/signed_in.h"

namespace chat_test {

using Json = chat::Json;
using json = nlohmann::json;

class ChatTest : public SignedInTest {
 protected:
  ChatTest();
  ~ChatTest() override;

  chat::ChatStore& store = chat::ChatStore::instance();
  area_chat::Model& server() { return fp.model<area_chat::Model>(); }

  // Starts chat and waits for the dialog list and the socket's ready frame.
  void startChat(bool waitOnline = true);
  // Lets the loop run until `done` (false after a few real seconds).
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Lets pending replies and frames arrive.
  void settle(std::chrono::milliseconds d = std::chrono::milliseconds(60));
  // Moves the virtual clock in steps, letting the loop run between them.
  void advance(std::chrono::milliseconds d, std::chrono::milliseconds step = std::chrono::milliseconds(500));

  // Moves the clock in steps until `done` (false when `limit` of virtual time passed).
  bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                    std::chrono::milliseconds step = std::chrono::milliseconds(250));

  int64_t newChat(const std::string& type = "group", const std::string& title = "群", std::vector<int64_t> others = {});
  fake::User otherUser(const std::string& name = "对方");
  json post(int64_t chatId, int64_t sender, const std::string& text, bool push = true);
  // Frames the client sent on its current (last) socket, decoded.
  std::vector<json> clientFrames();
  std::shared_ptr<fake::SocketConn> lastSocket();
  size_t socketCount() { return fp.sockets("/ws/v2").size(); }
  std::vector<int64_t> seqs(int64_t chatId);
};

}  // namespace chat_test
