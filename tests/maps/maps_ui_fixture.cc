#include "maps_ui.h"

#include <gtest/gtest.h>

#include "runtime/theme_css.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"

namespace maps_ui {

void theme() {
  Gtk::Main::init_gtkmm_internals();
  kv_style::installTheme();
  theme_css::force(false);
}

void click(test_window::Window& w, Gtk::Widget& target) {
  int x = 0, y = 0;
  target.translate_coordinates(w.win, target.get_allocated_width() / 2, target.get_allocated_height() / 2, x, y);
  test_window::clickAt(w.win, x, y);
}

void clickClass(test_window::Window& w, Gtk::Widget& root, const std::string& cls) {
  const auto found = allOfClass(root, cls);
  ASSERT_FALSE(found.empty()) << cls;
  click(w, *found.front());
}

void press(Gtk::Widget& root, const std::string& cls) {
  const auto found = allOfClass(root, cls);
  ASSERT_FALSE(found.empty()) << cls;
  auto* button = dynamic_cast<Gtk::Button*>(found.front());
  ASSERT_NE(button, nullptr) << cls;
  button->clicked();
}

void settle(int ms) {
  test_window::settle();
  test_loop::settle(std::chrono::milliseconds(ms));
  test_window::settle();
}

}  // namespace maps_ui
