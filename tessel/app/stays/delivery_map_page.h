// Where the rider of a delivery order is: the shop, the rider gliding between the
// positions the server reports, and the delivery address.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/maps/delivery_map_state.h"

class DeliveryMapView;

class DeliveryMapPage : public KvPageScaffold {
 public:
  DeliveryMapPage(const PageContext& ctx, models::Order order);
  ~DeliveryMapPage() override;
  RiderMapState& state() { return *state_; }
  DeliveryMapView& map() { return *map_; }
  // The points the map shows now.
  std::vector<MapPoint> points() const;
  // One frame of a glide (what each animation frame runs).
  void frame();

 private:
  void redraw();
  std::shared_ptr<RiderMapState> state_;
  DeliveryMapView* map_ = nullptr;
  KvLabel* caption_ = nullptr;
  guint tick_ = 0;
};
