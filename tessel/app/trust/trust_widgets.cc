/*
 * Builds the small GTK pieces that the transparency, trust and money-flow pages are put together
 * from. The builders return managed widgets, so the container a widget is packed into owns it.
 * Wrapped text comes from text(), while tinted surfaces come from TintBox, which paints its
 * rounded rectangle and then lets the box draw its children. DayBars works in two steps: an
 * allocation fixes how many rows fit, and the height it requests follows from that stored count,
 * so a new width may take a second layout pass.
 */
#include "app/trust/trust_widgets.h"

#include <algorithm>

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"
#include "shared/kit/page_kit.h"

namespace trust_widgets {

using transparency::Tone;
using transparency::Verdict;

// WORD_CHAR lets a long unbroken string break inside a word instead of forcing the page wider. An
// absent weight is passed on as absent, not replaced by a default here.
KvLabel* text(const std::string& s, double size, KvInk color, std::optional<int> weight) {
  KvTextOpts o;
  o.color = std::move(color);
  o.fontWeight = weight;
  auto* l = Gtk::make_managed<KvLabel>(s, brand::ui(size, o));
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_xalign(0);
  return l;
}

Gtk::Box* column(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }
Gtk::Box* row(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }

Gtk::Widget* plain(const std::string& s) { return text(s, 13.5, KvRole::secondary); }
Gtk::Widget* stamp(const std::string& s) { return text(s, 11.5, KvRole::secondary); }
Gtk::Widget* sectionTitle(const std::string& s) {
  auto* t = Gtk::make_managed<KvSectionTitle>(s);
  t->set_margin_top(6);
  return t;
}

// The label expands and takes the spare width, which pushes the value to the right edge. The two
// flags are independent: danger changes the colour alone, strong raises the size from 14 to 16 and
// the weight from 600 to 700. An empty note adds no second line.
Gtk::Widget* kv(const std::string& label, const std::string& value, KvOpts o) {
  auto* box = column(2);
  auto* line = row(12);
  auto* l = text(label, 13.5, KvRole::secondary);
  l->set_hexpand(true);
  KvTextOpts mo;
  mo.color = o.danger ? KvInk(KvRole::red) : KvInk(KvRole::ink);
  mo.fontWeight = o.strong ? 700 : 600;
  auto* v = Gtk::make_managed<KvLabel>(value, brand::kvMoney(o.strong ? 16 : 14, mo));
  v->set_line_wrap(true);
  v->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  v->set_xalign(1);
  v->set_justify(Gtk::JUSTIFY_RIGHT);
  line->pack_start(*l, true, true);
  line->pack_end(*v, false, false);
  box->pack_start(*line, false, false);
  if (!o.note.empty()) box->pack_start(*text(o.note, 11.5, KvRole::secondary), false, false);
  return box;
}

TintBox::TintBox(KvRole role, double fill, double border, double radius, std::optional<KvRole> borderRole)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), role_(role), fill_(fill), border_(border), radius_(radius), borderRole_(borderRole) {
  set_app_paintable(true);
}

bool TintBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColor c = brand::roleColor(role_, kv_style::paletteOf(*this));
  cairo_t* raw = cr->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  // The half-pixel inset puts the 1-wide stroke on whole pixels: at width 100 the path runs from
  // 0.5 to 99.5, so the border covers 0–1 and 99–100.
  brand_paint::roundedRect(raw, 0.5, 0.5, w - 1, h - 1, radius_);
  brand_paint::setColor(raw, c, fill_);
  // The path must survive the fill, because the stroke below reuses it; a plain cairo_fill would
  // clear it and no border would appear.
  cairo_fill_preserve(raw);
  brand_paint::setColor(raw, borderRole_ ? brand::roleColor(*borderRole_, kv_style::paletteOf(*this)) : c, border_);
  cairo_set_line_width(raw, 1);
  cairo_stroke(raw);
  // The children are drawn last, otherwise the fill would cover them.
  return Gtk::Box::on_draw(cr);
}

// The padding is made of margins on the child itself, so margins the caller set on it before are
// overwritten.
Gtk::Box* card(Gtk::Widget& child) {
  auto* box = Gtk::make_managed<TintBox>(KvRole::surface, 1.0, 1.0, 14, KvRole::hairline);
  child.set_margin_start(14);
  child.set_margin_end(14);
  child.set_margin_top(14);
  child.set_margin_bottom(14);
  box->pack_start(child, false, false);
  return box;
}

Gtk::Widget* banner(const std::string& s, KvRole role) {
  auto* box = Gtk::make_managed<TintBox>(role, 0.08, 0.3, 8);
  auto* t = text(s, 13, role);
  t->set_margin_start(12);
  t->set_margin_end(12);
  t->set_margin_top(10);
  t->set_margin_bottom(10);
  box->pack_start(*t, false, false);
  return box;
}
Gtk::Widget* good(const std::string& s) { return banner(s, KvRole::green); }
Gtk::Widget* warn(const std::string& s) { return banner(s, KvRole::amber); }
Gtk::Widget* bad(const std::string& s) { return banner(s, KvRole::red); }

Gtk::Widget* bullets(const std::string& title, const std::vector<std::string>& items) {
  // Callers have to test the result before packing it, since pack_start takes a reference.
  if (items.empty()) return nullptr;
  auto* box = column(4);
  box->pack_start(*sectionTitle(title), false, false);
  for (const auto& item : items) box->pack_start(*text("— " + item, 13, KvRole::secondary), false, false);
  return box;
}

Gtk::Widget* capChip(const std::string& label, bool on) {
  const KvRole role = on ? KvRole::green : KvRole::red;
  KvChipOpts o;
  o.dense = true;
  // The outline colour is resolved once, at construction, unlike TintBox, which looks its colours
  // up on each draw.
  o.outlineColor = brand::roleColor(role, brand::kv(brand::brandTheme(kv_style::isDark())));
  return Gtk::make_managed<KvChip>(label + (on ? " ✓" : " ✗"), o);
}

// There is no default case, so a compiler that warns about unhandled enumerators can point here
// when a Tone is added.
KvRole toneRole(Tone t) {
  switch (t) {
    case Tone::good: return KvRole::green;
    case Tone::warn: return KvRole::amber;
    case Tone::bad: return KvRole::red;
    case Tone::none: break;
  }
  return KvRole::hairline;
}

KvRole verdictRole(Verdict v) {
  switch (v) {
    case Verdict::ok: return KvRole::green;
    case Verdict::warn: return KvRole::amber;
    case Verdict::bad: return KvRole::red;
    default: break;
  }
  return KvRole::secondary;
}

DayBars::DayBars(std::vector<Tone> tones) : tones_(std::move(tones)) {}

int DayBars::rowsFor(int width) const {
  // A row of n bars has n - 1 gaps, so one gap is added to the width before dividing: 78 gives 80
  // / 8 = 10 bars. The lower bound of 1 prevents a division by zero below when the width is too
  // small for one bar.
  const int perRow = std::max(1, (width + kGap) / (kBarW + kGap));
  // Rounds up, so 31 days at 10 per row take 4 rows; an empty list still counts as one row.
  return std::max(1, (static_cast<int>(tones_.size()) + perRow - 1) / perRow);
}

void DayBars::get_preferred_width_vfunc(int& min, int& nat) const {
  min = kBarW * 10;
  // At this width the strip fits on one line: 30 days ask for 240, and (240 + 2) / 8 is 30 again.
  nat = static_cast<int>(tones_.size()) * (kBarW + kGap);
}

void DayBars::get_preferred_height_for_width_vfunc(int, int& min, int& nat) const { min = nat = height(rows_); }

void DayBars::get_preferred_height_vfunc(int& min, int& nat) const { min = nat = height(rows_); }

void DayBars::on_size_allocate(Gtk::Allocation& a) {
  Gtk::DrawingArea::on_size_allocate(a);
  const int rows = rowsFor(a.get_width());
  // Asking again only on a change ends the cycle: the follow-up allocation at the same width finds
  // the same row count and schedules nothing.
  if (rows != rows_) {
    rows_ = rows;
    resize_.schedule();
  }
}

bool DayBars::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColors& p = kv_style::paletteOf(*this);
  cairo_t* raw = cr->cobj();
  const int perRow = std::max(1, (get_allocated_width() + kGap) / (kBarW + kGap));
  for (size_t i = 0; i < tones_.size(); ++i) {
    const int col = static_cast<int>(i) % perRow, line = static_cast<int>(i) / perRow;
    brand_paint::roundedRect(raw, col * (kBarW + kGap), line * (kBarH + kRowGap), kBarW, kBarH, 2);
    brand_paint::setColor(raw, brand::roleColor(toneRole(tones_[i]), p));
    cairo_fill(raw);
  }
  return true;
}

Gtk::Widget* swatch(KvRole role, int size) {
  return Gtk::make_managed<KvCanvas>(size, size, [role, size](const Cairo::RefPtr<Cairo::Context>& cr, int, int h,
                                                               const KvColors& p) {
    brand_paint::roundedRect(cr->cobj(), 0, (h - size) / 2.0, size, size, 2.5);
    brand_paint::setColor(cr->cobj(), brand::roleColor(role, p));
    cairo_fill(cr->cobj());
  });
}

// Colours go through toneRole as in DayBars, so the legend and the strip cannot drift apart.
Gtk::Widget* stripLegend(const std::vector<std::pair<std::string, Tone>>& entries) {
  std::vector<Gtk::Widget*> items;
  for (const auto& [label, tone] : entries) {
    auto* r = row(4);
    auto* sw = swatch(toneRole(tone));
    sw->set_valign(Gtk::ALIGN_CENTER);
    r->pack_start(*sw, false, false);
    r->pack_start(*text(label, 11.5, KvRole::secondary), false, false);
    items.push_back(r);
  }
  return flow(items, 10);
}

Gtk::Widget* refreshableList(Gtk::Widget& content, std::function<Task<void>()> onRefresh) {
  auto* list = Gtk::make_managed<KvRefreshableEmpty>(std::move(onRefresh), content);
  content.set_halign(Gtk::ALIGN_FILL);
  content.set_valign(Gtk::ALIGN_START);
  return list;
}

// The widget is dereferenced, so a null from bullets() must not be passed. show_all is needed
// because GTK 3 widgets start out hidden.
void showIn(Gtk::Box& holder, Gtk::Widget* w) {
  kvClear(holder);
  holder.pack_start(*w, true, true);
  holder.show_all();
}

Gtk::Widget* pageFrame(const std::string& title, Gtk::Widget& body, int maxWidth) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(title);
  o.maxWidth = maxWidth;
  auto* page = Gtk::make_managed<KvPageScaffold>(body, o);
  page->show_all();
  return page;
}

}  // namespace trust_widgets
