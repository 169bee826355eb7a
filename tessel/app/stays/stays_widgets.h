// What the stay, voucher and errand screens draw of their own; the rest of their
// vocabulary is page_kit's.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "runtime/task.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace stays_widgets {

KvLabel* text(const std::string& s, TextStyle style);
// Small texts of the screens: size, colour role and weight.
KvLabel* small(const std::string& s, double size = 12, KvInk color = KvRole::secondary, int weight = 400);
// The back bar with the channel's colour bar along its bottom.
Gtk::Widget* channelBar(const std::string& title, const std::string& channel);
// A pull-to-refresh list: `list` from the top, as wide as the view.
Gtk::Widget* refreshableList(std::function<Task<void>()> refresh, Gtk::Widget& list);
// Five stars, the first `rating` filled, in amber.
Gtk::Widget* stars(int64_t rating, double size);

}  // namespace stays_widgets
