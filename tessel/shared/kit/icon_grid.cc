/*
 * Lays a count badge over an icon and builds a grid of tappable icon cells that use it. The badge
 * is an overlay child placed by a position handler that asks where the anchor is at each layout,
 * so it follows the icon wherever the content puts it. The grid gets its rows as lists of item
 * indices, builds one cell for each, and passes the cell through kvBadged, which adds the overlay
 * only when there is something to show or room to keep.
 */
#include "shared/kit/icon_grid.h"

#include "shared/kit/kv_format.h"

KvBadged::KvBadged(Gtk::Widget& content, Gtk::Widget& anchor, const std::string& text, std::optional<KvColor> color,
                   bool moneyStyle, bool reserve)
    : anchor_(anchor), reserve_(reserve) {
  add(content);
  badge_ = Gtk::make_managed<KvLabel>(text, moneyStyle ? brand::kvMoney(11, {KvRole::surface})
                                                       : brand::kvSans(10, {KvRole::surface, 600, {}}));
  badge_->get_style_context()->add_class("kv-badge");
  badge_->set_xalign(0.5f);
  if (color) kv_style::setLocalCss(*badge_, "background-color: " + color->css() + ";");
  add_overlay(*badge_);
  // Pointer events over the badge go through to the content, so a click on the count still reaches
  // the tap area.
  set_overlay_pass_through(*badge_, true);
  badge_->set_no_show_all(text.empty());  // a reserved place without a count shows nothing
  signal_get_child_position().connect(
      [this](Gtk::Widget* w, Gdk::Rectangle& r) {
        if (w != badge_) return false;
        int x = 0, y = 0;
        // Without a common position for anchor and overlay the handler declines, and the overlay
        // falls back to its default placement.
        if (!anchor_.translate_coordinates(*this, 0, 0, x, y)) return false;
        int minW, natW, minH, natH;
        badge_->get_preferred_width(minW, natW);
        badge_->get_preferred_height(minH, natH);
        // An anchor 22 wide at (9, 9) puts the badge's corner at (9 + 22 - 6, 9 - 6) = (25, 3).
        // The size is the badge's natural one, so more digits extend it to the right only.
        r = Gdk::Rectangle(x + anchor_.get_allocated_width() - kInsetX, y - kRaiseY, natW, natH);
        return true;
      },
      false);
  show_all_children();
}

void KvBadged::get_preferred_width_vfunc(int& min, int& nat) const {
  Gtk::Overlay::get_preferred_width_vfunc(min, nat);
  if (!reserve_) return;
  // The overhang beyond the anchor's right edge of a badge of three figures, or a wider one
  // (the text scale changes it): a count that comes, goes or grows moves nothing beside it.
  int badgeMin = 0, badgeNat = 0;
  badge_->get_preferred_width(badgeMin, badgeNat);
  // Measures on a copy of the layout, which has the badge's font and scale, so the text on screen
  // is left alone.
  Glib::RefPtr<Pango::Layout> ruler = badge_->get_layout()->copy();
  ruler->set_text("999");
  int textW = 0, textH = 0;
  ruler->get_pixel_size(textW, textH);
  // The layout measures only the text; padding and border are added to make it comparable with the
  // badge's own width.
  const Gtk::Border pad = badge_->get_style_context()->get_padding(), line = badge_->get_style_context()->get_border();
  const int threeFigures = textW + pad.get_left() + pad.get_right() + line.get_left() + line.get_right();
  // The first kInsetX pixels lie over the anchor and need no room. With three figures 28 wide, a
  // badge of 18 still reserves 28 - 6 = 22, and one of 34 reserves 28.
  const int overhang = std::max(0, std::max(badgeNat, threeFigures) - kInsetX);
  min += overhang;
  nat += overhang;
}

void KvBadged::get_preferred_height_vfunc(int& min, int& nat) const {
  Gtk::Overlay::get_preferred_height_vfunc(min, nat);
  if (!reserve_) return;
  // As much below as above, so the anchor stays centred in its row.
  min += 2 * kRaiseY;
  nat += 2 * kRaiseY;
}

Gtk::Widget* kvBadged(Gtk::Widget& content, Gtk::Widget& anchor, const std::string& text,
                      std::optional<KvColor> color, bool moneyStyle, bool reserve) {
  // Callers must pack the returned widget, not `content`, since `content` may by now be inside an
  // overlay.
  if (text.empty() && !reserve) return &content;
  return Gtk::make_managed<KvBadged>(content, anchor, text, color, moneyStyle, reserve);
}

KvIconGrid::KvIconGrid(const std::vector<KvIconGridItem>& items, std::optional<int> columns)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  for (const auto& rowIdx : kv_format::gridRows(int(items.size()), columns)) {
    auto* row = Gtk::make_managed<Gtk::Box>();
    row->set_homogeneous(true);
    row->set_margin_top(4);
    row->set_margin_bottom(4);
    for (int i : rowIdx) {
      // A negative index marks an empty place; the blank box fills it so that the cells of a short
      // row keep the column width of the others.
      if (i < 0) {
        row->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
        continue;
      }
      const auto& it = items[size_t(i)];
      auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      cell->set_margin_top(8);
      cell->set_margin_bottom(8);
      // The icon centred in its 40 × 40 box whether or not it carries a badge.
      auto* icon = Gtk::make_managed<KvIcon>(it.icon, 22, KvRole::secondary);
      icon->set_halign(Gtk::ALIGN_CENTER);
      icon->set_valign(Gtk::ALIGN_CENTER);
      auto* box = Gtk::make_managed<Gtk::Box>();
      box->set_size_request(40, 40);
      box->set_halign(Gtk::ALIGN_CENTER);
      box->pack_start(*icon, true, true);
      cell->pack_start(*box, false, false);
      cell->pack_start(*kvGap(4), false, false);
      auto* label = Gtk::make_managed<KvLabel>(it.label, brand::kvSans(12, {KvRole::ink, {}, 1.2}));
      label->lines(2).align(0.5f);
      cell->pack_start(*label, false, false);
      auto* tap = Gtk::make_managed<KvTap>(it.onTap);
      // The overlay wraps the whole cell, label included, but the badge hangs on the icon itself
      // and not on the 40 × 40 box around it.
      tap->add(*kvBadged(*cell, *icon, kv_format::gridBadge(it.badge), it.badgeColor));
      // Cells stay at the top of the row, so icons line up when one label takes two lines and its
      // neighbour one.
      tap->set_valign(Gtk::ALIGN_START);
      tap->get_style_context()->add_class("kv-r8");
      row->pack_start(*tap, true, true);
    }
    pack_start(*row, false, false);
    ++rows_;
  }
  show_all_children();
}
