// Helpers for driving the GLib main loop from tests.
#pragma once

#include <chrono>
#include <functional>

#include "runtime/task.h"

namespace test_loop {
// Iterates the default main context until `done` is true or `timeout` passes.
// Returns done().
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Iterates for about `d` of real time.
void spin(std::chrono::milliseconds d);
// Runs the task to completion on the main loop and returns its value (throws what it throws).
template <typename T>
T await(Task<T> t, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  bool finished = false;
  auto wrapper = [](Task<T> inner, bool& flag) -> Task<T> {
    struct Flag {
      bool& f;
      ~Flag() { f = true; }
    } guard{flag};
    co_return co_await inner;
  }(std::move(t), finished);
  runUntil([&] { return finished; }, timeout);
  if (!finished) throw std::runtime_error("test_loop::await timed out");
  return wrapper.await_resume();
}
}  // namespace test_loop
