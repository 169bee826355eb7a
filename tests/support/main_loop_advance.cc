// Apart from main_loop.cc: programs that build that file alone have no virtual clock.
#include <algorithm>

#include "support/main_loop.h"

namespace test_loop {
void advance(std::chrono::milliseconds d, Steps s) {
  const auto step = s.step.count() > 0 ? s.step : std::chrono::milliseconds(100);
  const bool untilIdle = s.each.count() <= 0;
  for (auto left = d; left.count() > 0; left -= step) {
    if (untilIdle) drain();
    kv_clock::advance(std::min(step, left));
    if (!untilIdle) spin(s.each);
  }
  if (untilIdle) drain();
  if (s.after.count() > 0) spin(s.after);
}
}  // namespace test_loop
