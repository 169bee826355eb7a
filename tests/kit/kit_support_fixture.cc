/*
 * Sets up the theme and turns widgets into pixels whose colours the kit's tests can compare. There
 * are two routes: render() puts the content in an offscreen window of its own and returns a pixbuf
 * for pixel(), while showPage() puts it in a real window, where a Shot draws it for at() and
 * find(). Call theme() before either, since it initialises gtkmm; its settings hold for the whole
 * process until the next call. Both routes give colours as 0xRRGGBB, the form rgbOf(), over() and
 * near() work with.
 */
#include "kit_support.h"

#include <cmath>
#include <cstdio>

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
  // Takes the content out before the window is destroyed. A managed widget that nothing else holds
  // is freed here, so callers must not touch it after render().
  win.remove();
  return pb;
}

uint32_t pixel(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y) {
  // Rows can be padded, so the offset uses the stride and not the width. The coordinates are not
  // checked against the size.
  const guint8* p = pb->get_pixels() + y * pb->get_rowstride() + x * pb->get_n_channels();
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

Gtk::Widget& showPage(test_window::Window& w, Gtk::Widget& content) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->get_style_context()->add_class("kv-root");
  content.set_halign(Gtk::ALIGN_START);
  content.set_valign(Gtk::ALIGN_START);
  page->pack_start(content, true, true);
  page->show_all();
  detach(w.nav.push(page));
  test_window::settle();
  return *page;
}

Shot::Shot(Gtk::Widget& root)
    : root_(root),
      surface_(Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, root.get_allocated_width(),
                                           root.get_allocated_height())) {
  auto cr = Cairo::Context::create(surface_);
  gtk_widget_draw(root.gobj(), cr->cobj());
  surface_->flush();
}

uint32_t Shot::at(int x, int y) const {
  // A point outside the drawing reads as 0, the same value as black.
  if (x < 0 || y < 0 || x >= surface_->get_width() || y >= surface_->get_height()) return 0;
  const auto* row = surface_->get_data() + y * surface_->get_stride();
  // Opaque where the page is drawn, so premultiplication changes nothing.
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

uint32_t Shot::at(Gtk::Widget& w, int x, int y) const {
  int rx = 0, ry = 0;
  w.translate_coordinates(root_, x, y, rx, ry);
  return at(rx, ry);
}

Gdk::Rectangle Shot::find(Gtk::Widget& w, const std::function<bool(uint32_t)>& match) const {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  for (int y = 0; y < w.get_allocated_height(); ++y)
    for (int x = 0; x < w.get_allocated_width(); ++x)
      if (match(at(w, x, y))) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return Gdk::Rectangle(0, 0, 0, 0);
  // Both corners are inside the box, hence the + 1: matches from x = 3 to x = 5 give a width of 3.
  return Gdk::Rectangle(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

void Shot::save(const std::string& name) const { surface_->write_to_png(test_window::screenPath(name)); }

uint32_t rgbOf(KvColor c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

uint32_t over(KvColor top, double alpha, uint32_t below) {
  uint32_t out = 0;
  const uint32_t t = rgbOf(top);
  for (int shift : {16, 8, 0}) {
    const double a = (t >> shift) & 0xFF, b = (below >> shift) & 0xFF;
    // Rounds to nearest: 0xFF at 0.5 over 0x00 is 127.5, which becomes 128.
    out |= uint32_t(std::lround(a * alpha + b * (1 - alpha))) << shift;
  }
  return out;
}

testing::AssertionResult near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "#%06X is not #%06X", a, b);
      return testing::AssertionFailure() << text;
    }
  return testing::AssertionSuccess();
}

}  // namespace kit_support
