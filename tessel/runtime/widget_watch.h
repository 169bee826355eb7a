// Follows a widget without keeping it: code that awaits something (a reply, a dialog) asks
// afterwards whether the widget it started from is still on a window.
#pragma once

#include <gtkmm.h>

class WidgetWatch {
 public:
  explicit WidgetWatch(Gtk::Widget& w);
  ~WidgetWatch();
  WidgetWatch(const WidgetWatch&) = delete;
  WidgetWatch& operator=(const WidgetWatch&) = delete;
  // The widget while it is on a window; null once it has gone or left the window.
  Gtk::Widget* shown() const;

 private:
  GtkWidget* w_;
};
