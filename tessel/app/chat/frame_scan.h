// The socket's chat events read straight from their text: a message is decoded into its
// record without building a JSON tree for the whole frame first. Only plain frames are
// taken; any other text (another frame kind, a float, a repeated key, a broken text) is
// left to the full parser, so the outcome is always the one the tree would give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/chat/models.h"

namespace chat {

// The payload of a "read", "views", "pin" or "react" event read in place, each key as the
// event reads it from the tree: a number key absent is none, a text key absent is empty,
// a flag is true only when it is the literal true.
struct EventFields {
  std::optional<int64_t> seq, userId, actor, views;
  std::string emoji;
  bool added = false;
  bool pinned = false;
  std::vector<int64_t> seqs;
  std::vector<std::pair<std::string, int64_t>> reactions;  // emoji and count, in order
};

struct EventFrame {
  int64_t chatId = 0;
  int64_t pts = 0;
  std::string type;
  // The payload (an object), for every type but "msg" and "edit" and those in `fields`.
  Json data;
  std::optional<EventFields> fields;
  // "msg" and "edit": the message, and its sender's id read as the event reads numbers.
  MessagePtr message;
  std::optional<int64_t> senderId;
};

// An "ev" frame, or none when the text must go through the full parser.
std::optional<EventFrame> readEventFrame(std::string_view text);

}  // namespace chat
