// The bullet comments of one player over its picture: a drawing area that takes no input,
// fed by the player's and the danmaku controller's reports, ticking once per frame only
// while the video runs. The frame asks `hitTest` which comment a tap landed on.
#pragma once

#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>

#include "app/video/danmaku/danmaku_layer_state.h"

namespace video {

class KvVideoController;

class DanmakuLayer : public Gtk::DrawingArea {
 public:
  explicit DanmakuLayer(std::shared_ptr<KvVideoController> controller, DanmakuLayerState::Stopwatch stopwatch = {});
  ~DanmakuLayer() override;

  // Follows another player: the screen clears and its comments show from its position.
  void setController(std::shared_ptr<KvVideoController> controller);
  std::optional<Danmaku> hitTest(double x, double y) const { return state_.hitTest(x, y); }
  DanmakuLayerState& state() { return state_; }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void listen();
  void ticker(bool on);
  void readFont();

  DanmakuLayerState state_;
  std::shared_ptr<KvVideoController> controller_;
  sigc::connection playerConn_, danmakuConn_;
  guint tick_ = 0;
  gulong fontName_ = 0, fontDpi_ = 0;
};

}  // namespace video
