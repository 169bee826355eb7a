/*
 * Formats a count as a short label: plain digits while small, then rounded units of 万, so 12345
 * gives "1.2万".
 */
#include "app/forum/tile_text.h"

#include <cmath>
#include <cstdio>

namespace forum {

std::string fShortCount(int64_t n) {
  if (n < 10000) return std::to_string(n);
  const double x = static_cast<double>(n) / 10000.0;
  char buf[32];
  if (x < 100) std::snprintf(buf, sizeof buf, "%.1f万", std::round(x * 10) / 10);
  else std::snprintf(buf, sizeof buf, "%.0f万", std::round(x));
  return buf;
}

}  // namespace forum
