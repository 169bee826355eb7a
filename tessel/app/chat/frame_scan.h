// The socket's chat events read straight from their text: a message is decoded into its
// record without building a JSON tree for the whole frame first. Only plain frames are
// taken; any other text (another frame kind, a float, a repeated key, a broken text) is
// left to the full parser, so the outcome is always the one the tree would give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/chat/models.h"

namespace chat {

struct EventFrame {
  int64_t chatId = 0;
  int64_t pts = 0;
  std::string type;
  // The payload (an object), for every type but "msg" and "edit".
  Json data;
  // "msg" and "edit": the message, and its sender's id read as the event reads numbers.
  MessagePtr message;
  std::optional<int64_t> senderId;
};

// An "ev" frame, or none when the text must go through the full parser.
std::optional<EventFrame> readEventFrame(std::string_view text);

}  // namespace chat
