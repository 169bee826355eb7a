// Until the shared pointer helpers land: a click at the centre of a widget's visible part
// through the window's routing, and ASCII keys to the window's focus.
#pragma once

#include <gtkmm.h>

#include <string>

#include "support/window.h"

namespace forum_press {

// Scrolls the nearest scroller above `w` so that `w` shows, as a user would first.
inline void reveal(Gtk::Widget& w) {
  for (Gtk::Widget* p = w.get_parent(); p; p = p->get_parent()) {
    auto* sc = dynamic_cast<Gtk::ScrolledWindow*>(p);
    if (!sc || !sc->get_child()) continue;
    Gtk::Widget* content = sc->get_child();
    if (auto* port = dynamic_cast<Gtk::Viewport*>(content); port && port->get_child()) content = port->get_child();
    int x = 0, y = 0;
    if (!w.translate_coordinates(*content, 0, 0, x, y)) return;
    auto adj = sc->get_vadjustment();
    const double top = adj->get_value(), page = adj->get_page_size();
    if (y < top || y + w.get_allocated_height() > top + page) adj->set_value(y);
    test_window::settle();
    return;
  }
}

inline bool press(Gtk::Widget& w) {
  auto* win = dynamic_cast<Gtk::Window*>(w.get_toplevel());
  if (win == nullptr || !w.get_mapped()) return false;
  reveal(w);
  int x = 0, y = 0;
  if (!w.translate_coordinates(*win, w.get_allocated_width() / 2, w.get_allocated_height() / 2, x, y)) return false;
  test_window::clickAt(*win, x, y);
  test_window::settle();
  return true;
}

inline void type(Gtk::Window& win, const std::string& ascii) {
  for (char c : ascii) {
    test_window::sendKey(win, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    test_window::sendKeyRelease(win, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  }
  test_window::settle();
}

}  // namespace forum_press
