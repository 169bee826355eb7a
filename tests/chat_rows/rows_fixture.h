// The chat fixtures as the client's records: messages with their senders, seqs in the
// fixtures' order (0 for unsent echoes) and a fixed time, and chats of each type.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "chat_fixtures.h"

namespace rows {

using chat::ChatPtr;
using chat::MessagePtr;

inline constexpr int64_t kMe = chat_fixtures::kMe;

// The fixture as a message of chat 1; `seq` 0 keeps the fixture's own place.
MessagePtr message(const std::string& name, int64_t seq = 0);
std::vector<MessagePtr> messages();
// The album's messages, oldest first.
std::vector<MessagePtr> album();
ChatPtr chatOf(const std::string& type, int64_t peerReadSeq = 0);
chat::MsgEntity entity(const std::string& type, int64_t offset, int64_t length, std::optional<std::string> url = {},
                       std::optional<int64_t> user = {});
// The fixtures' senders, as the store knows them.
void knowSenders();

}  // namespace rows
