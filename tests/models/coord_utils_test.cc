/*
 * Pins the coordinate shifts, the distance formula and the distance labels to worked values.
 */
#include "shared/maps/coord_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(CoordUtils, WorkedTransforms) {
  // The tolerance of 5e-7 degrees is about 5 cm of latitude, against shifts here of hundreds of
  // metres.
  auto [lat, lng] = coord_utils::wgs84ToGcj02(30.6598, 104.081);
  EXPECT_NEAR(lat, 30.657396, 5e-7);
  EXPECT_NEAR(lng, 104.083530, 5e-7);
  auto [blat, blng] = coord_utils::gcj02ToBd09(30.6598, 104.081);
  EXPECT_NEAR(blat, 30.665630, 5e-7);
  EXPECT_NEAR(blng, 104.087550, 5e-7);
}

TEST(CoordUtils, ChinaBox) {
  // Compares bits rather than values, because -0.0 == 0.0 would hide a lost sign on an untouched
  // point.
  auto same = [](double lat, double lng) {
    auto [a, b] = coord_utils::wgs84ToGcj02(lat, lng);
    return std::memcmp(&a, &lat, sizeof a) == 0 && std::memcmp(&b, &lng, sizeof b) == 0;
  };
  EXPECT_TRUE(same(48.8566, 2.3522));
  EXPECT_TRUE(same(0.8292, 104.0));
  EXPECT_TRUE(same(-0.0, 200.0));
  EXPECT_FALSE(same(30.0, 72.004));   // bounds are inside
  EXPECT_FALSE(same(55.8271, 120.0));
  EXPECT_FALSE(same(30.6598, 104.081));
}

TEST(CoordUtils, Distances) {
  // One degree on the equator is diameter times pi / 360, about 111195 m.
  EXPECT_DOUBLE_EQ(coord_utils::distanceMeters(0, 0, 0, 1), 12742000.0 * 3.141592653589793 / 360);
  EXPECT_DOUBLE_EQ(coord_utils::distanceMeters(30.1, 104.2, 30.3, 104.0), coord_utils::distanceMeters(30.3, 104.0, 30.1, 104.2));
  EXPECT_EQ(coord_utils::distanceMeters(30.1, 104.2, 30.1, 104.2), 0.0);
}

TEST(CoordUtils, Labels) {
  // The unit is chosen before rounding, so 999.6 reads 1000 metres and not 1.0 km. 1250 is an
  // exact tie and goes up to 1.3.
  const std::vector<std::tuple<double, const char*, const char*>> table{
      {999.4, "999 米", "999m"},       {999.6, "1000 米", "1000m"},   {1000, "1.0 公里", "1.0km"},
      {0, "0 米", "0m"},               {849.5, "850 米", "850m"},     {1500, "1.5 公里", "1.5km"},
      {1049, "1.0 公里", "1.0km"},     {1250, "1.3 公里", "1.3km"},   {12345, "12.3 公里", "12.3km"},
      {12, "12 米", "12m"},            {1050, "1.1 公里", "1.1km"}};
  for (const auto& [m, label, shortLabel] : table) {
    EXPECT_EQ(coord_utils::distanceLabel(m), label) << m;
    EXPECT_EQ(coord_utils::distanceLabelShort(m), shortLabel) << m;
  }
}

}  // namespace
