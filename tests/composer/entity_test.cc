// The composer's entity model: entities through edits, toggles, loads and hand-outs, the
// drawn segments and the send-time markdown, as tables, and properties over random edits
// and marker soups.
#include <gtest/gtest.h>

#include <random>

#include "composer_fixture.h"
#include "app/chat/ui/entity_controller.h"
#include "runtime/text.h"

namespace {

using composer_test::ent;
using chat::EditValue;
using chat::EntityTextController;
using chat::MsgEntity;
using entity_controller::Decoration;
using entity_controller::Entities;

// Checks how text styles follow the text: entities are loaded, shifted by edits, toggled over a
// selection, cut into drawn segments, filtered for sending and created from markdown markers.
// Ranges are half-open and count UTF-16 units, so the table strings pass through u() first and an
// emoji takes two places. Most tables compare the string made by show(), which keeps the order of
// the list, so order is tested along with ranges. The random tests at the end check rules that
// must hold for any input, with fixed seeds.
std::u16string u(std::string_view s) { return text::toUtf16(s); }


// "bold[0,4)" lists, for readable tables.
std::string show(const Entities& list) {
  std::string out;
  for (const auto& e : list) {
    if (!out.empty()) out += " ";
    out += e.type + "[" + std::to_string(e.offset) + "," + std::to_string(e.offset + e.length) + ")";
    // Language and link are printed only when set, so an unexpected one makes the comparison fail:
    // a block in js reads "pre[0,1):js".
    if (e.language) out += ":" + *e.language;
    if (e.url) out += "@" + *e.url;
  }
  return out;
}

// `entities` are ranges in `before`, while `want` gives them as they stand in `after`.
struct ShiftCase {
  const char* what;
  const char* before;
  const char* after;
  Entities entities;
  const char* want;
};

// shiftEntities sees two texts and no cursor, so it has to find the edit by comparing them. From
// "aab" to "aaab" the common start is "aa", which makes it an insertion at 2: code moves from 2 to
// 3 and italic [0,2) stays. From "abcd" to "aXYd" the range [1,3) is replaced; bold [2,4) began
// inside it, so only its "d" survives, now at [3,4).
TEST(EntityShiftTest, EditsMoveCutAndDropEntities) {
  const ShiftCase cases[] = {
      {"typing after the first a of aab is an insertion at 2", "aab", "aaab",
       {ent("bold", 0, 1), ent("italic", 0, 2), ent("code", 2, 1)}, "bold[0,1) italic[0,2) code[3,4)"},
      {"a: typing at a bold end does not extend it", "ab", "axb", {ent("bold", 0, 1)}, "bold[0,1)"},
      {"b: typing right before a bold range moves it", "xab", "xyab", {ent("bold", 1, 2)}, "bold[2,4)"},
      {"c: typing inside a bold range types bold", "abc", "abxc", {ent("bold", 0, 3)}, "bold[0,4)"},
      {"c: typing over exactly a styled range keeps the style", "abcd", "aXd", {ent("bold", 1, 2)}, "bold[1,2)"},
      {"c: typing over a selection covering the range and more drops it", "abcd", "Xd", {ent("bold", 1, 1)}, ""},
      {"c: backspace inside a styled range from its end shortens it", "abc", "ab", {ent("bold", 0, 3)}, "bold[0,2)"},
      {"c: ending inside the replaced range keeps the head", "abcd", "aXd", {ent("bold", 0, 2)}, "bold[0,1)"},
      {"c: starting inside a deletion keeps exactly the surviving tail", "abcd", "ad", {ent("bold", 2, 2)},
       "bold[1,2)"},
      {"c: starting inside a replacement keeps only the tail after the insert", "abcd", "aXYd", {ent("bold", 2, 2)},
       "bold[3,4)"},
      {"d: an entity past the text is dropped by the next edit", "ab", "abc", {ent("bold", 1, 5)}, ""},
      {"astral characters count two units", "😀b", "x😀b", {ent("bold", 2, 1)}, "bold[3,4)"},
      {"the list keeps its order", "abcd", "abxcd", {ent("italic", 3, 1), ent("bold", 0, 1)}, "italic[4,5) bold[0,1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(entity_controller::shiftEntities(c.entities, u(c.before), u(c.after))), c.want) << c.what;
  }
  // Shifting must carry an entity's other fields along, not just its type and range.
  MsgEntity link = ent("text_link", 1, 2);
  link.url = "https://a.cn";
  const auto shifted = entity_controller::shiftEntities({link}, u"abc", u"zabc");
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_EQ(shifted[0].url, "https://a.cn");
}

TEST(EntityControllerTest, SetterShiftsOnlyOnTextChanges) {
  EntityTextController c;
  int notified = 0;
  c.changed.connect([&] { ++notified; });
  c.setWith(u"hello", {ent("bold", 0, 5)});
  // Equal text means there is nothing to shift, yet listeners are still told, which is why three
  // notifications are expected below.
  c.setValue(EditValue::collapsed(u"hello", 2));  // a cursor move only
  EXPECT_EQ(show(c.entities()), "bold[0,5)");
  // The X lands at 2, inside the bold range, which grows from 5 to 6 units.
  c.setValue(EditValue::collapsed(u"heXllo", 3));
  EXPECT_EQ(show(c.entities()), "bold[0,6)");
  EXPECT_EQ(notified, 3);
  c.clearAll();
  EXPECT_TRUE(c.entities().empty());
  EXPECT_EQ(c.text(), u"");
  c.setValue(EditValue::collapsed(u"x", 1));  // diffed against "", not the old text
  EXPECT_TRUE(c.entities().empty());
}

TEST(EntityControllerTest, SetWithKeepsOnlyTheFieldsStyles) {
  EntityTextController c;
  Entities given;
  // Twelve types go in and eight are kept; pre, mention, url and hashtag are not styles of the
  // field.
  for (const char* t : {"bold", "pre", "italic", "mention", "underline", "url", "strike", "spoiler", "hashtag", "code",
                        "text_link", "text_mention"}) {
    given.push_back(ent(t, 0, 1));
  }
  given.push_back(ent("bold", 7, 9));  // outside the text: kept, never sent
  c.setWith(u"ab", given);
  EXPECT_EQ(show(c.entities()),
            "bold[0,1) italic[0,1) underline[0,1) strike[0,1) spoiler[0,1) code[0,1) text_link[0,1) "
            "text_mention[0,1) bold[7,16)");
  // Loading a text leaves the cursor collapsed at its end.
  EXPECT_EQ(c.value().selBase, 2);
  EXPECT_EQ(c.value().selExtent, 2);
  // Nine entities are held but the bold at [7,16) lies outside the two units of text, so eight go
  // out.
  EXPECT_EQ(c.outgoing().size(), 8u);
}

// selBase may be larger than selExtent for a selection made backwards, and -1 in both stands for
// no cursor.
struct ToggleCase {
  const char* what;
  Entities before;
  int64_t selBase, selExtent;
  const char* type;
  const char* want;
};

TEST(EntityControllerTest, ToggleSwitchesAStyleOverTheSelection) {
  // A style is switched off only by a selection that matches its range exactly. Otherwise every
  // overlapping entity of that type is removed and the selection gets a new one: bold [0,6) with 2
  // to 4 selected becomes bold [2,4), not two outer parts.
  const ToggleCase cases[] = {
      {"on", {}, 1, 3, "bold", "bold[1,3)"},
      {"off on exactly its range", {ent("bold", 1, 2)}, 1, 3, "bold", ""},
      {"a backward selection counts the same", {ent("bold", 1, 2)}, 3, 1, "bold", ""},
      {"part of a longer run keeps only that part", {ent("bold", 0, 6)}, 2, 4, "bold", "bold[2,4)"},
      {"overlapping runs of the type go, others stay", {ent("bold", 0, 2), ent("italic", 0, 6), ent("bold", 3, 3)},
       1, 4, "bold", "italic[0,6) bold[1,4)"},
      {"no selection does nothing", {ent("bold", 0, 2)}, 2, 2, "bold", "bold[0,2)"},
      {"no cursor does nothing", {}, -1, -1, "bold", ""},
  };
  for (const auto& c : cases) {
    EntityTextController ctl;
    ctl.setWith(u"abcdef", c.before);
    EditValue v = ctl.value();
    v.selBase = c.selBase;
    v.selExtent = c.selExtent;
    // The text is unchanged, so this moves the selection without shifting the entities just
    // loaded.
    ctl.setValue(v);
    ctl.toggle(c.type);
    EXPECT_EQ(show(ctl.entities()), c.want) << c.what;
  }
  EntityTextController twice;
  twice.setValue({u"abcdef", 0, 3});
  twice.toggle("bold");
  twice.toggle("bold");
  EXPECT_TRUE(twice.entities().empty());
  twice.toggle("text_link", "https://a.cn");
  EXPECT_EQ(show(twice.entities()), "text_link[0,3)@https://a.cn");
  // The match goes by type and range, not by address, so a different link still removes the old
  // one instead of replacing it.
  twice.toggle("text_link", "https://b.cn");  // the link menu on exactly a link removes it
  EXPECT_TRUE(twice.entities().empty());
}

TEST(EntityControllerTest, OutgoingFiltersAndSorts) {
  // In a text of 4 units strike starts before 0, spoiler is empty and underline ends at 5, so
  // these three are dropped. The rest are sorted by offset, and at the same offset the longer
  // comes first: code [0,4) before italic [0,2).
  const Entities list{ent("bold", 3, 1), ent("italic", 0, 2), ent("code", 0, 4), ent("strike", -1, 2),
                      ent("spoiler", 2, 0), ent("underline", 3, 2), ent("text_link", 1, 3)};
  EXPECT_EQ(show(entity_controller::outgoingOf(list, 4)), "code[0,4) italic[0,2) text_link[1,4) bold[3,4)");
}

TEST(EntityControllerTest, SegmentsFollowTheBoundaries) {
  using S = entity_controller::SegmentStyle;
  EXPECT_TRUE(entity_controller::segmentsOf({}, 5).empty());
  // The ends inside the text are 0, 2, 4, 5 and 6, which gives four segments. The last bold,
  // [3,12), adds no cut at 3. Where strike and underline overlap, strike is drawn, and a mention
  // adds no style.
  const Entities list{ent("bold", 0, 4), ent("italic", 2, 2), ent("underline", 2, 4), ent("strike", 2, 2),
                      ent("spoiler", 4, 2), ent("code", 5, 1), ent("text_mention", 5, 1), ent("mention", 0, 6),
                      ent("bold", 3, 9)};  // outside the text: no boundary, but it covers the last two
  const auto segs = entity_controller::segmentsOf(list, 6);
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0], (entity_controller::Segment{0, 2, S{.bold = true}}));
  EXPECT_EQ(segs[1], (entity_controller::Segment{
                         2, 4, S{.bold = true, .italic = true, .decoration = Decoration::strike}}));
  EXPECT_EQ(segs[2], (entity_controller::Segment{4, 5, S{.bold = true, .decoration = Decoration::underline, .spoiler = true}}));
  EXPECT_EQ(segs[3], (entity_controller::Segment{
                         5, 6, S{.bold = true, .decoration = Decoration::underline, .monospace = true, .spoiler = true,
                                 .primary = true}}));
  // Entities only outside the text still leave one plain segment over it.
  const auto plain = entity_controller::segmentsOf({ent("bold", 9, 1)}, 3);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0], (entity_controller::Segment{0, 3, S{}}));
}

// A keystroke restyles only its stretch: the segments of any range are the whole text's
// segments cut to it, for random entities (some reaching past the text).
TEST(EntityControllerTest, RangeSegmentsAreTheWholeOnesCut) {
  // The draw below takes an index modulo 8, so the list must keep eight entries.
  static const char* const types[] = {"bold", "italic", "underline", "strike", "code", "spoiler", "text_link", "mention"};
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    const int64_t len = int64_t(rng() % 40);
    Entities list;
    for (int k = int(rng() % 8); k > 0; --k) {
      // Offsets run from -2 to 41 and lengths from 0 to 11 while the text has at most 39 units, so
      // empty entities and ones reaching past either end come up too.
      list.push_back(ent(types[rng() % 8], int64_t(rng() % 44) - 2, int64_t(rng() % 12)));
    }
    const auto whole = entity_controller::segmentsOf(list, len);
    for (int64_t from = 0; from <= len; ++from) {
      for (int64_t to = from; to <= len; ++to) {
        std::vector<entity_controller::Segment> cut;
        // Taken by value, because each range trims its own copy and the whole list is used again
        // for the next one.
        for (auto seg : whole) {
          seg.start = std::max(seg.start, from);
          seg.end = std::min(seg.end, to);
          // Segments that end up empty are left out, so a range with `from` equal to `to` must
          // give no segments at all.
          if (seg.start < seg.end) cut.push_back(seg);
        }
        ASSERT_EQ(entity_controller::segmentsOf(list, len, from, to), cut)
            << "round " << round << " [" << from << "," << to << ")";
      }
    }
  }
}

// `entities` are those set from the menu before parsing, with offsets in `in`, markers included;
// `want` counts in the resulting `text`.
struct MarkdownCase {
  const char* what;
  const char* in;
  Entities entities;
  const char* text;
  const char* want;
};

// Code is taken out first: "**`x`**" becomes "**x**" with code at [2,3), and the asterisks then
// stay because emphasis may not cover code. Each removed marker moves what follows: in "**a** b"
// the underline on b at 6 has four marker units before it and ends at 2. The closing marker is
// looked for as far right as possible, so "**a** and **b**" is one bold of 11 units with the inner
// asterisks kept.
TEST(MarkdownTest, MarkersBecomeEntities) {
  const MarkdownCase cases[] = {
      {"double asterisks", "**bold**", {}, "bold", "bold[0,4)"},
      {"double underscores at the start", "__x__", {}, "x", "italic[0,1)"},
      {"underscores between letters", "snake__case__name", {}, "snake__case__name", ""},
      {"an inner part must not start or end with space", "a ** b **", {}, "a ** b **", ""},
      {"tildes and bars", "~~s~~ ||p||", {}, "s p", "strike[0,1) spoiler[2,3)"},
      {"one backtick", "`a`", {}, "a", "code[0,1)"},
      {"a backtick pair across a line feed", "`a\nb`", {}, "`a\nb`", ""},
      {"a block with a language", "```js\nx\n```", {}, "x", "pre[0,1):js"},
      {"a block without a language", "```\nx y\n```", {}, "x y", "pre[0,3)"},
      {"a block of white space stays as typed", "``` \n ```", {}, "``` \n ```", ""},
      {"backticks inside a block stay literal", "```\n`a`\n```", {}, "`a`", "pre[0,3)"},
      {"white space at a block's edges is kept", "```\n  x  \n```", {}, "  x  ", "pre[0,5)"},
      {"emphasis over code is rejected", "**`x`**", {}, "**x**", "code[2,3)"},
      {"a menu code entity blocks emphasis", "**x**", {ent("code", 2, 1)}, "**x**", "code[2,3)"},
      {"markers in a link stay", "see http://a.cn/**x**", {}, "see http://a.cn/**x**", ""},
      {"the link test ignores case", "HTTPS://a.cn/**x**", {}, "HTTPS://a.cn/**x**", ""},
      {"www links too", "Www.a.cn/__x__", {}, "Www.a.cn/__x__", ""},
      {"emphasis beside a link", "**x** http://a.cn", {}, "x http://a.cn", "bold[0,1)"},
      {"white space at the ends is trimmed", "  hi  ", {}, "hi", ""},
      {"a menu entity moves left with the markers", "**a** b", {ent("underline", 6, 1)}, "a b",
       "bold[0,1) underline[2,3)"},
      {"astral units count two", "😀**b**", {}, "😀b", "bold[2,3)"},
      {"U+000B is white space for a pattern", "**\va**", {}, "**\va**", ""},
      {"U+0085 is no pattern space, but is trimmed", "**\u0085a**", {}, "a", "bold[0,1)"},
      {"U+FEFF is white space for both", "\uFEFF**\uFEFFa**\uFEFF", {}, "**\uFEFFa**", ""},
      {"the optional tail is greedy, as in the pattern", "**a** and **b**", {}, "a** and **b", "bold[0,11)"},
      {"formatted text is searched again", "**__x__**", {}, "x", "bold[0,1) italic[0,1)"},
      {"only markers give an empty text", "****", {}, "****", ""},
  };
  for (const auto& c : cases) {
    auto [text, entities] = entity_controller::parseMarkdown(u(c.in), c.entities);
    EXPECT_EQ(text::toUtf8(text), c.text) << c.what;
    EXPECT_EQ(show(entities), c.want) << c.what;
  }
}

// ---- properties

const char* const kUnits[] = {"a", "b", "中", "文", "😀", "𝐀", " ", "\n", "*", "_", "~", "|", "`", "h", "t", "p",
                              ":", "/", "w", "."};

// maxUnits limits the pieces drawn from kUnits, not the length: the two astral characters give two
// UTF-16 units each, so 40 pieces may make up to 80.
std::u16string randomText(std::mt19937& rng, size_t maxUnits) {
  std::uniform_int_distribution<size_t> len(0, maxUnits), pick(0, std::size(kUnits) - 1);
  std::string s;
  for (size_t n = len(rng); n > 0; --n) s += kUnits[pick(rng)];
  return u(s);
}

// A cut never falls inside a surrogate pair.
size_t wholeAt(const std::u16string& t, size_t i) {
  // Values from 0xDC00 to 0xDFFF are the second half of a pair, so a cut in front of one moves
  // back by a unit: 1 in "😀" becomes 0. A cut at the end of the text is left alone.
  return i > 0 && i < t.size() && t[i] >= 0xDC00 && t[i] <= 0xDFFF ? i - 1 : i;
}

// An entity of no length fails as well, and an empty list passes.
bool inside(const Entities& list, size_t length) {
  return std::all_of(list.begin(), list.end(), [&](const MsgEntity& e) {
    return e.offset >= 0 && e.length > 0 && e.offset + e.length <= int64_t(length);
  });
}

// One controller lives through all 10000 steps, so every edit works on what the earlier ones left
// behind, and about a third of the steps toggle a style instead of editing.
TEST(EntityPropertyTest, RandomEditsKeepEveryEntityInsideItsText) {
  static const char* const types[] = {"bold", "italic", "underline", "strike", "spoiler", "code"};
  std::mt19937 rng(20261219);
  EntityTextController c;
  for (int step = 0; step < 10000; ++step) {
    const std::u16string& t = c.text();
    std::uniform_int_distribution<size_t> at(0, t.size());
    size_t a = wholeAt(t, at(rng)), b = wholeAt(t, at(rng));
    if (a > b) std::swap(a, b);
    if (rng() % 3 == 0) {
      EditValue v = c.value();
      v.selBase = int64_t(a);
      v.selExtent = int64_t(b);
      c.setValue(v);
      c.toggle(types[rng() % std::size(types)]);
    } else {
      std::u16string next = t.substr(0, a) + randomText(rng, 4) + t.substr(b);
      // Keeps the text short enough for many steps, and makes one large deletion at the end, which
      // few of the small edits would. The cut again avoids splitting a pair.
      if (next.size() > 300) next = next.substr(0, wholeAt(next, 40));
      const auto before = c.entities().size();
      c.setValue(EditValue::collapsed(next, int64_t(a)));
      // An edit may move, shorten or drop entities but must not create any; new ones come from
      // toggling.
      ASSERT_LE(c.entities().size(), before);
    }
    // Stricter than the check on outgoing(), which filters: here the list held by the controller
    // must itself be in range, since each toggle covered a selection inside the text.
    ASSERT_TRUE(inside(c.entities(), c.text().size())) << "step " << step;
    const auto out = c.outgoing();
    ASSERT_TRUE(inside(out, c.text().size()));
    ASSERT_TRUE(std::is_sorted(out.begin(), out.end(), [](const MsgEntity& x, const MsgEntity& y) {
      return x.offset != y.offset ? x.offset < y.offset : x.length > y.length;
    }));
  }
}

bool isMarker(char16_t c) { return c == '*' || c == '_' || c == '~' || c == '|' || c == '`'; }
// The test for ASCII comes first because std::isalnum is undefined for values that don't fit an
// unsigned char, which most UTF-16 units don't.
bool isNameUnit(char16_t c) { return c < 0x80 && (std::isalnum(int(c)) || c == '_' || c == '+' || c == '-'); }

TEST(EntityPropertyTest, MarkdownOnlyRemovesMarkers) {
  std::mt19937 rng(4096);
  for (int round = 0; round < 10000; ++round) {
    const std::u16string in = randomText(rng, 40);
    const auto [out, entities] = entity_controller::parseMarkdown(in, {});
    ASSERT_TRUE(inside(entities, out.size())) << text::toUtf8(in);
    // The output is the input with some units taken out: markers, white space, or a
    // code block's language name; never a letter of the text or half a pair.
    size_t j = 0;
    // Walks both strings at once: a unit equal to the next output unit is matched, any other must
    // be of a kind that may be removed. For "**a**" giving "a", two asterisks are skipped, the
    // letter matches and the last two are skipped.
    for (size_t i = 0; i < in.size(); ++i) {
      if (j < out.size() && in[i] == out[j]) {
        ++j;
        continue;
      }
      ASSERT_TRUE(isMarker(in[i]) || entity_controller::isSpace(in[i]) || isNameUnit(in[i]))
          << text::toUtf8(in) << " lost unit " << i;
    }
    // Reaching the end of the output shows that it holds nothing the input didn't have, in the
    // same order.
    ASSERT_EQ(j, out.size()) << text::toUtf8(in);
    // The walk above accepts a lost ASCII letter as part of a language name. No such excuse exists
    // for the other characters drawn here, so their number must stay the same, and half an emoji
    // going missing would show as well.
    auto nonAscii = [](const std::u16string& s) { return std::count_if(s.begin(), s.end(), [](char16_t c) { return c >= 0x80; }); };
    ASSERT_EQ(nonAscii(out), nonAscii(in)) << text::toUtf8(in);
  }
}

}  // namespace
