/*
 * Turns the map's values into the JSON the channel carries, reads a touched point of interest
 * back, and computes the hashes of icons and overlays. Each toMap() joins the few fields that vary
 * with fixed style values, and a marker's form also takes in the info window's keys. Hashes look
 * at no more than equality does: the id alone for an overlay, the kind and length for a byte icon.
 */
#include "map_view/types/overlays.h"

#include <functional>

namespace map_view {

namespace {

size_t hashText(const std::string& s) { return std::hash<std::string>{}(s); }
size_t hashJson(const json& j) { return std::hash<json>{}(j); }

json pair(double a, double b) { return json::array({a, b}); }

// An absent key and an explicit null both give nullopt, while an empty text is kept. Another type
// throws with the key named, so an id of 7 gives "id must be a text".
std::optional<std::string> optionalText(const json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw MapValueError(std::string(key) + " must be a text");
  return it->get<std::string>();
}

}  // namespace

BitmapDescriptor BitmapDescriptor::fromBytes(std::vector<uint8_t> png) {
  return BitmapDescriptor(json::array({"fromBytes", json::binary(std::move(png))}));
}

size_t BitmapDescriptor::hash() const { return hashForm(form_); }

// For ["fromBytes", 1200 bytes] the hash of "fromBytes" is mixed with the number 1200, and the
// bytes are not read. A null, boolean or map in second place adds nothing.
size_t BitmapDescriptor::hashForm(const json& form) {
  if (!form.is_array()) return hashJson(form);
  if (form.empty()) return 0;
  if (form.size() == 1) return hashJson(form[0]);
  size_t h = hashJson(form[0]);
  const json& second = form[1];
  if (second.is_string() || second.is_number()) {
    hashCombine(h, hashJson(second));
  } else if (second.is_binary()) {
    hashCombine(h, second.get_binary().size());
  } else if (second.is_array()) {
    hashCombine(h, second.size());
  }
  if (form.size() >= 3 && form[2].is_object()) {
    // A missing size entry is hashed as null. The contains() test has to come first, because
    // operator[] on a const map requires the key to exist.
    for (const char* key : {"width", "height", "imagePixelRatio"})
      hashCombine(h, hashJson(form[2].contains(key) ? form[2][key] : json()));
  }
  return h;
}

json InfoWindow::toMap() const { return {{"infoWindowAnchor", pair(0.5, 1.0)}}; }

json Marker::toMap() const {
  json m = {
      {"markerId", id},
      {"position", position.toJson()},
      {"icon", icon.toJson()},
      {"anchor", pair(0.5, 1.0)},
      {"alpha", 1.0},
      {"rotation", 0.0},
      {"clockwise", true},
      {"draggable", false},
      {"visible", true},
      {"clickable", true},
      {"zIndex", 0.0},
      {"level", int(OverlayLevel::aboveLabels)},
      {"collisionTypes", json::array()},
      {"collisionRelation", int(MarkerCollisionRelation::alone)},
      {"fixedToScreen", false},
  };
  m.update(InfoWindow{}.toMap());
  m["infoWindowEnable"] = true;
  return m;
}

// Equal markers have equal ids, so hash and equality agree; a moved marker keeps its hash but
// compares unequal.
size_t Marker::hash() const { return hashText(id); }

json Polyline::toMap() const {
  json pts = json::array();
  for (const auto& p : points) pts.push_back(p.toJson());
  // Opaque black is 4278190080, too large for a signed 32-bit integer, so colours are widened to
  // 64 bits and stay positive.
  return {
      {"polylineId", id},
      {"points", std::move(pts)},
      {"width", 6.0},
      {"color", int64_t(color)},
      {"alpha", 1.0},
      {"zIndex", 0},
      {"visible", true},
      {"arrow", false},
      {"lineType", int(LineType::solid)},
      {"lineCap", true},
      {"textureLineType", nullptr},
      {"clickable", false},
      {"displayLevel", 0},
      {"gradient", false},
      {"pattern", nullptr},
      {"borderWidth", 0.0},
      {"borderColor", int64_t(argb(0xFF, 0, 0, 0))},
      {"colorTexture", nullptr},
      {"arrowTexture", nullptr},
      {"arrowSpacing", nullptr},
      {"segmentColors", nullptr},
      {"segmentStyles", nullptr},
  };
}

size_t Polyline::hash() const { return hashText(id); }
size_t Arc::hash() const { return hashText(id); }
size_t Circle::hash() const { return hashText(id); }
size_t Polygon::hash() const { return hashText(id); }

// An absent position leaves the field empty; one that is present, even as null, is left to
// LatLng::fromJson.
std::optional<TencentMapPoi> TencentMapPoi::fromJson(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) throw MapValueError("a point of interest is a map");
  TencentMapPoi poi;
  poi.id = optionalText(v, "id");
  poi.name = optionalText(v, "name");
  const auto pos = v.find("position");
  if (pos != v.end()) poi.position = LatLng::fromJson(*pos);
  return poi;
}

json TencentMapPoi::toJson() const {
  return {{"id", id ? json(*id) : json()},
          {"name", name ? json(*name) : json()},
          {"position", position ? position->toJson() : json()}};
}

json TencentMapApiKey::toMap() const {
  return {{"androidKey", androidKey ? json(*androidKey) : json()}, {"iosKey", iosKey ? json(*iosKey) : json()}};
}

}  // namespace map_view
