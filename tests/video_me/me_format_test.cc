// The personal pages' texts: coin amounts and reasons, history subtitles, day labels and
// day groups, and the shared date-time labels. Times are local (the tests pin Shanghai).
#include <gtest/gtest.h>

#include "app/video/me/me_format.h"
#include "app/video/me/me_states.h"
#include "shared/common/common_text.h"
#include "shared/models/iso_time.h"
#include "support/main_loop.h"

namespace {

using video::Json;

// The text must be a valid local time, since the parsed result is dereferenced without a check.
video::WallTime at(const char* local) { return *iso_time::parse(local); }

// The part index counts from 0, so 1 reads as P2 in the subtitle. Without a watched time,
// watchedAt keeps its default, which the day groups below treat as unknown.
video::HistoryEntry entry(int64_t part, int64_t pos, int64_t dur, std::optional<const char*> watched, bool invalid = false) {
  video::HistoryEntry e;
  e.video.vid = "sv1";
  e.video.invalid = invalid;
  e.partIdx = part;
  e.positionMs = pos;
  e.durationMs = dur;
  if (watched) e.watchedAt = at(*watched);
  return e;
}

TEST(MeFormat, CoinDeltaAndReason) {
  EXPECT_EQ(me_format::coinDelta(2), "+2");
  // The sign is the typographic minus U+2212, not the ASCII hyphen, and zero takes no sign.
  EXPECT_EQ(me_format::coinDelta(-3), "\u22123");
  EXPECT_EQ(me_format::coinDelta(0), "0");
  // A label from the server wins unless it is empty; then the reason's own text is used. An
  // unknown reason is shown as it came, and a missing one gives an empty text.
  const std::pair<Json, std::string> reasons[] = {
      {{{"reason", "coin_give"}}, "投币"},
      {{{"reason", "daily"}, {"reason_label", "活动奖励"}}, "活动奖励"},
      {{{"reason", "daily"}, {"reason_label", ""}}, "每日首次打开视频"},
      {{{"reason", "lottery"}}, "lottery"},
      {Json::object(), ""},
  };
  for (const auto& [e, want] : reasons) EXPECT_EQ(me_format::coinReason(e), want) << e.dump();
}

TEST(MeFormat, HistorySubtitle) {
  // The first entry is invalid and also past its end, which shows that invalid is decided first.
  // 950 of 1000 ms, 95 %, already counts as finished, and 65000 ms reads as 1:05. The watched time
  // is added only where there is one.
  const std::pair<video::HistoryEntry, std::string> cases[] = {
      {entry(1, 999999, 1000, "2024-03-01T09:05:00", true), "视频已失效"},
      {entry(0, 500, 600000, std::nullopt), "刚点开"},
      {entry(1, 65000, 600000, "2024-03-01T09:05:00"), "P2 看到 1:05 · 09:05"},
      {entry(0, 950, 1000, std::nullopt), "已看完"},
      {entry(0, 5000, 0, std::nullopt), "看到 0:05"},  // no duration: never finished
  };
  for (const auto& [e, want] : cases) EXPECT_EQ(me_format::historySubtitle(e), want);
}

TEST(MeFormat, DayLabelsAndGroups) {
  // Each row is the time, now and the label. Yesterday goes by calendar date, not by 24 hours:
  // 23:59 and 00:10 are 11 minutes apart. The year appears only when it differs from the year of
  // now.
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"2024-03-01T23:00:00", "2024-03-01T08:00:00", "今天"},
      {"2024-02-29T10:00:00", "2024-03-01T08:00:00", "昨天"},
      {"2024-12-31T23:59:00", "2025-01-01T00:10:00", "昨天"},
      {"2024-03-05T10:00:00", "2024-12-01T08:00:00", "3月5日"},
      {"2023-03-05T10:00:00", "2024-03-01T08:00:00", "2023年3月5日"},
  };
  for (const auto& [t, now, want] : cases) EXPECT_EQ(me_format::historyDayLabel(at(t), at(now)), want) << t;

  const std::vector<video::HistoryEntry> list = {entry(0, 0, 0, "2024-03-01T09:00:00"), entry(0, 0, 0, std::nullopt),
                                                 entry(0, 0, 0, "2024-02-29T09:00:00"), entry(0, 0, 0, "2024-03-01T07:00:00"),
                                                 entry(0, 0, 0, std::nullopt)};
  // Groups come in the order their day first appears, and a later entry joins its existing group
  // even when others lie between: entries 0 and 3, then 1 and 4 without a time, then 2.
  const auto groups = me_format::groupHistoryByDay(list, at("2024-03-01T12:00:00"));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].label, "今天");
  // Groups hold pointers into the list, not copies, so the list must outlive them.
  EXPECT_EQ(groups[0].items, (std::vector<const video::HistoryEntry*>{&list[0], &list[3]}));
  EXPECT_EQ(groups[1].label, "更早");
  EXPECT_EQ(groups[1].items.size(), 2u);
  EXPECT_EQ(groups[2].label, "昨天");
}

TEST(MeFormat, DateTimeLabels) {
  test_loop::VirtualClock clock;
  // vDateTime is given no now, so the virtual wall clock is set to 2024: a date in that year drops
  // the year, one in 2023 keeps it.
  kv_clock::setVirtualWall(at("2024-06-01T12:00:00"));
  EXPECT_EQ(common::vHm(at("2024-03-05T09:07:00")), "09:07");
  EXPECT_EQ(common::vDateTime(at("2024-03-05T09:07:00")), "3月5日 09:07");
  EXPECT_EQ(common::vDateTime(at("2023-11-25T21:30:00")), "2023年11月25日 21:30");
  EXPECT_EQ(common::videoErrorText(std::make_exception_ptr(ApiException(400, "余额不足"))), "余额不足");
  // Only an ApiException's message reaches the user; the text of another exception is replaced by
  // a general one.
  EXPECT_EQ(common::videoErrorText(std::make_exception_ptr(std::runtime_error("bad_alloc in parser"))), "出了点问题,请稍后再试");
}

TEST(MeFormat, FolderTitleRule) {
  const std::string flag = "\U0001F1E8\U0001F1F3";  // one character of two code points
  // Length is counted in code points, so 19 letters and the flag make 21 and fail. A run of inner
  // spaces counts as one: the last title would be 22 otherwise. The ideographic space, the
  // no-break space and U+FEFF count as blank.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"   ", "起个名字"},
      {"\u3000\u00a0\ufeff", "起个名字"},
      {"  学做菜  家常  ", std::nullopt},
      {std::string(20, 'a'), std::nullopt},
      {std::string(21, 'a'), "收藏夹名字最多 20 个字"},
      {std::string(19, 'a') + flag, "收藏夹名字最多 20 个字"},
      {"一二三四五 \u3000  六七八九十一二三四五六七八九", std::nullopt},  // 19 + one space = 20
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(video_me::checkFolderTitle(text), want) << text;
  // Only the ends are trimmed; the two inner spaces stay, so joining a run of spaces serves the
  // count alone.
  EXPECT_EQ(video_me::trimmedTitle("  学做菜  家常 \u3000"), "学做菜  家常");
}

}  // namespace
