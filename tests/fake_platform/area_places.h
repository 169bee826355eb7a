// The places area's model: the users' address books and the geographic data.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "fake_platform.h"

namespace area_places {

using json = nlohmann::json;

struct Model {
  std::map<int64_t, json> addresses;  // id → address (with user_id)
  std::vector<json> places;           // name, district, city, lat, lng
  json cities = json::object();       // the catalogue
};

}  // namespace area_places
