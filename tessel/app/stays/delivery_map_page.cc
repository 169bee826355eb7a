/*
 * Draws a live map for one order from a RiderMapState. The state's changed signal leads to
 * redraw(), which pushes fresh points and a caption into the existing widgets and, during a glide,
 * adds a per-frame tick that repeats this. The destructor removes a tick still running and
 * unmounts the state.
 */
#include "app/stays/delivery_map_page.h"

#include "shared/kit/kv_parts.h"
#include "shared/maps/delivery_map.h"

using namespace page_kit;
using namespace stays_widgets;

namespace {

// Material Icons code points: storefront, sports_motorsports, home.
constexpr IconGlyph kShop{0xEA12}, kRider{0xEA2B}, kHome{0xE88A};

}  // namespace

// The base is built before state_, so the title reads order.status before the order is moved away.
DeliveryMapPage::DeliveryMapPage(const PageContext& ctx, models::Order order)
    : KvPageScaffold(*column(), [&order] {
        KvPageOpts o;
        o.appBar = backBar("配送进度 · " + std::string(models::label(order.status)));
        o.maxWidth = 1440;
        return o;
      }()),
      state_(std::make_shared<RiderMapState>(ctx.api(), std::move(order))) {
  get_style_context()->add_class("delivery-map-page");
  auto& col = static_cast<Gtk::Box&>(body());
  map_ = make<DeliveryMapView>(points());
  col.pack_start(*map_, true, true);
  caption_ = small(state_->caption(), 12);
  caption_->set_xalign(0.5);
  caption_->set_margin_top(8);
  caption_->set_margin_bottom(12);
  col.pack_start(*caption_, false, false);
  state_->changed.connect([this] { redraw(); });
  col.show_all();
  // Started last, because a change reported from here on reaches redraw(), which uses map_ and
  // caption_.
  state_->start();
}

DeliveryMapPage::~DeliveryMapPage() {
  if (tick_ && GTK_IS_WIDGET(gobj())) remove_tick_callback(tick_);
  state_->unmount();
}

std::vector<MapPoint> DeliveryMapPage::points() const {
  const KvColors& pal = kv_style::paletteOf(*this);
  const auto& o = state_->order();
  std::vector<MapPoint> out;
  // The shop needs both coordinates and the rider a position; the address is added regardless, so
  // the list holds one to three points.
  if (o.merchantLat && o.merchantLng) out.push_back({*o.merchantLat, *o.merchantLng, o.merchantName, kShop, pal.amber});
  if (auto p = state_->animatedPos()) out.push_back({p->lat, p->lng, "骑手", kRider, pal.accent});
  out.push_back({o.lat, o.lng, "送达地址", kHome, pal.green});
  return out;
}

void DeliveryMapPage::frame() {
  map_->setPoints(points());
  caption_->set_text(state_->caption());
}

void DeliveryMapPage::redraw() {
  frame();
  // A glide redraws on every frame until it ends.
  if (state_->gliding() && !tick_) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      frame();
      // Tested after frame(), so the final position is drawn too. Returning false drops the
      // callback, and tick_ goes back to 0 so that a later glide can add a new one.
      if (state_->gliding()) return true;
      tick_ = 0;
      return false;
    });
  }
}
