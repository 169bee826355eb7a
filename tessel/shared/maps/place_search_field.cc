/*
 * Lays the icons over a text entry and reports its changes. Typing and the clear button both pass
 * through textChanged, which first updates the button's visibility and then calls the listener.
 * setTextQuietly bypasses that path by blocking the signal, so it has to update the button itself.
 */
#include "shared/maps/place_search_field.h"

#include "shared/kit/kv_style.h"

PlaceSearchField::PlaceSearchField(const std::string& hint, bool clearButton) {
  get_style_context()->add_class("place-search");
  entry_.get_style_context()->add_class("kv-field");
  entry_.get_style_context()->add_class("kv-dense");
  // Room for the icons drawn over the field's ends.
  kv_style::setLocalCss(entry_, std::string("padding-left: 36px; padding-right: ") + (clearButton ? "36px;" : "12px;"));
  entry_.set_placeholder_text(hint);
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  entry_.set_hexpand(true);
  add(entry_);
  auto* search = Gtk::make_managed<KvIcon>("search", 20, KvRole::secondary);
  search->set_halign(Gtk::ALIGN_START);
  search->set_valign(Gtk::ALIGN_CENTER);
  search->set_margin_start(10);
  add_overlay(*search);
  // Lets a click on the icon reach the entry beneath it.
  set_overlay_pass_through(*search, true);
  if (clearButton) {
    auto* tap = Gtk::make_managed<KvTap>([this] {
      // Emits the change signal at once, so onChanged_ hears "" before onCleared_ runs.
      entry_.set_text("");
      if (onCleared_) onCleared_();
    });
    tap->get_style_context()->add_class("place-search-clear");
    tap->add(*Gtk::make_managed<KvIcon>("close", 18, KvRole::secondary));
    tap->set_halign(Gtk::ALIGN_END);
    tap->set_valign(Gtk::ALIGN_CENTER);
    tap->set_margin_end(8);
    // Keeps a parent's show_all from revealing the button while the field is empty. It would skip
    // the icon inside as well, so that is shown by hand.
    tap->set_no_show_all(true);
    tap->get_child()->show();
    add_overlay(*tap);
    clear_ = tap;
  }
  changedConn_ = entry_.signal_changed().connect(sigc::mem_fun(*this, &PlaceSearchField::textChanged));
  entry_.show();
  search->show();
}

void PlaceSearchField::textChanged() {
  const std::string text = entry_.get_text();
  if (clear_ != nullptr) clear_->set_visible(!text.empty());
  if (onChanged_) onChanged_(text);
}

void PlaceSearchField::setTextQuietly(const std::string& text) {
  changedConn_.block();
  entry_.set_text(text);
  changedConn_.unblock();
  if (clear_ != nullptr) clear_->set_visible(!text.empty());
}
