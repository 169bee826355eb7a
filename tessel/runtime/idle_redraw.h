// Runs a view's redraw once per main-loop turn however often its state changes, and
// never after the view has gone. It never runs inside the caller: a click handler whose
// state change empties the page (its own button included) returns first. No GTK here:
// the main loop's idle source only.
#pragma once

#include <functional>
#include <memory>
#include <utility>

class IdleRedraw {
 public:
  // Before the frame's layout and paint: for views whose input must not wait behind a
  // stream of higher-priority events (a playing video's frames).
  enum class Turn { idle, beforePaint };
  explicit IdleRedraw(std::function<void()> fn, Turn turn = Turn::idle);
  ~IdleRedraw();
  IdleRedraw(const IdleRedraw&) = delete;
  IdleRedraw& operator=(const IdleRedraw&) = delete;

  // Asks for a redraw on a later turn; asking again before it runs adds nothing.
  void schedule();
  // A redraw has been asked for and not run yet.
  bool pending() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};
