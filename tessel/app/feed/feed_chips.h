// Parts of the feed's and the search's filter sheets: one-of-N chip rows (a chip per
// choice, the one equal to the field selected; a tap sets the field and reports the
// change) and the sheet's body.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <initializer_list>
#include <optional>

#include "shared/kit/kv_parts.h"
#include "shared/kit/wrap_box.h"

namespace feed_chips {

template <class T>
struct Choice {
  std::optional<T> value;  // none: "不限"
  const char* label;
};

// A wrapping row of chips bound to `field`, which must outlive the chips.
template <class T>
Gtk::Widget* choices(std::optional<T>& field, std::initializer_list<Choice<T>> list, std::function<void()> changed) {
  auto* box = Gtk::make_managed<KvWrapBox>(8);
  for (const Choice<T>& c : list) {
    KvChipOpts o;
    o.selected = field == c.value;
    const std::optional<T> value = c.value;
    o.onTap = [&field, value, changed] {
      field = value;
      changed();
    };
    auto* chip = Gtk::make_managed<KvChip>(c.label, o);
    box->pack_start(*chip, false, false);
  }
  return box;
}

// The padded body of a filter sheet, packed into `sheet`: the sheet redraws it in place.
inline Gtk::Box* sheetBody(Gtk::Box& sheet, const char* cssClass, int spacing) {
  sheet.get_style_context()->add_class(cssClass);
  sheet.set_size_request(360, -1);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  body->set_margin_start(20);
  body->set_margin_end(20);
  body->set_margin_top(16);
  body->set_margin_bottom(16);
  sheet.pack_start(*body, true, true);
  return body;
}

}  // namespace feed_chips
