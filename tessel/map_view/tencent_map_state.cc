/*
 * Compares new inputs with the last ones and passes the differences to the controller. Until the
 * native map is ready, they wait as closures in waiting_, which ready runs in order; later ones go
 * straight through. The controller arrives in viewCreated. As dispose can come before that,
 * disposed_ is checked again after the wait and between queued updates.
 */
#include "map_view/tencent_map_state.h"

#include <glib.h>

#include "map_view/core/method_channel_tencent_map.h"
#include "map_view/core/tencent_map_platform.h"
#include "runtime/channel.h"

namespace map_view {

namespace {
TencentMapOptions optionsOf(const TencentMapInputs& in) { return TencentMapOptions{in.touchPoiEnabled}; }
}  // namespace

// The options baseline starts from the first inputs because creationParams already carries them;
// the overlay baselines start empty, since overlays travel only as updates.
TencentMapState::TencentMapState(TencentMapInputs inputs)
    : inputs_(std::move(inputs)), currentOptions_(optionsOf(inputs_)) {}

json TencentMapState::creationParams() const {
  return {{"initialCameraPosition", inputs_.initialCameraPosition.toMap()},
          {"options", optionsOf(inputs_).toMap()},
          {"apiKey", inputs_.apiKey.toMap()},
          {"androidViewMode", int(AndroidViewMode::automatic)}};
}

void TencentMapState::start() {
  if (!disposed_) runUpdates();
}

void TencentMapState::setInputs(TencentMapInputs inputs) {
  inputs_ = std::move(inputs);
  if (!disposed_) runUpdates();
}

void TencentMapState::runUpdates() {
  updateOptions();
  updateOverlays(lastPolygons_, inputs_.polygons, &TencentMapController::updatePolygons);
  updateOverlays(lastCircles_, inputs_.circles, &TencentMapController::updateCircles);
  updateOverlays(lastArcs_, inputs_.arcs, &TencentMapController::updateArcs);
  updateOverlays(lastPolylines_, inputs_.polylines, &TencentMapController::updatePolylines);
  updateOverlays(lastMarkers_, inputs_.markers, &TencentMapController::updateMarkers);
}

void TencentMapState::updateOptions() {
  const TencentMapOptions next = optionsOf(inputs_);
  json diff = TencentMapOptions::updatesMap(currentOptions_, next);
  if (!diff.empty()) {
    whenReady([this, diff](TencentMapController& c) {
      try {
        c.updateMapOptions(diff);
      } catch (const MapStateError&) {
        // The map closed under the update: nothing to keep in step any more.
      }
    });
  }
  // Moved on even while the diff still waits for the controller, so the next diff builds on this
  // one instead of repeating it.
  currentOptions_ = next;
}

template <class O>
void TencentMapState::updateOverlays(std::vector<O>& last, const std::vector<O>& input,
                                     void (TencentMapController::*send)(const OverlayUpdates<O>&)) {
  // With a and b before, and a changed b plus a new c now, this adds c, changes b and removes a.
  OverlayUpdates<O> updates = OverlayUpdates<O>::from(last, input);
  // Replaced before any wait, so every diff is against the input just before it.
  last = input;
  if (updates.empty()) return;
  whenReady([updates = std::move(updates), send](TencentMapController& c) {
    try {
      (c.*send)(updates);
    } catch (const MapStateError&) {
    }
  });
}

void TencentMapState::whenReady(std::function<void(TencentMapController&)> fn) {
  if (failure_ || disposed_) return;
  if (controller_) {
    fn(*controller_);
    return;
  }
  waiting_.push_back(std::move(fn));
}

void TencentMapState::ready(std::shared_ptr<TencentMapController> c) {
  controller_ = std::move(c);
  // Taken out before the loop, so the list being walked is a local one that no call made from an
  // update can alter.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& fn : waiting) {
    if (disposed_) break;
    fn(*controller_);
  }
}

Task<void> TencentMapState::viewCreated(int64_t viewId) {
  // Keeps the state alive across the wait, as the controller gets only a weak reference.
  auto self = shared_from_this();
  std::shared_ptr<TencentMapController> c;
  try {
    c = co_await TencentMapController::init(viewId, weak_from_this());
  } catch (const channel::PlatformError& e) {
    // The native map did not start: no controller is ever handed out.
    g_debug("map %lld: the native map refused to start: %s", static_cast<long long>(viewId), e.what());
    co_return;
  }
  // The view closed during the wait, when dispose had no controller to act on, so the late one is
  // closed here.
  if (disposed_) {
    c->dispose();
    co_return;
  }
  // Queued updates go out before the owner gets the controller, so a camera move made in the
  // callback follows them.
  ready(c);
  if (inputs_.onControllerReady) inputs_.onControllerReady(c);
}

void TencentMapState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // failure_ stays unset on this path: it says that no controller will come, and here one already
  // did.
  if (controller_) {
    controller_->dispose();
    return;
  }
  failure_ = "TencentMap disposed before map ready";
  waiting_.clear();
}

void TencentMapState::route(const MapEvent& e) {
  switch (e.kind) {
    case MapEventKind::cameraPositionMoveEnd:
      if (inputs_.onCameraSettled && !disposed_) inputs_.onCameraSettled(e.camera());
      return;
    default:
      // Markers and lines of this app carry no handlers, and nothing here follows
      // taps, loads or moves in progress.
      return;
  }
}

}  // namespace map_view
