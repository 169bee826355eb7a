/*
 * Fills the fake's shop models, reads records back from them as the client's types, and opens shop
 * states that are closed again at teardown. Shops must be added before their dishes are looked up
 * or their page opened.
 */
#include "shop_fixture.h"

ShopTest::ShopTest() = default;

ShopTest::~ShopTest() {
  for (auto& s : opened_) s->close();
  settle(30);
}

models::Merchant ShopTest::addShop(int64_t id, std::vector<json> dishes, const json& extra) {
  shops().merchants[id] = area_shops::makeMerchant(id, "川味小馆", 30.66, 104.06, extra);
  // dish() stamps shop 101 on what it makes, so the real id is set here.
  for (auto& d : dishes) d["merchant_id"] = id;
  shops().dishes[id] = std::move(dishes);
  return models::Merchant::fromJson(Json(shops().merchants[id]));
}

models::Dish ShopTest::dishRecord(int64_t id) const {
  // Searches every shop and returns the first match, so tests need distinct dish ids.
  for (const auto& [shop, list] : const_cast<ShopTest*>(this)->shops().dishes)
    for (const auto& d : list)
      if (d["id"] == id) return models::Dish::fromJson(Json(d));
  throw std::runtime_error("no dish " + std::to_string(id));
}

std::shared_ptr<ShopState> ShopTest::open(const models::Merchant& m, std::optional<ShopState::Reorder> reorder) {
  auto s = std::make_shared<ShopState>(api, m, std::move(reorder));
  // Connected before start() so that messages from the load are recorded too.
  s->snack.connect([this](const std::string& t) { snacks.push_back(t); });
  opened_.push_back(s);
  s->start();
  test_loop::runUntil([&] { return s->loaded(); });
  settle();
  return s;
}

void ShopTest::advance(std::chrono::milliseconds d) {
  // Fine steps where the cart's 800 ms save is measured, coarse ones for the 15 s poll.
  using std::chrono::milliseconds;
  test_loop::advance(d, {milliseconds(d > std::chrono::seconds(5) ? 1000 : 100), milliseconds(15), milliseconds(60)});
}
