// Spans of a message text: segments, looks, taps and bot commands.
#include <gtest/gtest.h>

#include "app/chat/ui/actions.h"
#include "app/chat/ui/rich_text.h"
#include "runtime/text.h"
#include "rows_fixture.h"

namespace {

using chat::MsgEntity;
using chat::TextTapHandlers;
using rich_text::Span;
using rich_text::Tap;
using rich_text::TapKind;


// Each handler writes its own prefix and argument into one shared list, so a single comparison
// checks which handler ran, with what, and in which order. The lambdas hold this object's address,
// so a Recorder must outlive the handlers it gave out.
struct Recorder {
  std::vector<std::string> calls;
  TextTapHandlers all() {
    // The handlers are filled in by position: url, mention, text mention, hashtag, bot command.
    // Four of them take a string, so the compiler would not notice two of those being swapped.
    return {[this](const std::string& s) { calls.push_back("url:" + s); },
            [this](const std::string& s) { calls.push_back("mention:" + s); },
            [this](int64_t id) { calls.push_back("user:" + std::to_string(id)); },
            [this](const std::string& s) { calls.push_back("tag:" + s); },
            [this](const std::string& s) { calls.push_back("cmd:" + s); }};
  }
};

// A span's start8 and end8 are byte indexes into the UTF-8 text, so substr can use them directly.
// Entity offsets count UTF-16 units instead and must not be used here.
std::string piece(const std::string& text, const Span& s) { return text.substr(s.start8, s.end8 - s.start8); }

// Bold covers units 0 to 5 and italic 3 to 8, so the edges 0, 3, 5 and 8 cut the text into three
// spans. Each span carries the looks of all entities over it.
TEST(RichTextSpans, SegmentsOfOverlapsAndNesting) {
  const std::string text = "abcdefgh";
  const auto spans = rich_text::buildSpans(text, {rows::entity("bold", 0, 5), rows::entity("italic", 3, 5)}, {}, false);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(piece(text, spans[0]), "abc");
  EXPECT_TRUE(spans[0].style.bold && !spans[0].style.italic);
  EXPECT_EQ(piece(text, spans[1]), "de");
  EXPECT_TRUE(spans[1].style.bold && spans[1].style.italic);
  EXPECT_EQ(piece(text, spans[2]), "fgh");
  EXPECT_TRUE(!spans[2].style.bold && spans[2].style.italic);

  // Underline and strike combine; code inside bold.
  const auto both = rich_text::buildSpans("xyz", {rows::entity("underline", 0, 3), rows::entity("strike", 0, 3), rows::entity("code", 1, 1)}, {}, false);
  // The code entity covers only "y", so its edges at 1 and 2 split "xyz" into one-letter spans.
  // The middle one keeps the two outer looks and adds its own.
  ASSERT_EQ(both.size(), 3u);
  EXPECT_TRUE(both[1].style.underline && both[1].style.strike && both[1].style.code);
}

// The first entity ends at 2 + 3 = 5 in a text of four units, the second starts before the text
// and the third is empty. Each must vanish as a whole: if it were clipped, its edges would still
// cut the text and give more than one span.
TEST(RichTextSpans, InvalidEntitiesAreDroppedNotClipped) {
  const std::string text = "abcd";
  for (const auto& e : {rows::entity("bold", 2, 3), rows::entity("bold", -1, 2), rows::entity("bold", 1, 0), rows::entity("nonsense", 0, 2)}) {
    const auto spans = rich_text::buildSpans(text, {e}, {}, false);
    if (e.type == "nonsense") {
      ASSERT_EQ(spans.size(), 2u);  // valid but of no look: edges only
      EXPECT_EQ(spans[0].style, rich_text::SpanStyle{});
      continue;
    }
    ASSERT_EQ(spans.size(), 1u) << e.offset;
    EXPECT_EQ(piece(text, spans[0]), "abcd");
    EXPECT_FALSE(spans[0].style.bold);
  }
  // A text without entities still gives one span over all of it, so callers need no special case
  // for plain text.
  const auto none = rich_text::buildSpans("plain", {}, {}, false);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_FALSE(none[0].tap);
}

// The emoji takes two UTF-16 units and the space is unit 2, so "bold" starts at 3 and the Chinese
// word at 8, after the space at 7.
TEST(RichTextSpans, AstralOffsetsCountTwoUnits) {
  const std::string text = "😀 bold 你好";  // the emoji is units 0-1
  const auto spans = rich_text::buildSpans(text, {rows::entity("bold", 3, 4), rows::entity("italic", 8, 2)}, {}, false);
  std::vector<std::string> pieces;
  for (const auto& s : spans) pieces.push_back(piece(text, s));
  EXPECT_EQ(pieces, (std::vector<std::string>{"😀 ", "bold", " ", "你好"}));
  // An edge inside the pair widens to the whole emoji: no byte index inside a character.
  const auto cut = rich_text::buildSpans(text, {rows::entity("spoiler", 1, 3)}, {}, false);
  // The spoiler covers units 1 to 4: the second half of the emoji, the space and the "b". The
  // start moves back to the emoji's first byte.
  EXPECT_EQ(piece(text, cut[0]), "😀 b");
  EXPECT_TRUE(cut[0].style.hidden);
  // A length of -1 checks up to the closing zero byte, so a piece that starts or ends inside a
  // character fails.
  for (const auto& s : cut) EXPECT_TRUE(g_utf8_validate(piece(text, s).c_str(), -1, nullptr));
}

TEST(RichTextSpans, LooksAndTapsPerType) {
  Recorder r;
  const TextTapHandlers h = r.all();
  // An empty tap means the text looks like a link but cannot be opened, as with an empty address
  // or a text mention without a user id.
  struct Case {
    std::string text;
    MsgEntity e;
    std::optional<Tap> tap;
    bool underline;
  };
  const Case cases[] = {
      {"example.com", rows::entity("url", 0, 11), Tap{TapKind::url, "https://example.com", 0}, true},
      {"http://a.cn", rows::entity("url", 0, 11), Tap{TapKind::url, "http://a.cn", 0}, true},
      {"点这里", rows::entity("text_link", 0, 3, "https://b.cn"), Tap{TapKind::url, "https://b.cn", 0}, true},
      {"点这里", rows::entity("text_link", 0, 3, ""), std::nullopt, true},
      {"@alice", rows::entity("mention", 0, 6), Tap{TapKind::mention, "alice", 0}, false},
      {"小明", rows::entity("text_mention", 0, 2, {}, 42), Tap{TapKind::textMention, "", 42}, false},
      {"小明", rows::entity("text_mention", 0, 2), std::nullopt, false},
      {"#美食", rows::entity("hashtag", 0, 3), Tap{TapKind::hashtag, "#美食", 0}, false},
      {"/menu", rows::entity("bot_command", 0, 5), Tap{TapKind::botCommand, "/menu", 0}, false},
  };
  for (const auto& c : cases) {
    // Each entity covers its whole text, so there is exactly one span and index 0 is the one to
    // check.
    const auto spans = rich_text::buildSpans(c.text, {c.e}, h, false);
    ASSERT_EQ(spans.size(), 1u) << c.text;
    EXPECT_TRUE(spans[0].style.link) << c.text;
    EXPECT_EQ(spans[0].style.underline, c.underline) << c.text;
    EXPECT_EQ(spans[0].tap, c.tap) << c.text;
  }
  // Without handlers the same spans look alike and tap nothing.
  for (const auto& c : cases) {
    const auto spans = rich_text::buildSpans(c.text, {c.e}, {}, false);
    EXPECT_TRUE(spans[0].style.link);
    EXPECT_FALSE(spans[0].tap) << c.text;
  }
}

// Bold ends at unit 10, inside the address at 3 to 19, and italic starts at 21, inside the hashtag
// at 20 to 23. Both links are drawn as two spans, and a tap on either half must hand over the full
// target, not the visible piece.
TEST(RichTextSpans, ACutLinkHandsOverItsWholeTarget) {
  Recorder r;
  const TextTapHandlers h = r.all();
  const std::string text = "go example.com/menu #午饭 now";
  // Bold over half the address and half the hashtag.
  const auto spans = rich_text::buildSpans(
      text, {rows::entity("url", 3, 16), rows::entity("bold", 0, 10), rows::entity("hashtag", 20, 3), rows::entity("italic", 21, 5)}, h, false);
  for (const auto& s : spans) {
    if (!s.tap) continue;
    rich_text::dispatch(*s.tap, h);
  }
  EXPECT_EQ(r.calls, (std::vector<std::string>{"url:https://example.com/menu", "url:https://example.com/menu",
                                               "tag:#午饭", "tag:#午饭"}));
}

TEST(RichTextSpans, SpoilersHideUntilRevealed) {
  Recorder r;
  const std::string text = "看 http://x.cn 和 秘密";
  // The first spoiler and the address share units 2 to 13, so they make one hidden span. The
  // second spoiler covers the last two characters.
  const std::vector<MsgEntity> es{rows::entity("spoiler", 2, 11), rows::entity("url", 2, 11), rows::entity("spoiler", 16, 2)};
  const auto hidden = rich_text::buildSpans(text, es, r.all(), false);
  int bars = 0;
  for (const auto& s : hidden) {
    if (!s.style.hidden) continue;
    ++bars;
    ASSERT_TRUE(s.tap);
    EXPECT_EQ(s.tap->kind, TapKind::reveal);  // a link inside cannot be opened yet
    // For a reveal tap dispatch returns false and calls no handler, which leaves the revealing to
    // the caller.
    EXPECT_FALSE(rich_text::dispatch(*s.tap, r.all()));
  }
  EXPECT_EQ(bars, 2);
  EXPECT_TRUE(r.calls.empty());
  const auto shown = rich_text::buildSpans(text, es, r.all(), true);
  for (const auto& s : shown) EXPECT_FALSE(s.style.hidden);
  // Span 0 is the text before the address, so span 1 is the address itself. Built again as
  // revealed, it gets its own tap back.
  EXPECT_EQ(shown[1].tap->kind, TapKind::url);
}

TEST(RichTextCommands, Detection) {
  struct Case {
    std::string text;
    std::vector<std::string> commands;
  };
  // A slash starts no command after a letter, an "@" or another slash, and "/start/next" gives
  // none at all. A bot name that is too short is left out, so "/start@ab" still gives "/start".
  const Case cases[] = {
      {"/start", {"/start"}},
      {"a/start", {}},
      {"@/start", {}},
      {"//start", {}},
      {"/start@shop_bot", {"/start@shop_bot"}},
      {"/start@ab", {"/start"}},
      {"/start/next", {}},
      {"你好/start", {"/start"}},  // \w is ASCII here
      {"试试 /help 或 /menu_2", {"/help", "/menu_2"}},
      {"/é", {}},
      {"no slash", {}},
  };
  for (const auto& c : cases) {
    const auto out = rich_text::withBotCommands(c.text, {});
    std::vector<std::string> found;
    for (const auto& e : out) {
      EXPECT_EQ(e.type, "bot_command");
      // substringUtf16 takes a start and an end, not a length, hence the sum.
      found.push_back(text::substringUtf16(c.text, size_t(e.offset), size_t(e.offset + e.length)));
    }
    EXPECT_EQ(found, c.commands) << c.text;
  }
  // "/start@shop_bot" is fifteen units.
  EXPECT_EQ(rich_text::withBotCommands("/start@shop_bot", {})[0].length, 15);
  // Inside code, a link or a mention the text stays as it is; other entities keep their place.
  const auto kept = rich_text::withBotCommands("/help /x", {rows::entity("code", 0, 5), rows::entity("bold", 6, 2)});
  // "/help" lies inside code and is skipped. "/x" lies inside bold, which does not block it, so it
  // is added after the two given entities.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].type, "code");
  EXPECT_EQ(kept[1].type, "bold");
  EXPECT_EQ(kept[2].offset, 6);
}

// buildSpans looks for commands itself, but only when a botCommand handler is set. Without one
// "/start" stays ordinary text in the default look.
TEST(RichTextCommands, OnlyChatsWithBotsFindThem) {
  Recorder r;
  TextTapHandlers withBots = r.all();
  TextTapHandlers noBots = r.all();
  noBots.botCommand = nullptr;
  EXPECT_EQ(rich_text::buildSpans("/start", {}, noBots, false)[0].style, rich_text::SpanStyle{});
  const auto spans = rich_text::buildSpans("/start", {}, withBots, false);
  EXPECT_TRUE(spans[0].style.link);
  ASSERT_TRUE(spans[0].tap);
  rich_text::dispatch(*spans[0].tap, withBots);
  EXPECT_EQ(r.calls, std::vector<std::string>{"cmd:/start"});
  // A server entity without the handler: link colour, no tap.
  const auto server = rich_text::buildSpans("/start", {rows::entity("bot_command", 0, 6)}, noBots, false);
  EXPECT_TRUE(server[0].style.link);
  EXPECT_FALSE(server[0].tap);
}

}  // namespace
