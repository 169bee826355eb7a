// Until the shared pointer helpers land: a click at the centre of a widget's visible part
// through the window's routing, and keys to the window's focus.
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

// One key, press and release, with its hardware code (key bindings look keys up by it).
inline void key(Gtk::Window& win, guint keyval, guint state = 0) {
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  GdkDisplay* display = gdk_display_get_default();
  guint16 code = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0)
    code = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(win.get_window()->gobj()));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    e->key.state = state;
    e->key.hardware_keycode = code;
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_widget_event(GTK_WIDGET(win.gobj()), e);
    gdk_event_free(e);
  }
  test_window::settle();
}

inline void type(Gtk::Window& win, const std::string& utf8) {
  for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
    const guint key = gdk_unicode_to_keyval(g_utf8_get_char(p));
    test_window::sendKey(win, key);
    test_window::sendKeyRelease(win, key);
  }
  test_window::settle();
}

}  // namespace forum_press
