/*
 * Cuts a post's text into consecutive segments and measures the text for the length rule.
 * forumSegments gathers every acceptable occurrence of the given links, tags and mentions, sorts
 * them, then walks left to right, dropping overlaps and filling gaps with plain text. Matching
 * works in UTF-16 units; UTF-8 offsets are derived during the walk, which must therefore only move
 * forward.
 */
#include "app/forum/entities.h"

#include <algorithm>

#include "runtime/text.h"

namespace forum {
bool fIsTagBoundary(char16_t c) {
  // The characters that may follow a tag written without its closing "#".
  static constexpr std::u16string_view kTagBoundary =
      u" \t\n\r\u00a0#\u2026,.!?;:\"'()[]{}<>@\uff0c\u3002\uff01\uff1f\u3001\uff1b\uff1a\uff08\uff09\u3010\u3011"
      u"\u300a\u300b\u3008\u3009\u300c\u300d\u300e\u300f\u201c\u201d\u2018\u2019\u2014\uff5e\u00b7|\\/";
  // Changing the list means changing this count too, so a character cannot slip in or out
  // unnoticed.
  static_assert(kTagBoundary.size() == 53);
  return kTagBoundary.find(c) != std::u16string_view::npos;
}

namespace {

struct Hit {
  size_t start, end;
  FSegmentKind kind;
  // Points into the caller's FEntities, so a hit is valid only while those strings stay in place.
  const std::string* value;
};

bool endsTag(std::u16string_view text, size_t b) { return b == text.size() || fIsTagBoundary(text[b]); }

bool endsMention(std::u16string_view text, size_t b) {
  if (b == text.size()) return true;
  const char16_t c = text[b];
  // Only ASCII letters, digits and "_" continue a name: "@bob" is rejected inside "@bobby" but
  // accepted in "@bob你".
  const bool word = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  return !word;
}

const char* kindName(FSegmentKind k) {
  switch (k) {
    case FSegmentKind::tag: return "tag";
    case FSegmentKind::mention: return "mention";
    case FSegmentKind::link: return "link";
    case FSegmentKind::plain: break;
  }
  return "plain";
}

}  // namespace

std::string FSegment::debugText() const {
  if (kind == FSegmentKind::plain) return text;
  return std::string(kindName(kind)) + "(" + value + "):" + text;
}

std::vector<size_t> _allIndexOf(std::u16string_view text, std::u16string_view needle) {
  std::vector<size_t> out;
  // An empty needle would match at the same offset forever, as the search advances by its length.
  if (needle.empty()) return out;
  for (size_t i = text.find(needle); i != std::u16string_view::npos; i = text.find(needle, i + needle.size()))
    out.push_back(i);
  return out;
}

std::vector<FSegment> forumSegments(const std::string& text, const FEntities& entities) {
  std::vector<FSegment> out;
  if (text.empty()) return out;
  // One plain segment over the full text, with both its unit and byte ranges filled in.
  const auto whole = [&text] {
    return std::vector<FSegment>{FSegment{text, FSegmentKind::plain, "", 0, text::utf16Length(text), 0, text.size()}};
  };
  if (entities.isEmpty()) return whole();

  const std::u16string t = text::toUtf16(text);
  std::vector<Hit> hits;
  for (const std::string& link : entities.links) {
    if (link.empty()) continue;
    const std::u16string needle = text::toUtf16(link);
    for (size_t a : _allIndexOf(t, needle)) hits.push_back({a, a + needle.size(), FSegmentKind::link, &link});
  }
  for (const FTag& tag : entities.tags) {
    if (tag.display.empty()) continue;
    const std::u16string open = std::u16string(u"#").append(text::toUtf16(tag.display));
    const std::u16string closed = open + u"#";
    // Closed forms are found first, and an open match at the same start is skipped below. "#周末#"
    // thus gives one hit of 4 units, not a second one of 3 that leaves the last "#" outside.
    const std::vector<size_t> full = _allIndexOf(t, closed);
    for (size_t a : full) hits.push_back({a, a + closed.size(), FSegmentKind::tag, &tag.tag});
    for (size_t a : _allIndexOf(t, open)) {
      const size_t b = a + open.size();
      if (std::find(full.begin(), full.end(), a) == full.end() && endsTag(t, b))
        hits.push_back({a, b, FSegmentKind::tag, &tag.tag});
    }
  }
  for (const FMention& m : entities.mentions) {
    if (m.username.empty()) continue;
    const std::u16string needle = std::u16string(u"@").append(text::toUtf16(m.username));
    for (size_t a : _allIndexOf(t, needle)) {
      const size_t b = a + needle.size();
      if (endsMention(t, b)) hits.push_back({a, b, FSegmentKind::mention, &m.username});
    }
  }
  if (hits.empty()) return whole();
  // The walk takes the first hit at a position, so longer ones must come first at equal starts.
  // Exact ties keep the order of collection: links, then tags, then mentions.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& x, const Hit& y) { return x.start != y.start ? x.start < y.start : x.end > y.end; });

  // Byte offsets follow the units walked so far, so the text is scanned once.
  size_t unit = 0, byte = 0;
  // `u` must never be smaller than in the previous call, since `u - unit` is unsigned. In "你@bob",
  // unit 1 becomes byte 3.
  const auto byteAt = [&](size_t u) {
    byte += text::utf16ToUtf8Offset(std::string_view(text).substr(byte), u - unit);
    unit = u;
    return byte;
  };
  const auto emit = [&](size_t a, size_t b, FSegmentKind kind, std::string value) {
    const size_t a8 = byteAt(a);
    const size_t b8 = byteAt(b);
    out.push_back(FSegment{text.substr(a8, b8 - a8), kind, std::move(value), a, b, a8, b8});
  };
  size_t p = 0;
  for (const Hit& h : hits) {
    // A hit starting inside the one already emitted is dropped, so a "#a" within a link stays part
    // of the link.
    if (h.start < p) continue;
    if (h.start > p) emit(p, h.start, FSegmentKind::plain, "");
    emit(h.start, h.end, h.kind, *h.value);
    p = h.end;
  }
  if (p < t.size()) emit(p, t.size(), FSegmentKind::plain, "");
  return out;
}

size_t forumTextLength(const std::string& s) { return text::codePointLength(text::trim(s)); }

std::optional<std::string> forumTextError(const std::string& s, bool card, bool images, bool poll) {
  const size_t n = forumTextLength(s);
  // Exactly 500 code points pass and 501 do not; attachments do not lift this limit, they only
  // excuse an empty text.
  if (n > kForumTextLimit) return "最多 " + std::to_string(kForumTextLimit) + " 字,已经写了 " + std::to_string(n) + " 字";
  if (n == 0 && !card && !images && !poll) return "写点什么吧";
  return std::nullopt;
}

}  // namespace forum
