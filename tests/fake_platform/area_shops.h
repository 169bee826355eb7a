// The shops area's model: shops, menus, reviews, the server cart, favourites, coupons,
// group carts and the dine-in queue. Records are kept as the JSON the server sends; the
// helpers build them so tests and seed data share one shape.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"

namespace area_shops {

using json = nlohmann::json;

struct Model {
  std::map<int64_t, json> merchants;                  // id → shop
  std::map<int64_t, std::vector<json>> dishes;        // shop id → menu
  std::map<int64_t, std::vector<json>> shopReviews;   // shop id → reviews
  std::map<std::pair<int64_t, int64_t>, json> carts;  // (user, shop) → items
  std::map<int64_t, std::vector<int64_t>> favorites;  // user → shop ids
  std::map<int64_t, std::vector<json>> shopCoupons;   // shop id → coupons on offer
  std::map<int64_t, std::vector<json>> coupons;       // user → coupons claimed or given
  std::map<std::string, json> groupCarts;             // code → cart, as kept (see area_shops.cc)
  std::map<int64_t, json> queueTickets;               // ticket id → ticket (with user_id)
  // Merchant id (shops and hotels) → its licences (label, no, subject, image_url); a shop
  // not listed holds the two usual ones.
  std::map<int64_t, std::vector<json>> licences;
};

// A shop with every key the client reads; `extra` overrides.
json makeMerchant(int64_t id, const std::string& name, double lat, double lng, const json& extra = json::object());
// A dish of shop `merchantId`.
json makeDish(int64_t id, int64_t merchantId, const std::string& name, int64_t priceCents,
              const json& extra = json::object());

// What one unit of the dish costs now: its flash price while the sale runs, else its price.
int64_t priceNow(const json& dish);

// Test hooks of group carts. Sets the line of `userId` (joining the cart first) with the
// server's own rules: a locked cart, a dish off the menu or past its stock throw
// fake::HttpError as the call would answer.
void setGroupLineAs(fake::FakePlatform& p, const std::string& code, int64_t userId, int64_t dishId, int64_t quantity,
                    const std::vector<std::string>& choices = {}, const std::string& note = "");
// Ends a cart: `expired` keeps it and answers "拼单已过期"; otherwise it is gone, as once
// its order is placed, and answers "拼单不存在".
void endGroupCart(fake::FakePlatform& p, const std::string& code, bool expired);

}  // namespace area_shops
