// A merchant of the feed as one card, its skeleton while the first page loads, the
// empty state of a category with no shops yet, and the small painted boxes the feed
// draws with (rounded, on a palette colour).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "shared/kit/brand.h"

class ApiClient;
namespace models {
struct Merchant;
}

namespace merchant_card {

// The tappable card; building it records the shop's impression once per session.
Gtk::Widget* bigMerchantCard(const models::Merchant& m, ApiClient& client, double originLat, double originLng,
                             std::function<void()> onTap);
// A tag: amber text on a light amber ground.
Gtk::Widget* solidChip(const std::string& text);
// An outlined tag in a palette colour.
Gtk::Widget* outlineChip(const std::string& text, KvRole color);
// The shop's logo, or its lettered placeholder with the category's icon.
Gtk::Widget* shopLogo(const models::Merchant& m, ApiClient& client, double size, double radius);
Gtk::Widget* bigCardSkeleton();
// "该品类商家入驻中" with the way to join.
Gtk::Widget* categoryVacancy(Gtk::Widget* context, ApiClient& client);
void trackImpression(int64_t merchantId);

}  // namespace merchant_card

// A box drawn as a rounded rectangle filled with a palette colour (optionally outlined).
class RoundBox : public Gtk::Box {
 public:
  RoundBox(Gtk::Orientation o, int spacing, KvRole fill, double radius, double fillOpacity = 1);
  void setOutline(KvRole role) { outline_ = role; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  KvRole fill_;
  double radius_, opacity_;
  std::optional<KvRole> outline_;
};
