// Task<T>: an eagerly started coroutine whose awaiters are resumed on the GLib main
// loop (every completion source in this program fires from a main-loop callback).
// A task nobody awaits is handed to detach(), which keeps it running and logs
// whatever it throws: no exception may reach a GLib callback.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace task {
// The task log: an exception that escaped a detached task, or (`where`) a C callback
// (runtime/guarded.h), as a g_warning with its what(). A Cancelled is not logged.
void logUnhandled(std::exception_ptr e, const char* where = "a detached task") noexcept;
}  // namespace task

template <typename T>
class Task;

namespace task::detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool detached = false;

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    PromiseBase* p;
    bool await_ready() noexcept {
      // Detached and unawaited: let the frame destroy itself.
      if (p->detached && !p->continuation) {
        if (p->error) task::logUnhandled(p->error);
        return true;
      }
      return false;
    }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
      if (p->continuation) return p->continuation;
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {this}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
  T take() {
    // The awaiter now owns the error: the frame must not log it again when it goes.
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
    return std::move(*value);
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
  }
};

}  // namespace task::detail

template <typename T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = task::detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      release();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  bool valid() const { return bool(h_); }
  bool done() const { return !h_ || h_.done(); }

  // Awaiting: resumes the awaiter when the task finishes (or at once if it has).
  bool await_ready() const noexcept { return h_.done(); }
  void await_suspend(std::coroutine_handle<> awaiter) noexcept { h_.promise().continuation = awaiter; }
  T await_resume() { return h_.promise().take(); }

  // Gives up ownership; the coroutine runs on and frees itself.
  void detachInternal() {
    if (!h_) return;
    if (h_.done()) {
      if (h_.promise().error) task::logUnhandled(h_.promise().error);
      h_.destroy();
    } else {
      h_.promise().detached = true;
    }
    h_ = {};
  }

 private:
  void release() {
    // Dropping an unfinished task is the same as detaching it: it must not be torn
    // down while some callback still holds its handle.
    detachInternal();
  }
  Handle h_;
};

namespace task::detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace task::detail

// Lets a task run on with nobody awaiting it; what it throws is logged.
template <typename T>
void detach(Task<T>&& t) {
  t.detachInternal();
}

// Completer<T>: turns a callback-style completion into something a coroutine awaits.
// complete()/fail() may be called before or after the await; the first one wins.
template <typename T = void>
class Completer {
  struct State {
    std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
  };

 public:
  Completer() : s_(std::make_shared<State>()) {}

  bool isCompleted() const { return s_->done; }

  template <typename U = T>
    requires(!std::is_void_v<U>)
  void complete(U v) {
    if (s_->done) return;
    s_->value.emplace(std::move(v));
    finish();
  }
  void complete()
    requires std::is_void_v<T>
  {
    if (s_->done) return;
    finish();
  }
  void fail(std::exception_ptr e) {
    if (s_->done) return;
    s_->error = std::move(e);
    finish();
  }

  struct Awaiter {
    std::shared_ptr<State> s;
    bool await_ready() const noexcept { return s->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { s->waiter = h; }
    T await_resume() {
      if (s->error) std::rethrow_exception(s->error);
      if constexpr (!std::is_void_v<T>) return std::move(*s->value);
    }
  };
  // One awaiter per completer.
  Awaiter operator co_await() const { return Awaiter{s_}; }

  // A Task that finishes with this completer.
  Task<T> task() const { return awaitOn(*this); }

 private:
  // Awaits a named completer: GCC 12 destroys a braced temporary awaiter
  // (co_await Awaiter{s}) twice.
  static Task<T> awaitOn(Completer c) { co_return co_await c; }

 public:

 private:
  void finish() {
    auto s = s_;  // the waiter may drop the last other reference
    s->done = true;
    if (auto h = std::exchange(s->waiter, {})) h.resume();
  }
  std::shared_ptr<State> s_;
};
