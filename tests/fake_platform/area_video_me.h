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

// Changes the user's coin balance by `delta` and puts the entry on top of the ledger with
// the balance after it; `video` ({"vid", "title"}) names the video of a coin given or got.
void book(fake::FakePlatform& p, int64_t uid, int64_t delta, const std::string& reason, const std::string& at,
          const nlohmann::json& video = nullptr, const std::string& label = "");
// After entries were booked out of time order (the seed): the ledger newest first, each
// entry with the balance after it, the last one's the balance the user has.
void settleLedger(fake::FakePlatform& p, int64_t uid);

}  // namespace area_video_me
