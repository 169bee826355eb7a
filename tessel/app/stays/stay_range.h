// Stay dates as calendar days (never as seconds: a day of a DST change is not 86,400 s),
// the request date form and the range rules of the date picker.
#pragma once

#include <chrono>
#include <optional>
#include <string>

using Day = std::chrono::sys_days;  // a calendar date; no time, no zone

class StayRange {
 public:
  StayRange(Day checkin, Day checkout) : checkin_(checkin), checkout_(checkout) {}
  // Today's local date to tomorrow's.
  static StayRange tonight();

  Day checkin() const { return checkin_; }
  Day checkout() const { return checkout_; }
  int nights() const { return static_cast<int>((checkout_ - checkin_).count()); }
  std::string checkinStr() const;
  std::string checkoutStr() const;
  // "3月5日 - 3月7日 · 2 晚"
  std::string label() const;
  bool operator==(const StayRange&) const = default;

 private:
  Day checkin_, checkout_;
};

namespace stay_range {

inline constexpr int kMaxNights = 28;
inline constexpr int kSelectableDays = 120;

// YYYY-MM-DD, the year padded to four digits.
std::string fmtDate(Day d);
// The local date of kv_clock::now().
Day today();
// "2024-03-05" (lenient: "2024-3-5", a time after the date) → the date; none otherwise.
std::optional<Day> parseDate(const std::string& text);

enum class Pick { ok, empty, tooLong };
// The picker's verdict on a chosen start and end: the same day (or an end before the
// start) is nothing; over 28 nights is refused with a message.
Pick judge(Day start, Day end);

}  // namespace stay_range

// The date-range dialog's taps: the first day picked starts a range, the next one on or
// after it ends it, an earlier one starts again; days outside [first, last] do nothing.
struct RangeTaps {
  std::optional<Day> start, end;
  Day first, last;
  void tap(Day d);
};
