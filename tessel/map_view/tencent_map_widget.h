// The map view: the native map embedded where this widget stands. It asks the embedding
// for the native view, keeps its options and overlays in step with the inputs (through
// TencentMapState) and hands its owner a controller once the native map is ready.
// Build it only while map_boot says a native map exists.
#pragma once

#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>

#include "map_view/tencent_map_state.h"

namespace map_view {

class TencentMap : public Gtk::DrawingArea {
 public:
  explicit TencentMap(TencentMapInputs inputs);
  ~TencentMap() override;

  // New inputs: only what changed goes to the native map.
  void setInputs(TencentMapInputs inputs);
  const std::shared_ptr<TencentMapState>& state() const { return state_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // Asks the embedding for the native view, then waits for the native map.
  static Task<void> embed(std::shared_ptr<TencentMapState> state, std::shared_ptr<std::optional<int64_t>> viewId);

  std::shared_ptr<TencentMapState> state_;
  std::shared_ptr<std::optional<int64_t>> viewId_ = std::make_shared<std::optional<int64_t>>();
  bool drawn_ = false;
};

}  // namespace map_view
