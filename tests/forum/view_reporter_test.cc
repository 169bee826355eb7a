// The view reporter on the virtual clock: each id once, batches of 50 at most with one in
// flight, 5 s after the first unsent id, failures dropped and never resent, the last
// batch on dispose; and the forum device id, made once and kept.
#include <gtest/gtest.h>

#include "app/forum/models.h"
#include "app/forum/view_reporter.h"
#include "runtime/prefs.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

using namespace forum;
using namespace std::chrono_literals;

namespace {

// The batches sent; each request stays in flight until the test ends it, or fails at once.
struct Sends {
  std::vector<std::vector<std::string>> batches;
  std::vector<std::optional<std::string>> devices;
  std::vector<Completer<void>> open;
  bool failAtOnce = false;

  static Task<void> held(Completer<void> c) { co_await c; }

  ForumViewReporter::Send fn() {
    return [this](std::vector<std::string> pids, std::optional<std::string> device) -> Task<void> {
      batches.push_back(std::move(pids));
      devices.push_back(std::move(device));
      if (failAtOnce) throw std::runtime_error("refused at once");
      open.emplace_back();
      return held(open.back());
    };
  }
  void end(bool ok = true) {
    Completer<void> c = open.back();
    if (ok) c.complete();
    else c.fail(std::make_exception_ptr(std::runtime_error("500")));
    test_loop::drain();
  }
  size_t sizeOf(size_t i) const { return batches.at(i).size(); }
};

// Nothing here waits on sockets or threads: the loop runs until it is idle, then the clock
// moves on to the next timer, rather than spinning real milliseconds.
void advance(std::chrono::milliseconds d) {
  test_loop::advance(d, {.step = 100ms, .each = 0ms, .after = 0ms, .skipIdle = true});
}

std::vector<std::string> ids(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("fp" + std::to_string(i));
  return out;
}

class ViewReporterTest : public ::testing::Test {
 protected:
  // A request left open would keep its reporter for good.
  ~ViewReporterTest() override {
    for (auto& c : sends.open) c.complete();
    test_loop::drain();
  }
  void note(int from, int to) {
    for (const auto& id : ids(from, to)) reporter->sawPid(id);
    test_loop::drain();
  }
  test_loop::VirtualClock clock;
  Sends sends;
  std::shared_ptr<ForumViewReporter> reporter = ForumViewReporter::create(sends.fn(), "dev1");
};

TEST_F(ViewReporterTest, OnceEachAfterFiveSeconds) {
  reporter->sawPid("fpA");
  reporter->sawPid("fpA");
  reporter->sawPid("");
  FPost gone("fpGone");
  gone.unavailable = true;
  reporter->saw(gone);
  FPost shown("fpB");
  reporter->saw(shown);
  advance(4900ms);
  EXPECT_TRUE(sends.batches.empty());
  advance(200ms);
  ASSERT_EQ(sends.batches.size(), 1u);
  EXPECT_EQ(sends.batches[0], (std::vector<std::string>{"fpA", "fpB"}));
  EXPECT_EQ(sends.devices[0], "dev1");
  sends.end();
  reporter->sawPid("fpA");
  advance(6s);
  EXPECT_EQ(sends.batches.size(), 1u);
}

TEST_F(ViewReporterTest, FortyNineWaitTheFiftiethGoesAtOnce) {
  note(0, 49);
  EXPECT_TRUE(sends.batches.empty());
  advance(2s);
  note(49, 50);
  ASSERT_EQ(sends.batches.size(), 1u);
  EXPECT_EQ(sends.batches[0], ids(0, 50));
  sends.end();
  // The timer went with the batch: nothing more.
  advance(6s);
  EXPECT_EQ(sends.batches.size(), 1u);

  // 49 alone go in one request about 5 s later.
  note(100, 149);
  advance(5100ms);
  ASSERT_EQ(sends.batches.size(), 2u);
  EXPECT_EQ(sends.batches[1], ids(100, 149));
}

TEST_F(ViewReporterTest, OneRequestInFlightThenBatchesFiveSecondsApart) {
  note(0, 1);
  advance(5100ms);
  ASSERT_EQ(sends.batches.size(), 1u);
  note(1, 121);  // 120 while the first is in flight
  advance(10s);
  EXPECT_EQ(sends.batches.size(), 1u);
  sends.end();
  for (size_t want : {50u, 50u, 20u}) {
    advance(4900ms);
    const size_t before = sends.batches.size();
    advance(200ms);
    ASSERT_EQ(sends.batches.size(), before + 1);
    EXPECT_EQ(sends.batches.back().size(), want);
    advance(3s);  // the next timer starts when this request ends
    EXPECT_EQ(sends.batches.size(), before + 1);
    sends.end();
  }
  EXPECT_EQ(sends.batches[3].front(), "fp101");
  advance(10s);
  EXPECT_EQ(sends.batches.size(), 4u);
}

TEST_F(ViewReporterTest, FailuresAreDroppedNotRepeated) {
  note(0, 3);
  advance(5100ms);
  sends.end(false);
  note(3, 4);
  note(0, 3);
  advance(5100ms);
  ASSERT_EQ(sends.batches.size(), 2u);
  EXPECT_EQ(sends.batches[1], ids(3, 4));
  sends.end();
  // A send that throws at once is as lost.
  sends.failAtOnce = true;
  note(4, 5);
  advance(5100ms);
  EXPECT_EQ(sends.batches.size(), 3u);
  EXPECT_FALSE(reporter->sending());
  note(4, 5);
  advance(6s);
  EXPECT_EQ(sends.batches.size(), 3u);
}

TEST_F(ViewReporterTest, DisposeWithSeventyPendingSendsFiftyAndDropsTwenty) {
  // 70 noted while a first batch was in flight; it has ended, so nothing is in flight.
  note(0, 1);
  advance(5100ms);
  note(1, 71);  // in flight: 70 wait
  EXPECT_EQ(reporter->pendingCount(), 70u);
  sends.end();
  advance(1s);
  ASSERT_EQ(sends.batches.size(), 1u);
  reporter->dispose();
  test_loop::drain();
  ASSERT_EQ(sends.batches.size(), 2u);
  EXPECT_EQ(sends.batches[1], ids(1, 51));
  sends.end();
  reporter->sawPid("fp999");
  advance(10s);
  EXPECT_EQ(sends.batches.size(), 2u);
}

TEST_F(ViewReporterTest, DisposeDuringARequestSendsNothingMore) {
  note(0, 1);
  advance(5100ms);
  note(1, 10);
  reporter->dispose();
  test_loop::drain();
  sends.end();
  advance(10s);
  EXPECT_EQ(sends.batches.size(), 1u);
}

TEST(ForumDeviceId, StoredOnceAndOneAnswerPerRun) {
  TempDir dir;
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  prefs::instance().setString(kForumDeviceIdKey, "");
  resetForumDeviceIdForTests();
  const std::string first = test_loop::await(forumDeviceId());
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(prefs::instance().getString(kForumDeviceIdKey), first);
  EXPECT_EQ(test_loop::await(forumDeviceId()), first);
  // A later run reads what was stored.
  resetForumDeviceIdForTests();
  EXPECT_EQ(test_loop::await(forumDeviceId()), first);
  EXPECT_NE(randomForumDeviceId(), randomForumDeviceId());
  resetForumDeviceIdForTests();
}

}  // namespace
