// Shared by the kit's GTK tests: theme set-up and offscreen rendering to PNG.
#pragma once

#include <gtkmm.h>

#include <string>

#include "runtime/overlay.h"

namespace kit_support {
// Fonts, stylesheet, forced brightness and text scale; animations off so final states render.
void theme(bool dark, double textScale = 1.0, bool animations = false);
// Renders `content` offscreen at `width`, saves <build>/screens/<name>.png, returns the pixbuf.
Glib::RefPtr<Gdk::Pixbuf> render(Gtk::Widget& content, int width, const std::string& name, int height = -1);
// The pixel at (x, y) as 0xRRGGBB.
uint32_t pixel(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y);

// A real toplevel window holding an overlay host, at a size it keeps until resize().
struct Window {
  Window(int width, int height);
  // Resizes and waits until the host has the new width.
  void resize(int width, int height);
  Gtk::Window win;
  overlay::Host host;
};
// Lets pending layout, idle relayouts and drawing run.
void settle();
// The first widget below `root` (itself included) carrying the CSS class.
Gtk::Widget* findClass(Gtk::Widget& root, const std::string& cls);
}  // namespace kit_support
