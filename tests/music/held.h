// A left button held down at a place of a widget (a slider's thumb, a row's handle), moved
// and let go by the test with waits between: a user's drag while the app goes on.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "support/window.h"

// Held at `fx` of the widget's width (its middle by default), half way down.
inline std::unique_ptr<test_window::HeldPointer> holdAt(Gtk::Widget& w, double fx = 0.5) {
  auto* top = dynamic_cast<Gtk::Window*>(w.get_toplevel());
  int x = 0, y = 0;
  if (top == nullptr ||
      !w.translate_coordinates(*top, static_cast<int>(w.get_allocated_width() * fx), w.get_allocated_height() / 2, x, y))
    return nullptr;
  return std::make_unique<test_window::HeldPointer>(*top, x, y);
}
