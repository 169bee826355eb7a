// A short ordered list of labelled places on the map: a pin per place, a route line
// through them in order and the camera fitted to all of them. Where no native map
// exists (this desktop) a panel names the destination and offers to open it in a map app.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <vector>

#include "runtime/weak_guard.h"
#include "shared/maps/delivery_map_state.h"

namespace map_view {
class TencentMap;
}

class DeliveryMapView : public Gtk::Box {
 public:
  explicit DeliveryMapView(std::vector<MapPoint> points);
  ~DeliveryMapView() override;

  void setPoints(std::vector<MapPoint> points);
  const std::shared_ptr<DeliveryMapState>& state() const { return state_; }
  // The map view while the map shows, else null.
  map_view::TencentMap* map() const { return map_; }
  // True while the fallback panel shows.
  bool showsFallback() const { return mode_ == Mode::fallback; }

 protected:
  void on_realize() override;

 private:
  enum class Mode { none, empty, fallback, map };
  void rebuild();
  void drawPins();
  Gtk::Widget* fallback();
  Gtk::Widget* mapStack();

  std::shared_ptr<DeliveryMapState> state_;
  Mode mode_ = Mode::none;
  map_view::TencentMap* map_ = nullptr;
  std::string shownTarget_;
  sigc::connection ready_, theme_, changed_;
  LifeToken life_;
};
