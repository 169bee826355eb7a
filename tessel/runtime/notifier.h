// Notifiers (a value that tells listeners when it changes) and broadcast streams
// (events to any number of listeners), on sigc++ signals.
#pragma once

#include <sigc++/sigc++.h>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "runtime/task.h"

// A value that emits `changed` when set to something different.
template <typename T>
class Notifier {
 public:
  Notifier() = default;
  explicit Notifier(T v) : value_(std::move(v)) {}

  const T& value() const { return value_; }
  const T& operator()() const { return value_; }

  void set(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    changed.emit();
  }
  // For values changed in place (lists), or to wake listeners without a change.
  void notify() { changed.emit(); }
  T& mutableValue() { return value_; }

  sigc::connection listen(std::function<void()> fn) { return changed.connect(std::move(fn)); }

  sigc::signal<void()> changed;

 private:
  T value_{};
};

// Events to every current listener, in order. `next()` lets a coroutine await one.
template <typename T>
class Broadcast {
 public:
  void emit(const T& v) {
    signal_.emit(v);
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& c : waiters) c.complete(v);
  }
  sigc::connection listen(std::function<void(const T&)> fn) { return signal_.connect(std::move(fn)); }
  Task<T> next() {
    Completer<T> c;
    waiters_.push_back(c);
    co_return co_await c;
  }
  size_t listenerCount() const { return signal_.size(); }

 private:
  sigc::signal<void(const T&)> signal_;
  std::deque<Completer<T>> waiters_;
};
