/*
 * Builds the badge and tag block of a profile from one record: rows of badge chips, each with a
 * painted glyph, then rows of tag chips. The widgets are made once in the constructor and nothing
 * here updates them, so a changed record needs a new view. Tapping a badge chip starts a coroutine
 * that shows a sheet with the badge's condition. The chip and the sheet each work on their own
 * copy of the badge, so neither depends on the record staying alive.
 */
#include "app/chat/ui/tags_badges.h"

#include "shared/kit/brand_paint.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/responsive.h"
#include "shared/kit/wrap_box.h"

namespace chat {

namespace {

// Breaks at words first and inside a word only when it is too long for the line, so one long word
// cannot force the sheet wider. GTK centres label text by default, hence the explicit 0.
KvLabel* line(const std::string& text, double size, KvInk ink, std::optional<int> weight = {},
              std::optional<double> height = {}) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {ink, weight, height}));
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_xalign(0);
  return l;
}

}  // namespace

// The requested size is cut to whole pixels while drawing uses the exact value; 18 and 30, the
// sizes used here, agree. Centring keeps a taller row from stretching the area, which would leave
// the square in its top left corner.
BadgeGlyph::BadgeGlyph(std::string icon, double size, bool dimmed) : icon_(std::move(icon)), size_(size), dimmed_(dimmed) {
  set_size_request(static_cast<int>(size), static_cast<int>(size));
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class(dimmed ? "kv-badge-glyph-dimmed" : "kv-badge-glyph");
}

bool BadgeGlyph::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColors& p = kv_style::paletteOf(*this);
  const KvColor fill = dimmed_ ? p.raised : p.accentSoft;
  const KvColor ink = dimmed_ ? p.secondary : p.accent;
  const double s = size_;
  // Corner and text scale with the square: a size of 18 gives a radius of 5.04 and text of 10.8
  // pixels.
  brand_paint::roundedRect(cr->cobj(), 0, 0, s, s, 0.28 * s);
  cr->set_source_rgba(fill.red(), fill.green(), fill.blue(), fill.alpha());
  cr->fill();
  auto layout = create_pango_layout(icon_);
  Pango::FontDescription font;
  font.set_family("KvSans");
  font.set_weight(Pango::WEIGHT_SEMIBOLD);
  // An absolute size is in pixels times PANGO_SCALE, so the icon keeps its proportion to the
  // square whatever the font resolution is.
  font.set_absolute_size(0.6 * s * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  cr->set_source_rgba(ink.red(), ink.green(), ink.blue(), ink.alpha());
  // Centres by the measured text box: 11 pixels of text in a square of 18 start at 3.5.
  cr->move_to((s - w) / 2.0, (s - h) / 2.0);
  layout->show_in_cairo_context(cr);
  return true;
}

BadgeChip::BadgeChip(const ProfileBadge& badge, std::function<void()> onTap) : KvTap(std::move(onTap)) {
  get_style_context()->add_class("kv-badge-chip");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 5);
  row->set_margin_start(8);
  row->set_margin_end(10);
  row->set_margin_top(3);
  row->set_margin_bottom(3);
  // Here the glyph is dimmed for a hidden badge; the sheet dims it for one that is not earned.
  row->pack_start(*Gtk::make_managed<BadgeGlyph>(badge.icon, 18, badge.hidden), Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<KvLabel>(badge.name + (badge.hidden ? " · 已隐藏" : ""),
                                          brand::kvSans(12, {badge.hidden ? KvInk(KvRole::secondary) : KvInk(KvRole::ink), {}, {}}));
  row->pack_start(*name, Gtk::PACK_SHRINK);
  kit_bits::Framed::Look look;
  look.line = KvRole::hairline;
  look.radius = 100;
  add(*Gtk::make_managed<kit_bits::Framed>(*row, look));
}

TagsBadgesView::TagsBadgesView(const TagsBadges& record, bool centred, std::function<void()> onTag)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("kv-tags-badges");
  if (record.isEmpty()) {
    // Without this a parent's show_all() would make the empty box visible again, and it would take
    // up spacing there.
    set_no_show_all(true);
    hide();
    return;
  }
  const Gtk::Align align = centred ? Gtk::ALIGN_CENTER : Gtk::ALIGN_START;
  // When centred, the box takes the full width so that its rows have room to centre in.
  set_halign(centred ? Gtk::ALIGN_FILL : Gtk::ALIGN_START);
  if (!record.badges.empty()) {
    auto* badges = Gtk::make_managed<KvWrapBox>(6);
    badges->get_style_context()->add_class("kv-badge-row");
    badges->set_halign(align);
    for (const ProfileBadge& b : record.badges) {
      // The badge is copied because the record is only borrowed for the constructor, while a tap
      // can come much later.
      badges->pack_start(*Gtk::make_managed<BadgeChip>(b, [this, b] { detach(tags_badges::showBadgeCondition(*this, b)); }),
                         false, false);
    }
    pack_start(*badges, Gtk::PACK_SHRINK);
  }
  // The gap needs both rows, so a lone row gets no blank strip.
  if (!record.badges.empty() && !record.tags.empty()) pack_start(*kvGap(8), Gtk::PACK_SHRINK);
  if (!record.tags.empty()) {
    auto* tags = Gtk::make_managed<KvWrapBox>(6);
    tags->get_style_context()->add_class("kv-tag-row");
    tags->set_halign(align);
    for (const std::string& tag : record.tags) {
      KvChipOpts o;
      o.dense = true;
      o.textColor = KvRole::secondary;
      // Every tag gets the same callback, and it takes no argument: it does not learn which tag
      // was tapped.
      if (onTag) o.onTap = onTag;
      auto* chip = Gtk::make_managed<KvChip>(tag, o);
      // Without a callback the chip is a plain label: not tappable, not drawn disabled.
      chip->get_style_context()->add_class("kv-tag-chip");
      tags->pack_start(*chip, false, false);
    }
    // Only the tag row fades; the note below it stays at full strength and readable.
    if (record.tagsHidden) tags->set_opacity(0.55);
    pack_start(*tags, Gtk::PACK_SHRINK);
    if (record.tagsHidden) {
      auto* hidden = Gtk::make_managed<KvLabel>("标签已隐藏,只有你自己看得到", brand::kvSans(11, {KvRole::secondary, {}, {}}));
      hidden->set_margin_top(4);
      hidden->set_halign(align);
      pack_start(*hidden, Gtk::PACK_SHRINK);
    }
  }
  show_all();
}

namespace tags_badges {

// The badge comes by value because the coroutine outlives the tap that started it. The context is
// a mere reference, which the coroutine does not keep alive.
Task<void> showBadgeCondition(Gtk::Widget& context, ProfileBadge badge) {
  auto build = [badge]() -> Gtk::Widget* {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    col->get_style_context()->add_class("kv-badge-sheet");
    col->property_margin() = 22;
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    head->pack_start(*Gtk::make_managed<BadgeGlyph>(badge.icon, 30, !badge.earned), Gtk::PACK_SHRINK);
    head->pack_start(*line(badge.name, 16, KvRole::ink, 600), Gtk::PACK_EXPAND_WIDGET);
    col->pack_start(*head, Gtk::PACK_SHRINK);
    col->pack_start(*line("平台按这个条件自动发", 12, KvRole::secondary), Gtk::PACK_SHRINK);
    auto* condition = line(badge.condition, 14, KvRole::ink, {}, 1.5);
    // Caps the natural width at about 36 characters; otherwise a wrapping label asks for room for
    // its whole text on one line.
    condition->set_max_width_chars(36);
    col->pack_start(*condition, Gtk::PACK_SHRINK);
    auto* rule = line("勋章不能买、不能申请,条件不再满足就不再显示。每一枚的条件都在透明中心公开。", 12, KvRole::secondary);
    rule->set_max_width_chars(36);
    col->pack_start(*rule, Gtk::PACK_SHRINK);
    if (badge.hidden) {
      auto* hidden = line("现在对别人隐藏,只有你自己看得到;在「标签和勋章」里可以打开。", 12, KvRole::secondary);
      hidden->set_max_width_chars(36);
      col->pack_start(*hidden, Gtk::PACK_SHRINK);
    }
    col->show_all();
    return col;
  };
  co_await responsive::kvShowSheet(context, build);
}

}  // namespace tags_badges

}  // namespace chat
