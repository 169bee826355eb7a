// The page on which the user chooses one place: by a keyword's suggestion, by moving
// the map under a fixed centre pin (where a native map exists), by the current position,
// or from the places listed around the chosen point. It gives back a PickedPlace.
#pragma once

#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "shared/kit/responsive.h"
#include "shared/maps/map_picker_state.h"

class KvCityChip;
class PageContext;
class PlaceSearchField;

class MapPickerPage : public KvPageScaffold {
 public:
  MapPickerPage(std::shared_ptr<MapPickerState> state, Returns<PickedPlace> result);
  ~MapPickerPage() override;

  const std::shared_ptr<MapPickerState>& state() const { return state_; }
  PlaceSearchField& searchField() { return *field_; }
  // Runs the confirm step: leaves with the place as the page stands.
  void confirm();

 private:
  // Redraws once the current event is handled: a tapped row may be among those rebuilt.
  void scheduleRedraw();
  void redraw();
  void redrawMapArea();
  void redrawNearby();
  void redrawSuggestions();
  Gtk::Widget* placeRow(const std::string& title, const std::string& subtitle, const std::string& distance,
                        bool selected, std::function<void()> onTap);
  void chooseTip(const models::PoiTip& tip);

  std::shared_ptr<MapPickerState> state_;
  Returns<PickedPlace> result_;
  Gtk::Box& column_;
  PlaceSearchField* field_;
  KvCityChip* chip_;
  Gtk::Overlay middle_;
  Gtk::Box halves_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box mapArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow nearbyScroll_;
  Gtk::Box nearby_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow tipsScroll_;
  Gtk::Box tips_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button* confirm_;
  Gtk::Stack* locateFace_ = nullptr;
  bool mapShown_ = false;
  bool started_ = false;
  sigc::connection ready_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

namespace map_picker {
// Pushes the picker on the page's navigator; nothing when the user leaves without choosing.
Task<std::optional<PickedPlace>> open(const PageContext& ctx, MapPickerParams params);
}  // namespace map_picker
