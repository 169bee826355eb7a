/*
 * Builds one row of a list of entries: optional icon, title, then either a value at the right or a
 * subtitle under the title, then a trailing widget or a chevron. The constructor decides
 * everything once from the options and records in two flags whether the subtitle and the chevron
 * were really added. The title column and the value go into a private box that does its own width
 * arithmetic, so a long value cannot squeeze the title out.
 */
#include "shared/kit/entry_tile.h"

#include "shared/kit/kv_format.h"

namespace {

// Lays out title | value: the value never takes more than 45 % of the row.
class TitleValueRow : public KvPlacingBox {
 public:
  TitleValueRow(Gtk::Widget& title, KvLabel* value) : value_(value) {
    pack_start(title, true, true);
    if (value_ != nullptr) pack_end(*value_, false, false);
  }

 protected:
  // Replaces the box's own layout, which would give the value its full natural width. In a row 300
  // wide, a value of natural width 80 that is under the cap starts at x + 220, and the title gets
  // 300 - 80 - 10 = 210.
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    auto kids = get_children();
    if (value_ == nullptr) {
      Gtk::Allocation c = a;
      kids.front()->size_allocate(c);
      return;
    }
    int vm, vn;
    value_->get_preferred_width(vm, vn);
    const int gap = 10;
    const int vw = std::min(vn, int(kv_format::entryValueMax(a.get_width())));
    Gtk::Allocation t = a, v = a;
    t.set_width(std::max(0, a.get_width() - vw - gap));
    v.set_x(a.get_x() + a.get_width() - vw);
    v.set_width(vw);
    kids.front()->size_allocate(t);
    value_->size_allocate(v);
  }
  // The minimum is 0 so that the row can be narrower than its texts; the 10 added for a value must
  // stay equal to the gap used in on_size_allocate.
  void get_preferred_width_vfunc(int& min, int& nat) const override {
    min = 0;
    nat = 0;
    for (auto* c : get_children()) {
      int m, n;
      c->get_preferred_width(m, n);
      nat += n;
    }
    if (value_ != nullptr) nat += 10;
  }

 private:
  KvLabel* value_;
};

}  // namespace

KvEntryTile::KvEntryTile(const std::string& title, KvEntryTileOpts o) : KvTap(o.onTap) {
  auto* row = Gtk::make_managed<Gtk::Box>();
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(o.dense ? 9 : 12);
  row->set_margin_bottom(o.dense ? 9 : 12);
  if (!o.icon.empty()) {
    auto* icon = Gtk::make_managed<KvIcon>(o.icon, 20, KvRole::secondary);
    icon->set_margin_end(12);
    row->pack_start(*icon, false, false);
  }
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(o.dense ? 13 : 14, {KvRole::ink}));
  t->oneLine();
  col->pack_start(*t, false, false);
  // An empty value counts as no value. A real one wins over the subtitle, which is then dropped.
  const bool hasValue = o.value && !o.value->empty();
  if (!hasValue && o.subtitle && !o.subtitle->empty()) {
    auto* s = Gtk::make_managed<KvLabel>(*o.subtitle, brand::kvSans(11, {KvRole::secondary, {}, 1.35}));
    s->oneLine();
    s->set_margin_top(2);
    col->pack_start(*s, false, false);
    subtitle_ = true;
  }
  KvLabel* value = nullptr;
  if (hasValue) {
    value = Gtk::make_managed<KvLabel>(*o.value, brand::kvSans(12, {o.valueColor.value_or(KvRole::secondary), 500, {}}));
    value->oneLine();
    value->set_xalign(1);
  }
  row->pack_start(*Gtk::make_managed<TitleValueRow>(*col, value), true, true);
  // A trailing widget takes the chevron's place, even on a row that can be tapped.
  if (o.trailing != nullptr) {
    o.trailing->set_margin_start(8);
    row->pack_end(*o.trailing, false, false);
  } else if (tappable()) {
    auto* chevron = Gtk::make_managed<KvIcon>("chevron_right", 18, KvRole::tertiary);
    chevron->set_margin_start(4);
    row->pack_end(*chevron, false, false);
    chevron_ = true;
  }
  add(*row);
  set_hexpand(true);
  show_all_children();
}
