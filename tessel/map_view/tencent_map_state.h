// The map view's logic, apart from its widget: the creation parameters of the native
// view, the controller once the native map is ready, and keeping the native map's
// options and overlays in step with the inputs by sending only what changed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map_view/core/map_event.h"
#include "map_view/tencent_map_controller.h"
#include "map_view/tencent_map_options.h"
#include "map_view/types/overlay_updates.h"
#include "runtime/task.h"

namespace map_view {

struct TencentMapInputs {
  explicit TencentMapInputs(CameraPosition initial) : initialCameraPosition(initial) {}

  CameraPosition initialCameraPosition;
  TencentMapApiKey apiKey;
  bool touchPoiEnabled = false;
  std::vector<Polygon> polygons;
  std::vector<Circle> circles;
  std::vector<Arc> arcs;
  std::vector<Polyline> polylines;
  std::vector<Marker> markers;
  // Told once, when the native map is ready.
  std::function<void(std::shared_ptr<TencentMapController>)> onControllerReady;
  // Told where the camera came to rest after each move.
  std::function<void(const CameraPosition&)> onCameraSettled;
};

class TencentMapState : public std::enable_shared_from_this<TencentMapState> {
 public:
  explicit TencentMapState(TencentMapInputs inputs);

  // What the embedded native view is made with; overlays come later, as updates.
  json creationParams() const;
  // After the first frame: sends the first inputs (every overlay as one to add).
  void start();
  // New inputs: sends what changed since the last ones.
  void setInputs(TencentMapInputs inputs);
  // The embedding made the native view with this id: waits for the native map and
  // hands out the controller, or disposes it when the view has closed meanwhile.
  Task<void> viewCreated(int64_t viewId);
  // The view has closed: updates still waiting end, a ready controller is disposed.
  void dispose();

  bool disposed() const { return disposed_; }
  const std::shared_ptr<TencentMapController>& controller() const { return controller_; }
  // Why the controller will never come ("TencentMap disposed before map ready"), if so.
  const std::optional<std::string>& failure() const { return failure_; }

  // An event of this map, from the controller.
  void route(const MapEvent& e);

 private:
  // Runs `fn` with the controller once there is one, in the order asked; never when
  // the view closes first.
  void whenReady(std::function<void(TencentMapController&)> fn);
  void ready(std::shared_ptr<TencentMapController> c);
  void runUpdates();
  void updateOptions();
  template <class O>
  void updateOverlays(std::vector<O>& last, const std::vector<O>& input,
                      void (TencentMapController::*send)(const OverlayUpdates<O>&));

  TencentMapInputs inputs_;
  TencentMapOptions currentOptions_;
  std::vector<Polygon> lastPolygons_;
  std::vector<Circle> lastCircles_;
  std::vector<Arc> lastArcs_;
  std::vector<Polyline> lastPolylines_;
  std::vector<Marker> lastMarkers_;
  std::shared_ptr<TencentMapController> controller_;
  std::vector<std::function<void(TencentMapController&)>> waiting_;
  std::optional<std::string> failure_;
  bool disposed_ = false;
};

}  // namespace map_view
