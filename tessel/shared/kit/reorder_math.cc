/*
 * Adds up row heights to turn a drag distance into a landing index, and gives the offsets of the
 * rows that make way.
 */
#include "shared/kit/reorder_math.h"

namespace reorder_math {

int dropIndex(const std::vector<double>& heights, int from, double dy) {
  const int n = static_cast<int>(heights.size());
  if (from < 0 || from >= n) return from;
  double top = 0;
  for (int i = 0; i < from; ++i) top += heights[static_cast<size_t>(i)];
  // With heights {40, 40, 40}, from 0 and dy 50 the middle is 70: only row 1, with its middle at
  // 60, lies above, so the result is 1.
  const double mid = top + heights[static_cast<size_t>(from)] / 2 + dy;
  int above = 0;
  double y = 0;
  for (int i = 0; i < n; ++i) {
    const double h = heights[static_cast<size_t>(i)];
    if (i != from && y + h / 2 < mid) ++above;
    y += h;
  }
  return above;
}

double shiftOf(const std::vector<double>& heights, int from, int to, int i) {
  const int n = static_cast<int>(heights.size());
  if (from < 0 || from >= n || i == from) return 0;
  const double h = heights[static_cast<size_t>(from)];
  if (from < to && i > from && i <= to) return -h;
  if (to < from && i >= to && i < from) return h;
  return 0;
}

}  // namespace reorder_math
