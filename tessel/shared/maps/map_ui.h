// Small widget helpers the pickers share.
#pragma once

#include <gtkmm.h>

#include <utility>

#include "shared/kit/kv_style.h"

namespace map_ui {

template <class W, class... A>
W* make(A&&... a) {
  return Gtk::make_managed<W>(std::forward<A>(a)...);
}

// Centred both ways with room above and below: a list's spinner or note.
inline Gtk::Widget* centred(Gtk::Widget* w, int margin = 24) {
  w->set_halign(Gtk::ALIGN_CENTER);
  w->set_valign(Gtk::ALIGN_CENTER);
  w->set_margin_top(margin);
  w->set_margin_bottom(margin);
  return w;
}

inline Gtk::Widget* spinner() {
  auto* s = make<Gtk::Spinner>();
  s->set_size_request(28, 28);
  s->start();
  return centred(s);
}

// A radio mark: filled in the accent when selected, an empty circle otherwise.
inline Gtk::Widget* radio(bool selected) {
  auto* mark = make<KvIcon>(selected ? "radio_button_checked" : "radio_button_unchecked", 20,
                            selected ? KvInk(KvRole::accent) : KvInk(KvRole::secondary));
  mark->set_valign(Gtk::ALIGN_CENTER);
  return mark;
}

// The provider's attribution over a map's lower right corner; touches pass to the map.
inline void addAttribution(Gtk::Overlay& stack, const TextStyle& style) {
  auto* attribution = make<KvLabel>("© 腾讯地图", style);
  attribution->set_halign(Gtk::ALIGN_END);
  attribution->set_valign(Gtk::ALIGN_END);
  attribution->set_margin_end(6);
  attribution->set_margin_bottom(4);
  stack.add_overlay(*attribution);
  stack.set_overlay_pass_through(*attribution, true);
}

}  // namespace map_ui
