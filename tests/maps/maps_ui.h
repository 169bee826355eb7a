// Helpers of the maps window tests: the brand theme, the texts a widget shows, and
// clicks as a pointer would give them.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "support/widget_texts.h"
#include "support/window.h"

namespace maps_ui {

// The brand stylesheet in light, animations off so final states render.
void theme();
using widget_texts::texts;
inline bool showsText(Gtk::Widget& root, const std::string& text) { return widget_texts::shows(root, text); }
// The first shown widget below `root` carrying the CSS class, clicked in its middle.
void clickClass(test_window::Window& w, Gtk::Widget& root, const std::string& cls);
// The shown widgets below `root` with the CSS class.
inline std::vector<Gtk::Widget*> allOfClass(Gtk::Widget& root, const std::string& cls) {
  return widget_texts::ofClass(root, cls);
}
void click(test_window::Window& w, Gtk::Widget& target);
// Presses the first button below `root` with the CSS class by its own signal: for buttons
// that close their page (a pointer click's helper reads the page's window afterwards).
void press(Gtk::Widget& root, const std::string& cls);
// Runs the loop a little so layout, idles and channel replies settle.
void settle(int ms = 60);

}  // namespace maps_ui
