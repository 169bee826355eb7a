/*
 * Reads the few shop fields the card needs and finds the viewer's position. knownLocation tries
 * the cache, then the permission, the last known fix and finally a fresh one, and stores what it
 * found for later callers. The cache is shared by the whole process.
 */
#include "app/video/widgets/shop_place.h"

#include <cmath>

#include "runtime/cancel_scope.h"
#include "runtime/kv_clock.h"
#include "runtime/num_format.h"
#include "shared/maps/coord_utils.h"
#include "shared/start/locate.h"

namespace shop_card {

namespace {

struct Cached {
  // Already converted, so a cache hit needs no further work.
  std::pair<double, double> at;
  kv_clock::WallTime when;
};
std::optional<Cached>& cache() {
  static std::optional<Cached> c;
  return c;
}
constexpr auto kFresh = std::chrono::seconds(300);

std::optional<double> number(const video::Json& shop, const char* key) {
  const video::Json& v = chat::lenient::at(shop, key);
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

}  // namespace

std::string ratePct(double rate) {
  // Rounds in tenths of a percent: 0.0496 gives 49.6, then 50, then 5.0, which prints as "5".
  const double p = std::round(rate * 1000) / 10;
  if (p == std::floor(p)) return std::to_string(static_cast<int64_t>(p));
  return num_format::fixed(p, 1);
}

std::optional<double> shopRate(const video::Json& shop) { return number(shop, "commission_rate"); }

std::optional<std::pair<double, double>> shopPlace(const video::Json& shop) {
  const auto lat = number(shop, "lat"), lng = number(shop, "lng");
  if (!lat || !lng) return std::nullopt;
  return std::make_pair(*lat, *lng);
}

int64_t shopId(const video::Json& shop) { return chat::lenient::intOnly(chat::lenient::at(shop, "id")).value_or(0); }

Task<std::optional<std::pair<double, double>>> knownLocation() {
  // A fresh entry answers before the permission is looked at.
  if (cache() && kv_clock::now() - cache()->when < kFresh) co_return cache()->at;
  try {
    locate::Geolocation& geo = locate::geolocation();
    const locate::LocationPermission perm = co_await geo.checkPermission();
    if (perm != locate::LocationPermission::always && perm != locate::LocationPermission::whileInUse)
      co_return std::nullopt;
    std::optional<locate::Position> fix;
    try {
      fix = co_await geo.lastKnownPosition();
    } catch (const std::exception&) {
      fix.reset();  // a failed last fix counts as none
    }
    if (!fix) {
      Task<locate::Position> asking =
          locate::deviceCurrentPosition(locate::LocationAccuracy::low, std::chrono::seconds(5));
      fix = co_await std::move(asking);
    }
    const auto gcj = coord_utils::wgs84ToGcj02(fix->latitude, fix->longitude);
    // Only a successful fix is stored, so after a failure the next call tries again.
    cache() = Cached{gcj, kv_clock::now()};
    co_return gcj;
  } catch (const Cancelled&) {
    // Cancellation arriving here is passed on, not turned into "no position" by the broader
    // handler below.
    throw;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

void forgetLocationForTests() { cache().reset(); }

}  // namespace shop_card
