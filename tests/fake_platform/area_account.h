// The fake platform's account services (see area_account.cc).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_account {

struct Model {
  std::vector<nlohmann::json> pushDevices;
  std::vector<nlohmann::json> events;
  nlohmann::json config = {
      {"copy", nlohmann::json::object()}, {"features", nlohmann::json::object()}, {"marketing", true}};
  nlohmann::json channels = {{"enabled", {"food", "voucher"}}};
  // user id → a brief to answer as it stands (else the credit record's score and level)
  std::map<int64_t, nlohmann::json> credit;
};

}  // namespace area_account
