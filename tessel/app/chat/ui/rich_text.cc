/*
 * Cuts a text at the edges of its valid entities and gives each piece a combined look and at most
 * one tap. buildSpans first adds detected bot commands if their handler is set, drops entities
 * that don't fit the text, maps the sorted edges to byte offsets, and then lays the entities over
 * each piece in list order. dispatch later passes a chosen tap to the matching handler. Nothing is
 * kept between calls apart from the compiled pattern.
 */
#include "app/chat/ui/rich_text.h"

#include <algorithm>

#include "app/chat/ui/actions.h"
#include "runtime/text.h"

namespace rich_text {
namespace {

using chat::MsgEntity;

// \w written out: ICU's \w is Unicode, and "你好/start" would lose its command.
const text::Regex& botCommand() {
  // The guards on both sides refuse a command inside a word or path: "a/start" and "/usr/bin" give
  // nothing, while "/start@somebot" matches as a whole. A name longer than 32 characters doesn't
  // match in part either.
  static const text::Regex re(
      R"((?<![A-Za-z0-9_/@])/[A-Za-z0-9_]{1,32}(?:@[A-Za-z0-9_]{3,32})?(?![A-Za-z0-9_/]))");
  return re;
}

bool isProtected(const std::string& type) {
  return type == "code" || type == "pre" || type == "url" || type == "text_link" || type == "mention" ||
         type == "text_mention";
}

// A character beyond U+FFFF takes two UTF-16 units, a high one (D800 to DBFF) and then a low one
// (DC00 to DFFF).
bool isHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

std::vector<MsgEntity> withBotCommands(const std::string& text, const std::vector<MsgEntity>& entities) {
  if (text.find('/') == std::string::npos) return entities;
  std::vector<std::pair<int64_t, int64_t>> guarded;
  for (const auto& e : entities)
    if (isProtected(e.type)) guarded.emplace_back(e.offset, e.offset + e.length);
  std::vector<MsgEntity> added;
  for (const auto& m : botCommand().findAll(text)) {
    // Match positions become entity offsets unchanged, so they have to count UTF-16 units too.
    const auto a = static_cast<int64_t>(m.start()), b = static_cast<int64_t>(m.end());
    // Both ranges are half-open: a link over 0..5 leaves a command at 5..11 alone.
    const bool overlaps = std::any_of(guarded.begin(), guarded.end(), [&](const auto& r) { return a < r.second && r.first < b; });
    if (overlaps) continue;
    MsgEntity e;
    e.type = "bot_command";
    e.offset = a;
    e.length = b - a;
    added.push_back(std::move(e));
  }
  if (added.empty()) return entities;
  std::vector<MsgEntity> out = entities;
  out.insert(out.end(), added.begin(), added.end());
  return out;
}

std::vector<Span> buildSpans(const std::string& text, const std::vector<MsgEntity>& given,
                             const chat::TextTapHandlers& h, bool revealed) {
  // Lives as long as the ranges below, which point into it.
  const std::vector<MsgEntity> all = h.botCommand ? withBotCommands(text, given) : given;
  const std::u16string u = text::toUtf16(text);
  const auto n = static_cast<int64_t>(u.size());
  struct Range {
    const MsgEntity* e;
    size_t a, b;
  };
  std::vector<Range> valid;
  for (const auto& e : all) {
    if (e.offset < 0 || e.length < 1 || e.offset + e.length > n) continue;
    size_t a = size_t(e.offset), b = size_t(e.offset + e.length);
    // Edges inside a surrogate pair take the whole character (Pango needs whole characters).
    if (a > 0 && isLow(u[a]) && isHigh(u[a - 1])) --a;
    // With an emoji at units 0 and 1, an entity ending at 1 is widened to end at 2.
    if (b < u.size() && isLow(u[b]) && isHigh(u[b - 1])) ++b;
    valid.push_back({&e, a, b});
  }
  // An empty text ends here too, as no entity fits into it.
  if (valid.empty()) return {Span{0, u.size(), 0, text.size(), {}, std::nullopt}};

  // Bold over 2..6 and a link over 4..8 in ten units give the edges 0, 2, 4, 6, 8, 10 and so five
  // spans.
  std::vector<size_t> edges{0, u.size()};
  for (const auto& r : valid) {
    edges.push_back(r.a);
    edges.push_back(r.b);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // Byte offsets of the edges, walking forward from the previous edge.
  std::vector<size_t> bytes(edges.size());
  for (size_t i = 1; i < edges.size(); ++i) {
    const std::string_view rest = std::string_view(text).substr(bytes[i - 1]);
    // Only the gap since the previous edge is converted, so the text is walked once. This relies
    // on sorted edges that lie between whole characters.
    bytes[i] = bytes[i - 1] + text::utf16ToUtf8Offset(rest, edges[i] - edges[i - 1]);
  }
  auto whole = [&](const Range& r) { return text::toUtf8(u.substr(r.a, r.b - r.a)); };

  std::vector<Span> out;
  out.reserve(edges.size());
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const size_t a = edges[i], b = edges[i + 1];
    Span span{a, b, bytes[i], bytes[i + 1], {}, std::nullopt};
    bool spoiler = false;
    for (const auto& r : valid) {
      // Each entity's own edges are among the cuts, so it covers a piece fully or not at all.
      if (r.a > a || r.b < b) continue;
      const std::string& t = r.e->type;
      SpanStyle& st = span.style;
      if (t == "bold") st.bold = true;
      else if (t == "italic") st.italic = true;
      else if (t == "underline") st.underline = true;
      else if (t == "strike") st.strike = true;
      else if (t == "code" || t == "pre") st.code = true;
      else if (t == "spoiler") spoiler = true;
      else if (t == "url") {
        st.link = st.underline = true;
        if (h.url) {
          std::string target = whole(r);
          if (target.rfind("http", 0) != 0) target = "https://" + target;
          span.tap = Tap{TapKind::url, target, 0};
        }
      } else if (t == "text_link") {
        st.link = st.underline = true;
        // Without a handler or an address the text still looks like a link but has no tap.
        if (h.url && r.e->url && !r.e->url->empty()) span.tap = Tap{TapKind::url, *r.e->url, 0};
      } else if (t == "mention") {
        st.link = true;
        if (h.mention) {
          std::string name = whole(r);
          if (!name.empty() && name[0] == '@') name.erase(0, 1);
          span.tap = Tap{TapKind::mention, name, 0};
        }
      } else if (t == "text_mention") {
        st.link = true;
        if (h.textMention && r.e->userId) span.tap = Tap{TapKind::textMention, "", *r.e->userId};
      } else if (t == "hashtag") {
        st.link = true;
        if (h.hashtag) span.tap = Tap{TapKind::hashtag, whole(r), 0};
      } else if (t == "bot_command") {
        st.link = true;
        if (h.botCommand) span.tap = Tap{TapKind::botCommand, whole(r), 0};
      }
    }
    // Applied after the loop so that it replaces a tap set by an entity under the spoiler: the
    // first tap reveals, and the link works once revealed is true.
    if (spoiler && !revealed) {
      span.style.hidden = true;
      span.tap = Tap{TapKind::reveal, "", 0};
    }
    out.push_back(std::move(span));
  }
  return out;
}

// Returns whether a handler took the tap. Handlers are checked again because the set given here
// need not be the one the spans were built with.
bool dispatch(const Tap& tap, const chat::TextTapHandlers& h) {
  switch (tap.kind) {
    case TapKind::url:
      if (h.url) h.url(tap.text);
      return bool(h.url);
    case TapKind::mention:
      if (h.mention) h.mention(tap.text);
      return bool(h.mention);
    case TapKind::textMention:
      if (h.textMention) h.textMention(tap.userId);
      return bool(h.textMention);
    case TapKind::hashtag:
      if (h.hashtag) h.hashtag(tap.text);
      return bool(h.hashtag);
    case TapKind::botCommand:
      if (h.botCommand) h.botCommand(tap.text);
      return bool(h.botCommand);
    case TapKind::reveal:
      return false;
  }
  return false;
}

}  // namespace rich_text
