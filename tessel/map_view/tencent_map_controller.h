// What the owner of a map view gets once the native map is ready: it moves the camera.
// The view itself sends option and overlay changes through it, and it routes the map's
// events back to the view.
#pragma once

#include <sigc++/connection.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "map_view/types/overlay_updates.h"
#include "runtime/task.h"

namespace map_view {

class TencentMapState;

class TencentMapController {
 public:
  // Connects the event routing, then waits until the native map is ready. Fails when
  // the native side answers with an error.
  static Task<std::shared_ptr<TencentMapController>> init(int64_t mapId, std::weak_ptr<TencentMapState> state);
  ~TencentMapController();

  int64_t mapId() const { return mapId_; }
  // The native side's answer. Throws MapStateError at once when the map is closed.
  Task<void> moveCamera(CameraUpdate update, bool animated = true);
  // Stops the events, then closes the map's channel.
  void dispose();

 private:
  friend class TencentMapState;
  TencentMapController(int64_t mapId, std::weak_ptr<TencentMapState> state);
  void connectStreams();
  // Sent without waiting for the answer; a closed map throws MapStateError at once.
  void updateMapOptions(const json& diff);
  void updateMarkers(const MarkerUpdates& u);
  void updatePolylines(const PolylineUpdates& u);
  void updateArcs(const ArcUpdates& u);
  void updateCircles(const CircleUpdates& u);
  void updatePolygons(const PolygonUpdates& u);

  int64_t mapId_;
  std::weak_ptr<TencentMapState> state_;
  std::vector<sigc::connection> subscriptions_;
  bool disposed_ = false;
};

}  // namespace map_view
