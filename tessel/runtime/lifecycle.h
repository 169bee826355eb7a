// Foreground and background of the app, from the top-level window's focus and
// iconified state. The states and their order follow the platform's app lifecycle:
// resumed (shown and focused), inactive (shown, not focused), hidden (iconified or
// not shown), detached (the window is gone). "Back to the foreground" is resumed.
#pragma once

#include <gtkmm.h>

#include "runtime/notifier.h"

namespace lifecycle {

enum class State { resumed, inactive, hidden, detached };
const char* nameOf(State s);

// The app-wide state; starts resumed until a window is watched.
Notifier<State>& state();
inline bool foreground() { return state().value() == State::resumed; }

// Follows one window into a notifier (the app-wide one by default). A change that
// skips a state goes through it (hidden → inactive → resumed), as listeners of the
// platform's lifecycle expect.
class Watcher {
 public:
  explicit Watcher(Gtk::Window& window, Notifier<State>& target = state());
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // The state the window's flags give.
  static State derive(bool shown, bool focused, bool iconified);

 private:
  void update();
  void moveTo(State s);
  Gtk::Window* window_;
  Notifier<State>& target_;
  bool iconified_ = false;
  std::vector<sigc::connection> conns_;
  gulong destroyId_ = 0;
};

// Watches the app's main window for the app-wide state (kept for the window's life).
void watch(Gtk::Window& window);

}  // namespace lifecycle
