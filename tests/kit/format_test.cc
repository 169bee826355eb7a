// Tables for the kit's pure helpers: initials, tones, relative times, money,
// badges, shares, width classes, grid rows and stagger delays.
#include <gtest/gtest.h>

#include "runtime/kv_clock.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/motion_math.h"

namespace {

// The result is trimmed and upper-cased. A second letter is looked for only when the name starts
// with an ASCII letter, and other characters are skipped on the way: "a1b2" gives "AB", while "3D
// Studio" stops at "3" and "Élan" at "É". A blank name gives "·", and a joined emoji counts as one
// character.
TEST(KitFormat, InitialOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"  张三  ", "张"}, {"alice", "AL"}, {"Jo-Ann Lee", "JO"}, {"x", "X"}, {"3D Studio", "3"},
      {"", "·"},          {"   ", "·"},    {"a1b2", "AB"},        {"A", "A"}, {"😀b", "😀"},
      {"👩‍👩‍👧 family", "👩‍👩‍👧"}, {"Élan", "É"}, {"#tag", "#"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(brand::kvInitialOf(in), want) << in;
}

TEST(KitFormat, ToneOf) {
  EXPECT_EQ(brand::kvToneIndex(""), 0);
  // With a single unit the hash is the unit itself, so "a" gives 97 % 6 = 1.
  EXPECT_EQ(brand::kvToneIndex("a"), 97 % 6);
  // 31-step hash over UTF-16 units; "张" is U+5F20.
  EXPECT_EQ(brand::kvToneIndex("张"), 0x5F20 % 6);
  // A long name exercises the 31-bit wrap; the same index in both brightnesses.
  const std::string longName(200, 'z');
  const int idx = brand::kvToneIndex(longName);
  // The index must not go negative when the hash wraps: the cast to size_t below would turn it
  // into a huge subscript.
  EXPECT_GE(idx, 0);
  EXPECT_LT(idx, 6);
  EXPECT_EQ(brand::kvToneOf(longName, false), brand_palette::toneTable(false)[size_t(idx)]);
  EXPECT_EQ(brand::kvToneOf(longName, true), brand_palette::toneTable(true)[size_t(idx)]);
  // "a" has index 1, so these two colours also pin the order of both tone tables.
  EXPECT_EQ(brand::kvToneOf("a", false).background, KvColor::hex(0xDDE3DA));
  EXPECT_EQ(brand::kvToneOf("a", true).foreground, KvColor::hex(0x8FB08D));
}

// Runs the relative-time cases against a fixed clock. The virtual clock is shared state, so
// TearDown puts the real one back for later tests.
class TimeAgo : public testing::Test {
 protected:
  // Sets the clock to a local wall time. The zone passed to the parser applies because the strings
  // carry none of their own.
  void at(const char* localIso) {
    GTimeZone* tz = g_time_zone_new_local();
    GDateTime* t = g_date_time_new_from_iso8601(localIso, tz);
    kv_clock::useVirtual(std::chrono::system_clock::time_point(std::chrono::microseconds(g_date_time_to_unix(t) * 1000000)));
    g_date_time_unref(t);
    g_time_zone_unref(tz);
  }
  void TearDown() override { kv_clock::useReal(); }
};

TEST_F(TimeAgo, Table) {
  struct Case {
    const char* now;
    const char* ts;
    const char* want;
  };
  // The rules in order: under an hour counts in whole minutes even across midnight (23:50 to 00:10
  // is 20), then yesterday wins over hours (23:30 at 00:40 is 70 minutes, yet shows as yesterday).
  // A future time shows its date, and another year drops the clock time. Empty or unreadable input
  // gives an empty string.
  const Case cases[] = {
      {"2024-06-10T12:00:00", "", ""},
      {"2024-06-10T12:00:00", "not a time", ""},
      {"2024-06-10T12:00:00", "2024-06-10T11:59:30", "刚刚"},
      {"2024-06-10T12:00:00", "2024-06-10T11:00:01", "59 分钟前"},
      {"2024-06-10T12:00:00", "2024-06-10T11:00:00", "1 小时前"},
      {"2024-06-10T00:40:00", "2024-06-09T23:30:00", "昨天 23:30"},
      {"2024-06-10T00:10:00", "2024-06-09T23:50:00", "20 分钟前"},
      {"2024-06-10T12:00:00", "2024-06-10T12:01:00", "6/10 12:01"},
      {"2024-06-10T12:00:00", "2024-06-08T08:05:00", "6/8 08:05"},
      {"2024-01-02T12:00:00", "2023-03-07T08:05:00", "2023/3/7"},
      // UTC input is shown in local time (Asia/Shanghai).
      {"2024-06-10T12:00:00", "2024-06-09T00:05:00Z", "昨天 08:05"},
      {"2024-06-10T12:00:00", "2024-06-09 08:05:00", "昨天 08:05"},
  };
  for (const auto& c : cases) {
    at(c.now);
    EXPECT_EQ(brand::kvTimeAgo(c.ts), c.want) << c.now << " / " << c.ts;
  }
}

TEST(KitFormat, Money) {
  // Amounts are in cents and the minus goes after the ¥. In -5 the whole part is 0, so the sign
  // can't come from that part alone.
  const std::pair<int64_t, const char*> cases[] = {{1234, "¥12.34"}, {5, "¥0.05"},  {0, "¥0.00"},
                                                   {-250, "¥-2.50"}, {1, "¥0.01"}, {100000, "¥1000.00"},
                                                   {-5, "¥-0.05"}};
  for (const auto& [c, want] : cases) EXPECT_EQ(kv_widgets::yuanOf(c), want) << c;
  // A fee taken off is passed as a positive amount; the flag puts U+2212 before the ¥, unlike the
  // hyphen in yuanOf.
  EXPECT_EQ(kv_format::feeAmount(300, true), "\u2212¥3.00");
  EXPECT_EQ(kv_format::feeAmount(300, false), "¥3.00");
}

TEST(KitFormat, BadgesAndShares) {
  // Each row is the count, the grid text and the navigation text. The grid caps above 99, the
  // navigation shows the full number, and zero or less shows nothing.
  const std::tuple<int64_t, const char*, const char*> badges[] = {
      {99, "99", "99"}, {100, "99+", "100"}, {12345, "99+", "12345"}, {0, "", ""}, {-1, "", ""}, {150, "99+", "150"}};
  for (const auto& [n, grid, nav] : badges) {
    EXPECT_EQ(kv_format::gridBadge(n), grid) << n;
    EXPECT_EQ(kv_format::navBadge(n), nav) << n;
  }
  const std::pair<double, const char*> shares[] = {{0.05, "5.0%"}, {0.8, "80.0%"}, {0.125, "12.5%"},
                                                   {0.00125, "0.1%"}, {1, "100.0%"}, {0, "0.0%"}};
  for (const auto& [s, want] : shares) EXPECT_EQ(kv_format::shareText(s), want) << s;
}

TEST(KitFormat, WidthClassesAndSheets) {
  // Each class includes its lower bound: 600 is already medium and 1024 already expanded.
  const std::pair<double, KvWidth> cases[] = {{0, KvWidth::compact},     {599, KvWidth::compact},
                                              {600, KvWidth::medium},    {1023, KvWidth::medium},
                                              {1024, KvWidth::expanded}, {1280, KvWidth::expanded}};
  for (const auto& [w, want] : cases) EXPECT_EQ(kv_format::widthOf(w), want) << w;
  const auto s = kv_format::sheetLimit(1280, 720);
  EXPECT_DOUBLE_EQ(s.w, 720);
  EXPECT_DOUBLE_EQ(s.h, 612);
}

TEST(KitFormat, GridRowsAndImageRules) {
  using Rows = std::vector<std::vector<int>>;
  // The last row is padded with -1 so that it keeps all 4 cells.
  EXPECT_EQ(kv_format::gridRows(5, 4), (Rows{{0, 1, 2, 3}, {4, -1, -1, -1}}));
  EXPECT_EQ(kv_format::gridRows(7, std::nullopt), (Rows{{0, 1, 2, 3, 4, 5, 6}}));
  EXPECT_TRUE(kv_format::gridRows(0, std::nullopt).empty());
  EXPECT_TRUE(kv_format::gridRows(3, 0).empty());
  // 48 is the last size with the small radius; an explicit radius wins over the size.
  EXPECT_EQ(kv_format::imageRadius(48, std::nullopt), 8);
  EXPECT_EQ(kv_format::imageRadius(49, std::nullopt), 12);
  EXPECT_EQ(kv_format::imageRadius(49, 4.0), 4);
  EXPECT_FALSE(kv_format::imageShowsIcon(71));
  EXPECT_TRUE(kv_format::imageShowsIcon(72));
  // Share dropped before the amount: 100 + 8 + 30 + 12 + 50 = 200.
  EXPECT_TRUE(kv_format::flowShareFits(200, 100, 30, 50));
  // An exact fit counts, one pixel less doesn't.
  EXPECT_FALSE(kv_format::flowShareFits(199, 100, 30, 50));
}

TEST(KitMotion, StaggerAndEntrances) {
  // Motion on, whatever an earlier test's window left in the platform setting.
  KvMotion::platformReduced().set(false);
  // Riding turns motion off too, so both flags must be clear before the timings are checked.
  KvMotion::riding().set(false);
  // 40 ms a step, held at 240 from index 6 on; negative indexes don't wait.
  const std::pair<int, int> stagger[] = {{-3, 0}, {0, 0}, {1, 40}, {3, 120}, {6, 240}, {7, 240}, {50, 240}};
  for (const auto& [i, ms] : stagger) EXPECT_EQ(KvMotion::staggerAt(i).count(), ms) << i;
  EXPECT_TRUE(motion_math::enterAnimates(7));
  EXPECT_FALSE(motion_math::enterAnimates(8));
  // Index 3 waits 120 ms, then moves for 220 ms.
  EXPECT_EQ(motion_math::enterAt(3, 119).opacity, 0);
  EXPECT_DOUBLE_EQ(motion_math::enterAt(3, 119).dy, 12);
  EXPECT_GT(motion_math::enterAt(3, 200).opacity, 0);
  // 120 + 220 = 340, the first moment at which the entrance is complete.
  const auto end = motion_math::enterAt(3, 340);
  EXPECT_DOUBLE_EQ(end.opacity, 1);
  EXPECT_DOUBLE_EQ(end.dy, 0);
  // The overshoot rises past its place (negative offset) before settling.
  double minDy = 0;
  // Index 0 has no delay, so these samples span its whole movement.
  for (int ms = 0; ms <= 220; ms += 5) minDy = std::min(minDy, motion_math::enterAt(0, ms).dy);
  EXPECT_LT(minDy, 0);
  // Money-flow bars start 120 ms apart.
  EXPECT_EQ(motion_math::flowBarAt(2, 240), 0);
  EXPECT_GT(motion_math::flowBarAt(2, 260), 0);
  EXPECT_DOUBLE_EQ(motion_math::flowBarAt(2, 240 + 900), 1);
  // The rail's line fills in the first 220 of 340 ms and holds.
  EXPECT_DOUBLE_EQ(motion_math::railLine(220.0 / 340.0), 1);
  EXPECT_LT(motion_math::railLine(0.3), 1);
  // One pulse takes 1800 ms: up from 0.35 to 0.75 by 900, then back.
  EXPECT_NEAR(motion_math::skeletonAt(0), 0.35, 1e-9);
  EXPECT_NEAR(motion_math::skeletonAt(900), 0.75, 1e-9);
  EXPECT_NEAR(motion_math::skeletonAt(1800), 0.35, 1e-9);
}

TEST(KitMotion, OffSwitchesEverything) {
  KvMotion::platformReduced().set(true);
  EXPECT_EQ(KvMotion::of(KvMotion::ms(320)).count(), 0);
  EXPECT_FALSE(motion_math::enterAnimates(0));
  // With motion off, a delayed entrance is fully visible from the start instead of waiting.
  EXPECT_DOUBLE_EQ(motion_math::delayedAt(100, 0).opacity, 1);
  // Cleared first, so that riding alone accounts for the next result.
  KvMotion::platformReduced().set(false);
  KvMotion::riding().set(true);
  EXPECT_TRUE(KvMotion::off());
  // Both flags outlive the test, so they are left clear for the ones that follow.
  KvMotion::riding().set(false);
  EXPECT_EQ(KvMotion::of(KvMotion::ms(320)).count(), 320);
}

TEST(KitMotion, CurvesHitTheirEnds) {
  for (const Cubic& c : {curves::decelerate, curves::overshoot, curves::accelerate}) {
    EXPECT_DOUBLE_EQ(c.at(0), 0);
    EXPECT_DOUBLE_EQ(c.at(1), 1);
  }
  // The overshoot curve must pass 1 on its way, though it ends there exactly.
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, curves::overshoot.at(i / 100.0));
  EXPECT_GT(peak, 1.0);
  // Linear control points give the identity.
  EXPECT_NEAR((Cubic{0.25, 0.25, 0.75, 0.75}).at(0.3), 0.3, 1e-6);
}

}  // namespace
