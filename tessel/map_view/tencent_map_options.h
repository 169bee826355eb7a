// The native map's option set. Only touching points of interest varies in this app;
// the rest is fixed.
#pragma once

#include "map_view/types/lat_lng.h"

namespace map_view {

struct TencentMapOptions {
  bool touchPoiEnabled = false;

  // All eleven options with their values.
  json toMap() const;
  // The options that differ in `next`, with next's values; empty when none does.
  static json updatesMap(const TencentMapOptions& previous, const TencentMapOptions& next);
};

}  // namespace map_view
