// Where links, tags and mentions stand in a post's text: the Part's cases, every boundary
// character, byte offsets after a surrogate pair and a CRLF, segments that give the text
// back for random texts and entities, and the length rule and its two messages.
#include <gtest/gtest.h>

#include <random>

#include "app/forum/entities.h"
#include "runtime/text.h"

using namespace forum;

namespace {

// Builds an FEntities with only its tags filled; mentions() and links() do the same for the other
// two lists. The first string of a pair is the tag's key and the second its display. The key shows
// up in the segment's target, while the display is what has to stand in the text: {"food", "Food"}
// finds "#Food" and gives "tag(food):#Food".
FEntities tags(std::initializer_list<std::pair<std::string, std::string>> list) {
  FEntities e;
  for (const auto& [tag, display] : list) e.tags.push_back({tag, display});
  return e;
}

// The id is a fixed 1, because the segments' debug text carries the name and no id.
FEntities mentions(std::initializer_list<std::string> names) {
  FEntities e;
  for (const auto& n : names) e.mentions.push_back({1, n});
  return e;
}

FEntities links(std::initializer_list<std::string> list) {
  FEntities e;
  e.links = list;
  return e;
}

// Turns each segment into one string, such as "tag(美食):#美食" for an entity or the bare text for a
// plain run. One vector comparison then checks kind, target, text and order together. Offsets do
// not show here and have a test of their own.
std::vector<std::string> shown(const std::vector<FSegment>& segs) {
  std::vector<std::string> out;
  for (const auto& s : segs) out.push_back(s.debugText());
  return out;
}

using V = std::vector<std::string>;

// The rows set two different endings side by side: an open tag needs a boundary character or the
// end of the text, so "#美食家" stays plain, while a mention stops before a CJK character, so "@bo好"
// still gives "@bo".
TEST(ForumEntities, CasesOfThePart) {
  struct Case {
    const char* name;
    std::string text;
    FEntities entities;
    V segments;
  };
  const Case cases[] = {
      {"closed tag", "去吃 #美食# 吧", tags({{"美食", "美食"}}), {"去吃 ", "tag(美食):#美食#", " 吧"}},
      {"open tag before a comma", "#美食,好", tags({{"美食", "美食"}}), {"tag(美食):#美食", ",好"}},
      {"open tag inside a word", "#美食家", tags({{"美食", "美食"}}), {"#美食家"}},
      {"tag at the end", "今天 #美食", tags({{"美食", "美食"}}), {"今天 ", "tag(美食):#美食"}},
      {"shorter tag rejected", "#美食 好", tags({{"美", "美"}, {"美食", "美食"}}), {"tag(美食):#美食", " 好"}},
      {"display as written", "#Food!", tags({{"food", "Food"}}), {"tag(food):#Food", "!"}},
      {"mention before a comma", "@bo,你好", mentions({"bo"}), {"mention(bo):@bo", ",你好"}},
      {"mention before a space", "@bo 好", mentions({"bo"}), {"mention(bo):@bo", " 好"}},
      {"mention before CJK", "@bo好", mentions({"bo"}), {"mention(bo):@bo", "好"}},
      {"mention at the end", "hi @bo", mentions({"bo"}), {"hi ", "mention(bo):@bo"}},
      {"inside a longer name", "@bob @bo1 @bo_", mentions({"bo"}), {"@bob @bo1 @bo_"}},
      {"a link twice", "a x.cn b x.cn", links({"x.cn"}), {"a ", "link(x.cn):x.cn", " b ", "link(x.cn):x.cn"}},
      {"needle without overlaps", "aaaa", links({"aa"}), {"link(aa):aa", "link(aa):aa"}},
      {"same start: longer wins", "@bob.cn", [] {
         // The mention would cover "@bob", 4 units, and the link "@bob.cn", 7 units, both from
         // unit 0. The link has to win, leaving no ".cn" behind.
         FEntities e = mentions({"bob"});
         e.links = {"@bob.cn"};
         return e;
       }(), {"link(@bob.cn):@bob.cn"}},
      {"emoji after the display", "#美食😀", tags({{"美食", "美食"}}), {"#美食😀"}},
      {"no entities", "just text", FEntities{}, {"just text"}},
      {"entities not found", "text", links({"zz"}), {"text"}},
      {"empty entities are skipped", "@ # x", [] {
         // One empty entry in each list. The bare "@" and "#" in the text must not pass for a
         // mention or tag with an empty name.
         FEntities e = mentions({""});
         e.tags.push_back({"t", ""});
         e.links = {""};
         return e;
       }(), {"@ # x"}},
  };
  // The row's name is streamed in because the line number is the same for every row.
  for (const Case& c : cases) EXPECT_EQ(shown(forumSegments(c.text, c.entities)), c.segments) << c.name;
  EXPECT_TRUE(forumSegments("", links({"x"})).empty());
}

TEST(ForumEntities, EveryBoundaryCharacterEndsAnOpenTag) {
  // Held as UTF-16 so that one char16_t is one boundary character; none of them needs a surrogate
  // pair.
  const std::u16string boundary =
      u" \t\n\r\u00a0#\u2026,.!?;:\"'()[]{}<>@\uff0c\u3002\uff01\uff1f\u3001\uff1b\uff1a\uff08\uff09\u3010\u3011"
      u"\u300a\u300b\u3008\u3009\u300c\u300d\u300e\u300f\u201c\u201d\u2018\u2019\u2014\uff5e\u00b7|\\/";
  // Counts the literal itself, so a character lost or added while editing the escapes is noticed.
  ASSERT_EQ(boundary.size(), 53u);
  const FEntities e = tags({{"t", "t"}});
  for (char16_t c : boundary) {
    const std::string after = text::toUtf8(std::u16string(1, c));
    // The "x" keeps the tag away from the end of the text, which would end it whatever the
    // character was.
    const auto segs = forumSegments("#t" + after + "x", e);
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs[0].kind, FSegmentKind::tag) << "U+" << std::hex << int(c);
    // A "#" closes the tag and belongs to it; any other boundary character is left for the next
    // segment.
    EXPECT_EQ(segs[0].text, c == u'#' ? "#t#" : "#t");
  }
  // Characters outside the set do not end one.
  for (const char* after : {"x", "_", "1", "-", "家", "~"})
    EXPECT_EQ(forumSegments(std::string("#t") + after, e).size(), 1u) << after;
}

TEST(ForumEntities, OffsetsInUnitsAndBytes) {
  // A surrogate pair before the tag and a CRLF before the mention.
  const std::string t = "😀 #美食\r\n@bo 好";
  FEntities e = tags({{"美食", "美食"}});
  e.mentions.push_back({1, "bo"});
  const auto segs = forumSegments(t, e);
  ASSERT_EQ(shown(segs), (V{"😀 ", "tag(美食):#美食", "\r\n", "mention(bo):@bo", " 好"}));
  EXPECT_EQ(segs[1].start, 3u);  // two units for the emoji, one for the space
  EXPECT_EQ(segs[1].end, 6u);
  EXPECT_EQ(segs[1].byteStart, 5u);  // four bytes for the emoji, one for the space
  // 5, plus one byte for "#" and three for each of the two characters, is 12.
  EXPECT_EQ(segs[1].byteEnd, 12u);
  // The tag ends at unit 6 and the CRLF counts as two units, so the mention starts at 8; in bytes,
  // 12 + 2 is 14.
  EXPECT_EQ(segs[3].start, 8u);
  EXPECT_EQ(segs[3].byteStart, 14u);
  for (const auto& s : segs) EXPECT_EQ(t.substr(s.byteStart, s.byteEnd - s.byteStart), s.text);
  EXPECT_EQ(segs.back().byteEnd, t.size());
}

TEST(ForumEntities, SegmentsGiveTheTextBack) {
  // A fixed seed, so a failing run can be repeated.
  std::mt19937 rng(54);
  // Fragments that join into real matches, near misses and split names. "ab" and "b_" are not
  // pieces, so they arise only where two pieces meet.
  const std::vector<std::string> pieces = {"#", "@", "a", "b", "_", " ", "\n", "美", "食", "😀", ",", "x.cn", "#美食#"};
  const std::vector<std::string> names = {"a", "ab", "美食", "x.cn", "😀", "b_"};
  for (int run = 0; run < 2000; ++run) {
    std::string t;
    const int n = std::uniform_int_distribution<int>(0, 30)(rng);
    for (int i = 0; i < n; ++i) t += pieces[rng() % pieces.size()];
    FEntities e;
    for (int i = 0; i < 3; ++i) {
      // The same name may be drawn twice, so duplicate and overlapping entities occur too.
      const std::string& name = names[rng() % names.size()];
      switch (rng() % 3) {
        case 0: e.tags.push_back({name, name}); break;
        case 1: e.mentions.push_back({1, name}); break;
        default: e.links.push_back(name);
      }
    }
    std::string joined;
    // The end of the previous segment in both measures. Each segment must start exactly there,
    // which rules out gaps and overlaps. With n = 0 nothing runs and both stay 0.
    size_t unit = 0, byte = 0;
    for (const auto& s : forumSegments(t, e)) {
      EXPECT_EQ(s.start, unit);
      EXPECT_EQ(s.byteStart, byte);
      EXPECT_LT(s.start, s.end);
      unit = s.end;
      byte = s.byteEnd;
      joined += s.text;
    }
    EXPECT_EQ(joined, t);
    EXPECT_EQ(unit, text::utf16Length(t));
  }
}

TEST(ForumEntities, AllIndexOf) {
  // The search goes on after a match, not one unit later, so index 1 is not reported.
  EXPECT_EQ(_allIndexOf(u"aaaa", u"aa"), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(_allIndexOf(u"abcabc", u"c"), (std::vector<size_t>{2, 5}));
  EXPECT_TRUE(_allIndexOf(u"abc", u"").empty());
  EXPECT_TRUE(_allIndexOf(u"abc", u"Abc").empty());
}

TEST(ForumEntities, LengthAndItsMessages) {
  // Blanks at both ends are dropped and the emoji counts once, though it takes two UTF-16 units.
  EXPECT_EQ(forumTextLength("  美食😀 \n"), 3u);
  EXPECT_EQ(forumTextLength("\u3000\ufeffa\u00a0"), 1u);
  std::string long501;
  // Even indexes add the emoji, so the last one, 500, is an emoji of four bytes. Cutting four
  // bytes below leaves exactly 500 characters, which is still allowed.
  for (int i = 0; i < 501; ++i) long501 += i % 2 ? "字" : "😀";
  EXPECT_EQ(forumTextError(long501, false, false, false), "最多 500 字,已经写了 501 字");
  EXPECT_EQ(forumTextError(long501.substr(0, long501.size() - 4), false, false, false), std::nullopt);
  // Each of the three flags, set alone, is enough to let a blank text through; with none set the
  // prompt comes back.
  EXPECT_EQ(forumTextError(" \n ", false, true, false), std::nullopt);
  EXPECT_EQ(forumTextError(" \n ", true, false, false), std::nullopt);
  EXPECT_EQ(forumTextError(" \n ", false, false, true), std::nullopt);
  EXPECT_EQ(forumTextError(" \n ", false, false, false), "写点什么吧");
}

}  // namespace
