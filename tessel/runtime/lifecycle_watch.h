// Follows the app's window into the lifecycle state, from its focus and iconified
// state.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "runtime/lifecycle.h"

namespace lifecycle {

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
