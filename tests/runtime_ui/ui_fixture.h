// A real window under Xvfb with the overlay host over a navigator, and helpers to
// feed it events and to write screenshots.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "runtime/kv_clock.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"

namespace ui_fixture {

// Sets gtk-enable-animations for the scope of a test.
class Animations {
 public:
  explicit Animations(bool on);
  ~Animations();

 private:
  bool before_;
};

// The virtual clock for the scope of a test.
class VirtualClock {
 public:
  VirtualClock() { kv_clock::useVirtual(kv_clock::WallTime{} + std::chrono::hours(24 * 365 * 50)); }
  ~VirtualClock() { kv_clock::useReal(); }
};

struct Window {
  explicit Window(int width = 800, int height = 600);
  ~Window();
  bool gtkmm = navigator::gtkmmReady("") != nullptr;  // before any gtkmm widget
  Gtk::Window win;
  overlay::Host host;
  navigator::Navigator nav;
};

// A plain page: a label on the page colour.
Gtk::Widget* page(const std::string& text);
void sendKey(Gtk::Window& win, guint keyval, guint state = 0);
// A left click at (x, y) in the widget's own coordinates, delivered to that widget.
void click(Gtk::Widget& w, double x, double y);
// Lets pending layout and drawing run.
void settle();
// Draws the widget (a whole window) into <build>/screens/<name>.png; returns the path.
std::string screenshot(Gtk::Widget& w, const std::string& name);

}  // namespace ui_fixture
