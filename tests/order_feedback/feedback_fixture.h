// The seeded fake platform with the demo user signed in, and fresh orders of that user.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "area_auth.h"
#include "area_orders.h"
#include "area_shops.h"
#include "support/signed_in.h"

class FeedbackTest : public PlatformTest {
 protected:
  FeedbackTest();
  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  // A new order of the demo user in `status`; `extra` keys are merged into it.
  std::string addOrder(const std::string& status, const nlohmann::json& extra = nlohmann::json::object());
  // The body of the last request to `path`.
  std::string lastBody(const std::string& method, const std::string& path) const;
  int64_t demo = 0;
};
