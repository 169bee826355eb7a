/*
 * Finds the device position through whichever Geolocation is in effect. resolveMyLocation runs the
 * full chain of service, permission, rationale and timed fix, converts the result to GCJ-02 and
 * turns failures into the fallback point. permittedPosition and lastKnownLatLng return raw
 * coordinates and report failure as an empty value. Both paths to a fresh fix go through
 * deviceCurrentPosition.
 */
#include "shared/start/locate.h"

#include <glib.h>

#include "runtime/timer.h"
#include "shared/maps/coord_utils.h"

namespace locate {

namespace {

// No geolocation service exists on this desktop.
class DesktopGeolocation : public Geolocation {
 public:
  Task<bool> serviceEnabled() override { co_return false; }
  Task<LocationPermission> checkPermission() override { co_return LocationPermission::denied; }
  Task<LocationPermission> requestPermission() override { co_return LocationPermission::denied; }
  Task<Position> currentPosition(LocationSettings) override {
    throw LocationError("定位服务未开启");
    // Never reached, but a co_return makes this a coroutine, so the error travels in the task
    // instead of leaving the call itself.
    co_return Position{};
  }
};

// Holds a borrowed pointer; null means the desktop's own service.
Geolocation*& installed() {
  static Geolocation* g = nullptr;
  return g;
}

// Settles `done` with the platform's answer (value or failure).
Task<void> forward(Task<Position> fix, Completer<Position> done) {
  try {
    done.complete(co_await fix);
  } catch (...) {
    done.fail(std::current_exception());
  }
}

bool granted(LocationPermission p) { return p == LocationPermission::whileInUse || p == LocationPermission::always; }

Task<MyLocation> locate(std::optional<PermissionRationale::Asker> context) {
  Geolocation& geo = geolocation();
  if (!co_await geo.serviceEnabled()) co_return kFallbackLocation;
  LocationPermission permission = co_await geo.checkPermission();
  // Only denied leads to a question. deniedForever skips the block and ends at the granted check
  // with the fallback.
  if (permission == LocationPermission::denied) {
    if (context) {
      // The screen may have closed during the awaits above, and the rationale needs it.
      if (!context->mounted()) co_return kFallbackLocation;
      if (!co_await PermissionRationale::ensure(*context, AppPermissionKind::location)) co_return kFallbackLocation;
    }
    permission = co_await geo.requestPermission();
  }
  if (!granted(permission)) co_return kFallbackLocation;
  const Position fix = co_await deviceCurrentPosition(LocationAccuracy::high, kLocateLimit);
  const auto [lat, lng] = coord_utils::wgs84ToGcj02(fix.latitude, fix.longitude);
  co_return MyLocation{lat, lng, true};
}

}  // namespace

Geolocation& geolocation() {
  static DesktopGeolocation desktop;
  Geolocation* g = installed();
  return g != nullptr ? *g : desktop;
}

#ifdef KV_TEST_HOOKS
void setGeolocationForTests(Geolocation* g) { installed() = g; }
#endif

LocationSettings deviceLocationSettings(LocationAccuracy accuracy, std::optional<kv_clock::Duration> timeLimit) {
  LocationSettings s;
  s.accuracy = accuracy;
  s.distanceFilter = 0;
  s.timeLimit = timeLimit;
  return s;
}

Task<Position> deviceCurrentPosition(LocationAccuracy accuracy, std::optional<kv_clock::Duration> timeLimit) {
  const LocationSettings settings = deviceLocationSettings(accuracy, timeLimit);
  Completer<Position> done;
  detach(forward(geolocation().currentPosition(settings), done));
  timer::Handle limit;
  // A request that has already settled, with a fix or an error, needs no timer. When the limit
  // fires first, the platform's request is not cancelled; only the wait for it ends.
  if (timeLimit && !done.isCompleted()) {
    // The platform's own limit may not hold: the first of the fix and the limit wins.
    limit = timer::after(*timeLimit, [done]() mutable {
      done.fail(std::make_exception_ptr(LocationError("定位超时")));
    });
  }
  co_return co_await done;
}

Task<MyLocation> resolveMyLocation(std::optional<PermissionRationale::Asker> context) {
  try {
    co_return co_await locate(std::move(context));
  } catch (const std::exception& e) {
    g_debug("locate: falling back to the default point: %s", e.what());
  }
  co_return kFallbackLocation;
}

Task<std::optional<std::pair<double, double>>> lastKnownLatLng() {
  try {
    Task<std::optional<Position>> asked = geolocation().lastKnownPosition();
    const std::optional<Position> p = co_await std::move(asked);
    if (!p) co_return std::nullopt;
    co_return std::make_pair(p->latitude, p->longitude);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Skips the service check and sets no time limit, so it waits as long as the platform takes. On
// this desktop both permission calls answer denied and it returns none before asking for a fix.
Task<std::optional<std::pair<double, double>>> permittedPosition() {
  try {
    Geolocation& geo = geolocation();
    Task<LocationPermission> checking = geo.checkPermission();
    LocationPermission perm = co_await std::move(checking);
    if (perm == LocationPermission::denied) {
      Task<LocationPermission> asking = geo.requestPermission();
      perm = co_await std::move(asking);
    }
    if (perm == LocationPermission::denied || perm == LocationPermission::deniedForever) co_return std::nullopt;
    Task<Position> fix = deviceCurrentPosition();
    const Position p = co_await std::move(fix);
    co_return std::make_pair(p.latitude, p.longitude);
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace locate
