// One-shot and periodic timers on the GLib main loop, or on the virtual clock in tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "runtime/kv_clock.h"
#include "runtime/task.h"

class CancelScope;

namespace timer {

// A running timer. Destroying or cancelling the handle stops it.
class Handle {
 public:
  Handle() = default;
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();

  void cancel();
  bool active() const;

  struct Impl;
  explicit Handle(std::shared_ptr<Impl> impl);

 private:
  std::shared_ptr<Impl> impl_;
};

Handle after(kv_clock::Duration d, std::function<void()> fn);
Handle every(kv_clock::Duration period, std::function<void()> fn);
// The same, stopped (and removed at once) when `scope` ends, which must outlive the
// call only.
Handle after(kv_clock::Duration d, std::function<void()> fn, CancelScope& scope);
Handle every(kv_clock::Duration period, std::function<void()> fn, CancelScope& scope);

// Finishes after `d`; keeps running even when its task is detached.
Task<void> sleep(kv_clock::Duration d);
// Ends with Cancelled when `scope` ends first (at once if it has); its timer goes with
// it. The scope must outlive the call only.
Task<void> sleep(kv_clock::Duration d, CancelScope& scope);

// Number of virtual timers pending (tests).
size_t pendingVirtual();

}  // namespace timer
