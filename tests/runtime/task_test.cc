/*
 * Tests the coroutine types that carry asynchronous work, Task and Completer, and the change
 * signals Notifier and Broadcast. A Task runs at once up to its first unfinished await; a
 * Completer lets the test decide when that await ends, and completing it resumes the waiting task
 * before the call returns. Errors go to whoever awaits the task, and to the log if nobody does.
 */
#include "runtime/task.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/notifier.h"
#include "support/main_loop.h"
#include "support/warnings.h"

namespace {

Task<int> immediate(int v, std::vector<std::string>& log) {
  log.push_back("ran");
  co_return v;
}

// The completer is taken by value, and the copy shares its answer with the caller's: completing
// one resumes the task that awaits the other. The added 1 shows that the body ran on after the
// await.
Task<int> waitFor(Completer<int> c) { co_return co_await c + 1; }

Task<void> failAfter(Completer<void> c) {
  co_await c;
  throw std::runtime_error("late failure");
}

TEST(Task, StartsEagerlyAndHandsBackItsValue) {
  std::vector<std::string> log;
  auto t = immediate(41, log);
  EXPECT_EQ(log, std::vector<std::string>{"ran"});  // before anyone awaits
  EXPECT_TRUE(t.done());
  EXPECT_EQ(test_loop::await(std::move(t)), 41);
}

TEST(Task, CompleterBeforeOrAfterTheAwait) {
  Completer<int> early;
  early.complete(1);
  early.complete(99);  // the first answer wins
  EXPECT_EQ(test_loop::await(waitFor(early)), 2);

  Completer<int> late;
  auto t = waitFor(late);
  EXPECT_FALSE(t.done());
  late.complete(10);
  EXPECT_TRUE(t.done());
  EXPECT_EQ(test_loop::await(std::move(t)), 11);

  Completer<int> failing;
  auto f = waitFor(failing);
  failing.fail(std::make_exception_ptr(std::logic_error("nope")));
  EXPECT_THROW(test_loop::await(std::move(f)), std::logic_error);
}

// The inner task fails only after the outer one is already waiting on it, so the exception has to
// travel through the resumed await into the catch block.
TEST(Task, ExceptionsReachTheAwaiterThroughNestedTasks) {
  Completer<void> c;
  auto outer = [](Task<void> inner) -> Task<std::string> {
    try {
      co_await inner;
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
    co_return "no error";
  }(failAfter(c));
  c.complete();
  EXPECT_EQ(test_loop::await(std::move(outer)), "caught late failure");
}

TEST(Task, DetachedTasksRunOnAndTheirErrorsAreLoggedNotThrown) {
  Completer<void> c;
  bool finished = false;
  // The lambda takes parameters instead of captures. Parameters are kept in the coroutine's frame,
  // while captures live in the lambda object, which is gone before c completes.
  detach([](Completer<void> c, bool& finished) -> Task<void> {
    co_await c;
    finished = true;
  }(c, finished));
  c.complete();
  EXPECT_TRUE(finished);

  // Failing before and after detach: both only log.
  WarningWatch warnings("detached task");
  Completer<void> later;
  detach(failAfter(later));
  later.complete();
  detach([]() -> Task<int> {
    throw std::runtime_error("at once");
    // Never reached, but co_return makes the lambda a coroutine, so the exception ends up in the
    // task instead of being thrown at the caller.
    co_return 0;
  }());
  // Dropping an unfinished task is a detach too: the completer can still finish it.
  Completer<void> dropped;
  { auto t = failAfter(dropped); }
  dropped.complete();
  // One warning each for the task that failed after detach, the one that had failed before it, and
  // the dropped one.
  EXPECT_EQ(warnings.count(), 3);
}

TEST(Task, AnErrorTheAwaiterCaughtIsNotLoggedAgain) {
  WarningWatch warnings("detached task");
  Completer<void> c;
  auto t = [](Completer<void> c) -> Task<bool> {
    try {
      co_await failAfter(c);
    } catch (const std::runtime_error&) {
      co_return true;
    }
    co_return false;
  }(c);
  c.complete();
  EXPECT_TRUE(test_loop::await(std::move(t)));
  EXPECT_EQ(warnings.count(), 0);
}

// Setting an equal value is silent. Writing through mutableValue is silent too until notify is
// called, so the two calls come from set(2) and notify.
TEST(Notifier, NotifiesOnRealChangesOnly) {
  Notifier<int> n(1);
  int calls = 0;
  auto conn = n.listen([&] { ++calls; });
  n.set(1);
  n.set(2);
  n.set(2);
  n.mutableValue() = 5;
  n.notify();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(n(), 5);
  conn.disconnect();
  n.set(6);
  EXPECT_EQ(calls, 2);
}

TEST(Notifier, BroadcastReachesListenersAndWaitersInOrder) {
  Broadcast<std::string> b;
  std::vector<std::string> a, c;
  auto ca = b.listen([&](const std::string& s) { a.push_back(s); });
  auto cc = b.listen([&](const std::string& s) { c.push_back(s); });
  EXPECT_EQ(b.listenerCount(), 2u);
  auto first = b.next();
  EXPECT_FALSE(first.done());
  b.emit("x");
  // first was already answered by "x", so "y" goes to second alone.
  auto second = b.next();  // only events after it was asked for
  b.emit("y");
  EXPECT_EQ(test_loop::await(std::move(first)), "x");
  EXPECT_EQ(test_loop::await(std::move(second)), "y");
  // Disconnecting one listener leaves the other in place: "z" reaches a but not c.
  cc.disconnect();
  b.emit("z");
  EXPECT_EQ(a, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(c, (std::vector<std::string>{"x", "y"}));
}

}  // namespace
