// Shop page tests: a signed-in client, the fake's shop models and a shop state opened on
// them, on the virtual clock (the cart's 800 ms save and the 15 s queue poll).
#pragma once

#include <memory>

#include "app/shop/shop_state.h"
#include "area_shops.h"
#include "area_storefront.h"
#include "support/cart_text.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

class ShopTest : public SignedInTest {
 protected:
  using json = nlohmann::json;
  using Json = nlohmann::ordered_json;

  ShopTest();
  ~ShopTest() override;

  area_shops::Model& shops() { return fp.model<area_shops::Model>(); }
  area_storefront::Model& store() { return fp.model<area_storefront::Model>(); }

  // Shop `id` with these dishes (made by area_shops::makeDish) and its record as the feed hands it over.
  models::Merchant addShop(int64_t id, std::vector<json> dishes, const json& extra = json::object());
  json dish(int64_t id, const std::string& name, int64_t price, const json& extra = json::object()) {
    return area_shops::makeDish(id, 101, name, price, extra);
  }
  models::Dish dishRecord(int64_t id) const;

  // Opens the shop page's state and waits for its load and the calls that follow it.
  std::shared_ptr<ShopState> open(const models::Merchant& m, std::optional<ShopState::Reorder> reorder = std::nullopt);
  // Lets replies in flight arrive (real loopback I/O, virtual timers untouched).
  void settle(int ms = 120) { test_loop::settle(std::chrono::milliseconds(ms)); }
  // Moves the virtual clock in steps, letting replies arrive between them.
  void advance(std::chrono::milliseconds d);
  size_t count(const std::string& method, const std::string& path) const { return fp.requestsTo(method, path).size(); }
  std::vector<fake::RecordedRequest> puts(int64_t shopId = 101) const {
    return fp.requestsTo("PUT", "/cart/" + std::to_string(shopId));
  }

  test_loop::VirtualClock clock_;
  std::vector<std::string> snacks;
  std::vector<std::shared_ptr<ShopState>> opened_;
};

