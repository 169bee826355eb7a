// The device position with the same settings for every caller, and the one position the
// merchant feed works with: always an answer, in the server's GCJ-02, with a fixed
// fallback point when the device cannot be located. This desktop has no geolocation: its
// service reports off, so the fallback comes at once; the other steps run behind the
// Geolocation interface, which tests fill.
#pragma once

#include <optional>
#include <stdexcept>
#include <utility>

#include "runtime/kv_clock.h"
#include "runtime/task.h"
#include "shared/start/permission_helper.h"

namespace locate {

enum class LocationAccuracy { lowest, low, medium, high, best };

struct LocationSettings {
  LocationAccuracy accuracy = LocationAccuracy::best;
  int distanceFilter = 0;  // metres; 0: every change
  std::optional<kv_clock::Duration> timeLimit;
};

enum class LocationPermission { denied, deniedForever, whileInUse, always };

// A device fix (WGS-84).
struct Position {
  double latitude = 0;
  double longitude = 0;
};

// The platform's geolocation failed (service off, no permission, no fix in time).
class LocationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the app needs of the platform's geolocation.
class Geolocation {
 public:
  virtual ~Geolocation() = default;
  virtual Task<bool> serviceEnabled() = 0;
  virtual Task<LocationPermission> checkPermission() = 0;
  virtual Task<LocationPermission> requestPermission() = 0;
  // One fix with these settings; fails with LocationError.
  virtual Task<Position> currentPosition(LocationSettings settings) = 0;
  // The platform's last known fix, when it keeps one (none on this desktop).
  virtual Task<std::optional<Position>> lastKnownPosition() { co_return std::nullopt; }
};

// The platform's geolocation (on this desktop: a service that is always off).
Geolocation& geolocation();
#ifdef KV_TEST_HOOKS
// Tests fill the platform's side; null brings the desktop's back.
void setGeolocationForTests(Geolocation* g);
#endif

LocationSettings deviceLocationSettings(LocationAccuracy accuracy, std::optional<kv_clock::Duration> timeLimit);

// The platform's current position with these settings. Fails as the platform fails, and
// with LocationError when the time limit passes first.
Task<Position> deviceCurrentPosition(LocationAccuracy accuracy = LocationAccuracy::best,
                                     std::optional<kv_clock::Duration> timeLimit = std::nullopt);

struct MyLocation {
  double lat = 0;
  double lng = 0;
  bool real = false;  // the device's position, not the fallback point
  bool operator==(const MyLocation&) const = default;
};

inline constexpr MyLocation kFallbackLocation{30.6612, 104.0823, false};
inline constexpr auto kLocateLimit = std::chrono::seconds(6);

// The device position in GCJ-02, or the fallback point; never fails. With a `context`,
// the location rationale is explained from that screen before the platform asks, and a
// screen that has gone gets the fallback.
Task<MyLocation> resolveMyLocation(std::optional<PermissionRationale::Asker> context = std::nullopt);

// The platform's last known fix as (latitude, longitude), as it reports it: no prompt,
// no fresh fix, no conversion; none when it keeps none or fails.
Task<std::optional<std::pair<double, double>>> lastKnownLatLng();
// The device's current position as it reports it, after checking the permission and
// asking once when it is denied; none when still denied, denied for good, or no fix.
Task<std::optional<std::pair<double, double>>> permittedPosition();

}  // namespace locate
