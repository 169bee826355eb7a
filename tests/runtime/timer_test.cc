/*
 * Drives one-shot timers, repeating timers and coroutine sleeps, mostly on a clock the test moves
 * by hand. The fixture holds that clock for the length of a test, and advance() runs whatever
 * falls due on the way. Callbacks write to locals of the test, so counts and times can be compared
 * after each advance; pendingVirtual() shows whether cancelled or finished work left the queue.
 * The last test uses the real clock and needs the main loop to turn.
 */
#include "runtime/timer.h"

#include <gtest/gtest.h>

#include "runtime/cancel_scope.h"
#include "runtime/kv_clock.h"
#include "support/main_loop.h"

namespace {

using namespace std::chrono_literals;

class VirtualClock : public testing::Test {
 protected:
  // Milliseconds of virtual time since the test began.
  int64_t elapsedMs() const {
    // The clock does not count from zero, so its starting point is taken off, converted to
    // milliseconds first to match nowMs().
    const auto start = test_loop::VirtualClock::start().time_since_epoch();
    return kv_clock::nowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(start).count();
  }
  test_loop::VirtualClock clock_;
};

TEST_F(VirtualClock, TimersFireInDueOrderAtTheirOwnTime) {
  std::vector<std::pair<std::string, int64_t>> fired;
  // The name is copied into the inner lambda because note's parameter is gone by the time the
  // timer fires.
  auto note = [&](std::string name) { return [&, name] { fired.emplace_back(name, elapsedMs()); }; };
  auto c = timer::after(300ms, note("c"));
  auto a = timer::after(100ms, note("a"));
  auto b1 = timer::after(200ms, note("b1"));
  auto b2 = timer::after(200ms, note("b2"));  // same moment: creation order
  auto never = timer::after(10s, note("never"));
  const int64_t mono = kv_clock::monotonicUs();
  kv_clock::advance(250ms);
  // One advance crosses two due times, and each callback reads its own: 100 and 200, not 250.
  EXPECT_EQ(fired, (std::vector<std::pair<std::string, int64_t>>{{"a", 100}, {"b1", 200}, {"b2", 200}}));
  EXPECT_EQ(kv_clock::monotonicUs() - mono, 250'000);
  EXPECT_EQ(elapsedMs(), 250);
  kv_clock::advance(50ms);
  EXPECT_EQ(fired.back(), (std::pair<std::string, int64_t>{"c", 300}));
  EXPECT_FALSE(a.active());
  EXPECT_TRUE(never.active());
  never.cancel();
  EXPECT_EQ(timer::pendingVirtual(), 0u);
}

TEST_F(VirtualClock, PeriodicTimersAndCancellingInsideTheCallback) {
  std::vector<int64_t> ticks;
  // Declared before the timer is made so that the callback can capture it and cancel its own
  // timer.
  timer::Handle h;
  h = timer::every(1s, [&] {
    ticks.push_back(elapsedMs());
    if (ticks.size() == 3) h.cancel();
  });
  // Ten ticks would fit in here; the cancel during the third leaves 1000, 2000 and 3000.
  kv_clock::advance(10s);
  EXPECT_EQ(ticks, (std::vector<int64_t>{1000, 2000, 3000}));

  // A one-shot timer that cancels another due at the same moment.
  bool otherRan = false;
  timer::Handle other;
  auto first = timer::after(1s, [&] { other.cancel(); });
  other = timer::after(1s, [&] { otherRan = true; });
  kv_clock::advance(1s);
  EXPECT_FALSE(otherRan);

  // Dropping the handle stops the timer.
  int dropped = 0;
  { auto gone = timer::every(1s, [&] { ++dropped; }); }
  kv_clock::advance(5s);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(timer::pendingVirtual(), 0u);
}

TEST_F(VirtualClock, SleepWaitsForVirtualTimeOnly) {
  bool woke = false;
  // The flag is a parameter, not a capture: the lambda object dies with this statement, while the
  // coroutine frame keeps its parameters. The body runs to its sleep without being awaited, so the
  // 25 s count from here.
  auto t = [](bool& woke) -> Task<void> {
    co_await timer::sleep(25s);
    woke = true;
  }(woke);
  kv_clock::advance(24s);
  EXPECT_FALSE(woke);
  kv_clock::advance(1s);
  EXPECT_TRUE(woke);
  EXPECT_EQ(elapsedMs(), 25'000);
  // A detached sleeper keeps its timer.
  bool detachedWoke = false;
  detach([](bool& w) -> Task<void> {
    co_await timer::sleep(60s);
    w = true;
  }(detachedWoke));
  kv_clock::advance(60s);
  EXPECT_TRUE(detachedWoke);
}

TEST_F(VirtualClock, AScopeEndsItsSleepsAndTimersAtOnce) {
  CancelScope scope;
  bool woke = false, cancelled = false;
  auto sleeper = [](CancelScope& s, bool& woke, bool& cancelled) -> Task<void> {
    try {
      co_await timer::sleep(25s, s);
      woke = true;
    } catch (const Cancelled&) {
      cancelled = true;
    }
  }(scope, woke, cancelled);
  int ticks = 0, fired = 0;
  auto periodic = timer::every(1s, [&] { ++ticks; }, scope);
  auto once = timer::after(10s, [&] { ++fired; }, scope);
  kv_clock::advance(2s);
  EXPECT_EQ(ticks, 2);
  // The sleep, the periodic timer and the one-shot, none of them finished at 2 s.
  EXPECT_EQ(timer::pendingVirtual(), 3u);

  scope.cancel();
  // The sleeper has already caught Cancelled when cancel() returns; no advance is needed.
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(timer::pendingVirtual(), 0u);  // removed now, not when due
  EXPECT_FALSE(periodic.active());
  EXPECT_FALSE(once.active());
  kv_clock::advance(60s);
  EXPECT_FALSE(woke);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(fired, 0);

  // Nothing starts under an ended scope.
  EXPECT_THROW(test_loop::await(timer::sleep(1s, scope)), Cancelled);
  // Unlike the sleep, a timer under an ended scope does not throw; it returns an inactive handle.
  auto late = timer::after(1s, [&] { ++fired; }, scope);
  EXPECT_FALSE(late.active());
  EXPECT_EQ(timer::pendingVirtual(), 0u);

  // A sleep that ended first leaves nothing behind for its scope's end.
  CancelScope other;
  auto done = timer::sleep(1s, other);
  kv_clock::advance(1s);
  EXPECT_TRUE(done.done());
  other.cancel();
  EXPECT_NO_THROW(test_loop::await(std::move(done)));
}

TEST(RealClock, TimersRunOnTheMainLoop) {
  ASSERT_FALSE(kv_clock::isVirtual());
  int ticks = 0;
  bool once = false;
  auto a = timer::after(5ms, [&] { once = true; });
  auto b = timer::every(2ms, [&] { ++ticks; });
  EXPECT_TRUE(test_loop::runUntil([&] { return once && ticks >= 3; }, 5s));
  b.cancel();
  const int seen = ticks;
  // Several 2 ms periods pass here, so a periodic timer that survived its cancel would raise the
  // count.
  test_loop::spin(10ms);
  EXPECT_EQ(ticks, seen);
  EXPECT_NO_THROW(test_loop::await(timer::sleep(1ms), 5s));
}

}  // namespace
