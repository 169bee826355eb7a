#include "support/menus.h"

#include <gtest/gtest.h>

#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace menus {

namespace {

// A menu item takes the pointer on an input window of its own.
GdkWindow* inputWindowOf(Gtk::Widget& item) {
  for (GList* l = gdk_window_peek_children(item.get_window()->gobj()); l != nullptr; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == item.gobj() && gdk_window_is_viewable(GDK_WINDOW(l->data))) return GDK_WINDOW(l->data);
  }
  return nullptr;
}

// A pointer event at the middle of the item's window, stamped `ms` milliseconds in.
void send(GdkWindow* window, GdkEventType type, guint32 ms) {
  GdkEvent* e = gdk_event_new(type);
  e->any.window = GDK_WINDOW(g_object_ref(window));
  e->any.send_event = TRUE;
  GdkDevice* mouse = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  gdk_event_set_device(e, mouse);
  gdk_event_set_source_device(e, mouse);
  const double x = gdk_window_get_width(window) / 2.0, y = gdk_window_get_height(window) / 2.0;
  if (type == GDK_MOTION_NOTIFY) {
    e->motion.x = x;
    e->motion.y = y;
    e->motion.time = ms;
  } else {
    e->button.button = 1;
    e->button.x = x;
    e->button.y = y;
    e->button.time = ms;
    if (type == GDK_BUTTON_RELEASE) e->button.state = GDK_BUTTON1_MASK;
  }
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// Waits for the opened menu's item, then moves over it and clicks well after the menu
// opened. What the item does may take its menu away with the row it stood in: the menu is
// held until it is looked at.
bool pick(Gtk::Menu& menu, Gtk::MenuItem& item, const std::string& what) {
  GdkWindow* window = nullptr;
  test_loop::runUntil([&] {
    test_window::settle();
    return item.get_mapped() && (window = inputWindowOf(item)) != nullptr;
  });
  if (window == nullptr) {
    ADD_FAILURE() << "cannot choose " << what << ": its menu did not open";
    return false;
  }
  GtkWidget* held = GTK_WIDGET(g_object_ref(menu.gobj()));
  send(window, GDK_MOTION_NOTIFY, 1000);
  send(window, GDK_BUTTON_PRESS, 1100);
  send(window, GDK_BUTTON_RELEASE, 1200);
  test_window::settle();
  const bool open = gtk_widget_get_mapped(held);
  if (open) gtk_menu_popdown(GTK_MENU(held));
  g_object_unref(held);
  if (open) ADD_FAILURE() << "cannot choose " << what << ": the menu stayed open";
  return !open;
}

}  // namespace

bool choose(Gtk::MenuButton& button, const std::string& label) {
  Gtk::Menu* menu = button.get_popup();
  if (menu == nullptr) {
    ADD_FAILURE() << "cannot choose \"" << label << "\": the button has no menu";
    return false;
  }
  Gtk::MenuItem* item = nullptr;
  for (Gtk::Widget* child : menu->get_children())
    if (auto* mi = dynamic_cast<Gtk::MenuItem*>(child))
      if (mi->get_label() == label || mi->get_style_context()->has_class(label)) item = mi;
  if (item == nullptr) {
    ADD_FAILURE() << "cannot choose \"" << label << "\": the menu has no such item";
    return false;
  }
  pointer::reveal(button);
  if (!pointer::press(button)) return false;
  return pick(*menu, *item, "\"" + label + "\"");
}

bool choose(Gtk::ComboBox& combo, size_t index) {
  const std::string what = "entry " + std::to_string(index);
  pointer::reveal(combo);
  if (!pointer::press(combo)) return false;
  // The combo's list is a menu attached to it, its entries in the model's order.
  Gtk::Menu* menu = nullptr;
  test_loop::runUntil([&] {
    test_window::settle();
    GList* attached = gtk_menu_get_for_attach_widget(GTK_WIDGET(combo.gobj()));
    if (attached != nullptr) menu = Glib::wrap(GTK_MENU(attached->data));
    return menu != nullptr && menu->get_mapped();
  });
  if (menu == nullptr) {
    ADD_FAILURE() << "cannot choose " << what << ": the combo's list did not open";
    return false;
  }
  std::vector<Gtk::MenuItem*> items;
  for (Gtk::Widget* child : menu->get_children())
    if (auto* mi = dynamic_cast<Gtk::MenuItem*>(child)) items.push_back(mi);
  if (index >= items.size()) {
    ADD_FAILURE() << "cannot choose " << what << ": the list has " << items.size();
    return false;
  }
  return pick(*menu, *items[index], what);
}

}  // namespace menus
