// Times with an offset are counted by hand; they must agree with GLib's calendar on
// every day, leap days and offsets included, and refuse what it refuses.
#include "shared/models/iso_time.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Gives the reference answer, or nullopt when GLib refuses the date, such as 30 February. GLib
// takes the offset in seconds, hence the factor 60.
std::optional<int64_t> glibSeconds(int y, int m, int d, int h, int mi, int s, int offsetMin) {
  GTimeZone* tz = g_time_zone_new_offset(offsetMin * 60);
  GDateTime* dt = g_date_time_new(tz, y, m, d, h, mi, s);
  // The GDateTime holds its own reference to the zone, so this one can go before the null check.
  g_time_zone_unref(tz);
  if (!dt) return std::nullopt;
  const int64_t out = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  return out;
}

TEST(IsoTime, OffsetTimesAgreeWithTheCalendar) {
  const int offsets[] = {0, 480, -330, 845, -720};
  int checked = 0;
  for (int y : {1700, 1899, 1900, 1970, 1999, 2000, 2024, 2025, 2100, 2200}) {
    for (int m = 1; m <= 12; ++m) {
      for (int d : {1, 15, 28, 29, 30, 31}) {
        for (int off : offsets) {
          char text[64];
          // The sign is printed apart from the absolute parts: -330 becomes -05:30, where plain /
          // and % would give -5 and -30.
          std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", y, m, d, 23, 59, 58,
                        off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
          const auto want = glibSeconds(y, m, d, 23, 59, 58, off);
          const auto got = iso_time::parse(text);
          ASSERT_EQ(got.has_value(), want.has_value()) << text;
          if (got) {
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(got->time_since_epoch()).count(), *want) << text;
            ++checked;
          }
        }
      }
    }
  }
  // Of the 3600 combinations, 3260 are real dates (652 per offset); the bound catches a run in
  // which both sides refuse nearly everything.
  EXPECT_GT(checked, 3000);
  // "Z" and fractions.
  EXPECT_EQ(iso_time::parse("2025-03-07T01:05:00.250Z"), iso_time::parse("2025-03-07T09:05:00.250+08:00"));
  EXPECT_FALSE(iso_time::parse("2025-02-29T00:00:00Z"));
  EXPECT_TRUE(iso_time::parse("2024-02-29T00:00:00Z"));
}

}  // namespace
