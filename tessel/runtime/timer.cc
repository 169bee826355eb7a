/*
 * Runs callbacks after a delay or repeatedly, on a GLib timeout or in an ordered virtual queue,
 * whichever clock is in force when the timer is armed. start() builds the shared Impl and arm()
 * schedules it; once due, fire() arms a periodic timer again and then runs the callback. What is
 * scheduled holds the Impl only weakly, so the Handle decides how long the timer lives. The
 * sleep() tasks turn such a timer into something to await.
 */
#include "runtime/timer.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <utility>

#include "runtime/cancel_scope.h"
#include "runtime/guarded.h"
#include "runtime/virtual_timers.h"

namespace virtual_timers {
namespace {
// Ordered by (due, id) so timers due at the same moment fire in creation order.
std::map<std::pair<int64_t, uint64_t>, std::function<void()>>& queue() {
  static std::map<std::pair<int64_t, uint64_t>, std::function<void()>> q;
  return q;
}
// Ids start at 1, which leaves 0 free to mean "not queued" in Handle::Impl::vid.
uint64_t g_next = 1;
}  // namespace

uint64_t add(int64_t dueUs, std::function<void()> fn) {
  const uint64_t id = g_next++;
  queue().emplace(std::make_pair(dueUs, id), std::move(fn));
  return id;
}
void cancel(uint64_t id) {
  // The map is sorted by due time first, so an id can only be found by walking it. An id that has
  // already fired is not found and nothing happens.
  for (auto it = queue().begin(); it != queue().end(); ++it) {
    if (it->first.second == id) {
      queue().erase(it);
      return;
    }
  }
}
std::optional<int64_t> nextDue() {
  if (queue().empty()) return std::nullopt;
  return queue().begin()->first.first;
}
void fireNext() {
  if (queue().empty()) return;
  // Taken out of the queue before it runs, so the callback may add, cancel or clear timers without
  // touching the entry being run.
  auto node = queue().extract(queue().begin());
  node.mapped()();
}
void clear() { queue().clear(); }
size_t size() { return queue().size(); }
}  // namespace virtual_timers

namespace timer {

struct Handle::Impl {
  std::function<void()> fn;
  int64_t periodUs = 0;  // 0: one-shot
  guint source = 0;      // real clock
  uint64_t vid = 0;      // virtual clock
  bool active = true;
  CancelScope::Hook scopeEnd;

  void stop() {
    active = false;
    scopeEnd.release();
    if (source) {
      g_source_remove(source);
      source = 0;
    }
    if (vid) {
      virtual_timers::cancel(vid);
      vid = 0;
    }
  }
};

namespace {

void arm(const std::shared_ptr<Handle::Impl>& impl, int64_t delayUs);

void fire(const std::shared_ptr<Handle::Impl>& impl) {
  if (!impl->active) return;
  if (impl->periodUs > 0) {
    // The next delay counts from this firing and not from the moment it was due, so any lateness
    // carries over to later firings.
    arm(impl, impl->periodUs);
  } else {
    impl->active = false;
  }
  auto fn = impl->fn;  // the callback may cancel and drop the handle
  // A throw ends this firing only: a periodic timer is armed again already.
  guarded::run("a timer", fn);
}

struct RealCtx {
  std::weak_ptr<Handle::Impl> impl;
};

void arm(const std::shared_ptr<Handle::Impl>& impl, int64_t delayUs) {
  if (delayUs < 0) delayUs = 0;
  if (kv_clock::isVirtual()) {
    std::weak_ptr<Handle::Impl> weak = impl;
    impl->vid = virtual_timers::add(kv_clock::monotonicUs() + delayUs, [weak] {
      if (auto p = weak.lock()) {
        p->vid = 0;
        fire(p);
      }
    });
    return;
  }
  // Rounded up to whole milliseconds so the timer is not early: 1000 us gives 1 ms, 1500 us gives
  // 2 ms.
  const guint ms = static_cast<guint>((delayUs + 999) / 1000);
  auto* ctx = new RealCtx{impl};
  impl->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<RealCtx*>(data);
        if (auto p = c->impl.lock()) {
          // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first and a
          // cancel() inside the callback does not remove it again. This has to precede fire(),
          // which stores a periodic timer's new id here.
          p->source = 0;
          fire(p);
        }
        return G_SOURCE_REMOVE;
      },
      ctx, [](gpointer data) { delete static_cast<RealCtx*>(data); });
}

std::shared_ptr<Handle::Impl> start(kv_clock::Duration d, int64_t periodUs, std::function<void()> fn,
                                     CancelScope* scope = nullptr) {
  auto impl = std::make_shared<Handle::Impl>();
  impl->fn = std::move(fn);
  impl->periodUs = periodUs;
  if (scope) {
    std::weak_ptr<Handle::Impl> weak = impl;
    impl->scopeEnd = scope->onCancel([weak] {
      if (auto p = weak.lock()) p->stop();
    });
    if (!impl->active) return impl;  // the scope had ended already
  }
  arm(impl, d.count());
  return impl;
}

// At least 1 us, because a period of 0 marks a one-shot: every() with a zero period would
// otherwise fire once and stop.
int64_t periodOf(kv_clock::Duration period) { return std::max<int64_t>(period.count(), 1); }

}  // namespace

Handle::Handle(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Handle::Handle(Handle&& o) noexcept : impl_(std::move(o.impl_)) {}
Handle& Handle::operator=(Handle&& o) noexcept {
  if (this != &o) {
    // Impl has no destructor that stops it, so the old timer is stopped explicitly before its
    // pointer is replaced.
    cancel();
    impl_ = std::move(o.impl_);
  }
  return *this;
}
Handle::~Handle() { cancel(); }

void Handle::cancel() {
  if (impl_) {
    impl_->stop();
    impl_.reset();
  }
}
bool Handle::active() const { return impl_ && impl_->active; }

Handle after(kv_clock::Duration d, std::function<void()> fn) { return Handle(start(d, 0, std::move(fn))); }

Handle every(kv_clock::Duration period, std::function<void()> fn) {
  return Handle(start(period, periodOf(period), std::move(fn)));
}

Handle after(kv_clock::Duration d, std::function<void()> fn, CancelScope& scope) {
  return Handle(start(d, 0, std::move(fn), &scope));
}

Handle every(kv_clock::Duration period, std::function<void()> fn, CancelScope& scope) {
  return Handle(start(period, periodOf(period), std::move(fn), &scope));
}

Task<void> sleep(kv_clock::Duration d) {
  Completer<void> done;
  // The handle lives in this frame, which lives until the timer has fired.
  Handle h = after(d, [done]() mutable { done.complete(); });
  co_await done;
}

Task<void> sleep(kv_clock::Duration d, CancelScope& scope) {
  // `scope` is used before the first suspension only.
  scope.check();
  Completer<void> done;
  Handle h = after(d, [done]() mutable { done.complete(); }, scope);
  // When the scope ends it stops the timer, which then never completes `done`; this second hook is
  // what resumes the sleeper.
  CancelScope::Hook ended = scope.onCancel([done]() mutable { done.fail(std::make_exception_ptr(Cancelled())); });
  co_await done;
}

size_t pendingVirtual() { return virtual_timers::size(); }

}  // namespace timer
