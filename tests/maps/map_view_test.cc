// The map view's logic and controller against the fake native side: what goes out,
// when, and what a closed view still sends (nothing).
#include <gtest/gtest.h>

#include "fake_native_map.h"
#include "map_view/core/method_channel_tencent_map.h"
#include "map_view/tencent_map_state.h"
#include "support/main_loop.h"

namespace {

using namespace map_view;
using fake_map::FakeNativeMap;
using fake_map::Ready;

// Longitude and icon are fixed, so two markers differ only by id or latitude.
Marker markerAt(const std::string& id, double lat) { return Marker{id, LatLng(lat, 104.0), BitmapDescriptor::fromBytes({1})}; }

// Holds one view with its fake native side and records what its callbacks deliver. A test edits
// the inputs, passes them on with setInputs, then reads the calls that reached the native side.
class MapView : public testing::Test {
 protected:
  MapView() : inputs(CameraPosition{0.0, LatLng(30.5, 104.0), 0.0, 15.0}) {
    inputs.apiKey = TencentMapApiKey{"", ""};
    inputs.onControllerReady = [this](std::shared_ptr<TencentMapController> c) { controllers.push_back(c); };
    inputs.onCameraSettled = [this](const CameraPosition& p) { settled.push_back(p); };
  }
  // The callbacks capture this fixture, so the view is closed while the members they write to
  // still exist. Some tests have disposed it already, so a second dispose has to be harmless.
  ~MapView() override {
    if (state) state->dispose();
  }
  // A view on map `id` whose native side is served; `ready` says how the map answers.
  std::shared_ptr<TencentMapState> makeView(int64_t id, Ready ready = Ready::answer) {
    // The answer mode is set and the map served before the view exists, so both are in place when
    // the view first asks.
    native.setReady(ready);
    native.serve(id);
    state = std::make_shared<TencentMapState>(inputs);
    return state;
  }
  // Lets the channel's calls and answers go round.
  static void settle() { test_loop::spin(std::chrono::milliseconds(30)); }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : native.calls()) out.push_back(c.method);
    return out;
  }

  FakeNativeMap native;
  TencentMapInputs inputs;
  std::shared_ptr<TencentMapState> state;
  std::vector<std::shared_ptr<TencentMapController>> controllers;
  std::vector<CameraPosition> settled;
};

TEST_F(MapView, CreationParametersCarryCameraOptionsAndKeysButNoOverlays) {
  inputs.markers = {markerAt("p0", 30.5)};
  inputs.touchPoiEnabled = true;
  makeView(1);
  const json params = state->creationParams();
  EXPECT_EQ(params["initialCameraPosition"], inputs.initialCameraPosition.toMap());
  EXPECT_EQ(params["apiKey"], (json{{"androidKey", ""}, {"iosKey", ""}}));
  EXPECT_EQ(params["androidViewMode"], 0);
  const json options = params["options"];
  // The exact sizes here and below catch extra keys as well as missing ones. The four parameters
  // are the camera, the keys, the view mode and the options, so the marker set above appears
  // nowhere.
  EXPECT_EQ(options.size(), 11u);
  EXPECT_EQ(options["touchPoiEnabled"], true);
  EXPECT_EQ(options["mapType"], 0);
  EXPECT_EQ(options["scaleEnabled"], true);
  EXPECT_EQ(options["rotateGesturesEnabled"], false);
  EXPECT_EQ(params.size(), 4u) << "overlays go out as updates";
}

TEST_F(MapView, FirstOverlaysGoOutOnceTheMapIsReadyAndUnchangedInputsSendNothing) {
  inputs.markers = {markerAt("p0", 30.5), markerAt("p1", 30.6)};
  inputs.polylines = {Polyline{"legs", {LatLng(30.5, 104.0), LatLng(30.6, 104.0)}, argb(204, 0xC1, 0x5F, 0x3C)}};
  makeView(1, Ready::hold);
  state->start();
  // With Ready::hold the answer comes only at releaseReady, so the task is left running here;
  // awaiting it would block the test.
  detach(state->viewCreated(1));
  settle();
  EXPECT_EQ(methods(), (std::vector<std::string>{"map#waitForMap"})) << "nothing before the map is ready";
  EXPECT_TRUE(controllers.empty());

  native.releaseReady();
  // Stops the test if the three calls don't arrive, because the third is indexed below.
  ASSERT_TRUE(test_loop::runUntil([&] { return native.calls().size() == 3; }));
  EXPECT_EQ(methods(), (std::vector<std::string>{"map#waitForMap", "polylines#update", "markers#update"}));
  const json markers = native.calls()[2].args;
  EXPECT_EQ(markers["markersToAdd"].size(), 2u);
  EXPECT_TRUE(markers["markersToChange"].empty() && markers["markerIdsToRemove"].empty());
  ASSERT_EQ(controllers.size(), 1u);
  EXPECT_EQ(controllers[0]->mapId(), 1);
  EXPECT_EQ(state->controller(), controllers[0]);

  native.clearCalls();
  state->setInputs(inputs);
  settle();
  EXPECT_TRUE(native.calls().empty()) << "a rebuild with the same inputs";

  // Dropping p1 gives a lone markers#update with one id to remove. The polylines are unchanged, so
  // no update goes out for them.
  inputs.markers.pop_back();
  state->setInputs(inputs);
  settle();
  ASSERT_EQ(methods(), (std::vector<std::string>{"markers#update"}));
  EXPECT_EQ(native.calls()[0].args, (json{{"markersToAdd", json::array()}, {"markersToChange", json::array()},
                                          {"markerIdsToRemove", {"p1"}}}));

  native.clearCalls();
  // Options are compared one by one: only the changed key is sent, not the whole set of eleven.
  inputs.touchPoiEnabled = true;
  state->setInputs(inputs);
  settle();
  ASSERT_EQ(methods(), (std::vector<std::string>{"map#update"}));
  EXPECT_EQ(native.calls()[0].args, (json{{"options", {{"touchPoiEnabled", true}}}}));
}

TEST_F(MapView, ChangesBeforeReadyGoOutInOrderEachAgainstTheOneBefore) {
  makeView(1, Ready::hold);
  state->start();
  detach(state->viewCreated(1));
  // Two changes are made while the map is still held. The first update adds p0; the second is
  // measured against the first, so p0 at 30.7 is a change and only p1 is an add. Measuring both
  // against the empty start would add p0 twice.
  inputs.markers = {markerAt("p0", 30.5)};
  state->setInputs(inputs);
  inputs.markers = {markerAt("p0", 30.7), markerAt("p1", 30.8)};
  state->setInputs(inputs);
  settle();
  native.releaseReady();
  ASSERT_TRUE(test_loop::runUntil([&] { return native.callsOf("markers#update").size() == 2; }));
  const auto updates = native.callsOf("markers#update");
  EXPECT_EQ(updates[0].args["markersToAdd"].size(), 1u);
  EXPECT_EQ(updates[1].args["markersToAdd"][0]["markerId"], "p1");
  EXPECT_EQ(updates[1].args["markersToChange"][0]["markerId"], "p0");
}

TEST_F(MapView, ClosedBeforeTheMapAnswersSendsNothingAndReleasesTheLateController) {
  inputs.markers = {markerAt("p0", 30.5)};
  makeView(1, Ready::hold);
  state->start();
  detach(state->viewCreated(1));
  settle();
  // Closes the view while its wait for the map is still pending, which ends the controller's
  // promise with this failure text.
  state->dispose();
  EXPECT_EQ(state->failure(), "TencentMap disposed before map ready");
  // Neither a later change of inputs nor the late answer may reach the native side, and the
  // controller that arrives is closed without being handed out.
  inputs.markers = {};
  state->setInputs(inputs);
  native.releaseReady();
  settle();
  EXPECT_EQ(methods(), (std::vector<std::string>{"map#waitForMap"}));
  EXPECT_TRUE(controllers.empty());
  EXPECT_FALSE(native.appHandles(1)) << "the late controller closed the channel";
}

TEST_F(MapView, ARefusedMapNeverHandsOutAController) {
  inputs.markers = {markerAt("p0", 30.5)};
  makeView(1, Ready::refuse);
  state->start();
  // A refusal still lets viewCreated finish, so it can be awaited; the view simply stays without a
  // controller until dispose records the failure.
  test_loop::await(state->viewCreated(1));
  settle();
  EXPECT_TRUE(controllers.empty());
  EXPECT_EQ(methods(), (std::vector<std::string>{"map#waitForMap"}));
  state->dispose();
  EXPECT_EQ(state->failure(), "TencentMap disposed before map ready");
  // No controller was handed out to close this map, so the test releases it itself; other tests
  // use id 1 again.
  TencentMapPlatform::instance().dispose(1);
}

TEST_F(MapView, TheControllerMovesTheCameraAndRoutesCameraStopsUntilDisposed) {
  makeView(1);
  test_loop::await(state->viewCreated(1));
  ASSERT_EQ(controllers.size(), 1u);
  auto c = controllers[0];
  test_loop::await(c->moveCamera(CameraUpdate::newLatLngZoom(LatLng(30.5, 104.0))));
  // The second argument is the animation flag, which is true when left out, as the first move
  // shows.
  test_loop::await(c->moveCamera(CameraUpdate::newLatLngZoom(LatLng(30.5, 104.0)), false));
  const auto moves = native.callsOf("camera#move");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].args["animated"], true);
  EXPECT_EQ(moves[1].args["animated"], false);

  // Bearing and tilt are left out, so they take their defaults when the position is read.
  const json camera = {{"target", {30.25, 104.5}}, {"zoom", 16.0}};
  native.callApp(1, "camera#onMove", {{"position", camera}});
  native.callApp(1, "marker#onTap", {{"markerId", "p0"}});
  // Of these three calls, only the end of the move is meant to reach onCameraSettled.
  native.callApp(1, "camera#onMoveEnd", {{"position", camera}});
  ASSERT_TRUE(test_loop::runUntil([&] { return settled.size() == 1; }));
  EXPECT_EQ(settled[0].target, LatLng(30.25, 104.5));

  state->dispose();
  EXPECT_FALSE(native.appHandles(1));
  // The throw comes from the call itself, before any task is awaited. The cast only marks the
  // unused result as intended.
  EXPECT_THROW((void)c->moveCamera(CameraUpdate::newLatLngZoom(LatLng(30.5, 104.0))), MapStateError);
  native.clearCalls();
  inputs.markers = {markerAt("p9", 31.0)};
  state->setInputs(inputs);
  settle();
  EXPECT_TRUE(native.calls().empty()) << "a closed view sends nothing";
}

}  // namespace
