/*
 * Builds the full option map for creating the native view and the smaller one for later changes.
 */
#include "map_view/tencent_map_options.h"

#include "map_view/types/overlays.h"

namespace map_view {

json TencentMapOptions::toMap() const {
  return {
      {"mapType", int(MapType::normal)},
      {"compassEnabled", false},
      {"scaleEnabled", true},
      {"rotateGesturesEnabled", false},
      {"scrollGesturesEnabled", true},
      {"zoomGesturesEnabled", true},
      {"tiltGesturesEnabled", false},
      {"trafficEnabled", false},
      {"buildingsEnabled", true},
      {"labelsEnabled", true},
      {"touchPoiEnabled", touchPoiEnabled},
  };
}

json TencentMapOptions::updatesMap(const TencentMapOptions& previous, const TencentMapOptions& next) {
  json diff = json::object();
  // A further varying option needs its own comparison here, or its changes are not sent. False to
  // true gives {touchPoiEnabled: true}; equal options leave {}.
  if (previous.touchPoiEnabled != next.touchPoiEnabled) diff["touchPoiEnabled"] = next.touchPoiEnabled;
  return diff;
}

}  // namespace map_view
