/*
 * Turns ISO-8601 texts into instants and instants back into UTC or local texts. The parser walks
 * the text once with a single index that the small readers advance only on success, then checks
 * the ranges and converts the parts to seconds since 1970. A text with an offset is converted by
 * plain arithmetic, one without goes through GLib's local zone. The formatters round down to whole
 * seconds before they ask GLib for the calendar parts.
 */
#include "shared/models/iso_time.h"

#include <glib.h>

#include <cctype>
#include <cstdio>

namespace iso_time {
namespace {

// Reads exactly `n` digits at `i`.
bool digits(std::string_view s, size_t& i, int n, int& out) {
  // On failure neither `i` nor `out` changes, so parse can try an optional field and carry on from
  // the same place.
  if (i + n > s.size()) return false;
  int v = 0;
  for (int k = 0; k < n; ++k) {
    const char c = s[i + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  i += n;
  out = v;
  return true;
}

// Consumes `c` only when it comes next; otherwise the index stays, which makes a separator
// optional.
bool skip(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

struct GTz {
  GTimeZone* tz;
  ~GTz() { g_time_zone_unref(tz); }
};
struct GDt {
  GDateTime* dt;
  ~GDt() {
    if (dt) g_date_time_unref(dt);
  }
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end of a year. 2000-03-01 gives era
  // 5 with no days left over: 5 * 146097 - 719468 = 11017 days.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The dates a GDateTime takes: years 1 to 9999, real days of the month.
bool validDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace

std::optional<WallTime> parse(std::string_view s) {
  size_t i = 0;
  int y, mo, d, h = 0, mi = 0, sec = 0;
  int64_t micros = 0;
  if (!digits(s, i, 4, y)) return std::nullopt;
  // The first dash decides the form: after it the second dash is required, without it none may
  // follow, so 2025-0307 and 202503-07 both fail.
  const bool compact = !skip(s, i, '-');
  if (!digits(s, i, 2, mo)) return std::nullopt;
  if (!compact && !skip(s, i, '-')) return std::nullopt;
  if (!digits(s, i, 2, d)) return std::nullopt;
  std::optional<int> offsetMin;  // none: local time
  if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
    ++i;
    if (!digits(s, i, 2, h)) return std::nullopt;
    const bool colon = skip(s, i, ':');
    // Minutes may be left out (T09), but a colon that was read must be followed by them; seconds
    // follow the same rule.
    if (digits(s, i, 2, mi)) {
      const bool colon2 = skip(s, i, ':');
      if (digits(s, i, 2, sec)) {
        if (skip(s, i, '.') || skip(s, i, ',')) {
          // Each digit is worth a tenth of the one before: ".25" gives 200000 + 50000
          // microseconds. From the seventh digit on the scale is 0, so further digits are accepted
          // but add nothing.
          int64_t scale = 100000;
          size_t n = 0;
          while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            micros += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
            ++n;
          }
          if (n == 0) return std::nullopt;
        }
      } else if (colon2) {
        return std::nullopt;
      }
    } else if (colon) {
      return std::nullopt;
    }
    if (skip(s, i, 'Z') || skip(s, i, 'z')) {
      offsetMin = 0;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      const int sign = s[i] == '-' ? -1 : 1;
      ++i;
      int oh, om = 0;
      if (!digits(s, i, 2, oh)) return std::nullopt;
      const bool c2 = skip(s, i, ':');
      if (!digits(s, i, 2, om) && c2) return std::nullopt;
      if (oh > 23 || om > 59) return std::nullopt;
      // The sign covers the minutes too: -03:30 is -210. The offset is subtracted later, so
      // 09:05+08:00 becomes 01:05 UTC.
      offsetMin = sign * (oh * 60 + om);
    }
  }
  if (i != s.size()) return std::nullopt;
  // The arithmetic for times with an offset has no other check of the time of day. Hour 24 and
  // second 60 are refused.
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;

  int64_t secs = 0;
  if (offsetMin) {
    // A time with its offset needs no zone: most server times, and the bulk of chat
    // events, so no zone is built per call.
    if (!validDate(y, mo, d)) return std::nullopt;
    secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec - int64_t(*offsetMin) * 60;
  } else {
    GTz tz{g_time_zone_new_local()};
    GDt dt{g_date_time_new(tz.tz, y, mo, d, h, mi, sec)};
    if (!dt.dt) return std::nullopt;
    secs = g_date_time_to_unix(dt.dt);
  }
  // The wall clock counts nanoseconds, so it holds about 1677..2262; an instant outside
  // that has no value here rather than overflowing.
  constexpr int64_t kMaxSecs =
      std::chrono::duration_cast<std::chrono::seconds>(WallTime::duration::max()).count() - 1;
  // The one second taken off the limit leaves room for the microseconds added below.
  if (secs > kMaxSecs || secs < -kMaxSecs) return std::nullopt;
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::microseconds(secs * 1000000 + micros)));
}

std::string utcMillis(WallTime t) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  // Rounds down, not toward zero, so the rest stays positive before 1970: -1 microsecond gives
  // second -1 and 999 milliseconds.
  const int64_t secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
  const int ms = static_cast<int>((us - secs * 1000000) / 1000);
  GDt dt{g_date_time_new_from_unix_utc(secs)};
  if (!dt.dt) return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", g_date_time_get_year(dt.dt),
                g_date_time_get_month(dt.dt), g_date_time_get_day_of_month(dt.dt), g_date_time_get_hour(dt.dt),
                g_date_time_get_minute(dt.dt), g_date_time_get_second(dt.dt), ms);
  return buf;
}

Local local(WallTime t) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  GDt dt{g_date_time_new_from_unix_local(us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000))};
  if (!dt.dt) return {1970, 1, 1, 0, 0, 0};
  return {g_date_time_get_year(dt.dt),  g_date_time_get_month(dt.dt),  g_date_time_get_day_of_month(dt.dt),
          g_date_time_get_hour(dt.dt),  g_date_time_get_minute(dt.dt), g_date_time_get_second(dt.dt)};
}

std::string localDay(WallTime t) {
  const Local l = local(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", l.year, l.month, l.day);
  return buf;
}

}  // namespace iso_time
