// The operations the map view needs of the native map, for every map by its id. One
// implementation speaks the channel protocol (MethodChannelTencentMap); everything
// reaches it through instance().
#pragma once

#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "map_view/core/map_event.h"
#include "map_view/types/overlay_updates.h"
#include "runtime/task.h"

namespace map_view {

// An operation for a map whose channel is not open. Thrown before anything is sent.
class MapStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TencentMapPlatform {
 public:
  virtual ~TencentMapPlatform() = default;
  // Made on first use; lives for the run.
  static TencentMapPlatform& instance();

  // Opens the map's channel (once) and asks whether the native map is ready; the task
  // ends when it answers.
  virtual Task<void> init(int64_t mapId) = 0;
  // The events of this map only, in order, delivered after the call that carried each
  // has been answered. Disconnecting stops them.
  virtual sigc::connection onMapEvent(int64_t mapId, std::function<void(const MapEvent&)> fn) = 0;

  // Each throws MapStateError at once when the map's channel is not open; the task is
  // the native side's answer.
  virtual Task<void> moveCamera(const CameraUpdate& update, int64_t mapId, bool animated) = 0;
  virtual Task<void> updateMapOptions(const json& changedOptions, int64_t mapId) = 0;
  virtual Task<void> updateMarkers(const MarkerUpdates& updates, int64_t mapId) = 0;
  virtual Task<void> updatePolylines(const PolylineUpdates& updates, int64_t mapId) = 0;
  virtual Task<void> updateArcs(const ArcUpdates& updates, int64_t mapId) = 0;
  virtual Task<void> updateCircles(const CircleUpdates& updates, int64_t mapId) = 0;
  virtual Task<void> updatePolygons(const PolygonUpdates& updates, int64_t mapId) = 0;

  // Stops reading the map's calls and forgets its channel. Events already published
  // still reach their listeners.
  virtual void dispose(int64_t mapId) = 0;
};

}  // namespace map_view
