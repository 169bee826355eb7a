// Marker icons, the overlays (markers with their info window, polylines, and the arc,
// circle and polygon kinds), points of interest, the SDK key pair and the enumerations,
// each with the form it travels in. Every marker and line of this app has the same
// fixed style; only the fields below vary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map_view/types/lat_lng.h"

namespace map_view {

// Numbers of the enumerations on the channel (the members this app uses).
enum class MapType : int { normal = 0 };
enum class LineType : int { solid = 0 };
enum class OverlayLevel : int { aboveLabels = 2 };
enum class MarkerCollisionRelation : int { alone = 0 };
enum class AndroidViewMode : int { automatic = 0 };

// A colour as the channel carries it: 32-bit ARGB, alpha in the top byte.
using Argb = uint32_t;
constexpr Argb argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (Argb(a) << 24) | (Argb(r) << 16) | (Argb(g) << 8) | Argb(b);
}

// A marker icon in its list form. The app makes one kind: a PNG of its own drawing.
class BitmapDescriptor {
 public:
  // ["fromBytes", png].
  static BitmapDescriptor fromBytes(std::vector<uint8_t> png);
  const json& toJson() const { return form_; }
  // Deep equality of the forms (byte arrays by their bytes).
  bool operator==(const BitmapDescriptor& o) const { return form_ == o.form_; }
  // From the kind and the byte count (and the size entries of a third, map element),
  // so two icons of equal length share a hash whatever their bytes.
  size_t hash() const;
  // The same hash for any list form (tests reach the other shapes through it).
  static size_t hashForm(const json& form);

 private:
  explicit BitmapDescriptor(json form) : form_(std::move(form)) {}
  json form_;
};

// A marker's info window; this app's carry no texts, so all are equal.
struct InfoWindow {
  json toMap() const;
  bool operator==(const InfoWindow&) const { return true; }
  size_t hash() const { return 0; }
};

struct Marker {
  std::string id;
  LatLng position;
  BitmapDescriptor icon;

  const std::string& overlayId() const { return id; }
  // Every key of the marker form, the fixed style included, then the info window's.
  json toMap() const;
  bool operator==(const Marker& o) const { return id == o.id && position == o.position && icon == o.icon; }
  size_t hash() const;
};

struct Polyline {
  std::string id;
  std::vector<LatLng> points;
  Argb color = 0;

  const std::string& overlayId() const { return id; }
  json toMap() const;
  bool operator==(const Polyline& o) const { return id == o.id && points == o.points && color == o.color; }
  size_t hash() const;
};

// Overlay kinds the app never creates: the map view keeps empty sets of them.
struct Arc {
  std::string id;
  const std::string& overlayId() const { return id; }
  json toMap() const { return {{"arcId", id}}; }
  bool operator==(const Arc& o) const { return id == o.id; }
  size_t hash() const;
};
struct Circle {
  std::string id;
  const std::string& overlayId() const { return id; }
  json toMap() const { return {{"circleId", id}}; }
  bool operator==(const Circle& o) const { return id == o.id; }
  size_t hash() const;
};
struct Polygon {
  std::string id;
  const std::string& overlayId() const { return id; }
  json toMap() const { return {{"polygonId", id}}; }
  bool operator==(const Polygon& o) const { return id == o.id; }
  size_t hash() const;
};

// A point of interest of the base map that the user touched; any field may be missing.
struct TencentMapPoi {
  std::optional<std::string> id, name;
  std::optional<LatLng> position;

  // Null gives nothing; id and name must be texts or null, position a double pair or null.
  static std::optional<TencentMapPoi> fromJson(const json& v);
  json toJson() const;
  bool operator==(const TencentMapPoi&) const = default;
};

struct TencentMapApiKey {
  std::optional<std::string> iosKey, androidKey;
  json toMap() const;
};

}  // namespace map_view
