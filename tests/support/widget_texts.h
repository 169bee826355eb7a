// What a window shows, for UI tests: the texts of the shown labels below a widget and the
// shown widgets carrying a CSS class, in widget order (internal children included).
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

namespace widget_texts {

// Every shown widget below `root`, itself first.
std::vector<Gtk::Widget*> shown(Gtk::Widget& root);
std::vector<std::string> texts(Gtk::Widget& root);
bool shows(Gtk::Widget& root, const std::string& text);
std::vector<Gtk::Widget*> ofClass(Gtk::Widget& root, const std::string& cls);

}  // namespace widget_texts
