// The styled spans of a message text and their taps: plain data the text view draws,
// worked out by whoever knows the text's entities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace rich_text {

enum class TapKind { url, mention, textMention, hashtag, botCommand, reveal };

struct Tap {
  TapKind kind = TapKind::url;
  std::string text;    // the link, username, hashtag or command
  int64_t userId = 0;  // textMention
  bool operator==(const Tap&) const = default;
};

struct SpanStyle {
  bool bold = false, italic = false, underline = false, strike = false;
  bool code = false;    // monospace on a tint
  bool link = false;    // the link colour
  bool hidden = false;  // an unrevealed spoiler: a bar of the text's colour
  bool operator==(const SpanStyle&) const = default;
};

struct Span {
  size_t start = 0, end = 0;    // UTF-16 units
  size_t start8 = 0, end8 = 0;  // UTF-8 bytes
  SpanStyle style;
  std::optional<Tap> tap;
};

}  // namespace rich_text
