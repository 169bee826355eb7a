// The map view's value types: normalisation, list and map forms, equality and hashes,
// and the overlay diffs.
#include <gtest/gtest.h>

#include <cmath>

#include "map_view/types/overlay_updates.h"

namespace {

using namespace map_view;

// The icon keeps its bytes as given, and the tests compare those bytes alone, so any short list
// will do as a picture.
BitmapDescriptor pngIcon(std::vector<uint8_t> bytes) { return BitmapDescriptor::fromBytes(std::move(bytes)); }
// Default icons share the same three bytes, so two markers with equal id and position are equal,
// and a diff between them can only come from what a case varies.
Marker markerOf(const std::string& id, double lat, double lng, std::vector<uint8_t> png = {1, 2, 3}) {
  return Marker{id, LatLng(lat, lng), pngIcon(std::move(png))};
}
// The id is fixed, so lines from here are matched with each other and a difference shows as a
// change, not as an add and a remove. The default alpha 204 is 0xCC, which makes the colour
// 0xCCC15F3C.
Polyline legsLine(std::vector<LatLng> pts, Argb color = argb(204, 0xC1, 0x5F, 0x3C)) { return Polyline{"legs", std::move(pts), color}; }

// Latitude is clamped to [-90, 90], while longitude wraps into the half-open range [-180, 180). So
// 190 becomes -170, 540 less two turns is -180, and 180 itself is written as -180.
TEST(MapTypes, LatLngNormalisesLatitudeAndWrapsLongitude) {
  struct Case {
    double lat, lng, wantLat, wantLng;
  } cases[] = {
      {95.0, 10.0, 90.0, 10.0},  {-95.0, 10.0, -90.0, 10.0}, {0.0, 180.0, 0.0, -180.0}, {0.0, -190.0, 0.0, 170.0},
      {0.0, 540.0, 0.0, -180.0}, {39.9, 190.0, 39.9, -170.0}, {30.5, 104.0, 30.5, 104.0}, {0.0, -180.0, 0.0, -180.0},
      {0.0, 179.5, 0.0, 179.5},  {0.0, -900.0, 0.0, 180.0 - 360.0},
      // An in-range longitude is kept to the last bit ((104.081 + 180) - 180 is not 104.081).
      {30.6598, 104.081, 30.6598, 104.081},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + "," + std::to_string(c.lng));
    const LatLng p(c.lat, c.lng);
    // These comparisons are exact, not near: wrapping a longitude that is already in range would
    // shift its last bits and fail here.
    EXPECT_EQ(p.latitude(), c.wantLat);
    EXPECT_EQ(p.longitude(), c.wantLng);
    EXPECT_GE(p.longitude(), -180.0);
    EXPECT_LT(p.longitude(), 180.0);
  }
  // The clamp must let NaN through instead of turning it into a limit, and equality then follows
  // the floating-point rule, even for an object compared with itself.
  const LatLng nan(std::nan(""), 0.0);
  EXPECT_TRUE(std::isnan(nan.latitude()));
  EXPECT_FALSE(nan == nan) << "NaN equals nothing";
}

// Null means "no value" and gives an empty optional; any other form that does not fit throws
// MapValueError, so a caller can tell absence from bad data.
TEST(MapTypes, ReadingPositionsAndCamerasTakesOnlyTheRightForms) {
  EXPECT_FALSE(LatLng::fromJson(nullptr).has_value());
  EXPECT_EQ(*LatLng::fromJson(json::array({30.0, 104.0})), LatLng(30.0, 104.0));
  EXPECT_EQ(*LatLng::fromJson(json::array({39.9, 190.0})), LatLng(39.9, -170.0));
  // The JSON type counts here, not just the value: 30 is stored as an integer and 30.0 as a float,
  // and a position takes floats only.
  for (const json& bad : {json::array({30, 104.0}), json::array({30.0, 104}), json::array({30.0}), json("30,104"),
                          json::object({{"lat", 30.0}}), json::array({"30.0", 104.0})}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW(LatLng::fromJson(bad), MapValueError);
  }

  EXPECT_FALSE(CameraPosition::fromMap(nullptr).has_value());
  const CameraPosition plain = *CameraPosition::fromMap({{"target", {30.0, 104.0}}});
  EXPECT_EQ(plain, (CameraPosition{0.0, LatLng(30.0, 104.0), 0.0, 10.0}));
  // The camera's own numbers are read more loosely than a position's: the integer zoom 15 becomes
  // 15.0, and a null bearing counts as left out and gives 0.0.
  const CameraPosition zoomed = *CameraPosition::fromMap({{"target", {30.0, 104.0}}, {"zoom", 15}, {"bearing", nullptr}});
  EXPECT_EQ(zoomed.zoom, 15.0);
  EXPECT_EQ(zoomed.bearing, 0.0);
  // The target is the one field without a default, so leaving it out and passing null both throw.
  // For the others only a wrong type does, as with the text tilt.
  EXPECT_THROW(CameraPosition::fromMap({{"zoom", 15.0}}), MapValueError);
  EXPECT_THROW(CameraPosition::fromMap({{"target", nullptr}}), MapValueError);
  EXPECT_THROW(CameraPosition::fromMap({{"target", {30.0, 104.0}}, {"tilt", "flat"}}), MapValueError);
  EXPECT_THROW(CameraPosition::fromMap(json::array()), MapValueError);

  const CameraPosition cam{12.5, LatLng(30.0, 104.0), 0.0, 17.0};
  EXPECT_EQ(cam.toMap(), (json{{"bearing", 12.5}, {"target", {30.0, 104.0}}, {"tilt", 0.0}, {"zoom", 17.0}}));
  // JSON numbers compare equal across integer and float, so the map comparison above would also
  // pass with an integer 0. The type needs its own check.
  EXPECT_TRUE(cam.toMap()["tilt"].is_number_float());
  EXPECT_EQ(*CameraPosition::fromMap(cam.toMap()), cam);
  EXPECT_EQ(cam.hash(), (CameraPosition{12.5, LatLng(30.0, 104.0), 0.0, 17.0}).hash());
  EXPECT_EQ(cam.toString(), "CameraPosition(bearing: 12.5, target: LatLng(30.0, 104.0), tilt: 0.0, zoom: 17.0)");
}

TEST(MapTypes, BoundsAndCameraUpdatesTakeTheirListForms) {
  // The corners come in the wrong order on purpose. Only the list form sorts them, to [39, 116]
  // then [40, 117]; toString still shows them as they were given.
  const LatLngBounds swapped(LatLng(40.0, 117.0), LatLng(39.0, 116.0));
  EXPECT_EQ(swapped.toJson(), json::parse("[[39.0, 116.0], [40.0, 117.0]]"));
  EXPECT_EQ(LatLngBounds(LatLng(39.0, 116.0), LatLng(40.0, 117.0)).toJson(), swapped.toJson());
  EXPECT_EQ(swapped, LatLngBounds(LatLng(40.0, 117.0), LatLng(39.0, 116.0)));
  EXPECT_EQ(swapped.hash(), LatLngBounds(LatLng(40.0, 117.0), LatLng(39.0, 116.0)).hash());
  EXPECT_EQ(swapped.toString(), "LatLngBounds(LatLng(40.0, 117.0), LatLng(39.0, 116.0))");

  EXPECT_EQ(CameraUpdate::newLatLngBounds(swapped).toJson(),
            json::parse(R"(["newLatLngBounds", [[39.0, 116.0], [40.0, 117.0]], [64.0, 64.0, 64.0, 64.0]])"));
  // No zoom is passed, so the default 17.0 goes out, and it has to stay a float in the list.
  const json zoom = CameraUpdate::newLatLngZoom(LatLng(30.6598, 104.5)).toJson();
  EXPECT_EQ(zoom, json::parse(R"(["newLatLngZoom", [30.6598, 104.5], 17.0])"));
  EXPECT_TRUE(zoom[2].is_number_float());
}

// Equal icons must have equal hashes, but the reverse is not required. {1, 2, 3} and {1, 2, 4}
// share a hash and still differ, so a lookup by hash has to be followed by a full comparison.
TEST(MapTypes, IconsCompareByTheirBytesAndHashByTheirLength) {
  const BitmapDescriptor a = pngIcon({1, 2, 3}), sameBytes = pngIcon({1, 2, 3}), other = pngIcon({1, 2, 4}), longer = pngIcon({1, 2, 3, 4});
  EXPECT_EQ(a, sameBytes);
  EXPECT_EQ(a.hash(), sameBytes.hash());
  EXPECT_FALSE(a == other);
  EXPECT_EQ(a.hash(), other.hash()) << "same kind and length";
  EXPECT_NE(a.hash(), longer.hash());
  EXPECT_TRUE(a.toJson()[1].is_binary());
  EXPECT_EQ(a.toJson()[0], "fromBytes");

  // The other shapes a descriptor's form may take.
  EXPECT_EQ(BitmapDescriptor::hashForm(json::array()), 0u);
  // A form with a single element hashes as that element alone, and an empty one as 0.
  EXPECT_EQ(BitmapDescriptor::hashForm(json::array({"defaultMarker"})), std::hash<json>{}(json("defaultMarker")));
  EXPECT_NE(BitmapDescriptor::hashForm(json::array({"fromAsset", "a.png"})),
            BitmapDescriptor::hashForm(json::array({"fromAsset", "b.png"})));
  // Kind and byte length are the same in these two, so only the size object can separate their
  // hashes.
  const json sized = json::array({"fromBytes", json::binary({1, 2}), {{"width", 48.0}, {"height", 33.0}}});
  const json resized = json::array({"fromBytes", json::binary({1, 2}), {{"width", 96.0}, {"height", 66.0}}});
  EXPECT_NE(BitmapDescriptor::hashForm(sized), BitmapDescriptor::hashForm(resized));
}

TEST(MapTypes, MarkersAndLinesCarryTheFixedStyle) {
  const json m = markerOf("p0", 30.5, 104.0).toMap();
  EXPECT_EQ(m["markerId"], "p0");
  EXPECT_EQ(m["position"], json::array({30.5, 104.0}));
  EXPECT_EQ(m["icon"][0], "fromBytes");
  const json fixedMarker = {{"anchor", {0.5, 1.0}}, {"alpha", 1.0}, {"rotation", 0.0}, {"clockwise", true},
                            {"draggable", false}, {"visible", true}, {"clickable", true}, {"zIndex", 0.0},
                            {"level", 2}, {"collisionTypes", json::array()}, {"collisionRelation", 0},
                            {"fixedToScreen", false}, {"infoWindowAnchor", {0.5, 1.0}}, {"infoWindowEnable", true}};
  // The const at() throws on a missing key, where operator[] on a const object would be undefined
  // behaviour.
  for (const auto& [k, v] : fixedMarker.items()) EXPECT_EQ(m.at(k), v) << k;
  // The three are markerId, position and icon. With the 14 fixed fields that makes 17, so a field
  // added to the form without being listed here fails the test.
  EXPECT_EQ(m.size(), 3 + fixedMarker.size());
  // Level is an integer and a marker's zIndex a float, while a polyline's zIndex below is an
  // integer; plain equality would not notice a mix-up.
  EXPECT_TRUE(m["level"].is_number_integer());
  EXPECT_TRUE(m["zIndex"].is_number_float());

  const json l = legsLine({LatLng(30.0, 104.0), LatLng(30.1, 104.25)}).toMap();
  EXPECT_EQ(l["points"], json::parse("[[30.0, 104.0], [30.1, 104.25]]"));
  EXPECT_EQ(l["color"], 0xCCC15F3C);
  EXPECT_EQ(l["borderColor"], 0xFF000000);
  EXPECT_EQ(l["width"], 6.0);
  EXPECT_TRUE(l["zIndex"].is_number_integer());
  // These keys must be present with an explicit null: at() throws if one is left out.
  for (const char* k : {"textureLineType", "pattern", "colorTexture", "arrowTexture", "arrowSpacing", "segmentColors",
                        "segmentStyles"})
    EXPECT_TRUE(l.at(k).is_null()) << k;
  EXPECT_EQ(l.size(), 22u);

  EXPECT_EQ((TencentMapApiKey{"", ""}).toMap(), (json{{"androidKey", ""}, {"iosKey", ""}}));
  EXPECT_EQ((TencentMapPoi{"p1", "春熙路", LatLng(30.65, 104.125)}).toJson(),
            (json{{"id", "p1"}, {"name", "春熙路"}, {"position", {30.65, 104.125}}}));
  // A missing field falls back to its default, but a field of the wrong type throws: the number 5
  // is not turned into the text "5".
  EXPECT_EQ(TencentMapPoi::fromJson(json::object()), (TencentMapPoi{}));
  EXPECT_THROW(TencentMapPoi::fromJson({{"id", 5}}), MapValueError);
}

// Items are matched by id. An id only in the new list is added, one only in the old list is
// removed, and one in both is a change only if the values differ.
TEST(MapTypes, OverlayDiffs) {
  using Markers = std::vector<Marker>;
  // The last three lists hold the expected ids in order. In the duplicate case p0 appears at 31
  // and then at 30; the later one equals the old p0, so nothing is to be sent.
  struct Case {
    const char* name;
    Markers before, after;
    std::vector<std::string> add, change, remove;
  } cases[] = {
      {"moved, added and dropped", {markerOf("p0", 30, 104), markerOf("p1", 30.1, 104)},
       {markerOf("p1", 30.2, 104), markerOf("p2", 30.3, 104)}, {"p2"}, {"p1"}, {"p0"}},
      {"equal sets", {markerOf("p0", 30, 104), markerOf("p1", 30.1, 104)},
       {markerOf("p0", 30, 104), markerOf("p1", 30.1, 104)}, {}, {}, {}},
      {"icon rebuilt with the same bytes", {markerOf("p0", 30, 104, {9, 9})}, {markerOf("p0", 30, 104, {9, 9})}, {}, {}, {}},
      {"one icon byte changed", {markerOf("p0", 30, 104, {9, 9})}, {markerOf("p0", 30, 104, {9, 8})}, {}, {"p0"}, {}},
      {"from empty", {}, {markerOf("p0", 30, 104), markerOf("p1", 31, 104)}, {"p0", "p1"}, {}, {}},
      {"one pin lost", {markerOf("p0", 30, 104), markerOf("p1", 31, 104)}, {markerOf("p0", 30, 104)}, {}, {}, {"p1"}},
      {"a later duplicate id wins", {markerOf("p0", 30, 104)}, {markerOf("p0", 31, 104), markerOf("p0", 30, 104)}, {}, {}, {}},
  };
  auto ids = [](const Markers& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m.id);
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MarkerUpdates u = MarkerUpdates::from(c.before, c.after);
    EXPECT_EQ(ids(u.toAdd()), c.add);
    EXPECT_EQ(ids(u.toChange()), c.change);
    EXPECT_EQ(u.idsToRemove(), c.remove);
    EXPECT_EQ(u.empty(), c.add.empty() && c.change.empty() && c.remove.empty());
    // The form keeps all three keys even when nothing changed, with empty lists in place of
    // missing entries.
    const json form = u.toMap();
    EXPECT_EQ(form.size(), 3u);
    EXPECT_EQ(form["markersToAdd"].size(), c.add.size());
    EXPECT_EQ(form["markersToChange"].size(), c.change.size());
    EXPECT_EQ(form["markerIdsToRemove"], json(c.remove));
  }

  const std::vector<LatLng> route = {LatLng(30.0, 104.0), LatLng(30.1, 104.1)};
  struct LineCase {
    const char* name;
    Polyline after;
    bool changed;
  } lines[] = {
      {"rebuilt alike", legsLine(route), false},
      {"last point moved", legsLine({route[0], LatLng(30.2, 104.1)}), true},
      {"colour changed", legsLine(route, argb(255, 0xC1, 0x5F, 0x3C)), true},
      {"a point more", legsLine({route[0], route[1], route[1]}), true},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(c.name);
    // Lines compare by their points and colour, not by identity, so a rebuilt copy gives no
    // change. The last case repeats the end point, so only the number of points shows it.
    const PolylineUpdates u = PolylineUpdates::from({legsLine(route)}, {c.after});
    EXPECT_EQ(u.toChange().size(), c.changed ? 1u : 0u);
    EXPECT_TRUE(u.toAdd().empty() && u.idsToRemove().empty());
    EXPECT_TRUE(u.toMap().contains("polylinesToChange"));
  }
  EXPECT_EQ(CircleUpdates::from({Circle{"c"}}, {}).toMap(),
            (json{{"circlesToAdd", json::array()}, {"circlesToChange", json::array()}, {"circleIdsToRemove", {"c"}}}));
}

// Two updates are equal when they hold the same items in whatever order, so the hash must not
// depend on order either, though the map form does.
TEST(MapTypes, UpdatesCompareAsSets) {
  const Marker a = markerOf("a", 30, 104), b = markerOf("b", 31, 104);
  const MarkerUpdates ab = MarkerUpdates::from({}, {a, b}), ba = MarkerUpdates::from({}, {b, a});
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.hash(), ba.hash());
  EXPECT_NE(ab.toMap(), ba.toMap()) << "but each lists its items in the order found";
  EXPECT_FALSE(ab == MarkerUpdates::from({}, {a}));
  // Going from {a} to {a, b} adds only b, which is not the same set as adding a and b.
  EXPECT_FALSE(ab == MarkerUpdates::from({a}, {a, b}));
  const MarkerUpdates removed = MarkerUpdates::from({a, b}, {}), removedOther = MarkerUpdates::from({b, a}, {});
  EXPECT_EQ(removed, removedOther);
  EXPECT_EQ(removed.hash(), removedOther.hash());
}

}  // namespace
