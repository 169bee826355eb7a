/*
 * Builds the shown window that tests act on, and gives them hand-made key and click events, a
 * short wait and PNG screenshots. Window's constructor waits for layout, so events and drawing can
 * follow it. The events go straight to a widget, with no check whether a real pointer could reach
 * it.
 */
#include "runtime_ui/ui_fixture.h"

#include <glib/gstdio.h>

#include "support/main_loop.h"

namespace ui_fixture {

namespace {
GtkSettings* settings() { return gtk_settings_get_default(); }
}  // namespace

Animations::Animations(bool on) {
  gboolean b = TRUE;
  g_object_get(settings(), "gtk-enable-animations", &b, nullptr);
  before_ = b;
  g_object_set(settings(), "gtk-enable-animations", on ? TRUE : FALSE, nullptr);
}
Animations::~Animations() { g_object_set(settings(), "gtk-enable-animations", before_ ? TRUE : FALSE, nullptr); }

Window::Window(int width, int height) {
  win.set_default_size(width, height);
  host.add(nav);
  win.add(host);
  win.show_all();
  test_loop::runUntil([&] { return nav.get_mapped() && nav.get_allocated_width() == width; });
  settle();
}

Window::~Window() {
  // A root is cleared only if it is this window's own, so no global keeps pointing at a member
  // about to be destroyed, and another window's root stays.
  if (navigator::root() == &nav) navigator::setRoot(nullptr);
  if (overlay::root() == &host) overlay::setRoot(nullptr);
}

Gtk::Widget* page(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->show();
  return l;
}

void sendKey(Gtk::Window& win, guint keyval, guint state) {
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  // The event owns a reference to its window and gdk_event_free() drops it, so one is taken here.
  e->key.window = GDK_WINDOW(g_object_ref(win.get_window()->gobj()));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  e->key.state = state;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(win.gobj()), e);
  gdk_event_free(e);
}

void click(Gtk::Widget& w, double x, double y) {
  // A GTK button emits clicked on the release, so a press alone would not count.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    e->button.send_event = TRUE;
    e->button.button = 1;
    e->button.x = x;
    e->button.y = y;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(w.gobj(), e);
    gdk_event_free(e);
  }
}

void settle() {
  for (int i = 0; i < 5; ++i) test_loop::spin(std::chrono::milliseconds(20));
}

std::string screenshot(Gtk::Widget& w, const std::string& name) {
  const std::string dir = std::string(KV_BINARY_DIR) + "/screens";
  g_mkdir_with_parents(dir.c_str(), 0755);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w.get_allocated_width(), w.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  // The widget draws itself into the image; nothing is read from the screen.
  gtk_widget_draw(w.gobj(), cr->cobj());
  const std::string path = dir + "/" + name + ".png";
  surface->write_to_png(path);
  return path;
}

}  // namespace ui_fixture
