// The long press of rows: press-and-hold, a right click, or Menu / Shift+F10 while
// the row has the focus. The gestures live as long as the widget.
#pragma once

#include <gtkmm.h>

#include <functional>

namespace gestures {

// Returns the press-and-hold gesture, for grouping with a tap gesture of the same widget.
Glib::RefPtr<Gtk::GestureLongPress> onLongPress(Gtk::Widget& w, std::function<void()> action);

}  // namespace gestures
