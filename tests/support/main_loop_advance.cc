// Apart from main_loop.cc: programs that build that file alone have no virtual clock.
#include <algorithm>

#include "support/main_loop.h"

#include "runtime/virtual_timers.h"

namespace test_loop {
void advance(std::chrono::milliseconds d, Steps s) {
  const auto step = s.step.count() > 0 ? s.step : std::chrono::milliseconds(100);
  const bool untilIdle = s.each.count() <= 0;
  if (untilIdle && s.skipIdle) {
    const int64_t end = kv_clock::monotonicUs() + std::chrono::duration_cast<kv_clock::Duration>(d).count();
    for (int64_t now = kv_clock::monotonicUs(); now < end; now = kv_clock::monotonicUs()) {
      drain();
      const int64_t due = virtual_timers::nextDue().value_or(end);
      // A timer due now fires with a zero move; what it starts runs on the next turn.
      kv_clock::advance(kv_clock::Duration(std::clamp<int64_t>(due - now, 0, end - now)));
    }
    drain();
    if (s.after.count() > 0) spin(s.after);
    return;
  }
  for (auto left = d; left.count() > 0; left -= step) {
    if (untilIdle) drain();
    kv_clock::advance(std::min(step, left));
    if (!untilIdle) spin(s.each);
  }
  if (untilIdle) drain();
  if (s.after.count() > 0) spin(s.after);
}
}  // namespace test_loop
