// Numbers as text: shortest round-trip doubles, fixed decimals that round exact
// halves up (on the shortest decimal text, not on the binary value), and the 万 forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace num_format {

// Shortest text that reads back as the same double. Whole values keep ".0" (30 → "30.0");
// magnitudes from 1e21 on and below 1e-6 use an exponent ("1e+21", "1.5e-7");
// "NaN", "Infinity", "-Infinity".
std::string shortest(double v);

// `decimals` digits after the point (none and no point when 0), rounding half up
// (away from zero) on the shortest text: 0.125 → "0.13", 1.25 → "1.3", 2.675 → "2.68".
// A result that is all zeros has no minus sign. NaN and infinities as in shortest().
std::string fixed(double v, int decimals);

// Two digits, a zero first below 10 (clock fields: 5 → "05").
std::string twoDigits(int n);

// The compact count: below 10000 the number itself; otherwise n / 10^4 with one
// decimal while that is below 100 and none from 100 on, then `sep` and "万"
// (12345 → "1.2万", 999999 → "100.0万", 1000000 → "100万"). With `yi`, counts
// above 99,999,999 are n / 10^8 with one decimal, then `sep` and "亿".
struct CountStyle {
  std::string_view sep = "";
  bool yi = false;
};
std::string compactCount(int64_t n, CountStyle style = {});

// n / 10^4 for a scale label: no decimals when n is a whole number of 万, else one
// decimal (20000 → "2万", 15000 → "1.5万"); below 10000 the whole number, or one
// decimal when it has a fraction (500 → "500", 7.5 → "7.5").
std::string wanLabel(double n);

}  // namespace num_format
