// Every clock read goes through here so tests can run on a virtual clock.
// (Not named `clock`: that would clash with ::clock from <time.h>.)
#pragma once

#include <chrono>
#include <cstdint>

namespace kv_clock {

using WallTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::microseconds;

// Wall-clock time (real or virtual).
WallTime now();
// Milliseconds since the Unix epoch, from now().
int64_t nowMs();
// Monotonic time in microseconds (real or virtual); only differences mean anything.
int64_t monotonicUs();

bool isVirtual();
// Switches to a virtual clock that starts at `start` and moves only by advance().
void useVirtual(WallTime start);
// Back to the real clock; pending virtual timers are dropped.
void useReal();
// Moves the virtual clock forward, firing every virtual timer that falls due, in order,
// with now() set to each timer's due time as it fires.
void advance(Duration d);
// Sets the virtual wall time without firing timers (time-zone or date tests).
void setVirtualWall(WallTime t);
// Moves the real wall clock by `by` (zero: back to the true time); the monotonic clock and
// timers are untouched. For tests that need a given day while time runs on.
void shiftReal(Duration by);

}  // namespace kv_clock
