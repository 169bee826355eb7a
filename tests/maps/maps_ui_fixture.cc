#include "maps_ui.h"

#include <gtest/gtest.h>

#include "runtime/theme_css.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"

namespace maps_ui {

namespace {
void walk(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& fn) {
  if (!w.get_visible()) return;
  fn(w);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children()) walk(*child, fn);
}
}  // namespace

void theme() {
  Gtk::Main::init_gtkmm_internals();
  kv_style::installTheme();
  theme_css::force(false);
}

std::vector<std::string> texts(Gtk::Widget& root) {
  std::vector<std::string> out;
  walk(root, [&](Gtk::Widget& w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w)) out.push_back(l->get_text());
  });
  return out;
}

bool showsText(Gtk::Widget& root, const std::string& text) {
  for (const auto& t : texts(root))
    if (t == text) return true;
  return false;
}

std::vector<Gtk::Widget*> allOfClass(Gtk::Widget& root, const std::string& cls) {
  std::vector<Gtk::Widget*> out;
  walk(root, [&](Gtk::Widget& w) {
    if (w.get_style_context()->has_class(cls)) out.push_back(&w);
  });
  return out;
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
  test_loop::spin(std::chrono::milliseconds(ms));
  test_window::settle();
}

}  // namespace maps_ui
