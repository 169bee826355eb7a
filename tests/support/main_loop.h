// Helpers for driving the GLib main loop from tests.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/cancel_scope.h"
#include "runtime/kv_clock.h"
#include "runtime/task.h"

namespace test_loop {
// Iterates the default main context until `done` is true or `timeout` passes.
// Returns done().
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Iterates for about `d` of real time.
void spin(std::chrono::milliseconds d);
// Lets replies and redraws in flight land: spin() by another name, for fixtures.
inline void settle(std::chrono::milliseconds d = std::chrono::milliseconds(60)) { spin(d); }
// Runs what is ready until the loop is idle (client and fake share this loop, so I/O in
// flight shows as ready work) or `done` holds; gives up after 20 s. Returns done().
bool drain(const std::function<bool()>& done = nullptr);

// How advance() moves virtual time: in steps of `step`, letting the loop run `each`
// after each step (with `each` zero: until it is idle, before each step and at the
// end), then `after` at the end.
struct Steps {
  std::chrono::milliseconds step{100};
  std::chrono::milliseconds each{15};
  std::chrono::milliseconds after{60};
  // With `each` zero: once the loop is idle, moves straight on to the next virtual timer
  // (or the end) instead of `step` at a time. For work that lives on the loop alone (no
  // threads or processes): idle then means nothing can happen before that timer, and the
  // timer still fires at its own time; steps of 1 ms would cost a real pause each.
  bool skipIdle = false;
};
// Moves the virtual clock on by `d`, running the loop between steps, so a deadline or a
// retry wait never passes before the work ahead of it has run.
void advance(std::chrono::milliseconds d, Steps s = {});
// Runs the task to completion on the main loop and returns its value (throws what it throws).
template <typename T>
T await(Task<T> t, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  // Shared, so a task that ends after a timeout marks live memory, not this frame.
  auto finished = std::make_shared<bool>(false);
  auto wrapper = [](Task<T> inner, std::shared_ptr<bool> flag) -> Task<T> {
    struct Flag {
      std::shared_ptr<bool> f;
      ~Flag() { *f = true; }
    } guard{std::move(flag)};
    co_return co_await inner;
  }(std::move(t), finished);
  runUntil([&] { return *finished; }, timeout);
  if (!*finished) throw std::runtime_error("test_loop::await timed out");
  return wrapper.await_resume();
}

// The virtual clock for its lifetime, starting at a fixed instant.
class VirtualClock {
 public:
  VirtualClock() { kv_clock::useVirtual(start()); }
  ~VirtualClock() { kv_clock::useReal(); }
  static kv_clock::WallTime start() { return kv_clock::WallTime{} + std::chrono::hours(24 * 365 * 50); }
};

// The real clock moved to start at `at` for its lifetime, time running on from there, for
// the app and the fake platforms alike: the "today" of a test whose pages run real timers.
class ShiftedClock {
 public:
  explicit ShiftedClock(kv_clock::WallTime at);
  ~ShiftedClock();
  ShiftedClock(const ShiftedClock&) = delete;
  ShiftedClock& operator=(const ShiftedClock&) = delete;
};

// Calls a test answers by hand, in any order. Each ends with Cancelled when the scope it
// was started under ends, as the client's calls do.
template <typename T>
class HandReplies {
 public:
  Task<T> call(CancelScope& scope) {
    Completer<T> reply;
    calls_.push_back(reply);
    // `scope` is used before the first suspension only.
    CancelScope::Hook ended = scope.onCancel([reply]() mutable { reply.fail(std::make_exception_ptr(Cancelled())); });
    co_return co_await reply;
  }
  void answer(size_t i, T value) { calls_.at(i).complete(std::move(value)); }
  void fail(size_t i, std::exception_ptr e) { calls_.at(i).fail(std::move(e)); }
  size_t count() const { return calls_.size(); }

 private:
  std::vector<Completer<T>> calls_;
};
}  // namespace test_loop
