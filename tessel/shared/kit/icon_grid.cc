#include "shared/kit/icon_grid.h"

#include "shared/kit/kv_format.h"

Gtk::Widget* kvBadgedIcon(Gtk::Widget& icon, const std::string& badgeText, std::optional<KvColor> badgeColor,
                          bool moneyStyle) {
  if (badgeText.empty()) return &icon;
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  // Room at the top right for the badge to sit over the icon's corner.
  icon.set_margin_top(6);
  icon.set_margin_end(10);
  overlay->add(icon);
  auto* badge = Gtk::make_managed<KvLabel>(badgeText, moneyStyle ? brand::kvMoney(11, {KvRole::surface})
                                                                  : brand::kvSans(10, {KvRole::surface, 600, {}}));
  badge->get_style_context()->add_class("kv-badge");
  badge->set_xalign(0.5f);
  if (badgeColor) kv_style::setLocalCss(*badge, "background-color: " + badgeColor->css() + ";");
  badge->set_halign(Gtk::ALIGN_END);
  badge->set_valign(Gtk::ALIGN_START);
  overlay->add_overlay(*badge);
  overlay->set_overlay_pass_through(*badge, true);
  return overlay;
}

KvIconGrid::KvIconGrid(const std::vector<KvIconGridItem>& items, std::optional<int> columns)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  for (const auto& rowIdx : kv_format::gridRows(int(items.size()), columns)) {
    auto* row = Gtk::make_managed<Gtk::Box>();
    row->set_homogeneous(true);
    row->set_margin_top(4);
    row->set_margin_bottom(4);
    for (int i : rowIdx) {
      if (i < 0) {
        row->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
        continue;
      }
      const auto& it = items[size_t(i)];
      auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      cell->set_margin_top(8);
      cell->set_margin_bottom(8);
      auto* icon = Gtk::make_managed<KvIcon>(it.icon, 22, KvRole::secondary);
      auto* box = Gtk::make_managed<Gtk::Box>();
      box->set_size_request(40, 40);
      box->set_halign(Gtk::ALIGN_CENTER);
      icon->set_halign(Gtk::ALIGN_CENTER);
      icon->set_valign(Gtk::ALIGN_CENTER);
      box->pack_start(*kvBadgedIcon(*icon, kv_format::gridBadge(it.badge), it.badgeColor), true, false);
      cell->pack_start(*box, false, false);
      cell->pack_start(*kvGap(4), false, false);
      auto* label = Gtk::make_managed<KvLabel>(it.label, brand::kvSans(12, {KvRole::ink, {}, 1.2}));
      label->lines(2).align(0.5f);
      cell->pack_start(*label, false, false);
      auto* tap = Gtk::make_managed<KvTap>(it.onTap);
      tap->add(*cell);
      tap->set_valign(Gtk::ALIGN_START);
      kv_style::setLocalCss(*tap, "border-radius: 8px;");
      row->pack_start(*tap, true, true);
    }
    pack_start(*row, false, false);
    ++rows_;
  }
  show_all_children();
}
