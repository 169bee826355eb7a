// Dates and times as the server writes them: lenient ISO-8601 date-times (a text without
// a zone is local time), calendar days YYYY-MM-DD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/kv_clock.h"

namespace iso_time {

using WallTime = kv_clock::WallTime;

// "2025-03-07", "2025-03-07T09:05", "2025-03-07 09:05:30.123456", "...Z", "...+08:00",
// "...+0800", "...+08"; compact "20250307T090530" too. No value for anything else.
std::optional<WallTime> parse(std::string_view text);

// UTC with milliseconds and a trailing Z: 2025-03-07T01:05:00.000Z.
std::string utcMillis(WallTime t);

// The local calendar parts of an instant.
struct Local {
  int year, month, day, hour, minute, second;
};
Local local(WallTime t);

// YYYY-MM-DD of the local day of `t`.
std::string localDay(WallTime t);

}  // namespace iso_time
