/*
 * Holds the picker's centre, its name, the places around it, the suggestions and the picked place,
 * and runs the requests that fill them. A moved map, a chosen suggestion and a found position each
 * set center_ and then lead to nameCenter(), the one routine that names a point and lists its
 * surroundings. Map moves and typing are debounced by timers first. Coroutines keep the state
 * alive through a shared pointer and test mounted() after waiting, while timers and map callbacks
 * hold it weakly.
 */
#include "shared/maps/map_picker_state.h"

#include <glib.h>

#include "shared/client/api_client.h"
#include "shared/maps/city_catalog.h"
#include "shared/maps/city_pref.h"
#include "shared/maps/map_boot.h"
#include "runtime/text.h"

using map_view::CameraPosition;
using map_view::CameraUpdate;
using map_view::LatLng;

namespace {

constexpr const char* kNamingFailed = "地址解析失败,可直接确认位置后手填";
constexpr const char* kNoPosition = "拿不到当前位置,检查一下定位权限;也可以直接搜地名";
constexpr const char* kLocateFailed = "定位失败,可以直接搜地名或拖动地图";

// Compared by value because picked_ is a copy, and in full because two branches of a shop may
// share a name.
bool samePlace(const models::NearbyPlace& a, const models::NearbyPlace& b) {
  return a.name == b.name && a.address == b.address && a.lat == b.lat && a.lng == b.lng && a.distanceM == b.distanceM;
}

}  // namespace

MapPickerState::MapPickerState(MapPickerParams params, prefs::Store& store)
    : params_(std::move(params)),
      store_(store),
      center_(params_.initialLat.value_or(kDefaultLat), params_.initialLng.value_or(kDefaultLng)),
      city_(params_.city) {}

bool MapPickerState::isPicked(const models::NearbyPlace& p) const { return picked_ && samePlace(*picked_, p); }

void MapPickerState::start() { detach(nameCenter()); }

Task<void> MapPickerState::nameCenter() {
  if (!mounted()) co_return;
  auto self = shared_from_this();
  resolving_ = true;
  changed.emit();
  // The centre can move while a reply is on its way, so the point asked about is remembered. Ask
  // for A, move to B, and A's reply no longer matches center_ and is dropped; resolving_ stays set
  // for B's own call to finish.
  const LatLng at = center_;
  try {
    const PlaceName named = co_await params_.reverse(at.latitude(), at.longitude());
    if (!mounted() || !(center_ == at)) co_return;
    name_ = named.name;
    address_ = named.district;
    resolving_ = false;
    picked_.reset();
    // The name is shown now, without waiting for the nearby list, which needs a second request.
    changed.emit();
    std::vector<models::NearbyPlace> around = co_await params_.around(at.latitude(), at.longitude());
    if (!mounted() || !(center_ == at)) co_return;
    nearby_ = std::move(around);
    changed.emit();
  } catch (const std::exception& e) {
    g_debug("map picker: naming failed: %s", e.what());
    if (!mounted()) co_return;
    name_.clear();
    address_ = kNamingFailed;
    resolving_ = false;
    changed.emit();
  }
}

void MapPickerState::cameraSettled(const CameraPosition& position) {
  // Set at once, not after the delay, so a reply for the former centre is already out of date and
  // confirming uses the new point.
  center_ = position.target;
  std::weak_ptr<ScreenState> weak = weak_from_this();
  namingTimer_ = timer::after(
      kDebounce,
      [weak] {
        if (auto s = std::static_pointer_cast<MapPickerState>(weak.lock())) detach(s->nameCenter());
      },
      cancelScope());
}

void MapPickerState::searchChanged(const std::string& text) {
  // Cancelled before the empty test: otherwise clearing the field would leave an earlier search
  // pending, and its suggestions would come back.
  searchTimer_.cancel();
  std::string keyword = text::trim(text);
  if (keyword.empty()) {
    clearSuggestions();
    return;
  }
  std::weak_ptr<ScreenState> weak = weak_from_this();
  searchTimer_ = timer::after(
      kDebounce,
      [weak, keyword] {
        if (auto s = std::static_pointer_cast<MapPickerState>(weak.lock())) detach(s->fetchTips(keyword));
      },
      cancelScope());
}

Task<void> MapPickerState::fetchTips(std::string keyword) {
  auto self = shared_from_this();
  try {
    std::vector<models::PoiTip> tips = co_await params_.tips(std::move(keyword));
    // No staleness check: the reply that arrives last fills the list.
    if (!mounted()) co_return;
    suggestions_ = std::move(tips);
    changed.emit();
  } catch (const std::exception& e) {
    // Suggestions already listed stay as they are.
    g_debug("map picker: suggestions failed: %s", e.what());
  }
}

void MapPickerState::clearSuggestions() {
  suggestions_.clear();
  changed.emit();
}

// The tip is taken by value because the coroutine outlives the call. The centre is set before the
// camera moves, so the choice also works without a map; naming waits until the move is done.
Task<void> MapPickerState::gotoTip(models::PoiTip tip) {
  auto self = shared_from_this();
  suggestions_.clear();
  center_ = LatLng(tip.lat, tip.lng);
  picked_.reset();
  changed.emit();
  if (controller_) {
    const CameraUpdate to = CameraUpdate::newLatLngZoom(center_);
    co_await controller_->moveCamera(to);
    if (!mounted()) co_return;
  }
  co_await nameCenter();
}

Task<void> MapPickerState::locate() {
  // The flag stays set until naming has finished too, so the spinner covers both and a second tap
  // is ignored.
  if (locating_) co_return;
  auto self = shared_from_this();
  locating_ = true;
  changed.emit();
  bool failed = false;
  try {
    const std::optional<std::pair<double, double>> at = co_await params_.locate();
    if (!mounted()) co_return;
    // No position is an ordinary answer with its own message, while an exception leads to the
    // failure message below.
    if (!at) {
      snack.emit(kNoPosition);
    } else {
      center_ = LatLng(at->first, at->second);
      picked_.reset();
      changed.emit();
      if (controller_) {
        const CameraUpdate to = CameraUpdate::newLatLngZoom(center_);
        co_await controller_->moveCamera(to);
      }
      co_await nameCenter();
    }
  } catch (const std::exception& e) {
    g_debug("map picker: locating failed: %s", e.what());
    failed = true;
  }
  if (!mounted()) co_return;
  if (failed) snack.emit(kLocateFailed);
  locating_ = false;
  changed.emit();
}

void MapPickerState::cityChanged(const std::string& city, const std::string& fieldText) {
  city_ = city;
  CityPref(store_).save(city);
  // Runs before the search is repeated: the owner of the callback may supply the city that the
  // next suggestions request uses, as clientMapParams() does.
  if (params_.onCityChanged) params_.onCityChanged(city);
  clearSuggestions();
  if (!text::trim(fieldText).empty()) searchChanged(fieldText);
}

void MapPickerState::pickPin() {
  picked_.reset();
  changed.emit();
}

void MapPickerState::pick(const models::NearbyPlace& place) {
  picked_ = place;
  changed.emit();
}

std::string MapPickerState::confirmLabel() const { return picked_ ? "选「" + picked_->name + "」" : "就选这里"; }

PickedPlace MapPickerState::result() const {
  // A picked row brings its own coordinates, which may differ from the pin's.
  if (picked_) return {picked_->lat, picked_->lng, picked_->name, picked_->address};
  return {center_.latitude(), center_.longitude(), name_, address_};
}

map_view::TencentMapInputs MapPickerState::mapInputs() {
  map_view::TencentMapInputs in(CameraPosition{0.0, center_, 0.0, 17.0});
  in.apiKey = map_boot::tencentApiKey();
  in.touchPoiEnabled = true;
  std::weak_ptr<ScreenState> weak = weak_from_this();
  in.onControllerReady = [weak](std::shared_ptr<map_view::TencentMapController> c) {
    if (auto s = std::static_pointer_cast<MapPickerState>(weak.lock())) s->controller_ = std::move(c);
  };
  in.onCameraSettled = [weak](const CameraPosition& p) {
    if (auto s = std::static_pointer_cast<MapPickerState>(weak.lock())) s->cameraSettled(p);
  };
  return in;
}

// The closures keep a bare pointer to the client, so it must outlive the params and their
// requests. The city string is shared instead: onCityChanged writes it and tips reads it on each
// request, so a change applies to the next search. It must not be null.
MapPickerParams clientMapParams(ApiClient& api, std::shared_ptr<std::string> city) {
  MapPickerParams p;
  ApiClient* client = &api;
  p.reverse = [client](double lat, double lng) -> Task<PlaceName> {
    Task<models::PoiTip> asked = client->geoReverse(lat, lng);
    const models::PoiTip named = co_await std::move(asked);
    co_return PlaceName{named.district, named.name};
  };
  p.around = [client](double lat, double lng) { return client->geoAround(lat, lng); };
  p.tips = [client, city](std::string keyword) {
    // An empty city is sent as no city at all.
    return client->geoTips(std::move(keyword), city->empty() ? std::nullopt : std::optional<std::string>(*city));
  };
  p.city = *city;
  p.cities = [client] { return client->openCities(); };
  p.onCityChanged = [city](const std::string& c) { *city = c; };
  return p;
}
