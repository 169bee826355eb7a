/*
 * Converts calendar days to the request and label texts and back, and holds the rules for picking
 * a range. The time zone matters only in today(); after that a date is a plain day count and
 * nights are a subtraction.
 */
#include "app/stays/stay_range.h"

#include <glib.h>

#include <cstdio>
#include <optional>

#include "runtime/kv_clock.h"

using namespace std::chrono;

namespace stay_range {

std::string fmtDate(Day d) {
  const year_month_day ymd{d};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

// The fields are read in local time and rebuilt as a Day, so just after local midnight this is the
// new date even where UTC still has the old one.
Day today() {
  const int64_t secs = duration_cast<seconds>(kv_clock::now().time_since_epoch()).count();
  GDateTime* local = g_date_time_new_from_unix_local(secs);
  const year_month_day ymd{year{g_date_time_get_year(local)}, month{unsigned(g_date_time_get_month(local))},
                           day{unsigned(g_date_time_get_day_of_month(local))}};
  g_date_time_unref(local);
  return Day{ymd};
}

std::optional<Day> parseDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  // Scanning stops after the third number; ok() below then refuses a date like 2024-02-30.
  if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return std::nullopt;
  const year_month_day ymd{year{y}, month{unsigned(m)}, day{unsigned(d)}};
  if (!ymd.ok()) return std::nullopt;
  return Day{ymd};
}

Pick judge(Day start, Day end) {
  if (end <= start) return Pick::empty;
  // March 1 to March 29 is 28 nights and passes; to March 30 is tooLong.
  return (end - start).count() <= kMaxNights ? Pick::ok : Pick::tooLong;
}

}  // namespace stay_range

StayRange StayRange::tonight() {
  const Day t = stay_range::today();
  return StayRange(t, t + days{1});
}

std::string StayRange::checkinStr() const { return stay_range::fmtDate(checkin_); }
std::string StayRange::checkoutStr() const { return stay_range::fmtDate(checkout_); }

std::string StayRange::label() const {
  const year_month_day a{checkin_}, b{checkout_};
  return std::to_string(unsigned(a.month())) + "月" + std::to_string(unsigned(a.day())) + "日 - " +
         std::to_string(unsigned(b.month())) + "月" + std::to_string(unsigned(b.day())) + "日 · " +
         std::to_string(nights()) + " 晚";
}

void RangeTaps::tap(Day d) {
  if (d < first || d > last) return;
  // A second tap on the start day ends the range there with zero nights, which judge() calls
  // empty.
  if (!start || end || d < *start) {
    start = d;
    end.reset();
  } else {
    end = d;
  }
}
