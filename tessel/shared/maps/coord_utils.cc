/*
 * Converts points from WGS-84 to GCJ-02 and from there to BD-09, measures distances on a sphere
 * and formats them as labels. The functions keep no state; a device fix meant for BD-09 has to
 * pass through both conversions in that order.
 */
#include "shared/maps/coord_utils.h"

#include <cmath>

#include "runtime/num_format.h"

namespace coord_utils {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kA = 6378245.0;
constexpr double kEe = 0.00669342162296594323;
// kA * (1 - kEe), worked out in advance, so it has to change with either of them.
constexpr double kAOneMinusEe = 6335552.717000426;
// kPi * 3000 / 180.
constexpr double kXPi = 52.35987755982988;
// Twice the radius of 6371 km.
constexpr double kEarthDiameter = 12742000.0;

// A plain rectangle, so places beyond the border but inside it count as China; its edges do too.
bool outsideChina(double lat, double lng) {
  return lng < 72.004 || lng > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

// Each "× 2/3" is a multiplication by 2 and then a division by 3, as published.
double transformLat(double x, double y) {
  // x is negative west of 105° E, hence fabs under the root.
  double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y * kPi / 3.0)) * 2.0 / 3.0;
  r += (160.0 * std::sin(y * kPi / 12.0) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
  return r;
}

double transformLng(double x, double y) {
  double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x * kPi / 3.0)) * 2.0 / 3.0;
  r += (150.0 * std::sin(x * kPi / 12.0) + 300.0 * std::sin(x * kPi / 30.0)) * 2.0 / 3.0;
  return r;
}

// The kilometre branch is chosen on the unrounded value: 999.6 m reads "1000 米".
std::string label(double metres, const char* m, const char* km) {
  if (metres >= 1000) return num_format::fixed(metres / 1000, 1) + km;
  return num_format::fixed(metres, 0) + m;
}

}  // namespace

LatLngPair wgs84ToGcj02(double lat, double lng) {
  if (outsideChina(lat, lng)) return {lat, lng};
  // The formulas take offsets from 35° N, 105° E: latitude 39.9, longitude 116.4 gives x = 11.4, y
  // = 4.9.
  const double x = lng - 105.0, y = lat - 35.0;
  double dLat = transformLat(x, y);
  double dLng = transformLng(x, y);
  const double radLat = lat / 180.0 * kPi;
  double magic = std::sin(radLat);
  magic = 1 - kEe * magic * magic;
  const double sqrtMagic = std::sqrt(magic);
  // Turns metres into degrees, here by the ellipsoid's radius along the meridian, below by that of
  // the circle of latitude.
  dLat = (dLat * 180.0) / ((kAOneMinusEe) / (magic * sqrtMagic) * kPi);
  dLng = (dLng * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
  return {lat + dLat, lng + dLng};
}

LatLngPair gcj02ToBd09(double lat, double lng) {
  // Treats the point as a length and an angle, shifts each by a small wave, then adds a fixed
  // offset.
  const double z = std::sqrt(lng * lng + lat * lat) + 0.00002 * std::sin(lat * kXPi);
  const double theta = std::atan2(lat, lng) + 0.000003 * std::cos(lng * kXPi);
  return {z * std::sin(theta) + 0.006, z * std::cos(theta) + 0.0065};
}

double distanceMeters(double lat1, double lng1, double lat2, double lng2) {
  const double s1 = std::sin((lat2 - lat1) * kPi / 180 / 2);
  const double s2 = std::sin((lng2 - lng1) * kPi / 180 / 2);
  const double h = s1 * s1 + std::cos(lat1 * kPi / 180) * std::cos(lat2 * kPi / 180) * s2 * s2;
  // The haversine formula's factor 2 is already in the diameter.
  return std::asin(std::sqrt(h)) * kEarthDiameter;
}

std::string distanceLabel(double metres) { return label(metres, " 米", " 公里"); }
std::string distanceLabelShort(double metres) { return label(metres, "m", "km"); }

}  // namespace coord_utils
