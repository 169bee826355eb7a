/*
 * Ties one map id to the platform and the view's state. Events come in through one subscription
 * per routed kind and go on to the state; camera moves and updates go out under the same id. A
 * camera move hands its answer to the caller, while option and overlay updates run detached. init
 * has to come first, and dispose ends both directions.
 */
#include "map_view/tencent_map_controller.h"

#include <glib.h>

#include "map_view/core/tencent_map_platform.h"
#include "map_view/tencent_map_state.h"
#include "runtime/channel.h"

namespace map_view {

namespace {

TencentMapPlatform& platform() { return TencentMapPlatform::instance(); }

// An update's answer changes nothing here: an error answer is only noted.
Task<void> unawaited(Task<void> call) {
  try {
    co_await call;
  } catch (const channel::PlatformError& e) {
    g_debug("map: the native side refused an update: %s", e.what());
  }
}

// The platform call is evaluated as the argument, before the coroutine exists. A closed map's
// MapStateError therefore reaches whoever asked for the update, and only the answer's errors end
// up in unawaited.
void sendAndForget(Task<void> call) { detach(unawaited(std::move(call))); }

// The order the event routing subscribes in.
constexpr MapEventKind kRouted[] = {
    MapEventKind::cameraPositionMoveStarted, MapEventKind::cameraPositionMove, MapEventKind::cameraPositionMoveEnd,
    MapEventKind::mapTap, MapEventKind::mapLongPress, MapEventKind::mapLoaded, MapEventKind::mapPoiTouch,
    MapEventKind::polygonTap, MapEventKind::circleTap, MapEventKind::polylineTap, MapEventKind::markerTap,
    MapEventKind::markerDragStart, MapEventKind::markerDrag, MapEventKind::markerDragEnd,
    MapEventKind::infoWindowTap, MapEventKind::markerCollisionStatus,
};

}  // namespace

TencentMapController::TencentMapController(int64_t mapId, std::weak_ptr<TencentMapState> state)
    : mapId_(mapId), state_(std::move(state)) {}

TencentMapController::~TencentMapController() {
  for (auto& c : subscriptions_) c.disconnect();
}

Task<std::shared_ptr<TencentMapController>> TencentMapController::init(int64_t mapId,
                                                                       std::weak_ptr<TencentMapState> state) {
  std::shared_ptr<TencentMapController> c(new TencentMapController(mapId, std::move(state)));
  // Subscribed before the wait, so that an event arriving while the native map gets ready already
  // finds its listener. If the wait then throws, c is the last owner and its destructor drops the
  // subscriptions.
  c->connectStreams();
  co_await platform().init(mapId);
  co_return c;
}

void TencentMapController::connectStreams() {
  for (MapEventKind kind : kRouted) {
    // Holds the state weakly, since a strong reference would keep it alive as long as the
    // subscription. Each callback sees all events of this map and passes on one kind; as kRouted
    // lists no kind twice, an event is routed at most once.
    subscriptions_.push_back(platform().onMapEvent(mapId_, [weak = state_, kind](const MapEvent& e) {
      if (e.kind != kind) return;
      if (auto s = weak.lock()) s->route(e);
    }));
  }
}

Task<void> TencentMapController::moveCamera(CameraUpdate update, bool animated) {
  return platform().moveCamera(update, mapId_, animated);
}

void TencentMapController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Disconnected before the channel closes, because the platform still delivers events already
  // published to listeners that remain.
  for (auto& c : subscriptions_) c.disconnect();
  subscriptions_.clear();
  platform().dispose(mapId_);
}

void TencentMapController::updateMapOptions(const json& diff) { sendAndForget(platform().updateMapOptions(diff, mapId_)); }
void TencentMapController::updateMarkers(const MarkerUpdates& u) { sendAndForget(platform().updateMarkers(u, mapId_)); }
void TencentMapController::updatePolylines(const PolylineUpdates& u) {
  sendAndForget(platform().updatePolylines(u, mapId_));
}
void TencentMapController::updateArcs(const ArcUpdates& u) { sendAndForget(platform().updateArcs(u, mapId_)); }
void TencentMapController::updateCircles(const CircleUpdates& u) { sendAndForget(platform().updateCircles(u, mapId_)); }
void TencentMapController::updatePolygons(const PolygonUpdates& u) {
  sendAndForget(platform().updatePolygons(u, mapId_));
}

}  // namespace map_view
