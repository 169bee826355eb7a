// The queue of timers that run on the virtual clock (tests only drive it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace virtual_timers {
// Schedules `fn` at monotonic time `dueUs`; returns an id for cancel().
uint64_t add(int64_t dueUs, std::function<void()> fn);
void cancel(uint64_t id);
std::optional<int64_t> nextDue();
// Removes the earliest timer and runs it.
void fireNext();
void clear();
size_t size();
}  // namespace virtual_timers
