/*
 * Turns positions, bounds and cameras into the JSON sent to the native map and checks what is read
 * back. LatLng normalises its coordinates on construction, so bounds and cameras built from it
 * carry normalised values too. When reading, null means absent and a wrong shape throws
 * MapValueError.
 */
#include "map_view/types/lat_lng.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "runtime/num_format.h"

namespace map_view {

// The result depends on the order of the calls, so a type has to mix its fields in a fixed order.
void hashCombine(size_t& seed, size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

namespace {

// Zero and negative zero hash alike, which matches operator== on the coordinates.
size_t hashOf(double v) { return std::hash<double>{}(v); }

// A double where the native side must send one: an integer is a different value form.
double readDouble(const json& v, const char* what) {
  if (!v.is_number_float()) throw MapValueError(std::string(what) + " must be a double");
  return v.get<double>();
}

}  // namespace

LatLng::LatLng(double latitude, double longitude) {
  lat_ = std::isnan(latitude) ? latitude : std::clamp(latitude, -90.0, 90.0);
  // Only a longitude outside the range is wrapped: adding and taking away 180 would move
  // an in-range one by a few units in the last place (104.081 became 104.08100000000002).
  if (longitude >= -180.0 && longitude < 180.0) {
    lng_ = longitude;
    return;
  }
  // 190 gives 370, then 10, then -170. For -190 the remainder is -10, since fmod keeps the sign,
  // so 360 is added and the result is 170. Exactly 180 becomes -180.
  double wrapped = std::fmod(longitude + 180.0, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  lng_ = wrapped - 180.0;
}

json LatLng::toJson() const { return json::array({lat_, lng_}); }

std::optional<LatLng> LatLng::fromJson(const json& v) {
  if (v.is_null()) return std::nullopt;
  // Elements after the second are ignored.
  if (!v.is_array() || v.size() < 2) throw MapValueError("a position is a list of latitude and longitude");
  return LatLng(readDouble(v[0], "latitude"), readDouble(v[1], "longitude"));
}

std::string LatLng::toString() const {
  return "LatLng(" + num_format::shortest(lat_) + ", " + num_format::shortest(lng_) + ")";
}

size_t LatLng::hash() const {
  size_t h = hashOf(lat_);
  hashCombine(h, hashOf(lng_));
  return h;
}

json LatLngBounds::toJson() const {
  // Corners (31, 105) and (30, 104) go out as [[30, 104], [31, 105]].
  const double south = std::min(sw_.latitude(), ne_.latitude()), north = std::max(sw_.latitude(), ne_.latitude());
  const double west = std::min(sw_.longitude(), ne_.longitude()), east = std::max(sw_.longitude(), ne_.longitude());
  return json::array({json::array({south, west}), json::array({north, east})});
}

std::string LatLngBounds::toString() const { return "LatLngBounds(" + sw_.toString() + ", " + ne_.toString() + ")"; }

// Uses the corners as given, like operator==, and not the sorted form of toJson.
size_t LatLngBounds::hash() const {
  size_t h = sw_.hash();
  hashCombine(h, ne_.hash());
  return h;
}

json CameraPosition::toMap() const {
  return {{"bearing", bearing}, {"target", target.toJson()}, {"tilt", tilt}, {"zoom", zoom}};
}

std::optional<CameraPosition> CameraPosition::fromMap(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) throw MapValueError("a camera position is a map");
  // A null value counts as absent. Unlike the coordinates of a position, an integer is accepted
  // and converted: a zoom of 12 reads as 12.0.
  auto number = [&](const char* key, double fallback) {
    const auto it = v.find(key);
    if (it == v.end() || it->is_null()) return fallback;
    if (!it->is_number()) throw MapValueError(std::string(key) + " must be a number");
    return it->get<double>();
  };
  const auto target = v.find("target");
  // A missing target and a null one both come out empty and are refused below; a malformed one has
  // already thrown in LatLng::fromJson.
  std::optional<LatLng> at = target == v.end() ? std::nullopt : LatLng::fromJson(*target);
  if (!at) throw MapValueError("a camera position needs a target");
  // The values follow the order in which the fields are declared; swapping two of the doubles
  // would still compile.
  return CameraPosition{number("bearing", 0.0), *at, number("tilt", 0.0), number("zoom", 10.0)};
}

std::string CameraPosition::toString() const {
  return "CameraPosition(bearing: " + num_format::shortest(bearing) + ", target: " + target.toString() +
         ", tilt: " + num_format::shortest(tilt) + ", zoom: " + num_format::shortest(zoom) + ")";
}

size_t CameraPosition::hash() const {
  size_t h = hashOf(bearing);
  hashCombine(h, target.hash());
  hashCombine(h, hashOf(tilt));
  hashCombine(h, hashOf(zoom));
  return h;
}

CameraUpdate CameraUpdate::newLatLngBounds(const LatLngBounds& bounds) {
  return CameraUpdate(json::array({"newLatLngBounds", bounds.toJson(), json::array({64.0, 64.0, 64.0, 64.0})}));
}

CameraUpdate CameraUpdate::newLatLngZoom(const LatLng& position) {
  // Written as 17.0 so that the JSON holds a double and not an integer.
  return CameraUpdate(json::array({"newLatLngZoom", position.toJson(), 17.0}));
}

}  // namespace map_view
