// The service area's model: mini-apps and what they keep per user, support tickets and
// FAQ, announcements and the credit rules.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_miniapps_service {

using json = nlohmann::json;

struct Model {
  // Mini-apps (routes and seed in area_mini_apps.cc).
  std::map<std::string, json> miniApps;                        // appid → detail, "me" left out
  std::map<int64_t, std::map<std::string, json>> miniAppData;  // user → appid → data item
  std::map<int64_t, std::set<std::string>> miniAppStars;       // user → starred appids
  std::vector<json> miniAppReports;                            // as received, with "user_id"
  std::map<int64_t, std::vector<json>> tickets;                // user → support tickets
  std::vector<json> faq, announcements;
  std::map<std::string, json> transparency;  // "credit" → rules
  std::map<std::string, json> creditRules;   // role → the credit score's explanation
  std::map<int64_t, json> creditRecords;         // user → the GET /credit/me reply
};

// The user's credit record: the one planted in the model, else a fresh account's.
json creditRecordOf(fake::FakePlatform& p, int64_t user);

// The demo user's credit record: deductions of each appeal way, an excluded one, three levels.
json demoCreditRecord();

}  // namespace area_miniapps_service
