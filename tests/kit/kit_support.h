// Shared by the kit's GTK tests: theme set-up, offscreen rendering to PNG and pixels.
// The window, settle() and findClass() come from support/window.h.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/kit/brand_palette.h"
#include "support/window.h"

namespace kit_support {
// Fonts, stylesheet, forced brightness and text scale; animations off so final states render.
void theme(bool dark, double textScale = 1.0, bool animations = false);
// Renders `content` offscreen at `width`, saves <build>/screens/<name>.png, returns the pixbuf.
Glib::RefPtr<Gdk::Pixbuf> render(Gtk::Widget& content, int width, const std::string& name, int height = -1);
// The pixel at (x, y) as 0xRRGGBB.
uint32_t pixel(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y);

// Pushes a page of the page colour onto the window's navigator with `content` at its top
// left, lets it lay out, and returns the page (what a Shot should draw).
Gtk::Widget& showPage(test_window::Window& w, Gtk::Widget& content);

// A drawing of a widget as it shows now (its window's drawing code, children included).
class Shot {
 public:
  explicit Shot(Gtk::Widget& root);
  // 0xRRGGBB at (x, y) of the root, or of `w` inside it.
  uint32_t at(int x, int y) const;
  uint32_t at(Gtk::Widget& w, int x, int y) const;
  // The bounding box, in `w`'s coordinates, of the pixels inside `w` for which `match` holds;
  // width 0 when none does.
  Gdk::Rectangle find(Gtk::Widget& w, const std::function<bool(uint32_t)>& match) const;
  void save(const std::string& name) const;

 private:
  Gtk::Widget& root_;
  Cairo::RefPtr<Cairo::ImageSurface> surface_;
};

// The widgets of type W in `root`'s subtree (itself included), in order, but for those
// carrying the CSS class `skip`.
template <class W>
std::vector<W*> widgetsIn(Gtk::Widget& root, const std::string& skip = "") {
  std::vector<W*> out;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& x) {
    if (auto* w = dynamic_cast<W*>(&x); w != nullptr && (skip.empty() || !x.get_style_context()->has_class(skip)))
      out.push_back(w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&x))
      for (auto* child : c->get_children()) walk(*child);
  };
  walk(root);
  return out;
}

uint32_t rgbOf(KvColor c);
// `top` at `alpha` laid over the opaque `below`.
uint32_t over(KvColor top, double alpha, uint32_t below);
// Every channel within `tolerance` (the failure names both colours).
testing::AssertionResult near(uint32_t a, uint32_t b, int tolerance = 2);
}  // namespace kit_support
