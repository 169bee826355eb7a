/*
 * Turns coin ledger entries and watch-history entries into the short texts the pages show, and
 * sorts history into day groups. Days are compared as local calendar dates, not as spans of 24
 * hours. The caller passes in the current time, so one call measures all its entries against the
 * same today and yesterday. No state is kept between calls.
 */
#include "app/video/me/me_format.h"

#include <glib.h>

#include <map>

#include "shared/common/common_text.h"
#include "shared/models/iso_time.h"

namespace me_format {

std::string coinDelta(int64_t n) {
  if (n > 0) return "+" + std::to_string(n);
  // Negating as unsigned also works for the lowest int64_t, whose positive value doesn't fit the
  // signed type.
  if (n < 0) return "\u2212" + std::to_string(-static_cast<uint64_t>(n));
  return "0";
}

std::string coinReason(const video::Json& entry) {
  using chat::lenient::_str;
  using chat::lenient::at;
  const std::string label = _str(at(entry, "reason_label"));
  if (!label.empty()) return label;
  const std::string reason = _str(at(entry, "reason"));
  static const std::map<std::string, std::string> labels = {
      {"daily", "每日首次打开视频"}, {"video_approved", "投稿过审"}, {"coin_give", "投币"}, {"coin_receive", "收到投币"}};
  const auto it = labels.find(reason);
  return it == labels.end() ? reason : it->second;
}

std::string historySubtitle(const video::HistoryEntry& e) {
  if (e.video.invalid) return "视频已失效";
  const std::string prefix = e.partIdx >= 1 ? "P" + std::to_string(e.partIdx + 1) + " " : "";
  std::string progress;
  // 95 s of 100 s counts as finished. An unknown duration of 0 skips the division, and below 1000
  // ms the entry reads as just opened.
  if (e.durationMs > 0 && double(e.positionMs) / double(e.durationMs) >= 0.95) progress = "已看完";
  else if (e.positionMs >= 1000) progress = "看到 " + models::vDuration(e.positionMs);
  else progress = "刚点开";
  if (!e.watchedAt) return prefix + progress;
  return prefix + progress + " · " + common::vHm(*e.watchedAt);
}

namespace {

struct Day {
  int year, month, day;
  bool operator==(const Day&) const = default;
};

Day dayOf(video::WallTime t) {
  const iso_time::Local l = iso_time::local(t);
  return {l.year, l.month, l.day};
}

// The day before by the calendar (1 March gives the end of February).
Day dayBefore(Day d) {
  GDate* g = g_date_new_dmy(GDateDay(d.day), GDateMonth(d.month), GDateYear(d.year));
  g_date_subtract_days(g, 1);
  const Day out{g_date_get_year(g), g_date_get_month(g), g_date_get_day(g)};
  g_date_free(g);
  return out;
}

std::string labelOf(Day t, Day today, Day yesterday) {
  if (t == today) return "今天";
  // Tested before the year, so on 1 January the 31st of December is still "昨天".
  if (t == yesterday) return "昨天";
  const std::string md = std::to_string(t.month) + "月" + std::to_string(t.day) + "日";
  if (t.year == today.year) return md;
  return std::to_string(t.year) + "年" + md;
}

}  // namespace

std::string historyDayLabel(video::WallTime time, video::WallTime now) {
  const Day today = dayOf(now);
  return labelOf(dayOf(time), today, dayBefore(today));
}

std::vector<HistoryGroup> groupHistoryByDay(const std::vector<video::HistoryEntry>& entries, video::WallTime now) {
  const Day today = dayOf(now), yesterday = dayBefore(today);
  std::vector<HistoryGroup> groups;
  std::map<std::string, size_t> at;
  for (const video::HistoryEntry& e : entries) {
    const std::string label = e.watchedAt ? labelOf(dayOf(*e.watchedAt), today, yesterday) : "更早";
    // The map stores each label's index in `groups`, as pointers would break when the vector
    // grows.
    auto [it, fresh] = at.try_emplace(label, groups.size());
    if (fresh) groups.push_back({label, {}});
    // Points into `entries`, which must outlive the groups.
    groups[it->second].items.push_back(&e);
  }
  return groups;
}

}  // namespace me_format
