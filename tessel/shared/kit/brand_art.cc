/*
 * Wraps the brand drawings and a few chat-row parts as GTK widgets. The canvas classes add no
 * state of their own: each hands its base a draw callback that receives width, height and palette
 * and forwards to brand_paint with the shorter side, so the picture stays square in an oblong box.
 * The other classes build their children in the constructor. forIcon maps an icon name to a
 * picture that BrandArtView can draw.
 */
#include "shared/kit/brand_art.h"

BrandLogo::BrandLogo(int size)
    : KvCanvas(size, size, [](const auto& cr, int w, int h, const KvColors&) {
        brand_paint::logo(cr->cobj(), std::min(w, h));
      }) {}

BrandMark::BrandMark(int size)
    : KvCanvas(size, size, [](const auto& cr, int w, int h, const KvColors& p) {
        brand_paint::mark(cr->cobj(), std::min(w, h), p.accent);
      }) {}

BrandArtView::BrandArtView(BrandArt art, int size)
    : KvCanvas(size, size, [art](const auto& cr, int w, int h, const KvColors&) {
        // Brightness is looked up at each drawing instead of being stored, while the choice of
        // picture is copied into the callback and stays fixed.
        brand_paint::art(cr->cobj(), art, std::min(w, h), kv_style::isDark());
      }) {}

VerifiedMark::VerifiedMark(double size) : KvIcon("verified", size, KvRole::blue) {
  get_accessible()->set_name("平台认证");
}

BotTag::BotTag() {
  auto* label = Gtk::make_managed<KvLabel>("机器人", brand::kvSans(11, {KvRole::secondary, {}, 1.2}));
  label->set_margin_start(4);
  label->set_margin_end(4);
  label->set_margin_top(1);
  label->set_margin_bottom(1);
  pack_start(*label, Gtk::PACK_SHRINK);
  get_style_context()->add_class("kv-bg-hairline");
  kv_style::setLocalCss(*this, "border-radius: 3px;");
  set_valign(Gtk::ALIGN_CENTER);
  show_all();
}

UnreadDivider::UnreadDivider() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_margin_start(14);
  set_margin_end(14);
  set_margin_top(8);
  set_margin_bottom(8);
  auto* label = Gtk::make_managed<KvLabel>("以下为新消息", brand::kvSans(12, {KvRole::accent}));
  label->set_margin_start(10);
  label->set_margin_end(10);
  // Both hairlines expand and share the spare width; the label, told apart by its pointer, keeps
  // its natural width and so sits in the middle.
  for (Gtk::Widget* line : {kvDivider(), static_cast<Gtk::Widget*>(label), kvDivider()}) {
    line->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*line, line != label ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  }
  show_all();
}

ConvHeaderTitle::ConvHeaderTitle(Gtk::Widget* leading, const std::string& title, const std::string& subtitle,
                                 std::vector<Gtk::Widget*> marks)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10) {
  if (leading != nullptr) {
    leading->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*Gtk::manage(leading), Gtk::PACK_SHRINK);
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 5);
  auto* name = Gtk::make_managed<KvLabel>(title, brand::kvSans(16, {KvRole::ink, 600, 1.25}));
  name->oneLine();
  line->pack_start(*name, Gtk::PACK_SHRINK);
  // Marks follow the title in vector order. Unlike `leading`, an entry may not be null, because
  // each one is dereferenced.
  for (auto* m : marks) {
    m->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*Gtk::manage(m), Gtk::PACK_SHRINK);
  }
  column->pack_start(*line, Gtk::PACK_SHRINK);
  auto* sub = Gtk::make_managed<KvLabel>(subtitle, brand::kvSans(12, {KvRole::secondary, 400}));
  sub->oneLine();
  column->pack_start(*sub, Gtk::PACK_SHRINK);
  pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

namespace brand_art {
std::optional<BrandArt> forIcon(const std::string& icon, bool outlined) {
  struct Entry {
    const char* icon;
    bool outlined;
    BrandArt art;
  };
  static constexpr Entry table[] = {
      {"storefront", true, BrandArt::bowl},        {"ramen_dining", false, BrandArt::bowl},
      {"restaurant_menu", false, BrandArt::bowl},  {"favorite_border", false, BrandArt::bowl},
      {"receipt_long", false, BrandArt::receipt},  {"receipt_long", true, BrandArt::receipt},
      {"confirmation_num", true, BrandArt::ticket}, {"local_activity", true, BrandArt::ticket},
      {"cloud_off", false, BrandArt::offline},     {"wifi_off", false, BrandArt::offline},
      {"search_off", false, BrandArt::search},     {"search", false, BrandArt::search},
  };
  // Name and outline flag must both match: "search" with false gives the search picture, "search"
  // with true gives nothing. receipt_long is listed under both flags, so it matches either way.
  for (const auto& e : table)
    if (icon == e.icon && outlined == e.outlined) return e.art;
  return std::nullopt;
}
}  // namespace brand_art
