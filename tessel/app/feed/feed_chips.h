// One-of-N chip rows of the feed's and the search's filter sheets: a chip per choice,
// the one equal to the field selected; a tap sets the field and reports the change.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <initializer_list>
#include <optional>

#include "shared/kit/kv_parts.h"

namespace feed_chips {

template <class T>
struct Choice {
  std::optional<T> value;  // none: "不限"
  const char* label;
};

// A wrapping row (or one line) of chips bound to `field`, which must outlive the chips.
template <class T>
Gtk::Widget* choices(std::optional<T>& field, std::initializer_list<Choice<T>> list, std::function<void()> changed,
                     bool wrap = true) {
  Gtk::Container* box = nullptr;
  if (wrap) {
    auto* flow = Gtk::make_managed<Gtk::FlowBox>();
    flow->set_selection_mode(Gtk::SELECTION_NONE);
    flow->set_column_spacing(8);
    flow->set_row_spacing(8);
    flow->set_max_children_per_line(12);
    box = flow;
  } else {
    box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  }
  for (const Choice<T>& c : list) {
    KvChipOpts o;
    o.selected = field == c.value;
    const std::optional<T> value = c.value;
    o.onTap = [&field, value, changed] {
      field = value;
      changed();
    };
    auto* chip = Gtk::make_managed<KvChip>(c.label, o);
    chip->set_halign(Gtk::ALIGN_START);
    box->add(*chip);
  }
  return box;
}

}  // namespace feed_chips
