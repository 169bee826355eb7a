#include "kit_support.h"

#include "runtime/text_scale.h"
#include "runtime/theme_css.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"

namespace kit_support {

void theme(bool dark, double textScale, bool animations) {
  Gtk::Main::init_gtkmm_internals();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", animations ? TRUE : FALSE, nullptr);
  kv_style::installTheme();
  theme_css::force(dark);
  text_scale::factor().set(textScale);
  test_loop::spin(std::chrono::milliseconds(10));
}

Glib::RefPtr<Gdk::Pixbuf> render(Gtk::Widget& content, int width, const std::string& name, int height) {
  Gtk::OffscreenWindow win;
  win.get_style_context()->add_class("kv-window");
  win.set_size_request(width, height);
  win.add(content);
  win.show_all();
  // Two passes: scaffolds relayout for their width class after the first allocation.
  test_loop::spin(std::chrono::milliseconds(200));
  win.queue_resize();
  test_loop::spin(std::chrono::milliseconds(200));
  test_loop::runUntil([&] { return bool(win.get_pixbuf()); }, std::chrono::seconds(5));
  auto pb = win.get_pixbuf();
  if (pb) pb->save(test_window::screenPath(name), "png");
  win.remove();
  return pb;
}

uint32_t pixel(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y) {
  const guint8* p = pb->get_pixels() + y * pb->get_rowstride() + x * pb->get_n_channels();
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

}  // namespace kit_support
