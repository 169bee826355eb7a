// The in-memory model of the shop, order, place, stay, voucher, mini-app and service
// areas. Records are kept as the JSON the server sends; helpers build them so tests and
// seed data share one shape.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace commerce {

using json = nlohmann::json;

struct Model {
  std::map<int64_t, json> merchants;                 // id → shop
  std::map<int64_t, std::vector<json>> dishes;       // shop id → menu
  std::map<int64_t, std::vector<json>> shopReviews;  // shop id → reviews
  std::map<std::pair<int64_t, int64_t>, json> carts; // (user, shop) → items
  std::map<int64_t, std::vector<int64_t>> favorites; // user → shop ids
  std::map<int64_t, std::vector<json>> shopCoupons;  // shop id → coupons
  std::map<std::string, json> groupCarts;            // code → cart
  std::map<int64_t, json> queueTickets;              // ticket id → ticket (with user_id)
  std::map<std::string, json> orders;                // order_no → order (with user_id)
  std::map<std::string, std::vector<json>> orderEvents, refunds, messages;
  std::map<std::string, json> afterSales, reviews, riderPositions, foodSafety;
  std::vector<json> appeals, foodSafetyReports;
  std::map<int64_t, std::vector<json>> coupons;      // user → coupons
  std::map<int64_t, json> addresses;                 // id → address (with user_id)
  std::vector<json> places;                          // name, district, city, lat, lng
  json cities = json::object();                      // the catalogue
  std::map<int64_t, json> hotels;                    // id → detail with rooms
  std::map<std::string, json> stayOrders;            // order_no → booking (with user_id)
  std::map<std::string, json> stayReviews, stayAfterSales;
  std::map<int64_t, json> voucherDeals;
  std::map<std::string, json> voucherTickets;        // purchase_no → ticket (with user_id)
  std::map<std::string, json> miniApps;              // appid → detail
  std::map<int64_t, std::map<std::string, json>> miniAppData;  // user → appid → data item
  std::map<int64_t, std::vector<json>> tickets;      // user → support tickets
  std::vector<json> faq, announcements;
  std::map<std::string, json> transparency;          // dataset → map
  std::vector<json> ledgerAnchors;
  std::map<std::string, json> ledgerDays;
  std::map<int64_t, std::vector<json>> aiBots;       // user → bots
  int64_t seq = 0;                                    // order numbers
};

// A shop with every key the client reads; `extra` overrides.
json makeMerchant(int64_t id, const std::string& name, double lat, double lng, const json& extra = json::object());
// A dish of shop `merchantId`.
json makeDish(int64_t id, int64_t merchantId, const std::string& name, int64_t priceCents,
              const json& extra = json::object());
// Stores an order of `userId` at shop `merchantId` with one line per (dish, quantity) and
// returns its number. Prices come from the menu.
std::string addOrder(fake::FakePlatform& p, int64_t userId, int64_t merchantId,
                     const std::vector<std::pair<int64_t, int64_t>>& lines, const std::string& status = "paid");
// The order of the signed-in user, else HttpError 404 (another user's order is not found).
// The record under `key` when it belongs to `me`; another user's answers 404 exactly as a
// missing one does, so ids of others cannot be probed.
template <class Map>
json& ownedBy(const fake::User& me, Map& all, const typename Map::key_type& key, const char* missing) {
  auto it = all.find(key);
  if (it == all.end() || it->second["user_id"] != me.id) throw fake::HttpError(404, missing);
  return it->second;
}
json& ownedOrder(fake::FakePlatform& p, fake::Request& req);
// The id of the demo user the seed data belongs to (created on first use).
int64_t demoUser(fake::FakePlatform& p);
// "2025-03-07T09:05:00" for now plus `minutes`, local time.
std::string stamp(int minutes = 0);
// The request body, which must be a JSON object (400 otherwise).
json objectBody(const fake::Request& req);

}  // namespace commerce
