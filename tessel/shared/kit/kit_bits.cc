/*
 * Makes the small labels, frames, badges and tap areas that pages put together. The helper
 * functions create a widget, style it and return it for the caller to pack; Framed is the one type
 * here, and it draws its look under its child on every draw. The count badge is a label inside
 * such a frame. The two tap areas differ in how they treat buttons inside them: rowTap works from
 * the release event and leaves out those that came from a button.
 */
#include "shared/kit/kit_bits.h"

#include <algorithm>

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace kit_bits {

using page_kit::make;
using page_kit::padded;

KvLabel* text(const std::string& s, double size, KvInk color, int weight, int lines) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {color, weight, {}}));
  l->align(0);
  if (lines == 1) {
    l->oneLine();
  } else if (lines > 1) {
    l->lines(lines);
  } else {
    l->set_line_wrap(true);
    // Breaks inside a word when it is too long for a line, so a long unbroken string still wraps.
    l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  return l;
}

KvLabel* money(const std::string& s, double size, KvInk color) {
  auto* l = make<KvLabel>(s, brand::kvMoney(size, {color}));
  l->align(0);
  return l;
}

Framed::Framed(Gtk::Widget& child, Look look) : look_(look) {
  pack_start(child, true, true);
  set_app_paintable(true);
}

// Order matters: fill, then outline, then the box's own drawing, which puts the child on top. A
// radius of 100 on a frame 20 high becomes 10.
bool Framed::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& p = kv_style::paletteOf(*this);
  cairo_t* c = cr->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  const double radius = std::min(look_.radius, h / 2);
  if (look_.fill) {
    brand_paint::roundedRect(c, 0, 0, w, h, radius);
    brand_paint::setColor(c, brand::resolve(*look_.fill, p), look_.fillOpacity);
    cairo_fill(c);
  }
  if (look_.line) {
    brand_paint::roundedRect(c, 0.5, 0.5, w - 1, h - 1, radius);
    brand_paint::setColor(c, brand::resolve(*look_.line, p), look_.lineOpacity);
    cairo_set_line_width(c, 1);
    if (look_.dashed) {
      const double dash[] = {4, 3};
      cairo_set_dash(c, dash, 2, 0);
    }
    cairo_stroke(c);
    // The same context goes on to draw the children, which would otherwise inherit the dashes.
    cairo_set_dash(c, nullptr, 0, 0);
  }
  return Gtk::Box::on_draw(cr);
}

Gtk::Widget* countBadge(int64_t count) {
  auto* l = make<KvLabel>(std::to_string(count < 1 ? 1 : count), brand::kvSans(10, {KvRole::page, 700, {}}));
  padded(*l, 5, 0);
  Framed::Look look;
  look.fill = KvInk(KvRole::accent);
  look.radius = 8;
  auto* f = make<Framed>(*l, look);
  // At the minimum of 16 × 16 the radius of 8 makes a circle; a wider number stretches it into a
  // pill.
  f->set_size_request(16, 16);
  f->get_style_context()->add_class("shop-count-badge");
  return f;
}

KvTap* tap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls) {
  auto* t = make<KvTap>(std::move(onTap));
  t->add(child);
  if (!cls.empty()) t->get_style_context()->add_class(cls);
  return t;
}

Gtk::EventBox* rowTap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls) {
  auto* box = make<Gtk::EventBox>();
  box->set_above_child(false);
  // With no visible window and the event window below the child, widgets inside that have their
  // own windows get their events first.
  box->set_visible_window(false);
  box->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  box->add(child);
  box->signal_button_release_event().connect([box, onTap](GdkEventButton* e) {
    // A button inside the row (a "+", a menu) lets its release bubble up here: that
    // click was the button's, not a tap on the row.
    gpointer owner = nullptr;
    // GDK keeps the owning widget as the window's user data. The walk goes from that owner up to
    // this box and ends early at a button.
    gdk_window_get_user_data(e->window, &owner);
    for (auto* w = static_cast<GtkWidget*>(owner); w && w != GTK_WIDGET(box->gobj()); w = gtk_widget_get_parent(w))
      if (GTK_IS_BUTTON(w)) return true;
    if (e->button == 1 && onTap) onTap();
    return true;
  });
  if (!cls.empty()) box->get_style_context()->add_class(cls);
  return box;
}

}  // namespace kit_bits
