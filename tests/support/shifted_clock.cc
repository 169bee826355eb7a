// test_loop::ShiftedClock, apart from the loop helpers: those are linked into programs
// without the app and the fake platform too.
#include "fake_platform.h"
#include "runtime/kv_clock.h"
#include "support/main_loop.h"

namespace test_loop {

ShiftedClock::ShiftedClock(kv_clock::WallTime at) {
  kv_clock::shiftReal(std::chrono::duration_cast<kv_clock::Duration>(at - std::chrono::system_clock::now()));
  fake::setWallClock([] { return kv_clock::nowMs(); });
}

ShiftedClock::~ShiftedClock() {
  fake::setWallClock(nullptr);
  kv_clock::shiftReal({});
}

}  // namespace test_loop
