// What the native map reports: camera moves, taps, loads and marker happenings, each
// for one map id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "map_view/types/overlays.h"

namespace map_view {

enum class MapEventKind {
  cameraPositionMoveStarted,  // value: CameraPosition
  cameraPositionMove,         // value: CameraPosition
  cameraPositionMoveEnd,      // value: CameraPosition
  mapLoaded,                  // no value
  mapTap,                     // value: LatLng
  mapLongPress,               // value: LatLng
  mapPoiTouch,                // value: TencentMapPoi
  polygonTap,                 // value: polygon id
  circleTap,                  // value: circle id
  polylineTap,                // value: polyline id
  markerTap,                  // value: marker id
  markerDragStart,            // value: marker id; position
  markerDrag,                 // value: marker id; position
  markerDragEnd,              // value: marker id; position
  infoWindowTap,              // value: marker id
  markerCollisionStatus,      // value: marker id; isHidden
};

struct MapEvent {
  int64_t mapId = 0;
  MapEventKind kind = MapEventKind::mapLoaded;
  std::variant<std::monostate, CameraPosition, LatLng, TencentMapPoi, std::string> value;
  std::optional<LatLng> position;  // the three marker drags
  std::optional<bool> isHidden;    // collision status

  const CameraPosition& camera() const { return std::get<CameraPosition>(value); }
  const LatLng& latLng() const { return std::get<LatLng>(value); }
  const TencentMapPoi& poi() const { return std::get<TencentMapPoi>(value); }
  // The polygon, circle, polyline or marker id.
  const std::string& overlayId() const { return std::get<std::string>(value); }
};

}  // namespace map_view
