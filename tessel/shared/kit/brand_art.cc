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
        brand_paint::art(cr->cobj(), art, std::min(w, h), kv_style::isDark());
      }) {}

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
  for (const auto& e : table)
    if (icon == e.icon && outlined == e.outlined) return e.art;
  return std::nullopt;
}
}  // namespace brand_art
