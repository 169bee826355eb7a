/*
 * Clock reads come from the system or from a virtual wall and monotonic pair, which advance()
 * moves together while firing timers.
 */
#include "runtime/kv_clock.h"

#include <glib.h>

#include <atomic>

#include "runtime/virtual_timers.h"

namespace kv_clock {
namespace {
bool g_virtual = false;
WallTime g_wall{};
int64_t g_mono = 0;
// Read from any thread.
std::atomic<int64_t> g_shiftUs{0};
}  // namespace

WallTime now() {
  if (g_virtual) return g_wall;
  return std::chrono::system_clock::now() + Duration(g_shiftUs.load());
}

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

int64_t monotonicUs() { return g_virtual ? g_mono : g_get_monotonic_time(); }

bool isVirtual() { return g_virtual; }

void useVirtual(WallTime start) {
  g_virtual = true;
  g_wall = start;
  g_mono = 1'000'000'000;  // any fixed origin
}

void useReal() {
  g_virtual = false;
  virtual_timers::clear();
}

void setVirtualWall(WallTime t) { g_wall = t; }

// Replaces the earlier shift, not adds to it: 5 then 3 leaves 3.
void shiftReal(Duration by) { g_shiftUs = by.count(); }

void advance(Duration d) {
  if (!g_virtual) return;
  const int64_t target = g_mono + d.count();
  // Fire due timers one at a time: a timer may add or cancel others.
  while (auto due = virtual_timers::nextDue()) {
    if (*due > target) break;
    const int64_t step = *due - g_mono;
    // An overdue timer gives a step of zero or less and fires without turning the clocks back.
    if (step > 0) {
      g_mono += step;
      g_wall += std::chrono::microseconds(step);
    }
    virtual_timers::fireNext();
  }
  // From g_mono 1000, advance(500) with one timer due at 1200 steps 200 in the loop and leaves 300
  // here.
  const int64_t rest = target - g_mono;
  g_mono = target;
  g_wall += std::chrono::microseconds(rest);
}

}  // namespace kv_clock
