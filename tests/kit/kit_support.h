// Shared by the kit's GTK tests: theme set-up, offscreen rendering to PNG and pixels.
// The window, settle() and findClass() come from support/window.h.
#pragma once

#include <gtkmm.h>

#include <string>

#include "support/window.h"

namespace kit_support {
// Fonts, stylesheet, forced brightness and text scale; animations off so final states render.
void theme(bool dark, double textScale = 1.0, bool animations = false);
// Renders `content` offscreen at `width`, saves <build>/screens/<name>.png, returns the pixbuf.
Glib::RefPtr<Gdk::Pixbuf> render(Gtk::Widget& content, int width, const std::string& name, int height = -1);
// The pixel at (x, y) as 0xRRGGBB.
uint32_t pixel(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y);
}  // namespace kit_support
