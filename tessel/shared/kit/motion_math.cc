/*
 * Turns elapsed milliseconds into opacity, offset and scale values without touching a widget.
 * Progress is clamped to 0..1 before it is eased, while the skeleton pulse wraps around instead.
 * The enter, delayed and slide frames collapse to a resting Frame when KvMotion::off() is true;
 * the pop, rail, bar and skeleton values do not consult it, so that choice is left to their
 * callers.
 */
#include "shared/kit/motion_math.h"

#include <algorithm>
#include <cmath>

namespace curves {
double easeOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0) - 1;
  return t * t * t + 1;
}
double interval(double t, double begin, double end, const Cubic& curve) {
  // An empty or reversed interval acts as a step at `end`, which also keeps the division below
  // from seeing zero.
  if (end <= begin) return t >= end ? 1 : 0;
  return curve.at(std::clamp((t - begin) / (end - begin), 0.0, 1.0));
}
}  // namespace curves

Notifier<bool>& KvMotion::riding() {
  static Notifier<bool> n(false);
  return n;
}
Notifier<bool>& KvMotion::platformReduced() {
  static Notifier<bool> n(false);
  return n;
}
bool KvMotion::off() { return riding().value() || platformReduced().value(); }
KvMotion::ms KvMotion::of(ms d) { return off() ? ms(0) : d; }
// Index 3 waits 120 ms; from index 6 on the wait stays at 240 ms, and a negative index waits 0.
KvMotion::ms KvMotion::staggerAt(int index) { return ms(40 * std::clamp(index, 0, 6)); }

namespace motion_math {

double itemProgress(double delayMs, double elapsedMs, double durationMs) {
  return std::clamp((elapsedMs - delayMs) / durationMs, 0.0, 1.0);
}

bool enterAnimates(int index) { return index < 8 && !KvMotion::off(); }

KvMotion::ms enterTotal(int index) { return KvMotion::staggerAt(index) + KvMotion::ms(220); }

Frame enterAt(int index, double elapsedMs, double rise) {
  if (!enterAnimates(index)) return {};
  const double u = itemProgress(double(KvMotion::staggerAt(index).count()), elapsedMs, 220);
  // The overshoot curve passes 1 before it settles, so dy turns briefly negative and the item
  // rises a little above its place.
  return {curves::decelerate.at(u), (1 - curves::overshoot.at(u)) * rise, 1};
}

Frame delayedAt(double delayMs, double elapsedMs, double rise) {
  if (KvMotion::off()) return {};
  const double u = itemProgress(delayMs, elapsedMs, 220);
  const double e = curves::decelerate.at(u);
  return {e, (1 - e) * rise, 1};
}

Frame slideInAt(int dir, double elapsedMs, double distance) {
  if (KvMotion::off()) return {};
  const double e = curves::decelerate.at(std::clamp(elapsedMs / 220.0, 0.0, 1.0));
  return {e, 0, 1, (1 - e) * dir * distance};
}

Frame popAt(double elapsedMs) {
  const double t = curves::easeOutCubic(elapsedMs / 260.0);
  return {std::clamp(t, 0.0, 1.0), 0, 0.92 + 0.08 * t};
}

// The line is full at 220 of the 340 ms: v = 0.5 is 170 ms, which is 170/220 or about 0.77 of the
// line's own time.
double railLine(double v) { return curves::interval(v, 0, 220.0 / 340.0, curves::decelerate); }

double flowBarAt(int index, double elapsedMs) {
  const double wait = 120.0 * std::max(index, 0);
  return curves::decelerate.at(itemProgress(wait, elapsedMs, 900));
}

double skeletonAt(double elapsedMs) {
  const double phase = std::fmod(std::max(elapsedMs, 0.0), 1800.0);
  const double f = phase <= 900 ? phase / 900 : (1800 - phase) / 900;
  return 0.35 + 0.40 * f;
}

}  // namespace motion_math
