#include "runtime/timer.h"

#include <gtest/gtest.h>

#include "runtime/kv_clock.h"
#include "support/main_loop.h"

namespace {

using namespace std::chrono_literals;

class VirtualClock : public testing::Test {
 protected:
  void SetUp() override { kv_clock::useVirtual(start_); }
  void TearDown() override { kv_clock::useReal(); }
  // Milliseconds of virtual time since the test began.
  int64_t elapsedMs() const { return kv_clock::nowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(start_.time_since_epoch()).count(); }
  const kv_clock::WallTime start_ = kv_clock::WallTime{} + std::chrono::hours(24 * 365 * 50);
};

TEST_F(VirtualClock, TimersFireInDueOrderAtTheirOwnTime) {
  std::vector<std::pair<std::string, int64_t>> fired;
  auto note = [&](std::string name) { return [&, name] { fired.emplace_back(name, elapsedMs()); }; };
  auto c = timer::after(300ms, note("c"));
  auto a = timer::after(100ms, note("a"));
  auto b1 = timer::after(200ms, note("b1"));
  auto b2 = timer::after(200ms, note("b2"));  // same moment: creation order
  auto never = timer::after(10s, note("never"));
  const int64_t mono = kv_clock::monotonicUs();
  kv_clock::advance(250ms);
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
  timer::Handle h;
  h = timer::every(1s, [&] {
    ticks.push_back(elapsedMs());
    if (ticks.size() == 3) h.cancel();
  });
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

TEST(RealClock, TimersRunOnTheMainLoop) {
  ASSERT_FALSE(kv_clock::isVirtual());
  int ticks = 0;
  bool once = false;
  auto a = timer::after(5ms, [&] { once = true; });
  auto b = timer::every(2ms, [&] { ++ticks; });
  EXPECT_TRUE(test_loop::runUntil([&] { return once && ticks >= 3; }, 5s));
  b.cancel();
  const int seen = ticks;
  test_loop::spin(10ms);
  EXPECT_EQ(ticks, seen);
  EXPECT_NO_THROW(test_loop::await(timer::sleep(1ms), 5s));
}

}  // namespace
