/*
 * Hooks three triggers on a widget to one action: a touch or mouse hold, a secondary click, and
 * the menu keys. The gestures and the action sit in one heap record attached to the widget as
 * data, so the handlers share it and it is freed together with the widget.
 */
#include "shared/kit/gestures.h"

namespace gestures {
namespace {

// GTK 3 does not keep a gesture alive for its widget, so these references must last as long as the
// widget.
struct Held {
  Glib::RefPtr<Gtk::GestureLongPress> hold;
  Glib::RefPtr<Gtk::GestureMultiPress> secondary;
  std::function<void()> action;
};

}  // namespace

Glib::RefPtr<Gtk::GestureLongPress> onLongPress(Gtk::Widget& w, std::function<void()> action) {
  auto* held = new Held{Gtk::GestureLongPress::create(w), Gtk::GestureMultiPress::create(w), std::move(action)};
  w.set_data("kv-long-press", held, [](void* p) { delete static_cast<Held*>(p); });
  held->hold->set_propagation_phase(Gtk::PHASE_CAPTURE);
  held->hold->signal_pressed().connect([held](double, double) {
    // The press that follows belongs to the menu, not to the row's tap.
    held->hold->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    held->action();
  });
  held->secondary->set_button(GDK_BUTTON_SECONDARY);
  // In the capture phase the row sees the press before its children do.
  held->secondary->set_propagation_phase(Gtk::PHASE_CAPTURE);
  held->secondary->signal_pressed().connect([held](int, double, double) {
    held->secondary->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    held->action();
  });
  w.add_events(Gdk::KEY_PRESS_MASK);
  w.signal_key_press_event().connect(
      [held](GdkEventKey* e) {
        // Plain F10 gives false here and goes on to the other handlers; only a menu key is
        // consumed.
        const bool menu = e->keyval == GDK_KEY_Menu || (e->keyval == GDK_KEY_F10 && (e->state & GDK_SHIFT_MASK));
        if (menu) held->action();
        return menu;
      },
      false);
  return held->hold;
}

}  // namespace gestures
