/*
 * Builds small decorated widgets, mostly by filling in a Framed::Look and wrapping a label, row or
 * child in it. The helpers keep no state and return the new widget for the caller to pack.
 */
#include "app/shop/shop_ui.h"

#include "shared/kit/kv_parts.h"

namespace shop_ui {

Gtk::Widget* tag(const std::string& s, KvInk color, bool filled) {
  auto* l = make<KvLabel>(s, brand::kvSans(10.5, {color, 500, {}}));
  padded(*l, 5, 1);
  Framed::Look look;
  look.radius = 4;
  if (filled) {
    look.fill = color;
    look.fillOpacity = 0.12;
  } else {
    look.line = color;
    look.lineOpacity = 0.7;
  }
  auto* f = make<Framed>(*l, look);
  f->set_valign(Gtk::ALIGN_CENTER);
  f->set_halign(Gtk::ALIGN_START);
  return f;
}

Gtk::Widget* noticeBar(const std::string& icon, const std::string& s, KvRole color, std::optional<KvRole> fill,
                       std::optional<KvRole> textColor) {
  auto* r = row(8);
  auto* i = make<KvIcon>(icon, 16, color);
  i->set_valign(Gtk::ALIGN_START);
  r->pack_start(*i, false, false);
  r->pack_start(*text(s, 12.5, textColor.value_or(color), 400, 2), true, true);
  padded(*r, 12, 8);
  Framed::Look look;
  look.fill = fill ? KvInk(*fill) : KvInk(color);
  // A given fill is painted opaque; without one the strip takes a 10% wash of `color`, which also
  // tints the text unless textColor is set.
  look.fillOpacity = fill ? 1 : 0.1;
  auto* f = make<Framed>(*r, look);
  f->get_style_context()->add_class("shop-notice");
  return f;
}

Gtk::Box* dashedBox(Gtk::Widget& child) {
  Framed::Look look;
  look.line = KvInk(KvRole::ink);
  look.lineOpacity = 0.3;
  look.dashed = true;
  return make<Framed>(child, look);
}

Gtk::Widget* struck(const std::string& s, double size) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {KvRole::tertiary}));
  // set_markup parses its input, so the text is escaped first; an & or < in it would otherwise be
  // read as markup.
  l->set_markup("<s>" + Glib::Markup::escape_text(s) + "</s>");
  l->set_valign(Gtk::ALIGN_BASELINE);
  return l;
}

}  // namespace shop_ui
