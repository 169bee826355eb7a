// The motion policy and the pure arithmetic of the kit's animations: easing curves,
// stagger delays and each component's values at a given elapsed time.
#pragma once

#include <chrono>

#include "runtime/easing.h"
#include "runtime/notifier.h"


namespace curves {
inline constexpr Cubic decelerate{0.2, 0.8, 0.2, 1.0};
inline constexpr Cubic overshoot{0.34, 1.3, 0.64, 1.0};
inline constexpr Cubic accelerate{0.4, 0.0, 1.0, 1.0};
double easeOutCubic(double t);
// `curve` over the sub-interval begin..end of t, clamped outside it.
double interval(double t, double begin, double end, const Cubic& curve);
}  // namespace curves

// The one motion policy. Never instantiated.
struct KvMotion {
  KvMotion() = delete;
  using ms = std::chrono::milliseconds;

  // App-wide switch: when true every kit motion is off.
  static Notifier<bool>& riding();
  // The platform's "reduce motion" request (GTK's enable-animations off), kept
  // current by the view side; tests may set it.
  static Notifier<bool>& platformReduced();
  static bool off();
  static ms of(ms d);
  static ms staggerAt(int index);
};

namespace motion_math {

struct Frame {
  double opacity = 1;
  double dy = 0;     // downwards offset, px
  double scale = 1;
  double dx = 0;     // rightwards offset, px
};

// KvEnter: whether it animates at all, its total time, and its frame at `elapsed`.
bool enterAnimates(int index);
KvMotion::ms enterTotal(int index);
Frame enterAt(int index, double elapsedMs, double rise = 12);
// KvDelayedIn.
Frame delayedAt(double delayMs, double elapsedMs, double rise = 8);
// PopIn: 260 ms, ease-out cubic.
Frame popAt(double elapsedMs);
// Item progress u inside a run of `total` whose first `delay` is waiting.
double itemProgress(double delayMs, double elapsedMs, double durationMs);
// The progress rail's line fill for controller value v (0..1 over 340 ms).
double railLine(double v);
// Money-flow bar i at `elapsed`: the fraction of its share shown.
double flowBarAt(int index, double elapsedMs);
// A list replacing another sideways: fades in over 220 ms while sliding back from the
// side `dir` gives (-1 left, 1 right) by `distance` px.
Frame slideInAt(int dir, double elapsedMs, double distance = 48);
// Skeleton pulse opacity at `elapsed` (0.35 → 0.75 → 0.35, 900 ms each way).
double skeletonAt(double elapsedMs);

}  // namespace motion_math
