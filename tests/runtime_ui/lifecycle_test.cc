/*
 * Checks how a window's shown, focused and iconified flags map to one lifecycle state, and that a
 * watcher keeps a notifier in step with a GTK window. Hand-built GDK events drive the window
 * directly, so no window manager has to react. A listener logs each notified value, which lets the
 * test check the states passed through as well as the last one.
 */
#include <gtest/gtest.h>

#include "runtime/lifecycle_watch.h"
#include "support/window.h"
#include "support/main_loop.h"

using lifecycle::State;

namespace {

void sendFocus(Gtk::Window& win, bool in) {
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  // gdk_event_free drops a reference on the event's window, so the event must hold its own.
  e->focus_change.window = GDK_WINDOW(g_object_ref(win.get_window()->gobj()));
  e->focus_change.send_event = TRUE;
  e->focus_change.in = in;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_send_focus_change(GTK_WIDGET(win.gobj()), e);
  gdk_event_free(e);
}

void sendIconified(Gtk::Window& win, bool iconified) {
  GdkEvent* e = gdk_event_new(GDK_WINDOW_STATE);
  e->window_state.window = GDK_WINDOW(g_object_ref(win.get_window()->gobj()));
  e->window_state.send_event = TRUE;
  e->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  e->window_state.new_window_state = iconified ? GDK_WINDOW_STATE_ICONIFIED : GdkWindowState(0);
  gtk_widget_event(GTK_WIDGET(win.gobj()), e);
  gdk_event_free(e);
}

TEST(Lifecycle, StateFollowsFlags) {
  // Iconified or not shown outranks focus: {true, true, true} gives hidden. Focus only decides
  // between resumed and inactive.
  struct Case {
    bool shown, focused, iconified;
    State want;
  } cases[] = {
      {true, true, false, State::resumed},
      {true, false, false, State::inactive},
      {true, true, true, State::hidden},
      {false, true, false, State::hidden},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lifecycle::Watcher::derive(c.shown, c.focused, c.iconified), c.want) << lifecycle::nameOf(c.want);
}

TEST(Lifecycle, FollowsTheWindowAndPassesEveryState) {
  Notifier<State> state(State::resumed);
  std::vector<State> seen;
  state.listen([&] { seen.push_back(state.value()); });
  {
    test_window::Window w;
    lifecycle::Watcher watcher(w.win, state);
    sendFocus(w.win, true);
    EXPECT_EQ(state.value(), State::resumed);
    // Drops anything logged during setup, so the log compared below starts from resumed.
    seen.clear();

    sendFocus(w.win, false);
    EXPECT_EQ(state.value(), State::inactive);
    sendIconified(w.win, true);
    EXPECT_EQ(state.value(), State::hidden);
    // Focus is still out here, so restoring gives inactive; the focus event that follows brings
    // resumed.
    sendIconified(w.win, false);
    sendFocus(w.win, true);
    EXPECT_EQ(state.value(), State::resumed);
    EXPECT_EQ(seen, (std::vector<State>{State::inactive, State::hidden, State::inactive, State::resumed}));

    // Iconified straight from the foreground still passes inactive.
    seen.clear();
    sendIconified(w.win, true);
    EXPECT_EQ(seen, (std::vector<State>{State::inactive, State::hidden}));
  }
}

}  // namespace
