// The arithmetic of the statistics chart: the axis ceiling, where each day's point lies,
// which day a position picks, the short date and ceiling labels, and when a repaint is
// due. GTK-free; the chart widget draws with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace line_chart {

// The plot's padding inside the chart's area.
inline constexpr double kPadLeft = 34, kPadTop = 10, kPadRight = 10, kPadBottom = 22;
inline constexpr int kPlotHeight = 180;

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  double width = 0, height = 0;
};

// The first of 1, 2, 5, 10 times a power of ten that is at least `max`; 1 below 1.
double chartCeil(int64_t max);
std::vector<Point> chartPoints(const std::vector<int64_t>& values, Size size, double ceil);
// The nearest day to `x`, halves away from zero, within 0..n-1.
int chartIndexAt(int n, Size size, double x);
// "2025-03-07" → "3/7"; a text without exactly three parts is kept as written.
std::string chartDayLabel(const std::string& day);
// The ceiling's label: "2万", "1.5万", "500".
std::string shortLabel(double x);

// What a picture depends on; a repaint is due only when one of them changed.
struct PaintInputs {
  std::vector<int64_t> values;
  std::vector<std::string> days;
  int selected = -1;  // none
  uint32_t series = 0, grid = 0, label = 0;  // 0xRRGGBB
  double textScale = 1;
  bool operator==(const PaintInputs&) const = default;
};
inline bool shouldRepaint(const PaintInputs& before, const PaintInputs& now) { return !(before == now); }

}  // namespace line_chart
