// The map picker's logic apart from its page: the chosen point and its name, keyword
// suggestions, the places around the point, locating, the search city and the result.
// The page calls no server itself: its caller hands it the functions below.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "map_view/tencent_map_state.h"
#include "runtime/screen_state.h"
#include "runtime/timer.h"
#include "shared/models/place_models.h"

class ApiClient;

namespace prefs {
class Store;
}

// What the picker gives back.
struct PickedPlace {
  double lat = 0, lng = 0;  // GCJ-02
  std::string name, address;
  bool operator==(const PickedPlace&) const = default;
};

// How a point is named.
struct PlaceName {
  std::string district, name;
};

struct MapPickerParams {
  std::function<Task<PlaceName>(double lat, double lng)> reverse;
  std::function<Task<std::vector<models::NearbyPlace>>(double lat, double lng)> around;
  // Suggestions for a keyword, in the caller's search city.
  std::function<Task<std::vector<models::PoiTip>>(std::string keyword)> tips;
  std::string city;  // shown on the city chip; "" when none
  std::function<Task<std::vector<models::OpenCity>>()> cities;
  std::function<void(const std::string& city)> onCityChanged;
  // The current position in GCJ-02, or nothing when none can be had.
  std::function<Task<std::optional<std::pair<double, double>>>()> locate;
  std::optional<double> initialLat, initialLng;
};

// The picker's lookups over the platform's client: reverse, around, tips in `*city`, the
// open cities; a city picked on the map replaces `*city`. Locating is the caller's.
MapPickerParams clientMapParams(ApiClient& client, std::shared_ptr<std::string> city);

class MapPickerState : public ScreenState {
 public:
  static constexpr double kDefaultLat = 30.6598, kDefaultLng = 104.081;
  static constexpr auto kDebounce = std::chrono::milliseconds(400);

  MapPickerState(MapPickerParams params, prefs::Store& store);

  const map_view::LatLng& center() const { return center_; }
  const std::string& name() const { return name_; }
  const std::string& address() const { return address_; }
  bool resolving() const { return resolving_; }
  bool locating() const { return locating_; }
  const std::vector<models::PoiTip>& suggestions() const { return suggestions_; }
  const std::vector<models::NearbyPlace>& nearby() const { return nearby_; }
  const std::optional<models::NearbyPlace>& picked() const { return picked_; }
  bool isPicked(const models::NearbyPlace& p) const;
  const std::string& city() const { return city_; }
  const MapPickerParams& params() const { return params_; }

  // After the first frame: names the starting point.
  void start();
  // Names the centre, then lists the places around it; a reply for a centre the user
  // has since left is dropped.
  Task<void> nameCenter();
  // The map came to rest: names its target 400 ms after the last stop.
  void cameraSettled(const map_view::CameraPosition& position);
  // Every change of the search field's text: suggestions 400 ms after the last one.
  void searchChanged(const std::string& text);
  // The field was emptied by its clear button.
  void clearSuggestions();
  // A suggestion was chosen (the page has put its name in the field without a request).
  Task<void> gotoTip(models::PoiTip tip);
  // The locate button; a second press while locating does nothing.
  Task<void> locate();
  // Another city on the chip, with the field's text as it stands.
  void cityChanged(const std::string& city, const std::string& fieldText);
  void pickPin();
  void pick(const models::NearbyPlace& place);

  // The button's text and what confirming returns.
  std::string confirmLabel() const;
  PickedPlace result() const;

  // The map view's inputs (where a native map exists).
  map_view::TencentMapInputs mapInputs();

  // A short message for the page's snackbar (4 s).
  sigc::signal<void(const std::string&)> snack;

 private:
  Task<void> fetchTips(std::string keyword);

  MapPickerParams params_;
  prefs::Store& store_;
  map_view::LatLng center_;
  std::string name_, address_, city_;
  bool resolving_ = false, locating_ = false;
  std::vector<models::PoiTip> suggestions_;
  std::vector<models::NearbyPlace> nearby_;
  std::optional<models::NearbyPlace> picked_;
  std::shared_ptr<map_view::TencentMapController> controller_;
  timer::Handle searchTimer_, namingTimer_;
};
