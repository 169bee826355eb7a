// Typed results of pages, sheets and dialogs. The opener makes a Returns<T>, hands a
// copy to the content it builds and passes it along when it opens the route or modal;
// the content ends it with close(value). The opener's task then completes with that
// value, or with nullopt when the route or modal went another way. A value of another
// type does not compile.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/task.h"

namespace result_slot {

// What a handle and the route or modal it was opened with share.
class Core {
 public:
  virtual ~Core() = default;
  // Set by the navigator or overlay: takes the route or modal away; false when it cannot.
  std::function<bool()> closer;
  bool attached = false;
  bool ended = false;
  // Completes the opener's task (once).
  void end() {
    if (ended) return;
    ended = true;
    closer = nullptr;
    finish();
  }

 protected:
  virtual void finish() = 0;
};

}  // namespace result_slot

// The navigator's or overlay's side of one result: ends the opener's task when the
// route or modal goes. Dropping a pending slot ends it too, so no opener waits for ever.
class ResultSlot {
 public:
  ResultSlot() = default;
  explicit ResultSlot(std::shared_ptr<result_slot::Core> core) : core_(std::move(core)) {}
  ResultSlot(ResultSlot&& o) noexcept : core_(std::exchange(o.core_, nullptr)) {}
  ResultSlot& operator=(ResultSlot&& o) noexcept {
    if (this != &o) {
      complete();
      core_ = std::exchange(o.core_, nullptr);
    }
    return *this;
  }
  ResultSlot(const ResultSlot&) = delete;
  ResultSlot& operator=(const ResultSlot&) = delete;
  ~ResultSlot() { complete(); }

  // How the handle's close() takes this route or modal away.
  void bindCloser(std::function<bool()> closer) {
    if (core_ && !core_->ended) core_->closer = std::move(closer);
  }
  // The route or modal has gone. Later calls do nothing.
  void complete() {
    if (auto c = std::exchange(core_, nullptr)) c->end();
  }
  bool pending() const { return core_ && !core_->ended; }

  // A slot whose opener wants no value: its task ends when the route or modal goes.
  static std::pair<ResultSlot, Task<void>> bare();

 private:
  std::shared_ptr<result_slot::Core> core_;
};

// The typed handle. Copies share one result; a handle serves one route or modal.
template <class T>
class Returns {
 public:
  Returns() : s_(std::make_shared<State>()) {}

  // Ends the route, sheet or dialog this handle was opened with, with `value`.
  // False when it is not open (not yet opened, already gone, or the first route).
  bool close(T value) const {
    if (!open()) return false;
    s_->value.emplace(std::move(value));
    auto closer = s_->closer;  // ending the slot clears it
    return closer && closer();
  }
  // The value the route ends with whenever it goes (a pop, a replacement), without
  // closing it now.
  void setResult(T value) const {
    if (!s_->ended) s_->value.emplace(std::move(value));
  }
  bool open() const { return s_->attached && !s_->ended; }

  // For the navigator and overlay: binds the handle to one route or modal. A second
  // use is refused with a warning; that opener gets nullopt at once.
  std::pair<ResultSlot, Task<std::optional<T>>> attach() const {
    if (s_->attached) {
      g_warning("a result handle was used for a second route or modal; it gives no result there");
      Returns<T> unused;
      auto other = unused.attach();
      other.first.complete();
      return other;
    }
    s_->attached = true;
    return {ResultSlot(s_), s_->done.task()};
  }

 private:
  struct State : result_slot::Core {
    std::optional<T> value;
    Completer<std::optional<T>> done;
    void finish() override { done.complete(std::move(value)); }
  };
  std::shared_ptr<State> s_;
};
