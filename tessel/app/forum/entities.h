// Where a post's links, tags and mentions stand in its text (the server says which, not
// where), the segments the post text view draws, and the post text's length rule.
// Offsets count UTF-16 code units; each segment also carries its UTF-8 byte range, which
// Pango wants. GTK-free.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/forum/models.h"

namespace forum {

enum class FSegmentKind { plain, tag, mention, link };

struct FSegment {
  std::string text;  // the exact piece of the post text
  FSegmentKind kind = FSegmentKind::plain;
  // The link text, the canonical tag, the username without "@"; empty for plain text.
  std::string value;
  size_t start = 0, end = 0;          // UTF-16 units
  size_t byteStart = 0, byteEnd = 0;  // UTF-8 bytes of the post text

  // The piece for plain text, else e.g. tag(美食):#美食#.
  std::string debugText() const;
};

inline constexpr size_t kForumTextLimit = 500;

// The segments covering `text` from start to end; none for an empty text.
// A character that ends a tag written without its closing "#" (white space, "#", "@",
// Latin and CJK punctuation, slashes).
bool fIsTagBoundary(char16_t c);

std::vector<FSegment> forumSegments(const std::string& text, const FEntities& entities);
// The start offsets of `needle` in `text`, left to right, without overlaps.
std::vector<size_t> _allIndexOf(std::u16string_view text, std::u16string_view needle);
// Code points of the text without white space (and U+FEFF) at its ends.
size_t forumTextLength(const std::string& text);
// What blocks sending the text, or none.
std::optional<std::string> forumTextError(const std::string& text, bool card, bool images, bool poll);

}  // namespace forum
