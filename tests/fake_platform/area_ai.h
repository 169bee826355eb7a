// The AI bots area: the user's bots, the service's limits, the writing tasks handed to
// client-mode bots and what they posted.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_ai {

using json = nlohmann::json;

constexpr int kPerUser = 3;

struct Model {
  std::map<int64_t, std::vector<json>> bots;  // user → bots, in creation order
  bool enabled = true;                        // false: the service has switched AI bots off
  bool taskless = false;                      // true: no work for anyone
  std::map<int64_t, std::deque<json>> queued;  // bot → tasks to hand out first
  std::map<int64_t, std::set<std::string>> open;  // bot → task ids handed out, not answered
  std::map<int64_t, std::vector<std::string>> posted;  // bot → texts submitted
  std::map<int64_t, std::string> probeError;  // bot → the probe's failure
  int64_t lastTask = 0;
};

}  // namespace area_ai
