// A scope whose end stops the work started under it: a closed page's calls, long polls
// and sleeps. Calls take its GCancellable; a coroutine awaiting something the scope
// cancelled resumes with Cancelled, which detach() drops without a word.
#pragma once

#include <exception>
#include <functional>
#include <memory>

typedef struct _GCancellable GCancellable;

class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// True when `e` holds a Cancelled: the end of a scope, not a failure to report.
bool isCancelled(std::exception_ptr e);

class CancelScope {
 public:
  CancelScope();
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

  // Ends everything started under the scope; later work under it fails at once.
  void cancel();
  bool cancelled() const;
  // Throws Cancelled when the scope has ended (a check after an await).
  void check() const;
  // The GIO side: cancelled together with the scope. Valid as long as the scope.
  GCancellable* cancellable() const { return cancellable_; }

  // Runs `fn` once when the scope ends (at once if it has); the returned handle
  // removes it. Callbacks run on the main loop, in the order they were added.
  class Hook {
   public:
    Hook() = default;
    Hook(Hook&&) noexcept = default;
    Hook& operator=(Hook&&) noexcept = default;
    ~Hook();
    void release();

   private:
    friend class CancelScope;
    std::weak_ptr<std::function<void()>> fn_;
  };
  [[nodiscard]] Hook onCancel(std::function<void()> fn);

 private:
  struct Hooks;
  GCancellable* cancellable_;
  std::shared_ptr<Hooks> hooks_;
};
