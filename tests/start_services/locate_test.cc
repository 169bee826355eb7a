// Device location: the desktop's service is off, so the fallback point comes at once;
// behind a filled geolocation the rationale, the platform's request, the 6 s limit and
// the conversion to GCJ-02 run.
#include "shared/start/locate.h"
#include "runtime/prefs.h"
#include "runtime/timer.h"
#include "shared/maps/coord_utils.h"
#include "start_support.h"

namespace {

using namespace std::chrono_literals;
using locate::LocationPermission;
using locate::MyLocation;

// Each answer comes from a plain field, so a test can change the device between two runs on the
// same object. The counters show how far a resolve got: a case that must stop early is checked by
// a step that was never reached, not only by the point returned.
class FakeGeolocation : public locate::Geolocation {
 public:
  bool service = true;
  // What the platform reports before anyone is asked; `requested` is what it says after its own
  // prompt. They are kept apart so a case can start denied and end granted, or the other way
  // round.
  LocationPermission checked = LocationPermission::whileInUse;
  LocationPermission requested = LocationPermission::whileInUse;
  bool answers = true;  // false: the fix never comes
  int requests = 0, fixes = 0;
  std::optional<locate::LocationSettings> settings;

  // A fix still owed ends with the platform.
  ~FakeGeolocation() override { never_.fail(std::make_exception_ptr(locate::LocationError("gone"))); }

  Task<bool> serviceEnabled() override { co_return service; }
  Task<LocationPermission> checkPermission() override { co_return checked; }
  Task<LocationPermission> requestPermission() override {
    ++requests;
    co_return requested;
  }
  Task<locate::Position> currentPosition(locate::LocationSettings s) override {
    ++fixes;
    settings = s;
    // The count and the settings are recorded before this wait, so a test can read them even when
    // no fix comes. The coroutine stays suspended here until the destructor fails `never_`.
    if (!answers) co_await never_;
    co_return locate::Position{30.65, 104.06};
  }

 private:
  Completer<void> never_;
};

class Locate : public StartTest {
 protected:
  // The fakes are locals of the test bodies and are gone by the time this runs, so the pointer to
  // them must not stay registered.
  ~Locate() override { locate::setGeolocationForTests(nullptr); }
  // An asking screen that says no (or yes) to the rationale, or that has gone.
  PermissionRationale::Asker asker(bool agree, bool mounted = true) {
    // The first callback tells whether the screen is still there, the second stands in for the
    // dialog. Each title is recorded before the answer, so `asked` counts the dialogs shown
    // whether they were agreed to or not.
    return {[mounted] { return mounted; }, [this, agree](PermissionCopy copy) -> Task<bool> {
              asked.push_back(copy.title);
              co_return agree;
            }};
  }
  std::vector<std::string> asked;
};

TEST_F(Locate, OnThisDesktopTheFallbackComesAtOnceAndAFixFails) {
  Task<MyLocation> t = locate::resolveMyLocation(asker(true));
  ASSERT_TRUE(t.done());  // no main loop turn: nothing was asked
  EXPECT_EQ(test_loop::await(std::move(t)), (MyLocation{30.6612, 104.0823, false}));
  EXPECT_TRUE(asked.empty());
  EXPECT_THROW(test_loop::await(locate::deviceCurrentPosition()), locate::LocationError);
}

TEST_F(Locate, FollowsTheServicePermissionAndRationale) {
  FakeGeolocation geo;
  locate::setGeolocationForTests(&geo);
  // The same point the fake returns, put through the same conversion, so the comparison below can
  // be exact.
  const auto [lat, lng] = coord_utils::wgs84ToGcj02(30.65, 104.06);
  const MyLocation device{lat, lng, true};
  const MyLocation fallback = locate::kFallbackLocation;
  // The two counts tell apart cases that end at the same point. "rationale agreed" starts denied,
  // shows one dialog, asks the platform once and gets the device's point (1, 1); "rationale
  // declined" shows the dialog but never reaches the platform (0, 1).
  struct Case {
    const char* what;
    bool service;
    LocationPermission checked, requested;
    std::optional<bool> agree;  // a context that agrees or not; none: no context
    bool mounted;
    MyLocation expect;
    int requests;
    size_t asked;
  } cases[] = {
      {"service off", false, LocationPermission::denied, LocationPermission::whileInUse, true, true, fallback, 0, 0},
      {"granted before", true, LocationPermission::always, LocationPermission::denied, true, true, device, 0, 0},
      {"rationale declined", true, LocationPermission::denied, LocationPermission::whileInUse, false, true, fallback, 0, 1},
      {"rationale agreed", true, LocationPermission::denied, LocationPermission::whileInUse, true, true, device, 1, 1},
      {"screen gone", true, LocationPermission::denied, LocationPermission::whileInUse, true, false, fallback, 0, 0},
      {"no context asks the platform", true, LocationPermission::denied, LocationPermission::whileInUse, std::nullopt,
       true, device, 1, 0},
      {"refused by the platform", true, LocationPermission::denied, LocationPermission::denied, std::nullopt, true,
       fallback, 1, 0},
      {"denied for good", true, LocationPermission::deniedForever, LocationPermission::whileInUse, true, true, fallback,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An agreed rationale is stored under this key and would keep the dialog from showing in the
    // cases after it.
    prefs::instance().remove("perm_rationale_v1_location");
    asked.clear();
    geo.service = c.service;
    geo.checked = c.checked;
    geo.requested = c.requested;
    geo.requests = 0;
    std::optional<PermissionRationale::Asker> context;
    // Without an answer in the case the context stays empty, which is different from a context
    // whose screen has gone: the first still asks the platform, the second gives the fallback.
    if (c.agree) context = asker(*c.agree, c.mounted);
    EXPECT_EQ(test_loop::await(locate::resolveMyLocation(context)), c.expect);
    EXPECT_EQ(geo.requests, c.requests);
    EXPECT_EQ(asked.size(), c.asked);
    if (c.asked) {
      EXPECT_EQ(asked[0], "需要使用定位权限");
    }
  }
  // Left by the last case that got as far as a fix; it is empty if none did, hence the assert
  // before the reads.
  ASSERT_TRUE(geo.settings);
  EXPECT_EQ(geo.settings->accuracy, locate::LocationAccuracy::high);
  EXPECT_EQ(geo.settings->distanceFilter, 0);
  EXPECT_EQ(geo.settings->timeLimit, std::chrono::duration_cast<kv_clock::Duration>(6s));
}

TEST_F(Locate, AFixSlowerThanSixSecondsGivesTheFallback) {
  // Declared before the resolve starts so that the limit runs on virtual time, and before `geo` so
  // that the owed fix is failed while the clock still exists.
  test_loop::VirtualClock clock;
  FakeGeolocation geo;
  geo.answers = false;
  locate::setGeolocationForTests(&geo);
  Task<MyLocation> t = locate::resolveMyLocation();
  // 5900 ms is just short of the limit; the next 100 ms make exactly 6000, and the task must be
  // done without a further turn of the loop.
  kv_clock::advance(5900ms);
  EXPECT_FALSE(t.done());
  kv_clock::advance(100ms);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(test_loop::await(std::move(t)), locate::kFallbackLocation);
  // The limit's timer must not outlive the resolve it belonged to.
  EXPECT_EQ(timer::pendingVirtual(), 0u);
}

}  // namespace
