/*
 * Turns loosely typed JSON into user cards and formats times, durations and counts as short
 * Chinese labels. The card reader pulls its fields through the lenient helpers, with the username
 * going through a stricter text reader. The three label functions keep no state of their own. Only
 * vAgo consults the clock, and it compares local calendar days as well as elapsed time.
 */
#include "shared/models/media_records.h"

#include <glib.h>

#include <algorithm>
#include <chrono>

#include "runtime/kv_clock.h"
#include "runtime/num_format.h"

namespace video {

using chat::lenient::_bool;
using chat::lenient::_int;
using chat::lenient::_str;
using chat::lenient::at;

VPerson VPerson::fromJson(const Json& v) {
  VPerson p;
  p.id = _int(at(v, "id"));
  p.name = _str(at(v, "name"));
  p.username = chat::lenient::strictText(at(v, "username"), "username");
  p.avatar = _str(at(v, "avatar"));
  p.bio = _str(at(v, "bio"));
  p.fans = _int(at(v, "fans"));
  p.videos = _int(at(v, "videos"));
  p.followed = _bool(at(v, "followed"));
  p.since = chat::lenient::timeText(at(v, "since"));
  return p;
}

VPerson VPerson::copyWith(bool isFollowed, std::optional<int64_t> newFans) const {
  VPerson p = *this;
  p.followed = isFollowed;
  // The test is on the optional, not the number, so a given 0 still replaces the old count.
  if (newFans) p.fans = *newFans;
  return p;
}

}  // namespace video

namespace models {
namespace {

struct LocalDay {
  int year = 0, month = 0, day = 0;
};

LocalDay localDay(video::WallTime t) {
  const int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  GDateTime* dt = g_date_time_new_from_unix_local(secs);
  // GLib returns null for a time outside its range; the all-zero day then matches no real date.
  if (!dt) return {};
  const LocalDay d{g_date_time_get_year(dt), g_date_time_get_month(dt), g_date_time_get_day_of_month(dt)};
  g_date_time_unref(dt);
  return d;
}

}  // namespace

std::string vAgo(const std::optional<video::WallTime>& t) {
  if (!t) return "";
  const video::WallTime now = kv_clock::now();
  const auto elapsed = now - *t;
  const int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
  // A time in the future gives a negative elapsed value and lands here too.
  if (elapsed < std::chrono::minutes(1)) return "刚刚";
  const int64_t hours = minutes / 60;
  if (hours < 1) return std::to_string(minutes) + " 分钟前";
  const LocalDay then = localDay(*t);
  const LocalDay today = localDay(now);
  // Less than 24 hours apart, an equal day of the month means the same date, so month and year
  // need no check. At 01:00, a time from 22:00 the evening before fails this test and goes on to
  // the yesterday check.
  if (hours < 24 && then.day == today.day) return std::to_string(hours) + " 小时前";
  const LocalDay yesterday = localDay(now - std::chrono::seconds(86400));
  if (then.year == yesterday.year && then.month == yesterday.month && then.day == yesterday.day) return "昨天";
  const std::string md = std::to_string(then.month) + "-" + std::to_string(then.day);
  if (then.year == today.year) return md;
  return std::to_string(then.year) + "-" + md;
}

std::string vDuration(int64_t ms) {
  const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;  // a negative length reads as none
  const int64_t hours = seconds / 3600;
  const int64_t minutes = (seconds % 3600) / 60;
  const int64_t secs = seconds % 60;
  char buf[64];
  if (hours == 0) g_snprintf(buf, sizeof buf, "%" G_GINT64_FORMAT ":%02" G_GINT64_FORMAT, minutes, secs);
  else g_snprintf(buf, sizeof buf, "%" G_GINT64_FORMAT ":%02" G_GINT64_FORMAT ":%02" G_GINT64_FORMAT, hours, minutes, secs);
  return buf;
}

std::string vCount(int64_t n) {
  if (n < 10000) return std::to_string(n);
  if (n > 99999999) return num_format::fixed(static_cast<double>(n) / 1e8, 1) + "亿";
  // 12000 gives 1.2 and keeps one decimal; 3560000 gives 356 and drops it.
  const double x = static_cast<double>(n) / 1e4;
  return num_format::fixed(x, x < 100 ? 1 : 0) + "万";
}

}  // namespace models
