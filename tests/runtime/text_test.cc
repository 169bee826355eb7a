#include "runtime/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, LengthsInEachUnit) {
  const struct {
    const char* s;
    size_t u16, cps, graphemes;
  } cases[] = {
      {"", 0, 0, 0},
      {"abc", 3, 3, 3},
      {"中文字", 3, 3, 3},
      {"😀", 2, 1, 1},
      {"👨‍👩‍👧", 8, 5, 1},   // ZWJ family
      {"🇨🇳", 4, 2, 1},      // flag: two regional indicators
      {"👍🏽", 4, 2, 1},      // skin tone modifier
      {"e\u0301", 2, 2, 1},  // combining accent
      {"a\r\nb", 4, 4, 3},   // CR LF is one character
      {"\xff" "a", 2, 2, 2}, // an ill-formed byte counts as U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(text::utf16Length(c.s), c.u16);
    EXPECT_EQ(text::codePointLength(c.s), c.cps);
    EXPECT_EQ(text::graphemeLength(c.s), c.graphemes);
    EXPECT_EQ(text::toUtf16(c.s).size(), c.u16);
  }
  EXPECT_EQ(text::toUtf8(text::toUtf16("汉字 👨‍👩‍👧")), "汉字 👨‍👩‍👧");
}

TEST(Text, OffsetsMapBetweenUtf16AndUtf8) {
  // a (1 byte, 1 unit) 😀 (4, 2) 中 (3, 1) b (1, 1)
  const std::string s = "a😀中b";
  const std::pair<size_t, size_t> u16ToU8[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 8}, {5, 9}, {99, 9}};
  for (auto [u16, u8] : u16ToU8) EXPECT_EQ(text::utf16ToUtf8Offset(s, u16), u8) << u16;
  const std::pair<size_t, size_t> u8ToU16[] = {{0, 0}, {1, 1}, {3, 1}, {5, 3}, {7, 3}, {8, 4}, {9, 5}, {99, 5}};
  for (auto [u8, u16] : u8ToU16) EXPECT_EQ(text::utf8ToUtf16Offset(s, u8), u16) << u8;
}

TEST(Text, CutsNeverSplitACharacter) {
  EXPECT_EQ(text::takeGraphemes("👨‍👩‍👧abc", 2), "👨‍👩‍👧a");
  EXPECT_EQ(text::takeGraphemes("ab", 5), "ab");
  EXPECT_EQ(text::takeGraphemes("ab", 0), "");
  EXPECT_EQ(text::substringUtf16("a😀b", 0, 2), "a");
  EXPECT_EQ(text::substringUtf16("a😀b", 2, 4), "b");
  EXPECT_EQ(text::substringUtf16("a😀b", 1, 3), "😀");
  EXPECT_EQ(text::substringUtf16("a😀b", 1), "😀b");
  EXPECT_EQ(text::substringUtf16("abc", 5, 9), "");
}

TEST(Text, RegexFindsWithGroupsAndBothOffsets) {
  text::Regex mention("(?<=@)(\\p{L}+)(\\d)?");
  const auto all = mention.findAll("hi @张三 and @bob7, not a@");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].str(), "张三");
  EXPECT_EQ(all[0].start(), 4u);
  EXPECT_EQ(all[0].end(), 6u);
  EXPECT_EQ(all[0].groups[0].start8, 4u);
  EXPECT_EQ(all[0].groups[0].end8, 10u);
  EXPECT_EQ(all[0].group(2), std::nullopt);  // took no part
  EXPECT_EQ(all[1].str(), "bob7");
  EXPECT_EQ(all[1].group(1), "bob");
  EXPECT_EQ(all[1].group(2), "7");
  EXPECT_EQ(all[1].start(), 12u);
  EXPECT_EQ(all[1].groups[0].start8, 16u);

  // '.' takes a whole code point: the match spans two UTF-16 units.
  auto emoji = text::Regex("b.c").firstMatch("ab😀cd");
  ASSERT_TRUE(emoji);
  EXPECT_EQ(emoji->end() - emoji->start(), 4u);

  // Empty matches still move forward.
  EXPECT_EQ(text::Regex("a*").findAll("baa").size(), 3u);
  EXPECT_EQ(text::Regex("x").firstMatch("abc"), std::nullopt);
}

TEST(Text, RegexMatchOptionsAndReplace) {
  text::Regex digits("\\d+");
  EXPECT_TRUE(digits.matches("123"));
  EXPECT_FALSE(digits.matches("a123"));
  EXPECT_TRUE(digits.contains("a123"));
  EXPECT_TRUE(text::Regex("^abc$", {.caseInsensitive = true}).matches("ABC"));
  EXPECT_TRUE(text::Regex("^b$", {.multiLine = true}).contains("a\nb"));
  EXPECT_FALSE(text::Regex("^b$").contains("a\nb"));
  EXPECT_TRUE(text::Regex("a.b", {.dotAll = true}).matches("a\nb"));

  text::Regex pair("(\\w+)=(\\w+)");
  EXPECT_EQ(pair.replaceAll("a=1, b=2", "$2:$1"), "1:a, 2:b");
  EXPECT_EQ(pair.replaceFirst("a=1, b=2", "[$0] \\$"), "[a=1] $, b=2");
  EXPECT_EQ(pair.replaceAll("a=1 表=值", [](const text::Match& m) { return *m.group(2) + "←" + *m.group(1); }),
            "1←a 值←表");
  EXPECT_THROW(pair.replaceAll("a=1", "$9"), text::RegexError);
  EXPECT_THROW(text::Regex("(unclosed"), text::RegexError);
}

}  // namespace

// Blanks at the ends as Unicode has them: an input method's ideographic space, a no-break
// space, a byte-order mark; blanks inside stay, as do ill-formed bytes.
TEST(Text, TrimCutsUnicodeBlanksAtTheEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\u3000 少送米饭 \t", "少送米饭"},
      {"\uFEFF川味小馆\u00A0\n", "川味小馆"},
      {"  麻辣　烫 ", "麻辣　烫"},
      {"\u3000\u3000", ""},
      {"", ""},
      {"a\xff", "a\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << c.in;
}

// Runs of ECMAScript's white space split, whatever their kind and length; U+0085 and
// ill-formed bytes are no white space there.
TEST(Text, SplitOnSpaceCutsAtRunsOfEcmaScriptWhiteSpace) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"  学做菜 \t 家常\n", {"学做菜", "家常"}},
      {"\u3000纪录\u00A0片\uFEFF", {"纪录", "片"}},
      {"a\u1680b\u2000c\u200Ad\u2028e\u2029f\u202Fg\u205Fh\v\fi\rj", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"a\u0085b", {"a\u0085b"}},
      {"a\u200Bb", {"a\u200Bb"}},  // a zero-width space is no white space
      {"\xff \xfe", {"\xff", "\xfe"}},
      {"\u3000 \t", {}},
      {"", {}},
      {"🇨🇳 旅行", {"🇨🇳", "旅行"}},
  };
  for (const auto& c : cases) EXPECT_EQ(text::splitOnSpace(c.in), c.out) << c.in;
}

// Lower case by the full Unicode mapping and the same on every locale: the danmaku block
// words compare through it.
TEST(Text, LowerMapsEveryScriptIndependentOfTheLocale) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ABC 弹幕 Xyz", "abc 弹幕 xyz"},
      {"ÄÖÜ ΣΑΣ", "äöü σας"},  // a word's last sigma takes its final form
      {"İ", "i\u0307"},           // the full mapping, not the Turkish one
      {"ＡＢＣ", "ａｂｃ"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::lower(c.in), c.out) << c.in;
}
