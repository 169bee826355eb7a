// Work that outlives its owner: a reply, a timer or an idle call that lands after the
// page or widget that asked for it has gone. The owner keeps a LifeToken as a member;
// callbacks and coroutines carry a WeakGuard and ask it before they touch the owner.
//
//   LifeToken life_;                          // a member, destroyed with the owner
//   detach(work(this, life_.guard()));        // in the coroutine: if (!guard) co_return;
//   idle::once(life_.guard(), [this] { ... });
#pragma once

#include <functional>
#include <memory>
#include <utility>

class WeakGuard {
 public:
  WeakGuard() = default;
  // True while the owner lives.
  bool alive() const { return !w_.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  friend class LifeToken;
  explicit WeakGuard(std::weak_ptr<void> w) : w_(std::move(w)) {}
  std::weak_ptr<void> w_;
};

class LifeToken {
 public:
  LifeToken() : p_(std::make_shared<char>(0)) {}
  LifeToken(const LifeToken&) = delete;
  LifeToken& operator=(const LifeToken&) = delete;
  WeakGuard guard() const { return WeakGuard(p_); }
  // Guards handed out before now read as dead; new ones are alive (an owner that starts
  // over, such as a reused row, drops the work of its earlier life).
  void renew() { p_ = std::make_shared<char>(0); }
  // `fn` wrapped so that it does nothing once the owner has gone.
  template <class... A>
  std::function<void(A...)> wrap(std::function<void(A...)> fn) const {
    return [g = guard(), fn = std::move(fn)](A... a) {
      if (g) fn(std::forward<A>(a)...);
    };
  }

 private:
  std::shared_ptr<char> p_;
};

namespace idle {
// Runs `fn` once on a later turn of the main loop, unless the guard's owner has gone by
// then. Never inside the handler that called it, so `fn` may destroy that handler's widget.
void once(WeakGuard guard, std::function<void()> fn);
}  // namespace idle
