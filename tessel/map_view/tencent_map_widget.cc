/*
 * Requests a native view on construction and leaves the waiting to a coroutine that shares the
 * state and the id, not the widget, so it can outlast the widget. Inputs go to TencentMapState,
 * whose updates start after the first draw.
 */
#include "map_view/tencent_map_widget.h"

#include <glibmm/main.h>

#include "map_view/core/method_channel_tencent_map.h"
#include "runtime/channel.h"

namespace map_view {

TencentMap::TencentMap(TencentMapInputs inputs) : state_(std::make_shared<TencentMapState>(std::move(inputs))) {
  detach(embed(state_, viewId_));
}

TencentMap::~TencentMap() {
  state_->dispose();
  // No id yet means the native view is still being made; embed then finds the state disposed and
  // removes the view itself.
  if (*viewId_) detach(channel::disposePlatformView(**viewId_));
}

Task<void> TencentMap::embed(std::shared_ptr<TencentMapState> state, std::shared_ptr<std::optional<int64_t>> viewId) {
  json params = state->creationParams();
  int64_t id = 0;
  try {
    id = co_await channel::createPlatformView(kMapViewType, std::move(params));
  } catch (const channel::PlatformError& e) {
    g_debug("map: no native view: %s", e.what());
    co_return;
  }
  if (state->disposed()) {
    detach(channel::disposePlatformView(id));
    co_return;
  }
  *viewId = id;
  co_await state->viewCreated(id);
}

void TencentMap::setInputs(TencentMapInputs inputs) { state_->setInputs(std::move(inputs)); }

bool TencentMap::on_draw(const Cairo::RefPtr<Cairo::Context>&) {
  // The native view paints this area. The first inputs go out once a frame is on screen.
  if (!drawn_) {
    drawn_ = true;
    // The idle callback can run after the widget is gone, hence the weak reference.
    std::weak_ptr<TencentMapState> weak = state_;
    Glib::signal_idle().connect_once([weak] {
      if (auto s = weak.lock()) s->start();
    });
  }
  return false;
}

}  // namespace map_view
