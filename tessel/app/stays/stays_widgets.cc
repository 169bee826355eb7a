/*
 * Builds the labels, bars and lists that the stays screens share, as managed widgets that their
 * container will own.
 */
#include "app/stays/stays_widgets.h"

#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/start/channel_grid.h"

using page_kit::make;

namespace stays_widgets {

KvLabel* text(const std::string& s, TextStyle style) {
  auto* l = make<KvLabel>(s, style);
  l->set_xalign(0);
  l->set_line_wrap(true);
  // Wraps between words where possible and inside a word where one is wider than the line.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

KvLabel* small(const std::string& s, double size, KvInk color, int weight) {
  return text(s, brand::kvSans(size, {color, weight, {}}));
}

Gtk::Widget* channelBar(const std::string& title, const std::string& channel) {
  auto* col = page_kit::column();
  col->pack_start(*page_kit::backBar(title), false, false);
  col->pack_start(*make<KvChannelBar>(channel), false, false);
  col->show_all();
  return col;
}

Gtk::Widget* refreshableList(std::function<Task<void>()> refresh, Gtk::Widget& list) {
  auto* view = make<KvRefreshableEmpty>(std::move(refresh), list);
  // Start alignment keeps a short list at the top instead of stretching it over the view's height.
  list.set_valign(Gtk::ALIGN_START);
  list.set_halign(Gtk::ALIGN_FILL);
  return view;
}

Gtk::Widget* stars(int64_t rating, double size) {
  auto* r = page_kit::row(0);
  // A rating of 3 fills i = 1 to 3 and leaves 4 and 5 as outlines; 0 or less fills none, and 5 or
  // more fills all five.
  for (int i = 1; i <= 5; ++i)
    r->pack_start(*make<KvIcon>(i <= rating ? "star" : "star_border", size, KvRole::amber), false, false);
  r->get_style_context()->add_class("stays-stars");
  return r;
}

}  // namespace stays_widgets
