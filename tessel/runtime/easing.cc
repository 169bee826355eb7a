/*
 * Newton's method looks for the curve parameter that matches t, and bisection takes over when the
 * slope is too flat or eight steps fall short.
 */
#include "runtime/easing.h"

#include <cmath>

double Cubic::at(double t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // Solve x(s) = t for the curve parameter s, then return y(s).
  auto bez = [](double s, double a, double b) {
    const double m = 1 - s;
    return 3 * m * m * s * a + 3 * m * s * s * b + s * s * s;
  };
  auto dbez = [](double s, double a, double b) {
    const double m = 1 - s;
    return 3 * m * m * a + 6 * m * s * (b - a) + 3 * s * s * (1 - b);
  };
  double s = t;
  for (int i = 0; i < 8; ++i) {
    const double err = bez(s, x1, x2) - t;
    if (std::fabs(err) < 1e-7) return bez(s, y1, y2);
    const double d = dbez(s, x1, x2);
    if (std::fabs(d) < 1e-6) break;
    s -= err / d;
  }
  // With x1 and x2 in 0..1, x(s) never falls, so comparing x with t tells which bound s replaces.
  double lo = 0, hi = 1;
  s = t;
  for (int i = 0; i < 60; ++i) {
    const double x = bez(s, x1, x2);
    if (std::fabs(x - t) < 1e-9) break;
    (x < t ? lo : hi) = s;
    s = (lo + hi) / 2;
  }
  return bez(s, y1, y2);
}
