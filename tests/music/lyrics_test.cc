// LRC parsing: tags, fractions, offsets, metadata, malformed lines and line ends; the
// highlighted line against std::upper_bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/music/lyrics.h"

namespace {

// Puts time, text and order into one string per line, "[1500]a" for a line at 1500 ms and "[-1]a"
// for an untimed one, so a row compares all three at once.
std::vector<std::string> forms(const music::Lyrics& l) {
  std::vector<std::string> out;
  for (const auto& line : l.lines) out.push_back(line.str());
  return out;
}

TEST(Lyrics, TagsAndFractions) {
  struct Row {
    const char* name;
    const char* text;
    std::vector<std::string> want;
  };
  // A fraction counts by its digits: .5, .50 and .500 are all 500 ms. Minutes and seconds have no
  // upper limit: 100:00 is 100 * 60000 = 6000000. Two tags before one text make two lines, sorted
  // by time, and equal times keep the order of the text.
  const std::vector<Row> rows = {
      {"one digit", "[00:01.5]a", {"[1500]a"}},
      {"two digits", "[00:01.50]a", {"[1500]a"}},
      {"three digits", "[00:01.500]a", {"[1500]a"}},
      {"colon fraction", "[00:01:50]a", {"[1500]a"}},
      {"no fraction", "[00:02]a", {"[2000]a"}},
      {"hundred minutes", "[100:00]a", {"[6000000]a"}},
      {"75 seconds", "[0:75]a", {"[75000]a"}},
      {"two tags", "[00:03][00:01]副歌", {"[1000]副歌", "[3000]副歌"}},
      {"space between tags", "[00:01] [00:02]b", {"[1000][00:02]b"}},
      {"text trimmed", "[00:01]　  晚风 ", {"[1000]晚风"}},
      {"equal times keep order", "[00:01]甲\n[00:01]乙\n[00:00]丙", {"[0]丙", "[1000]甲", "[1000]乙"}},
      {"stray untimed dropped", "前奏\n[00:01]a", {"[1000]a"}},
  };
  for (const auto& r : rows) {
    const auto l = lyrics::parseLyrics(r.text, "lrc");
    EXPECT_EQ(l.kind, "lrc") << r.name;
    EXPECT_EQ(forms(l), r.want) << r.name;
  }
}

TEST(Lyrics, MetadataOffsetsMalformedAndKinds) {
  struct Row {
    const char* name;
    const char* text;
    const char* kind;
    std::vector<std::string> want;
  };
  // The offset is subtracted, wherever it stands in the text: +500 turns 1000 into 500 and 200
  // into -300, which is clamped to 0; -250 turns 1000 into 1250. A tag that cannot be read stays
  // as text in an untimed line.
  const std::vector<Row> rows = {
      {"meta vanishes", "[ti:晚风]\n[ar:青柠]\n[00:01]a", "lrc", {"[1000]a"}},
      {"offset earlier, clamped", "[00:00.2]a\n[00:01]b\n[OffSet:+500]", "lrc", {"[0]a", "[500]b"}},
      {"offset later", "[offset: -250 ]\n[00:01]b", "lrc", {"[1250]b"}},
      {"unreadable offset resets", "[offset:500]\n[offset:soon]\n[00:01]b", "lrc", {"[1000]b"}},
      {"unclosed tag", "[00:01a", "plain", {"[-1][00:01a"}},
      {"four-digit fraction", "[00:01.1234]a", "plain", {"[-1][00:01.1234]a"}},
      {"full-width digits", "[０１:０２]a", "plain", {"[-1][０１:０２]a"}},
      {"letters as meta", "[ab:cd]\n正文", "plain", {"[-1]正文"}},
      {"only empty timed lines", "[00:01]\n[00:02]  ", "none", {}},
      {"empty timed and plain", "[00:01]\n一行\n二行", "plain", {"[-1]一行", "[-1]二行"}},
      {"blank", " \n\t", "none", {}},
      {"line ends", "甲\r\n乙\r丙\n\n丁", "plain", {"[-1]甲", "[-1]乙", "[-1]丙", "[-1]丁"}},
      {"tags after a broken line", "\xff\xfe\n[00:01]a", "lrc", {"[1000]a"}},
  };
  for (const auto& r : rows) {
    // The kind passed in is "plain" for all rows, so an "lrc" result comes from the tags found.
    const auto l = lyrics::parseLyrics(r.text, "plain");
    EXPECT_EQ(l.kind, r.kind) << r.name;
    EXPECT_EQ(forms(l), r.want) << r.name;
  }
  // "none" wins over any text; any other kind lets tags decide.
  EXPECT_TRUE(lyrics::parseLyrics("[00:01]a", "none").empty());
  EXPECT_EQ(lyrics::parseLyrics("[00:01]a", "plain").kind, "lrc");
  EXPECT_EQ(lyrics::parseLyrics("a", "lrc").kind, "plain");
}

TEST(Lyrics, IndexAt) {
  const auto l = lyrics::parseLyrics("[00:01]a\n[00:02]b\n[00:02]c\n[00:05]d", "lrc");
  EXPECT_EQ(l.indexAt(999), -1);
  EXPECT_EQ(l.indexAt(1000), 0);
  EXPECT_EQ(l.indexAt(2000), 2);  // the last of equal times
  EXPECT_EQ(l.indexAt(4999), 2);
  EXPECT_EQ(l.indexAt(1000000), 3);
  EXPECT_EQ(lyrics::parseLyrics("a\nb", "plain").indexAt(5000), -1);
  EXPECT_EQ(music::Lyrics{}.indexAt(0), -1);

  // A fixed seed gives the same rounds on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    music::Lyrics r{"lrc", {}};
    const int n = 1 + static_cast<int>(rng() % 40);
    std::vector<int64_t> times;
    // Up to 40 times from just 50 values (0 to 4900), so equal times come up often.
    for (int i = 0; i < n; ++i) times.push_back(static_cast<int64_t>(rng() % 50) * 100);
    // These lines go in without the parser, which would have sorted them; upper_bound needs
    // ascending times.
    std::sort(times.begin(), times.end());
    for (int64_t t : times) r.lines.push_back({t, "x"});
    for (int q = 0; q < 30; ++q) {
      // From -100 to 5099, which reaches before the first line and past the last.
      const int64_t ms = static_cast<int64_t>(rng() % 5200) - 100;
      const auto it = std::upper_bound(times.begin(), times.end(), ms);
      // upper_bound finds the first time after ms, so the place before it is the last line already
      // begun. For times 0, 200, 200, 500 and ms 200 it points at 3, giving 2; with no line begun
      // it gives -1.
      const int want = static_cast<int>(it - times.begin()) - 1;
      ASSERT_EQ(r.indexAt(ms), want) << "ms " << ms;
    }
  }
}

}  // namespace
