// The map picker's steps, with its caller's functions answered by hand: naming and its
// stale replies, the two debounces, suggestions, locating, the city chip and the result.
#include <gtest/gtest.h>

#include "fake_native_map.h"
#include "runtime/prefs.h"
#include "shared/maps/city_pref.h"
#include "shared/maps/map_picker_state.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {

using map_view::LatLng;
using Pos = std::optional<std::pair<double, double>>;
using std::chrono::milliseconds;

// The address is made from the name, so "IFS" gets "IFS旁"; the result checks below rely on that to
// tell a picked place from the pin.
models::NearbyPlace nearbyPlace(const std::string& name, double lat, double lng, int64_t metres) {
  models::NearbyPlace p;
  p.name = name;
  p.address = name + "旁";
  p.lat = lat;
  p.lng = lng;
  p.distanceM = metres;
  return p;
}
models::PoiTip poiTip(const std::string& name, double lat, double lng) {
  models::PoiTip t;
  t.name = name;
  t.district = "锦江区";
  t.lat = lat;
  t.lng = lng;
  return t;
}

// Drives the picker's state without a page, on a virtual clock. Each of the caller's functions
// notes its arguments and returns a task that stays pending until the test answers or fails it by
// index, counted from 0 for each function. This lets a test choose the order in which replies
// arrive.
class Picker : public testing::Test {
 protected:
  // Can be called more than once in a test: the state is replaced, but the recorded calls and
  // reply indexes carry on.
  std::shared_ptr<MapPickerState> open(std::optional<double> lat = {}, std::optional<double> lng = {}) {
    MapPickerParams p;
    p.reverse = [this](double la, double ln) {
      namedAt.emplace_back(la, ln);
      return names.call(scope);
    };
    p.around = [this](double la, double ln) {
      aroundAt.emplace_back(la, ln);
      return around.call(scope);
    };
    p.tips = [this](std::string keyword) {
      keywords.push_back(keyword);
      return tips.call(scope);
    };
    p.city = "成都市";
    p.onCityChanged = [this](const std::string& c) { citiesTold.push_back(c); };
    p.locate = [this] { return locates.call(scope); };
    p.initialLat = lat;
    p.initialLng = lng;
    state = std::make_shared<MapPickerState>(std::move(p), store);
    state->snack.connect([this](const std::string& s) { snacks.push_back(s); });
    return state;
  }
  void advance(int ms) { kv_clock::advance(milliseconds(ms)); }
  ~Picker() override {
    if (state) state->unmount();
    // Comes after unmount, so the state is already closed when the tasks still waiting for a reply
    // are cancelled.
    scope.cancel();
  }

  // Declared first, so virtual time is in force before the other members and the state are built.
  test_loop::VirtualClock clock;
  TempDir dir;
  prefs::Store store{dir.file("prefs.sqlite")};
  CancelScope scope;
  test_loop::HandReplies<PlaceName> names;
  test_loop::HandReplies<std::vector<models::NearbyPlace>> around;
  test_loop::HandReplies<std::vector<models::PoiTip>> tips;
  test_loop::HandReplies<Pos> locates;
  std::vector<std::pair<double, double>> namedAt, aroundAt;
  std::vector<std::string> keywords, citiesTold, snacks;
  std::shared_ptr<MapPickerState> state;
};

TEST_F(Picker, StartsAtItsPointOrChengduAndNamesItWithThePlacesAround) {
  // Without a point the state starts in Chengdu. Out-of-range values are brought into range:
  // latitude 95 is clamped to 90, longitude 190 wraps to 190 - 360 = -170.
  struct Case {
    std::optional<double> lat, lng;
    LatLng want;
  } cases[] = {
      {{}, {}, LatLng(30.6598, 104.081)},
      {95.0, 190.0, LatLng(90.0, -170.0)},
      {30.25, 104.5, LatLng(30.25, 104.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want.toString());
    open(c.lat, c.lng);
    EXPECT_EQ(state->center(), c.want);
  }
  open();
  state->start();
  // The clock has not moved, so the starting point is named without the delay that camera stops
  // have.
  ASSERT_EQ(names.count(), 1u);
  // The expected pair goes through LatLng as well, because its wrapping can change the last digits
  // of 104.081.
  EXPECT_EQ(namedAt[0], (std::pair<double, double>{LatLng(30.6598, 104.081).latitude(), LatLng(30.6598, 104.081).longitude()}));
  EXPECT_TRUE(state->resolving());
  names.answer(0, {"锦江区", "春熙路"});
  EXPECT_FALSE(state->resolving());
  EXPECT_EQ(state->name(), "春熙路");
  EXPECT_EQ(state->address(), "锦江区");
  ASSERT_EQ(around.count(), 1u);
  around.answer(0, {nearbyPlace("IFS", 30.655, 104.083, 320), nearbyPlace("太古里", 30.654, 104.085, 1234)});
  EXPECT_EQ(state->nearby().size(), 2u);

  // Naming fails: the pin's point stays choosable, with the failure as its address.
  state->cameraSettled({0.0, LatLng(30.7, 104.1), 0.0, 17.0});
  advance(400);
  ASSERT_EQ(names.count(), 2u);
  // Index 1, since index 0 was the naming of the starting point.
  names.fail(1, std::make_exception_ptr(std::runtime_error("down")));
  EXPECT_EQ(state->name(), "");
  EXPECT_EQ(state->address(), "地址解析失败,可直接确认位置后手填");
  EXPECT_FALSE(state->resolving());
  EXPECT_EQ(state->nearby().size(), 2u) << "the list keeps what it held";
  // The failure text travels as the address with an empty name, so the point can still be
  // confirmed.
  EXPECT_EQ(state->result(), (PickedPlace{30.7, 104.1, "", "地址解析失败,可直接确认位置后手填"}));
}

TEST_F(Picker, CameraStopsAreDebouncedAndOnlyTheCurrentCentresNameIsShown) {
  open();
  state->cameraSettled({0.0, LatLng(30.60, 104.00), 0.0, 17.0});
  advance(300);
  state->cameraSettled({0.0, LatLng(30.61, 104.01), 0.0, 17.0});
  // The second stop restarts the delay. The first one's 400 ms would have run out 100 ms into this
  // step, so a count of 0 shows that its timer was dropped.
  advance(399);
  EXPECT_EQ(names.count(), 0u);
  advance(1);
  ASSERT_EQ(names.count(), 1u);
  EXPECT_EQ(namedAt[0], (std::pair<double, double>{30.61, 104.01}));

  // The map moved on while the name was on its way: the reply is dropped.
  state->cameraSettled({0.0, LatLng(30.62, 104.02), 0.0, 17.0});
  // The new stop has not been named yet, as its delay is still running, but moving the centre is
  // enough to make this reply stale. The state goes on resolving until the new centre's name
  // arrives.
  names.answer(0, {"武侯区", "旧地方"});
  EXPECT_EQ(state->name(), "");
  EXPECT_TRUE(state->resolving());
  advance(400);
  names.answer(1, {"青羊区", "新地方"});
  EXPECT_EQ(state->name(), "新地方");
  // A places-around reply for a centre since left is dropped too.
  state->cameraSettled({0.0, LatLng(30.63, 104.03), 0.0, 17.0});
  around.answer(0, {nearbyPlace("旧的", 30.62, 104.02, 10)});
  EXPECT_TRUE(state->nearby().empty());
}

TEST_F(Picker, SuggestionsComeFourHundredMillisecondsAfterTheLastKeystroke) {
  open();
  state->searchChanged("   ");
  advance(1000);
  EXPECT_TRUE(keywords.empty()) << "blank text asks nothing";
  state->searchChanged(" 春");
  advance(200);
  state->searchChanged(" 春熙 ");
  // 599 ms after the first keystroke but only 399 after the second, so nothing is asked yet.
  advance(399);
  EXPECT_TRUE(keywords.empty());
  advance(1);
  // One request, for the last text only, with the blanks around it removed.
  ASSERT_EQ(keywords, std::vector<std::string>{"春熙"});
  tips.answer(0, {poiTip("春熙路", 30.657, 104.0815), poiTip("春熙坊", 30.656, 104.08)});
  EXPECT_EQ(state->suggestions().size(), 2u);

  // No staleness check on suggestions: the reply that arrives last wins.
  state->searchChanged("太古");
  advance(400);
  state->searchChanged("IFS");
  advance(400);
  // Request 0 was for 春熙, 1 for 太古 and 2 for IFS. Answering 2 before 1 leaves the list with 太古里
  // although IFS was typed last.
  ASSERT_EQ(tips.count(), 3u);
  tips.answer(2, {poiTip("IFS", 30.655, 104.083)});
  tips.answer(1, {poiTip("太古里", 30.654, 104.085)});
  ASSERT_EQ(state->suggestions().size(), 1u);
  EXPECT_EQ(state->suggestions()[0].name, "太古里");
  // A failure keeps the list; blank text clears it at once.
  state->searchChanged("x");
  advance(400);
  tips.fail(3, std::make_exception_ptr(std::runtime_error("down")));
  EXPECT_EQ(state->suggestions().size(), 1u);
  // The clock is not advanced after this: clearing does not wait for the search delay.
  state->searchChanged(" ");
  EXPECT_TRUE(state->suggestions().empty());
}

TEST_F(Picker, ASuggestionMovesThePointNamesItAndListsItsSurroundings) {
  open();
  state->searchChanged("太古");
  advance(400);
  tips.answer(0, {poiTip("太古里", 30.654, 104.085)});
  // Picked beforehand so that the test can see the suggestion undo it.
  state->pick(nearbyPlace("先选的", 30.0, 104.0, 5));
  // Not awaited yet, since the checks up to the first reply concern what happens at once: the list
  // closes, the centre moves, the pick is dropped and the naming is asked for without a delay.
  auto going = state->gotoTip(state->suggestions()[0]);
  EXPECT_TRUE(state->suggestions().empty());
  EXPECT_EQ(state->center(), LatLng(30.654, 104.085));
  EXPECT_FALSE(state->picked());
  ASSERT_EQ(names.count(), 1u);
  names.answer(0, {"锦江区", "太古里"});
  around.answer(0, {nearbyPlace("方所", 30.6541, 104.0851, 60)});
  test_loop::await(std::move(going));
  EXPECT_EQ(state->name(), "太古里");
  EXPECT_EQ(state->nearby().size(), 1u);
}

TEST_F(Picker, ConfirmReturnsThePinOrThePickedPlace) {
  open(30.25, 104.5);
  state->start();
  names.answer(0, {"锦江区", "春熙路"});
  const auto ifs = nearbyPlace("IFS", 30.655, 104.083, 320);
  around.answer(0, {ifs, nearbyPlace("太古里", 30.654, 104.085, 1234)});
  EXPECT_EQ(state->confirmLabel(), "就选这里");
  // With nothing picked, the result is the centre's point with the name and address found for it.
  EXPECT_EQ(state->result(), (PickedPlace{30.25, 104.5, "春熙路", "锦江区"}));
  state->pick(ifs);
  EXPECT_TRUE(state->isPicked(ifs));
  EXPECT_EQ(state->confirmLabel(), "选「IFS」");
  // With a place picked, the result is wholly that place's, including its own coordinates, and the
  // pin at 30.25, 104.5 plays no part.
  EXPECT_EQ(state->result(), (PickedPlace{30.655, 104.083, "IFS", "IFS旁"}));
  state->pickPin();
  EXPECT_EQ(state->confirmLabel(), "就选这里");
  // Confirming works while a naming runs, with whatever the page has.
  state->cameraSettled({0.0, LatLng(31.0, 105.0), 0.0, 17.0});
  advance(400);
  EXPECT_TRUE(state->resolving());
  // The new point goes out with the previous name and address, because they stay until the running
  // naming is answered.
  EXPECT_EQ(state->result(), (PickedPlace{31.0, 105.0, "春熙路", "锦江区"}));
}

TEST_F(Picker, LocatingOnceAtATimeWithAMessageWhenItCannot) {
  open();
  auto first = state->locate();
  auto second = state->locate();
  // The second call ends at once without asking for a position, as the first is still waiting for
  // its own.
  EXPECT_TRUE(second.done());
  ASSERT_EQ(locates.count(), 1u);
  EXPECT_TRUE(state->locating());
  locates.answer(0, Pos({30.5, 104.25}));
  // The centre moves as soon as the position is known, before the new point has a name.
  EXPECT_EQ(state->center(), LatLng(30.5, 104.25));
  names.answer(0, {"双流区", "机场"});
  around.answer(0, {});
  test_loop::await(std::move(first));
  EXPECT_FALSE(state->locating());
  EXPECT_TRUE(snacks.empty());

  auto none = state->locate();
  // The lookup succeeds but has no position to give. This has its own message, apart from the one
  // for a lookup that throws, and the order of the two messages below follows the order of the
  // calls.
  locates.answer(1, Pos());
  test_loop::await(std::move(none));
  auto fails = state->locate();
  locates.fail(2, std::make_exception_ptr(std::runtime_error("no fix")));
  test_loop::await(std::move(fails));
  EXPECT_EQ(snacks, (std::vector<std::string>{"拿不到当前位置,检查一下定位权限;也可以直接搜地名",
                                              "定位失败,可以直接搜地名或拖动地图"}));
  EXPECT_FALSE(state->locating());
  EXPECT_EQ(state->center(), LatLng(30.5, 104.25));
}

TEST_F(Picker, AnotherCityIsStoredToldAndAsksAgainForTheFieldsWord) {
  open();
  state->searchChanged("春熙");
  advance(400);
  tips.answer(0, {poiTip("春熙路", 30.657, 104.0815)});
  // The second argument is the text in the search field at that moment, which is searched again in
  // the new city after the usual 400 ms.
  state->cityChanged("重庆市", "春熙");
  EXPECT_TRUE(state->suggestions().empty());
  EXPECT_EQ(citiesTold, std::vector<std::string>{"重庆市"});
  EXPECT_EQ(CityPref(store).load(), "重庆市");
  EXPECT_EQ(CityPref(store).recent(), std::vector<std::string>{"重庆市"});
  EXPECT_EQ(state->city(), "重庆市");
  advance(400);
  // The second entry is the repeat for the new city; the word itself is the same.
  EXPECT_EQ(keywords, (std::vector<std::string>{"春熙", "春熙"}));

  state->cityChanged("杭州市", "  ");
  advance(1000);
  EXPECT_EQ(keywords.size(), 2u) << "an empty field only clears the list";
}

TEST_F(Picker, AClosedPageDropsRepliesAndStopsItsTimers) {
  open();
  state->start();
  // Leaves both kinds of work open for unmount: a naming that waits for its reply and a search
  // delay that is still running.
  state->searchChanged("春熙");
  state->unmount();
  names.answer(0, {"锦江区", "春熙路"});
  advance(1000);
  EXPECT_EQ(state->name(), "");
  EXPECT_TRUE(keywords.empty());
  // Timers have to be cancelled, not merely ignored when they fire, so none may be left pending.
  EXPECT_EQ(timer::pendingVirtual(), 0u);
}

}  // namespace
