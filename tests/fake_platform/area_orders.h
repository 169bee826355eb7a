// The orders area's model: food and errand orders with their events, refunds, messages,
// after-sale cases, reviews, rider positions, food-safety cases and appeals. Orders are
// made from the shops area's menus.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"

namespace area_orders {

using json = nlohmann::json;

struct Model {
  std::map<std::string, json> orders;  // order_no → order (with user_id)
  std::map<std::string, std::vector<json>> orderEvents, refunds, messages;
  std::map<std::string, json> afterSales, reviews, riderPositions, foodSafety;
  std::vector<json> appeals, foodSafetyReports;
  // Fixed replies of an order's cancel quote and self-refund check, in place of the
  // ones worked out from its state (seed shapes and tests).
  std::map<std::string, json> cancelQuotes, refundChecks;
  // The group chat's archive switched by a test, before the 24 hours after delivery.
  std::map<std::string, bool> chatReadonly;
  int64_t seq = 0;  // order numbers
};

// A message of the merchant or the rider in an order's group chat; a private one is seen
// by the customer and the sender only.
void postToOrderChat(fake::FakePlatform& p, const std::string& orderNo, const std::string& from,
                     const std::string& kind, const std::string& content, bool isPrivate = false);
// The group chat's reply for the order's customer: messages, members, order, readonly, title.
json orderChatFor(fake::FakePlatform& p, const std::string& orderNo);

// Stores an order of `userId` at shop `merchantId` with one line per (dish, quantity) and
// returns its number. Prices come from the shop's menu.
std::string addOrder(fake::FakePlatform& p, int64_t userId, int64_t merchantId,
                     const std::vector<std::pair<int64_t, int64_t>>& lines, const std::string& status = "paid");
// The order named by the request's {no} when it is the signed-in user's, else 404.
json& ownedOrder(fake::FakePlatform& p, fake::Request& req);
// The cancel quote of an order as it stands: the stage, who keeps what, the refund.
json cancelQuote(const Model& m, const json& order);

}  // namespace area_orders
