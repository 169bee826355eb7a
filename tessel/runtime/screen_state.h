// The base of every page's state: owned by a std::shared_ptr (a coroutine holds it
// across its awaits), `changed` for the view, a generation ticket so a newer load wins,
// and a cancel scope that ends the page's calls, polls and timers when it unmounts.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>

#include "runtime/cancel_scope.h"

class ScreenState : public std::enable_shared_from_this<ScreenState> {
 public:
  // Taken by a load when it starts; its reply counts only while the ticket is current.
  class Ticket {
   public:
    Ticket() = default;
    bool operator==(const Ticket&) const = default;

   private:
    friend class ScreenState;
    explicit Ticket(uint64_t n) : n_(n) {}
    uint64_t n_ = 0;
  };

  virtual ~ScreenState();
  ScreenState(const ScreenState&) = delete;
  ScreenState& operator=(const ScreenState&) = delete;

  // The view re-draws on it.
  sigc::signal<void()> changed;

  // True until unmount().
  bool mounted() const { return mounted_; }
  // The page has closed: ends the cancel scope, and every reply after it is dropped.
  // Later calls do nothing.
  void unmount();

  // A new generation: replies taken under older tickets no longer count. The loads of
  // one refresh share one ticket.
  Ticket newGeneration() { return Ticket(++generation_); }
  // True when `t` is the newest ticket and the state is still mounted.
  bool isCurrent(const Ticket& t) const { return mounted_ && t.n_ == generation_; }

  // Calls, polls and sleeps started under it end when the page unmounts.
  CancelScope& cancelScope() { return scope_; }

 protected:
  ScreenState() = default;

 private:
  CancelScope scope_;
  uint64_t generation_ = 0;
  bool mounted_ = true;
};
