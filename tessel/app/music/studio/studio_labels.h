// The studio pages' text pieces: a wrapping left-aligned label and a section heading.
#pragma once

#include <gtkmm.h>

#include <string>

#include "shared/kit/brand.h"
#include "shared/kit/kv_style.h"

namespace music::studio_labels {

inline KvLabel* label(const std::string& s, double size, KvInk color = KvRole::ink, int weight = 400) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {color, weight}));
  l->align(0);
  l->set_line_wrap(true);
  return l;
}

inline Gtk::Widget* heading(const std::string& s) {
  auto* l = label(s, 14, KvRole::ink, 600);
  l->set_margin_top(14);
  l->set_margin_bottom(4);
  return l;
}

}  // namespace music::studio_labels
