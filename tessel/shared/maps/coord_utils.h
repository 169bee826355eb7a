// Coordinate systems of Chinese maps and the distance labels the screens show.
// Device fixes are WGS-84; the server and maps use GCJ-02; Baidu wants BD-09.
#pragma once

#include <string>
#include <utility>

namespace coord_utils {

// (latitude, longitude).
using LatLngPair = std::pair<double, double>;

// GCJ-02 of a WGS-84 point; unchanged outside the China box.
LatLngPair wgs84ToGcj02(double lat, double lng);
// BD-09 of a GCJ-02 point (every point is converted).
LatLngPair gcj02ToBd09(double lat, double lng);
// Great-circle distance in metres on a sphere of radius 6371 km.
double distanceMeters(double lat1, double lng1, double lat2, double lng2);
// "850 米" below 1000 m, else "1.5 公里" (one decimal, exact halves up).
std::string distanceLabel(double metres);
// "850m", "1.5km".
std::string distanceLabelShort(double metres);

}  // namespace coord_utils
