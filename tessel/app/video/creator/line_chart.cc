/*
 * Turns daily counts into chart geometry and short label texts, with no drawing calls. chartCeil
 * gives the axis top that chartPoints scales values against. chartIndexAt inverts the horizontal
 * half of chartPoints, so the two must keep the same paddings and even spacing, or a tap would
 * pick a different day from the one drawn there.
 */
#include "app/video/creator/line_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/num_format.h"

namespace line_chart {

double chartCeil(int64_t max) {
  if (max < 1) return 1;
  const double a = static_cast<double>(max);
  double p = std::pow(10.0, std::floor(std::log(a) / 2.302585092994046));
  // The logarithm of an exact power of ten may come out just below it: never step a decade short.
  if (p * 10 <= a) p *= 10;
  // For 1234, p is 1000: 1 is too small and 2 gives 2000. For 7000, only 10 is large enough,
  // giving 10000.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= a) return m * p;
  return 10 * p;
}

std::vector<Point> chartPoints(const std::vector<int64_t>& values, Size size, double ceil) {
  std::vector<Point> out;
  if (values.empty()) return out;
  const double w = std::max(0.0, size.width - kPadLeft - kPadRight);
  const double h = std::max(0.0, size.height - kPadTop - kPadBottom);
  const size_t n = values.size();
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A lone value sits in the middle, since spacing by n - 1 would divide by zero.
    const double x = kPadLeft + (n == 1 ? w / 2 : static_cast<double>(i) * w / static_cast<double>(n - 1));
    const double f = ceil > 0 ? std::clamp(static_cast<double>(values[i]) / ceil, 0.0, 1.0) : 0.0;
    out.push_back({x, kPadTop + h - f * h});
  }
  return out;
}

int chartIndexAt(int n, Size size, double x) {
  if (n <= 1) return 0;
  const double w = size.width - kPadLeft - kPadRight;
  if (w <= 0) return 0;
  // With width 344 the plot is 300 wide, so seven days lie 50 apart; x = 110 gives 1.52, which
  // rounds to index 2.
  const double at = std::round((x - kPadLeft) / w * (n - 1));  // std::round: halves away from zero
  return static_cast<int>(std::clamp(at, 0.0, static_cast<double>(n - 1)));
}

namespace {
// The round trip through an integer drops leading zeros; a part that is not wholly a number comes
// back unchanged.
std::string unpadded(const std::string& part) {
  int64_t v = 0;
  const char* end = part.data() + part.size();
  auto [ptr, ec] = std::from_chars(part.data(), end, v);
  if (part.empty() || ec != std::errc() || ptr != end) return part;
  return std::to_string(v);
}
}  // namespace

std::string chartDayLabel(const std::string& day) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = day.find('-', from);
    parts.push_back(day.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  if (parts.size() != 3) return day;
  return unpadded(parts[1]) + "/" + unpadded(parts[2]);
}

std::string shortLabel(double x) {
  if (x >= 10000) {
    const double w = x / 10000;
    const bool whole = std::fmod(x, 10000) == 0;
    return (whole ? num_format::fixed(w, 0) : num_format::fixed(w, 1)) + "万";
  }
  if (x == std::floor(x)) return num_format::fixed(x, 0);
  return num_format::fixed(x, 1);
}

}  // namespace line_chart
