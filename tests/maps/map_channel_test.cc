// The channel protocol with the native map, both ways, against a fake native side.
#include <gtest/gtest.h>

#include "fake_native_map.h"
#include "map_view/core/method_channel_tencent_map.h"
#include "support/main_loop.h"

namespace {

using namespace map_view;
using fake_map::FakeNativeMap;

// Pairs the real platform object with the fake native side. `native` is declared before
// `platform`, so its messenger is installed before the platform object is built and goes away only
// after that object is destroyed.
class MapChannel : public testing::Test {
 protected:
  // Collects the events of one map.
  sigc::connection collect(int64_t mapId, std::vector<MapEvent>& into) {
    // The listener writes through a reference, so the vector has to outlive the event deliveries.
    return platform.onMapEvent(mapId, [&into](const MapEvent& e) { into.push_back(e); });
  }
  void open(int64_t mapId) {
    // Serving comes first because init sends "map#waitForMap" on this channel and finishes with
    // its answer.
    native.serve(mapId);
    test_loop::await(platform.init(mapId));
  }

  FakeNativeMap native;
  MethodChannelTencentMap platform;
};

TEST_F(MapChannel, InitOpensOneChannelPerMapAndAsksForTheMapEachTime) {
  open(7);
  open(7);
  EXPECT_TRUE(platform.isOpen(7));
  // The second open finds the map open already and still asks the native side again, hence two
  // calls.
  EXPECT_EQ(native.callsOf("map#waitForMap").size(), 2u);
  // The wait call carries no arguments, which arrive as JSON null and not as an empty object.
  EXPECT_TRUE(native.calls()[0].args.is_null());
  EXPECT_TRUE(native.appHandles(7));

  // Changes only the answers given from here on, so map 7 stays open while the init of map 9 gets
  // the native error as a PlatformError.
  native.setReady(fake_map::Ready::refuse);
  native.serve(9);
  EXPECT_THROW(test_loop::await(platform.init(9)), channel::PlatformError);
  platform.dispose(9);
}

TEST_F(MapChannel, OutgoingCallsCarryTheirForms) {
  open(7);
  native.clearCalls();
  // 30.5 and 104.25 have exact binary forms, so the JSON comparisons below cannot fail through
  // rounding.
  const Marker pin{"p0", LatLng(30.5, 104.25), BitmapDescriptor::fromBytes({1, 2})};
  test_loop::await(platform.moveCamera(CameraUpdate::newLatLngZoom(LatLng(30.5, 104.25)), 7, true));
  test_loop::await(platform.updateMapOptions({{"touchPoiEnabled", true}}, 7));
  test_loop::await(platform.updateMarkers(MarkerUpdates::from({}, {pin}), 7));
  // The first set is the old state and the second the new one. "legs" is only in the old set, so
  // the update is a removal, while the pin above is only in the new set and is added.
  test_loop::await(platform.updatePolylines(PolylineUpdates::from({Polyline{"legs", {}, 0}}, {}), 7));
  test_loop::await(platform.updateArcs(ArcUpdates::from({}, {Arc{"a"}}), 7));
  test_loop::await(platform.updateCircles(CircleUpdates::from({}, {Circle{"c"}}), 7));
  test_loop::await(platform.updatePolygons(PolygonUpdates::from({}, {Polygon{"g"}}), 7));

  // Each send above was awaited before the next one, so the indexes here follow the order of those
  // lines.
  const auto& calls = native.calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0].method, "camera#move");
  // The zoom was not passed, so the 17.0 here checks the default of newLatLngZoom.
  EXPECT_EQ(calls[0].args, (json{{"cameraUpdate", json::parse(R"(["newLatLngZoom", [30.5, 104.25], 17.0])")},
                                 {"animated", true}}));
  EXPECT_EQ(calls[1].method, "map#update");
  EXPECT_EQ(calls[1].args, (json{{"options", {{"touchPoiEnabled", true}}}}));
  EXPECT_EQ(calls[2].method, "markers#update");
  EXPECT_EQ(calls[2].args["markersToAdd"][0], pin.toMap());
  EXPECT_EQ(calls[2].args["markersToAdd"][0]["icon"][1], json::binary({1, 2})) << "icon bytes pass as bytes";
  // The three lists are sent even when empty, and a removed overlay travels as its bare id.
  EXPECT_EQ(calls[3].args, (json{{"polylinesToAdd", json::array()}, {"polylinesToChange", json::array()},
                                 {"polylineIdsToRemove", {"legs"}}}));
  EXPECT_EQ(calls[4].method, "arcs#update");
  EXPECT_EQ(calls[5].method, "circles#update");
  EXPECT_EQ(calls[6].method, "polygons#update");
  EXPECT_EQ(calls[6].args["polygonsToAdd"], json::array({{{"polygonId", "g"}}}));
}

TEST_F(MapChannel, CallsForAMapWithoutChannelFailAtOnceAndSendNothing) {
  open(7);
  platform.dispose(7);
  platform.dispose(7);  // twice is harmless
  native.clearCalls();
  const CameraUpdate to = CameraUpdate::newLatLngZoom(LatLng(30.0, 104.0));
  // The task is not awaited: the error has to come out of the call itself, before any task is
  // handed back.
  try {
    (void)platform.moveCamera(to, 7, true);
    ADD_FAILURE() << "no state error";
  } catch (const MapStateError& e) {
    EXPECT_NE(std::string(e.what()).find("7"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("init"), std::string::npos) << e.what();
  }
  EXPECT_THROW((void)platform.updateMarkers(MarkerUpdates::from({}, {}), 8), MapStateError);
  EXPECT_THROW((void)platform.updateMapOptions(json::object(), 8), MapStateError);
  // Gives a wrongly sent call time to reach the fake before the log is checked for being empty.
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_TRUE(native.calls().empty());
  EXPECT_FALSE(native.appHandles(7)) << "dispose removes the decoder";
}

TEST_F(MapChannel, IncomingCallsBecomeEventsOrErrors) {
  open(7);
  // The zoom is an integer on purpose; the decoder has to accept it and turn it into 15.0.
  const json camera = {{"target", {30.5, 104.25}}, {"zoom", 15}};
  // Each case has one of three outcomes: an event, a successful answer without an event, or a
  // bad-arguments error. Missing or null data is mostly passed over in silence, while data of the
  // wrong type is an error. Coordinates have to be floating point: {39, 116.0} is refused because
  // 39 is an integer.
  struct Case {
    const char* method;
    json args;
    bool answeredOk;
    std::optional<MapEventKind> event;
  } cases[] = {
      {"camera#onMoveStarted", {{"position", camera}}, true, MapEventKind::cameraPositionMoveStarted},
      {"camera#onMove", {{"position", camera}}, true, MapEventKind::cameraPositionMove},
      {"camera#onMoveEnd", {{"position", camera}}, true, MapEventKind::cameraPositionMoveEnd},
      {"camera#onMove", json::object(), true, std::nullopt},
      {"camera#onMove", {{"position", nullptr}}, true, std::nullopt},
      {"camera#onMoveEnd", {{"position", {{"zoom", 3.0}}}}, false, std::nullopt},
      {"camera#onMove", json::array({1}), false, std::nullopt},
      {"map#onLoaded", nullptr, true, MapEventKind::mapLoaded},
      {"map#onTap", {{"position", {39.9, 190.0}}}, true, MapEventKind::mapTap},
      {"map#onTap", {{"position", {39, 116.0}}}, false, std::nullopt},
      {"map#onTap", json::object(), true, std::nullopt},
      {"map#onLongPress", {{"position", {39.9, 116.25}}}, true, MapEventKind::mapLongPress},
      {"map#onPoiTouched", json::object(), true, MapEventKind::mapPoiTouch},
      {"map#onPoiTouched", nullptr, true, std::nullopt},
      {"map#onPoiTouched", {{"name", 3}}, false, std::nullopt},
      {"polygon#onTap", {{"polygonId", "g"}}, true, MapEventKind::polygonTap},
      {"circle#onTap", {{"circleId", "c"}}, true, MapEventKind::circleTap},
      {"polyline#onTap", {{"polylineId", "legs"}}, true, MapEventKind::polylineTap},
      {"marker#onTap", {{"markerId", "p0"}}, true, MapEventKind::markerTap},
      {"marker#onTap", {{"markerId", 5}}, false, std::nullopt},
      {"marker#onTap", {{"markerId", nullptr}}, true, std::nullopt},
      {"marker#onDragStart", {{"markerId", "p0"}, {"position", {30.0, 104.0}}}, true, MapEventKind::markerDragStart},
      {"marker#onDrag", {{"markerId", "p0"}, {"position", {30.0, 104.0}}}, true, MapEventKind::markerDrag},
      {"marker#onDragEnd", {{"markerId", "p0"}, {"position", {30.0, 104.0}}}, true, MapEventKind::markerDragEnd},
      {"marker#onDragEnd", {{"markerId", "p0"}}, true, std::nullopt},
      {"marker#onDragEnd", {{"markerId", "p0"}, {"position", {30, 104.0}}}, false, std::nullopt},
      {"infoWindow#onTap", {{"markerId", "p1"}}, true, MapEventKind::infoWindowTap},
      {"marker#onCollisionStatus", {{"markerId", "p0"}, {"isHidden", true}}, true, MapEventKind::markerCollisionStatus},
      {"marker#onCollisionStatus", {{"markerId", "p0"}, {"isHidden", "yes"}}, false, std::nullopt},
      {"marker#onCollisionStatus", {{"markerId", "p0"}}, true, std::nullopt},
      {"map#onSomethingElse", {{"x", 1}}, true, std::nullopt},
  };
  std::vector<MapEvent> events;
  auto sub = collect(7, events);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    events.clear();
    const kvembed::Reply reply = native.callApp(7, c.method, c.args);
    EXPECT_EQ(reply.ok, c.answeredOk) << reply.error.message;
    if (reply.ok) {
      EXPECT_TRUE(reply.value.is_null());
    } else {
      EXPECT_EQ(reply.error.code, kvembed::kBadArguments);
    }
    // The answer can come before the event is delivered, and this wait also lets an unwanted event
    // show up before the count.
    test_loop::spin(std::chrono::milliseconds(5));
    // An assertion, because the checks below read events[0].
    ASSERT_EQ(events.size(), c.event ? 1u : 0u);
    if (c.event) {
      EXPECT_EQ(events[0].kind, *c.event);
      EXPECT_EQ(events[0].mapId, 7);
    }
  }

  // What the events carry.
  events.clear();
  native.callApp(7, "map#onTap", {{"position", {39.9, 190.0}}});
  native.callApp(7, "map#onPoiTouched", json::object());
  native.callApp(7, "marker#onDragEnd", {{"markerId", "p2"}, {"position", {30.0, 104.0}}});
  native.callApp(7, "marker#onCollisionStatus", {{"markerId", "p0"}, {"isHidden", false}});
  native.callApp(7, "camera#onMoveEnd", {{"position", camera}});
  ASSERT_TRUE(test_loop::runUntil([&] { return events.size() == 5; }));
  // Longitudes wrap into the range around zero: 190 - 360 = -170.
  EXPECT_EQ(events[0].latLng(), LatLng(39.9, -170.0));
  // An empty object still makes a touch event, with a default place in it, while null arguments
  // made none in the table above.
  EXPECT_EQ(events[1].poi(), TencentMapPoi{});
  EXPECT_EQ(events[2].overlayId(), "p2");
  EXPECT_EQ(events[2].position, LatLng(30.0, 104.0));
  EXPECT_EQ(events[3].isHidden, false);
  // The two values absent from the message become 0.0, and the integer zoom 15 arrives as 15.0.
  EXPECT_EQ(events[4].camera(), (CameraPosition{0.0, LatLng(30.5, 104.25), 0.0, 15.0}));
  // Closes the map while `events`, which the listener writes to, still exists.
  platform.dispose(7);
}

TEST_F(MapChannel, EventsStayWithTheirMapArriveInOrderAndStopWithDispose) {
  open(7);
  open(8);
  std::vector<MapEvent> of7, of8;
  auto s7 = collect(7, of7);
  auto s8 = collect(8, of8);
  // Sent without waiting: the decoder takes them one at a time, in order.
  int answered = 0;
  for (int i = 0; i < 10; ++i)
    native.messenger().invokeApp(mapChannelName(7), "marker#onTap", {{"markerId", std::string("p").append(std::to_string(i))}},
                                 [&](kvembed::Reply) { ++answered; });
  // Waits for both counts, since the answers and the events travel separately.
  ASSERT_TRUE(test_loop::runUntil([&] { return of7.size() == 10 && answered == 10; }));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(of7[i].overlayId(), std::string("p").append(std::to_string(i)));
  EXPECT_TRUE(of8.empty()) << "map 7's events never reach map 8";

  // Published before dispose: still delivered. Sent after: answered, but not decoded.
  of7.clear();
  native.callApp(7, "map#onLoaded");
  platform.dispose(7);
  // The app's handler is gone by now, so the native side gets "not implemented" as its answer
  // instead of waiting for one.
  const kvembed::Reply late = native.callApp(7, "map#onLoaded");
  EXPECT_EQ(late.error.code, kvembed::kNotImplemented);
  test_loop::spin(std::chrono::milliseconds(20));
  // The one event is the load sent before dispose; the late call adds nothing.
  EXPECT_EQ(of7.size(), 1u);

  // A cancelled listener hears nothing more.
  s8.disconnect();
  // Map 8 is still open here, so the silence comes from the disconnect and not from a closed
  // channel.
  native.callApp(8, "map#onLoaded");
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_TRUE(of8.empty());
  platform.dispose(8);
}

}  // namespace
