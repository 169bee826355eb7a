// Orders of a signed-in user on the fake platform, made from one shop's menu.
#pragma once

#include "area_order_live.h"
#include "area_orders.h"
#include "area_shops.h"
#include "support/signed_in.h"

class OrdersTest : public SignedInTest {
 protected:
  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  // A new order of the user in `status`; `extra` keys are merged into it.
  std::string addOrder(const std::string& status, const nlohmann::json& extra = nlohmann::json::object());
  // Requests to `path` since the last clearRequests().
  size_t count(const std::string& method, const std::string& path) const {
    return fp.requestsTo(method, path).size();
  }
};
