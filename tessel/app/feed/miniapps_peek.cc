/*
 * Builds the strip for one given pull distance, icons above a hint from miniAppsPeekText();
 * nothing in it updates afterwards, so a changed pull needs a new widget.
 */
#include "app/feed/miniapps_peek.h"

#include "app/feed/feed_state.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"

MiniAppsPeek::MiniAppsPeek(double pull, const std::vector<models::MiniAppCard>& cards)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  get_style_context()->add_class("kv-miniapps-peek");
  get_style_context()->add_class("kv-bg-page");
  auto* icons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  icons->set_halign(Gtk::ALIGN_CENTER);
  // Both bounds matter: two cards give two icons, nine give four, and none leaves an empty row
  // above the hint.
  for (size_t i = 0; i < cards.size() && i < 4; ++i) {
    KvImageOpts o;
    o.radius = 10;
    icons->pack_start(*Gtk::make_managed<KvImage>(cards[i].icon, cards[i].name, 36, o), false, false);
  }
  pack_start(*icons, false, false);
  auto* hint = Gtk::make_managed<KvLabel>(feed::miniAppsPeekText(pull), brand::kvSans(12, {KvRole::secondary}));
  pack_start(*hint, false, false);
  set_margin_top(8);
  show_all();
}
