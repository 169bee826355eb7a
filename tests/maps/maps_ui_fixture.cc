/*
 * Gives the maps tests their theme, clicks and waits: widgets are found by CSS class, brought into
 * view and pressed by the pointer helper, and a timed loop run sits between two window settles so
 * that late replies are laid out too.
 */
#include "maps_ui.h"

#include <gtest/gtest.h>

#include "runtime/theme_css.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/pointer.h"

namespace maps_ui {

void theme() {
  Gtk::Main::init_gtkmm_internals();
  kv_style::installTheme();
  theme_css::force(false);
}

void click(test_window::Window&, Gtk::Widget& target) {
  pointer::reveal(target);
  pointer::press(target);
}

void clickClass(test_window::Window& w, Gtk::Widget& root, const std::string& cls) {
  const auto found = allOfClass(root, cls);
  // A failed ASSERT returns from this helper only, so the calling test carries on.
  ASSERT_FALSE(found.empty()) << cls;
  click(w, *found.front());
}

void press(Gtk::Widget& root, const std::string& cls) {
  const auto found = allOfClass(root, cls);
  ASSERT_FALSE(found.empty()) << cls;
  pointer::reveal(*found.front());
  pointer::press(*found.front());
}

void settle(int ms) {
  test_window::settle();
  test_loop::settle(std::chrono::milliseconds(ms));
  test_window::settle();
}

}  // namespace maps_ui
