// Mini-app records of the fake service (their model lives in area_miniapps_service.h).
#pragma once

#include <string>

#include "fake_platform.h"

namespace area_mini_apps {

// A mini-app's detail record, online and available, with every key the client reads.
nlohmann::json app(const std::string& appid, const std::string& name, const std::string& icon,
                   const std::string& kind = "app", const std::string& category = "tools");

}  // namespace area_mini_apps
