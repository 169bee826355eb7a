// Positions, bounds and cameras of the map view, with the forms they travel in on the
// map's channel. Coordinates are GCJ-02, as everywhere in the app.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace map_view {

using json = nlohmann::json;

// A value of the wrong type or shape read from the native map. The channel answers the
// call that carried it with an error.
class MapValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Mixes `v` into `seed`.
void hashCombine(size_t& seed, size_t v);

class LatLng {
 public:
  // The latitude is clamped to -90..90 (NaN stays NaN); the longitude wraps into -180..180.
  LatLng(double latitude, double longitude);
  double latitude() const { return lat_; }
  double longitude() const { return lng_; }

  // [latitude, longitude].
  json toJson() const;
  // Null gives nothing; otherwise both elements must be doubles (an integer is refused).
  static std::optional<LatLng> fromJson(const json& v);
  // "LatLng(30.0, 104.0)".
  std::string toString() const;

  bool operator==(const LatLng& o) const { return lat_ == o.lat_ && lng_ == o.lng_; }
  size_t hash() const;

 private:
  double lat_, lng_;
};

class LatLngBounds {
 public:
  LatLngBounds(LatLng southwest, LatLng northeast) : sw_(southwest), ne_(northeast) {}
  const LatLng& southwest() const { return sw_; }
  const LatLng& northeast() const { return ne_; }
  // [[south, west], [north, east]], whichever way round the corners were given.
  json toJson() const;
  std::string toString() const;
  bool operator==(const LatLngBounds& o) const { return sw_ == o.sw_ && ne_ == o.ne_; }
  size_t hash() const;

 private:
  LatLng sw_, ne_;
};

struct CameraPosition {
  double bearing = 0;
  LatLng target;
  double tilt = 0;
  double zoom = 10;

  // {bearing, target, tilt, zoom}.
  json toMap() const;
  // Null gives nothing. bearing, tilt and zoom take any number (0, 0 and 10 when
  // absent); target is required.
  static std::optional<CameraPosition> fromMap(const json& v);
  std::string toString() const;
  bool operator==(const CameraPosition& o) const {
    return bearing == o.bearing && target == o.target && tilt == o.tilt && zoom == o.zoom;
  }
  size_t hash() const;
};

// An instruction to move the camera, kept in the list form it travels in.
class CameraUpdate {
 public:
  // The whole box with an inset of 64 on every side.
  static CameraUpdate newLatLngBounds(const LatLngBounds& bounds);
  // Centred on the position at zoom 17.
  static CameraUpdate newLatLngZoom(const LatLng& position);
  const json& toJson() const { return form_; }

 private:
  explicit CameraUpdate(json form) : form_(std::move(form)) {}
  json form_;
};

}  // namespace map_view
