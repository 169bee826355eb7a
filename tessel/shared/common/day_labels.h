// The day and clock labels of lists and day separators: "今天", "昨天", weekdays, dates
// and "HH:mm", read in local time against kv_clock::now().
#pragma once

#include <string>

#include "runtime/kv_clock.h"

namespace format {

using WallTime = kv_clock::WallTime;

bool sameDay(WallTime a, WallTime b);
// A day separator: "今天", "昨天", "3月5日 周二" this year, "2025年3月5日" before.
std::string dayLabel(WallTime t);
// A list row's time: "HH:mm" today, "昨天", a weekday within the week, "M/D", "Y/M/D".
std::string listTime(WallTime t);
std::string hm(WallTime t);

}  // namespace format
