/*
 * Registers w_ as a GObject weak pointer, so it turns null when the widget goes, and unregisters
 * it if the watch ends first.
 */
#include "runtime/widget_watch.h"

WidgetWatch::WidgetWatch(Gtk::Widget& w) : w_(w.gobj()) {
  g_object_add_weak_pointer(G_OBJECT(w_), reinterpret_cast<gpointer*>(&w_));
}

WidgetWatch::~WidgetWatch() {
  if (w_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(w_), reinterpret_cast<gpointer*>(&w_));
}

Gtk::Widget* WidgetWatch::shown() const {
  if (w_ == nullptr || gtk_widget_in_destruction(w_)) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(w_);
  // gtk_widget_get_toplevel returns the topmost ancestor even off a window, hence the second test.
  return top != nullptr && gtk_widget_is_toplevel(top) ? Glib::wrap(w_) : nullptr;
}
