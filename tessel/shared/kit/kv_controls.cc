/*
 * Builds the tab bar, the segmented control, the list tile and the round icon button, all on the
 * kit's tap widget. In the two selectors a tap only reports its index through onSelected; the
 * highlight moves when the owner calls setSelected, which does not report back. Each selector has
 * a style method that derives one item's look from selected_, used both while building and after a
 * change. The tab bar also paints an underline, placed from the allocations of the selected tab
 * and its label.
 */
#include "shared/kit/kv_controls.h"

#include "shared/kit/brand_paint.h"

KvTabBar::KvTabBar(std::vector<std::string> labels, int selected, std::function<void(int)> onSelected,
                   KvTabBarOpts o)
    : o_(o), selected_(selected) {
  get_style_context()->add_class("kv-tabbar");
  // With fill the tabs share the bar's width equally; without it each is as wide as its label and
  // insets.
  set_homogeneous(o_.fill);
  for (size_t i = 0; i < labels.size(); ++i) {
    auto* label = Gtk::make_managed<KvLabel>(labels[i], TextStyle{});
    label->oneLine();
    label->set_halign(Gtk::ALIGN_CENTER);
    label->set_margin_start(o_.labelInset);
    label->set_margin_end(o_.labelInset);
    auto* tap = Gtk::make_managed<KvTap>([onSelected, i] {
      if (onSelected) onSelected(int(i));
    });
    tap->set_size_request(-1, o_.tabHeight);
    tap->add(*label);
    pack_start(*tap, o_.fill, o_.fill);
    tabs_.push_back(tap);
    labels_.push_back(label);
    // Must follow the two push_backs, because style looks the label up by index.
    style(i);
  }
  show_all_children();
}

void KvTabBar::style(size_t i) {
  const bool sel = int(i) == selected_;
  const KvInk ink = sel ? o_.selectedInk.value_or(KvRole::ink) : o_.otherInk.value_or(KvRole::secondary);
  labels_[i]->setStyle(brand::kvSans(14.5, {ink, sel ? 600 : 500, {}}));
}

// An absent colour goes back to the default (ink, secondary or the theme's accent) and does not
// keep the earlier one. Both inks may have changed, so every tab is styled again.
void KvTabBar::setColors(std::optional<KvInk> selected, std::optional<KvInk> other, std::optional<KvColor> indicator) {
  o_.selectedInk = selected;
  o_.otherInk = other;
  o_.indicatorColor = indicator;
  for (size_t i = 0; i < labels_.size(); ++i) style(i);
  queue_draw();
}

void KvTabBar::setSelected(int i) {
  kvReselect(selected_, i, labels_.size(), [this](size_t t) { style(t); });
  // The underline is painted by the bar itself, so restyling the labels alone would not be enough
  // to move it.
  queue_draw();
}

// Gives an empty rectangle when the selection is out of range, such as -1, or the tab has no
// width; `width` is then left as the caller set it, so callers start it at 0.
brand::Rect KvTabBar::underTab(double& width) const {
  if (selected_ < 0 || size_t(selected_) >= tabs_.size()) return {};
  const Gtk::Allocation tab = tabs_[size_t(selected_)]->get_allocation();
  const Gtk::Allocation label = labels_[size_t(selected_)]->get_allocation();
  // Allocations count from the window the bar sits in, while drawing counts from the bar's corner.
  // With the bar at x 100 and a label at x 130, 40 wide, the rectangle starts at 30 and is 40
  // wide.
  const Gtk::Allocation self = get_allocation();
  if (tab.get_width() <= 0) return {};
  width = o_.indicatorWidth.value_or(label.get_width());
  // The tab's height, the label's span: the underline centres on the label.
  return {double(label.get_x() - self.get_x()), double(tab.get_y() - self.get_y()), double(label.get_width()),
          double(tab.get_height())};
}

brand::Rect KvTabBar::indicator() const {
  double width = 0;
  const brand::Rect under = underTab(width);
  return under.w > 0 ? brand::tabUnderlineRect(under, width) : brand::Rect{};
}

// The tabs are drawn first so that the underline lies over them. The accent is looked up at each
// draw, so a bar without its own colour follows the theme.
bool KvTabBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Box::on_draw(cr);
  double width = 0;
  const brand::Rect under = underTab(width);
  brand_paint::tabUnderline(cr->cobj(), under, o_.indicatorColor.value_or(kv_style::paletteOf(*this).accent), width);
  return false;
}

KvSegmented::KvSegmented(std::vector<std::string> labels, int selected, std::function<void(int)> onSelected)
    : selected_(selected) {
  get_style_context()->add_class("kv-segmented");
  // Segments of one width, as wide as the widest; the theme draws the lines between them.
  set_homogeneous(true);
  set_halign(Gtk::ALIGN_START);
  for (size_t i = 0; i < labels.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    row->set_halign(Gtk::ALIGN_CENTER);
    row->set_margin_start(12);
    row->set_margin_end(12);
    auto* check = Gtk::make_managed<KvIcon>("check", 16, KvRole::ink);
    // Keeps the show_all_children at the end of the constructor from revealing every check mark;
    // style alone decides which one is visible.
    check->set_no_show_all(true);
    auto* label = Gtk::make_managed<KvLabel>(labels[i], TextStyle{});
    label->oneLine();
    row->pack_start(*check, false, false);
    row->pack_start(*label, false, false);
    auto* tap = Gtk::make_managed<KvTap>([onSelected, i] {
      if (onSelected) onSelected(int(i));
    });
    tap->get_style_context()->add_class("kv-segment");
    tap->set_size_request(-1, 40);
    tap->add(*row);
    pack_start(*tap, true, true);
    segments_.push_back({tap, check, label});
    style(i);
  }
  show_all_children();
}

// Sets all three signs of selection together: the theme class, the check mark and the ink. The
// weight stays at 500 either way, unlike in the tab bar.
void KvSegmented::style(size_t i) {
  const bool sel = int(i) == selected_;
  const Segment& s = segments_[i];
  kv_style::setClass(*s.tap, "kv-selected", sel);
  s.check->set_visible(sel);
  s.label->setStyle(brand::kvSans(13, {sel ? KvRole::ink : KvRole::secondary, 500, {}}));
}

void KvSegmented::setSelected(int i) {
  kvReselect(selected_, i, segments_.size(), [this](size_t t) { style(t); });
}

// The callback is moved out of `o` into the base class before the body runs, so the body must not
// use o.onTap.
KvListTile::KvListTile(const std::string& title, KvListTileOpts o) : KvTap(std::move(o.onTap)) {
  get_style_context()->add_class("kv-list-tile");
  const bool twoLines = o.subtitle && !o.subtitle->empty();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->set_margin_start(18);
  row->set_margin_end(18);
  // A minimum height, 72 with a subtitle and 56 without; an empty subtitle counts as none. The
  // width is left to the content.
  set_size_request(-1, twoLines ? 72 : 56);
  Gtk::Widget* leading = o.leading;
  // The named icon is only a fallback: a leading widget given by the caller wins.
  if (leading == nullptr && !o.icon.empty()) leading = Gtk::make_managed<KvIcon>(o.icon, 20, KvRole::tertiary);
  if (leading != nullptr) {
    leading->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*leading, false, false);
  }
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  text->set_valign(Gtk::ALIGN_CENTER);
  text->set_margin_top(4);
  text->set_margin_bottom(4);
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(14.5, {o.titleInk, 500, {}}));
  t->oneLine();
  text->pack_start(*t, false, false);
  if (twoLines) {
    auto* sub = Gtk::make_managed<KvLabel>(*o.subtitle, brand::kvSans(12.5, {KvRole::secondary}));
    sub->lines(2);
    text->pack_start(*sub, false, false);
  }
  row->pack_start(*text, true, true);
  if (o.trailing != nullptr) {
    o.trailing->set_valign(Gtk::ALIGN_CENTER);
    row->pack_end(*o.trailing, false, false);
  }
  add(*row);
  set_hexpand(true);
  show_all_children();
}

KvIconButton::KvIconButton(const std::string& icon, std::function<void()> onTap, KvIconButtonOpts o)
    : KvTap(std::move(onTap)) {
  get_style_context()->add_class("kv-round");
  // The tap area is at least 44 × 44 whatever the icon's size, and the centring below keeps a
  // larger parent from stretching it.
  set_size_request(44, 44);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  icon_ = Gtk::make_managed<KvIcon>(icon, o.size, o.color);
  icon_->set_halign(Gtk::ALIGN_CENTER);
  icon_->set_valign(Gtk::ALIGN_CENTER);
  add(*icon_);
  if (!o.tooltip.empty()) {
    set_tooltip_text(o.tooltip);
    // The button has no text, so the tooltip also serves as its name for screen readers.
    get_accessible()->set_name(o.tooltip);
  }
  show_all_children();
}
