// The fake platform's personal video lists (coins ledger and daily coins; the rest of the
// lists live in area_video's model).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"

namespace area_video_me {

struct Model {
  std::map<int64_t, std::vector<nlohmann::json>> ledger;  // user → entries, newest first
  std::set<std::pair<int64_t, std::string>> claimed;      // (user, local date) of each daily coin
};

// The fake's local date ("2025-03-07"): one daily coin a user and date.
std::string today();

}  // namespace area_video_me
