// The studio's client checks as tables: code-point limits on trimmed text, reserved words
// by case-insensitive substring, and the ordered list of what blocks a submit.
#include <gtest/gtest.h>

#include "app/music/studio/studio_rules.h"

namespace {

using Msg = std::optional<std::string>;

// Tables of inputs run through plain functions, with no server, clock or window. A validator
// returns the first message that applies, or nullopt when the input passes; the submit check
// returns a list, empty when nothing blocks. times() builds texts right at a limit and just past
// it, so both sides of the limit are tried, and track() builds the tracks for the submit tables.
std::string times(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kFlag = "🇨🇳";  // two code points

TEST(StudioRules, ArtistNameAndBio) {
  struct Row {
    const char* name;
    std::string input;
    Msg want;
  };
  // The full-width space U+3000 is trimmed like an ordinary blank. With two reserved words the
  // order of the rule's own list decides, not their place in the text: staff admin is refused for
  // admin. The message spells the word as listed, whatever case was typed.
  const std::vector<Row> names = {
      {"two code points", "阿青", std::nullopt},
      {"thirty code points", times("歌", 30), std::nullopt},
      {"thirty after trimming", "  " + times("a", 30) + "\u3000", std::nullopt},
      {"thirty-one", times("歌", 31), "艺名最多 30 个字"},
      {"single letter after trimming", "  x \t", "艺名至少 2 个字"},
      {"blanks only", " \u3000\n ", "起个艺名吧"},
      {"empty", "", "起个艺名吧"},
      {"Administrator names admin", "Administrator", "艺名里不能有「admin」"},
      {"Staffroom names staff", "Staffroom", "艺名里不能有「staff」"},
      {"官方 in the middle", "我是官方歌手", "艺名里不能有「官方」"},
      {"upper case maker named as listed", "CORVANE band", "艺名里不能有「Corvane」"},
      {"earlier word wins", "staff admin", "艺名里不能有「admin」"},
      {"客服 before staff", "staff客服", "艺名里不能有「客服」"},
      {"official", "The Official", "艺名里不能有「official」"},
  };
  for (const auto& r : names) EXPECT_EQ(music::validateArtistName(r.input), r.want) << r.name;

  EXPECT_EQ(music::validateArtistBio(""), std::nullopt);
  EXPECT_EQ(music::validateArtistBio(times("字", 300)), std::nullopt);
  // 302 characters as typed, but 300 once the blanks are trimmed, so it passes.
  EXPECT_EQ(music::validateArtistBio(" " + times("字", 300) + " "), std::nullopt);
  EXPECT_EQ(music::validateArtistBio(times("字", 301)), Msg("简介最多 300 个字"));
}

TEST(StudioRules, TitlesCountCodePoints) {
  EXPECT_EQ(music::validateTrackTitle("  "), Msg("给这首歌起个名字"));
  EXPECT_EQ(music::validateTrackTitle(times("😀", 60)), std::nullopt);
  // A flag counts as two: 31 flags make 62 and are refused, 30 make exactly 60 and pass.
  EXPECT_EQ(music::validateTrackTitle(times(kFlag, 31)), Msg("歌名最多 60 个字"));
  EXPECT_EQ(music::validateTrackTitle(times(kFlag, 30)), std::nullopt);

  struct Row {
    const char* name;
    music::ReleaseInfo info;
    Msg want;
  };
  const std::string sixty = times("😀", 60), flags = times(kFlag, 31);
  // Title, genre and language are checked in this order and the first gap is reported. Blanks or a
  // tab count as a gap.
  const std::vector<Row> infos = {
      {"all set", {.genre = "pop", .language = "zh", .title = "夏天"}, std::nullopt},
      {"sixty emoji", {.genre = "pop", .language = "zh", .title = sixty}, std::nullopt},
      {"thirty-one flags", {.genre = "pop", .language = "zh", .title = flags}, "作品名最多 60 个字"},
      {"title first", {.genre = "", .language = "", .title = " "}, "给作品起个名字"},
      {"genre before language", {.genre = " ", .language = "", .title = "夏天"}, "选一个曲风"},
      {"language", {.genre = "pop", .language = "\t", .title = "夏天"}, "选一个语种"},
  };
  for (const auto& r : infos) EXPECT_EQ(music::validateReleaseInfo(r.info), r.want) << r.name;
}

music::TrackRef track(std::string title, std::string status, std::string declaration = "original") {
  auto t = std::make_shared<music::MTrack>();
  t->title = std::move(title);
  t->transcodeStatus = std::move(status);
  t->declaration = std::move(declaration);
  return t;
}

TEST(StudioRules, SubmitProblemsInOrder) {
  using Lines = std::vector<std::string>;
  music::MRelease bare;
  EXPECT_EQ(music::releaseSubmitProblems(bare), (Lines{"至少要有 1 首歌", "还没有封面"}));

  struct Row {
    const char* name;
    music::Tracks tracks;
    Lines want;
  };
  // Titles in one line are joined with 、 in track order. A title already in the failed line is
  // left out of the pending line, even when it belongs to another track. The declaration is
  // checked apart from the transcode, so B stands in two lines, and mine is not an accepted value.
  const std::vector<Row> rows = {
      {"empty status is ready", {track("A", ""), track("B", "ready", "authorized")}, {}},
      {"failed line before pending",
       {track("A", "pending"), track("B", "failed"), track("C", "processing")},
       {"这几首转码失败了,删了重传:B", "这几首还在转码,等一下:A、C"}},
      {"same title failed and pending", {track("A", "failed"), track("A", "pending")}, {"这几首转码失败了,删了重传:A"}},
      {"undeclared whatever its transcode",
       {track("A", "", ""), track("B", "failed", "mine"), track("C", "ready", "authorized")},
       {"这几首转码失败了,删了重传:B", "这几首还没勾原创 / 已获授权:A、B"}},
  };
  for (const auto& r : rows) {
    music::MRelease rel;
    // The cover is set so that the missing-cover line stays out of these rows.
    rel.cover = "https://img/c.jpg";
    rel.tracks = r.tracks;
    EXPECT_EQ(music::releaseSubmitProblems(rel), r.want) << r.name;
  }

  music::MRelease noCover;
  // One track can bring several lines: the cover comes first, then the transcode, then the
  // declaration.
  noCover.tracks = {track("A", "pending", "")};
  EXPECT_EQ(music::releaseSubmitProblems(noCover),
            (Lines{"还没有封面", "这几首还在转码,等一下:A", "这几首还没勾原创 / 已获授权:A"}));
}

}  // namespace
