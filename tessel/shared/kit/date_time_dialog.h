// The date and the time dialogs of the pages that schedule something: a calendar whose
// "确定" works only on a day in range, then hour and minute spins; each with its help
// text over it, "取消" and "确定". Days and times are local.
#pragma once

#include <optional>
#include <string>

#include "runtime/kv_clock.h"
#include "runtime/task.h"

namespace overlay {
class Host;
}

namespace date_time_dialog {

struct Day {
  int year = 0, month = 0, day = 0;  // month 1–12
  bool operator==(const Day&) const = default;
};

struct Opts {
  std::string help;
  // The prefix of the classes: <cls>-date-picker, <cls>-time-picker, <cls>-hour, <cls>-minute.
  std::string cls;
};

// The local day of a time.
Day dayOf(kv_clock::WallTime t);
// A local day at an hour and minute.
kv_clock::WallTime at(const Day& d, int hour, int minute);

// A day from the day of `first` to the day of `last`, the calendar opened at the day of
// `initial`; none when cancelled or dismissed.
Task<std::optional<Day>> askDate(overlay::Host& host, kv_clock::WallTime first, kv_clock::WallTime last,
                                 kv_clock::WallTime initial, Opts o);
// Minutes of the day, the spins starting at the hour and minute of `initial`.
Task<std::optional<int>> askTime(overlay::Host& host, kv_clock::WallTime initial, Opts o);

}  // namespace date_time_dialog
