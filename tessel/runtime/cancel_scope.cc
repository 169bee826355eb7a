#include "runtime/cancel_scope.h"

#include <gio/gio.h>

#include <vector>

struct CancelScope::Hooks {
  std::vector<std::shared_ptr<std::function<void()>>> fns;
};

CancelScope::CancelScope() : cancellable_(g_cancellable_new()), hooks_(std::make_shared<Hooks>()) {}

CancelScope::~CancelScope() { g_object_unref(cancellable_); }

void CancelScope::cancel() {
  if (cancelled()) return;
  g_cancellable_cancel(cancellable_);
  // A hook may end the owner of this scope: keep the list alive while it runs.
  auto hooks = hooks_;
  auto fns = std::move(hooks->fns);
  hooks->fns.clear();
  for (auto& fn : fns) {
    // Run a copy: the hook may release itself (its owner ends) while it runs.
    if (!fn || !*fn) continue;
    auto run = *fn;
    run();
  }
}

bool CancelScope::cancelled() const { return g_cancellable_is_cancelled(cancellable_); }

void CancelScope::check() const {
  if (cancelled()) throw Cancelled();
}

CancelScope::Hook CancelScope::onCancel(std::function<void()> fn) {
  Hook h;
  if (cancelled()) {
    fn();
    return h;
  }
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  hooks_->fns.push_back(shared);
  h.fn_ = shared;
  return h;
}

CancelScope::Hook::~Hook() { release(); }

void CancelScope::Hook::release() {
  // Emptying the shared function is enough: cancel() skips empty ones.
  if (auto fn = fn_.lock()) *fn = nullptr;
  fn_.reset();
}

bool isCancelled(std::exception_ptr e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}
