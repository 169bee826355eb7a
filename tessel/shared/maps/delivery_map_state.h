// The delivery map's logic apart from its widget: the points, their pin images (drawn
// once and kept until a label or the number of points changes), the markers and route
// line the map shows, the one camera fit, and the place the fallback names.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map_view/tencent_map_state.h"
#include "runtime/screen_state.h"
#include "shared/maps/map_pin_bitmap.h"

struct MapPoint {
  double lat = 0, lng = 0;  // GCJ-02
  std::string label;
  IconGlyph icon;
  KvColor color;
};

class DeliveryMapState : public ScreenState {
 public:
  // The route line's colour, the same in light and dark.
  static constexpr map_view::Argb kLegsColor = map_view::argb(204, 0xC1, 0x5F, 0x3C);

  explicit DeliveryMapState(std::vector<MapPoint> points);

  const std::vector<MapPoint>& points() const { return points_; }
  // New points; true when the pins must be drawn again (another number of points or
  // another label at some index). Moves alone keep the pins.
  bool setPoints(std::vector<MapPoint> points);

  // Draws every pin, one after the other, then takes them all at once unless the view
  // has closed. A failed drawing keeps the pins there were.
  Task<void> buildPins(KvColor tagFill, KvColor tagText, double ratio);
  bool pinsReady() const { return pinsReady_; }
  size_t pinDrawings() const { return drawings_; }
  const std::map<size_t, std::vector<uint8_t>>& pins() const { return pins_; }

  // The map's inputs: a marker "p<i>" per point that has a pin, the route line through
  // two or more points, the camera on the first point at zoom 15.
  map_view::TencentMapInputs mapInputs();
  std::vector<map_view::Marker> markers() const;
  std::vector<map_view::Polyline> polylines() const;
  // Keeps the controller and fits the camera to every point, once.
  void controllerReady(std::shared_ptr<map_view::TencentMapController> c);
  bool fitted() const { return fitted_; }

  // The place the fallback names: the last of two or more points, else the only one.
  const MapPoint* target() const;

 private:
  std::vector<MapPoint> points_;
  std::map<size_t, std::vector<uint8_t>> pins_;
  bool pinsReady_ = false;
  size_t drawings_ = 0;
  std::shared_ptr<map_view::TencentMapController> controller_;
  bool fitted_ = false;
};
