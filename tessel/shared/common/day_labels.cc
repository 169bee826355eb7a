/*
 * Turns a wall time into the short labels of lists and day separators. LocalTime converts an
 * instant to the local zone, and the label functions compare its calendar fields with one reading
 * of the clock: today first, then yesterday, then wider spans, so the first match decides.
 */
#include "shared/common/day_labels.h"

#include <glib.h>

#include <array>
#include <memory>

#include "runtime/num_format.h"

namespace format {
namespace {

// Owns one GDateTime in local time; the unique_ptr unrefs it, so the type moves but does not copy.
struct LocalTime {
  std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> dt;
  explicit LocalTime(WallTime t) : dt(nullptr, &g_date_time_unref) {
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    // GLib date-times are immutable and each step returns a new one, so both intermediates are
    // released here.
    GDateTime* utc = g_date_time_new_from_unix_utc(0);
    GDateTime* at = g_date_time_add(utc, us);
    g_date_time_unref(utc);
    dt.reset(g_date_time_to_local(at));
    g_date_time_unref(at);
  }
  int year() const { return g_date_time_get_year(dt.get()); }
  int month() const { return g_date_time_get_month(dt.get()); }
  int day() const { return g_date_time_get_day_of_month(dt.get()); }
  int weekday() const { return g_date_time_get_day_of_week(dt.get()); }
  // Local midnight of this day, in microseconds since the epoch.
  int64_t midnightUs() const {
    GDateTime* m = g_date_time_new_local(year(), month(), day(), 0, 0, 0);
    const int64_t us = g_date_time_to_unix(m) * 1000000;
    g_date_time_unref(m);
    return us;
  }
};

bool sameDay(const LocalTime& a, const LocalTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

const char* weekdayName(int d) {
  static constexpr std::array<const char*, 7> names{"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  // GLib counts Monday as 1 and Sunday as 7: 1 gives 7 % 7 = 0, 7 gives 13 % 7 = 6.
  return names[static_cast<size_t>((d + 6) % 7)];
}

std::string s(int n) { return std::to_string(n); }

}  // namespace

bool sameDay(WallTime a, WallTime b) { return sameDay(LocalTime(a), LocalTime(b)); }

std::string dayLabel(WallTime t) {
  const WallTime now = kv_clock::now();
  const LocalTime when(t), today(now), yesterday(now - std::chrono::hours(24));
  if (sameDay(when, today)) return "今天";
  if (sameDay(when, yesterday)) return "昨天";
  if (when.year() == today.year())
    return s(when.month()) + "月" + s(when.day()) + "日 " + weekdayName(when.weekday());
  return s(when.year()) + "年" + s(when.month()) + "月" + s(when.day()) + "日";
}

std::string listTime(WallTime t) {
  const WallTime now = kv_clock::now();
  const LocalTime when(t), today(now), yesterday(now - std::chrono::hours(24));
  if (sameDay(when, today)) return hm(t);
  if (sameDay(when, yesterday)) return "昨天";
  // Counting between midnights leaves the clock time out. On Friday the 10th, Sunday the 5th is 5
  // back and shows its weekday; Friday the 3rd is 7 back and would read like today, so it gets a
  // date. A future day counts negative and gets a date too.
  const int64_t daysBack = (today.midnightUs() - when.midnightUs()) / 86400000000LL;
  if (daysBack >= 2 && daysBack <= 6) return weekdayName(when.weekday());
  if (when.year() == today.year()) return s(when.month()) + "/" + s(when.day());
  return s(when.year()) + "/" + s(when.month()) + "/" + s(when.day());
}

std::string hm(WallTime t) {
  const LocalTime when(t);
  return num_format::twoDigits(g_date_time_get_hour(when.dt.get())) + ":" + num_format::twoDigits(g_date_time_get_minute(when.dt.get()));
}

}  // namespace format
