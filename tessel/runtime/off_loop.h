// Work that would stall frames (decoding, encoding, file walks) run on GIO's worker
// threads; the awaiting coroutine resumes on the main loop with the value, or with the
// exception the work threw. The work must touch nothing of the main loop's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/task.h"

namespace off_loop {

// Runs `work` on a worker thread; resumes on the main loop, rethrowing what it threw.
Task<void> runVoid(std::function<void()> work);

template <typename F, typename T = std::invoke_result_t<F>>
Task<T> run(F work) {
  if constexpr (std::is_void_v<T>) {
    Task<void> done = runVoid(std::move(work));
    co_await done;
  } else {
    auto out = std::make_shared<std::optional<T>>();
    Task<void> done = runVoid([out, work = std::move(work)]() mutable { out->emplace(work()); });
    co_await done;
    co_return std::move(**out);
  }
}

}  // namespace off_loop
