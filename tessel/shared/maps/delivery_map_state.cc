/*
 * Turns an ordered list of points into what a map view takes: markers, a route line, a starting
 * camera and one later fit. Pins are drawn asynchronously by buildPins() and stored by index, and
 * markers() joins them with the current points, so moved points reuse their images. Both
 * setPoints() and a finished drawing emit changed, on which a view can read the markers again. The
 * controller arrives through a callback in the inputs.
 */
#include "shared/maps/delivery_map_state.h"

#include <glib.h>

#include <algorithm>

#include "map_view/core/tencent_map_platform.h"
#include "shared/maps/map_boot.h"

using namespace map_view;

DeliveryMapState::DeliveryMapState(std::vector<MapPoint> points) : points_(std::move(points)) {}

bool DeliveryMapState::setPoints(std::vector<MapPoint> points) {
  // A different count settles the answer and keeps the loop from running, so points_[i] is not
  // read past its end. The comparison has to come before the move below.
  bool relabel = points.size() != points_.size();
  for (size_t i = 0; !relabel && i < points.size(); ++i) relabel = points[i].label != points_[i].label;
  points_ = std::move(points);
  changed.emit();
  return relabel;
}

Task<void> DeliveryMapState::buildPins(KvColor tagFill, KvColor tagText, double ratio) {
  auto self = shared_from_this();
  // Drawn from a copy: the points may change while a drawing runs.
  const std::vector<MapPoint> points = points_;
  // Collected apart from pins_, so a failure at the third pin does not leave two new images among
  // the old ones.
  std::map<size_t, std::vector<uint8_t>> drawn;
  try {
    for (size_t i = 0; i < points.size(); ++i) {
      const MapPoint& p = points[i];
      drawn[i] = co_await map_pin_bitmap::buildPinBitmap(p.color, p.icon, p.label, tagFill, tagText, ratio);
    }
  } catch (const std::exception& e) {
    g_warning("delivery map: a pin could not be drawn: %s", e.what());
    co_return;
  }
  if (!mounted()) co_return;
  pins_ = std::move(drawn);
  pinsReady_ = true;
  ++drawings_;
  changed.emit();
}

std::vector<Marker> DeliveryMapState::markers() const {
  std::vector<Marker> out;
  for (size_t i = 0; i < points_.size(); ++i) {
    // A point without an image is skipped but the others keep their index: when two points grow to
    // three, p2 is absent until its pin is drawn.
    const auto pin = pins_.find(i);
    if (pin == pins_.end()) continue;
    std::string id = "p";
    id += std::to_string(i);
    out.push_back(Marker{std::move(id), LatLng(points_[i].lat, points_[i].lng),
                         BitmapDescriptor::fromBytes(pin->second)});
  }
  return out;
}

std::vector<Polyline> DeliveryMapState::polylines() const {
  if (points_.size() < 2) return {};
  std::vector<LatLng> route;
  for (const auto& p : points_) route.emplace_back(p.lat, p.lng);
  return {Polyline{"legs", std::move(route), kLegsColor}};
}

TencentMapInputs DeliveryMapState::mapInputs() {
  // The list must not be empty here, since front() has no value to give then.
  const MapPoint& first = points_.front();
  TencentMapInputs in(CameraPosition{0.0, LatLng(first.lat, first.lng), 0.0, 15.0});
  in.apiKey = map_boot::tencentApiKey();
  in.touchPoiEnabled = false;
  in.markers = markers();
  in.polylines = polylines();
  std::weak_ptr<ScreenState> weak = weak_from_this();
  in.onControllerReady = [weak](std::shared_ptr<TencentMapController> c) {
    if (auto s = std::static_pointer_cast<DeliveryMapState>(weak.lock())) s->controllerReady(std::move(c));
  };
  return in;
}

void DeliveryMapState::controllerReady(std::shared_ptr<TencentMapController> c) {
  controller_ = std::move(c);
  // With fewer than two points this returns before fitted_ is set, so a later controller can still
  // get the fit.
  if (fitted_ || points_.size() < 2) return;
  fitted_ = true;
  // Points (30, 120) and (31, 119) give south 30, north 31, west 119, east 120.
  double south = points_[0].lat, north = south, west = points_[0].lng, east = west;
  for (const auto& p : points_) {
    south = std::min(south, p.lat);
    north = std::max(north, p.lat);
    west = std::min(west, p.lng);
    east = std::max(east, p.lng);
  }
  const CameraUpdate fit = CameraUpdate::newLatLngBounds(LatLngBounds(LatLng(south, west), LatLng(north, east)));
  try {
    detach(controller_->moveCamera(fit, false));
  } catch (const MapStateError& e) {
    g_debug("delivery map: %s", e.what());
  }
}

const MapPoint* DeliveryMapState::target() const {
  if (points_.empty()) return nullptr;
  return &points_.back();
}
