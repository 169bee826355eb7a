/*
 * Seeds the shop and order tables of the fake platform directly, without requests, and reads the
 * order table back to count additions. The constructor stores the shop that the dishes and orders
 * then refer to by kShop.
 */
#include "checkout_pages_fixture.h"

#include "shared/kit/kv_style.h"

using namespace std::chrono_literals;

CheckoutPagesTest::CheckoutPagesTest() {
  kv_style::installTheme();
  shops().merchants[kShop] = area_shops::makeMerchant(kShop, "测试小馆", 30.55, 104.06);
}

void CheckoutPagesTest::dish(int64_t id, const std::string& name, int64_t price, const json& extra) {
  shops().dishes[kShop].push_back(area_shops::makeDish(id, kShop, name, price, extra));
}

models::Order CheckoutPagesTest::parentOrder() {
  // front() on an empty menu is undefined, so a test without dishes gets one first.
  if (shops().dishes[kShop].empty()) dish(1, "米饭", 200);
  const int64_t first = shops().dishes[kShop].front()["id"];
  const std::string no = area_orders::addOrder(fp, me.id, kShop, {{first, 1}}, "paid");
  return models::Order::fromJson(json_keys::Json::parse(orders().orders.at(no).dump()));
}

size_t CheckoutPagesTest::additionsTo(const std::string& parent) {
  size_t n = 0;
  // An order without the key reads as "" and matches no real parent number.
  for (const auto& [no, o] : orders().orders)
    if (o["user_id"] == me.id && o.value("parent_order_no", "") == parent) ++n;
  return n;
}

void CheckoutPagesTest::shot(const std::string& name) {
  test_window::settle();
  test_loop::spin(200ms);
  test_window::settle();
  test_window::screenshot(w.win, "checkout_pages_" + name);
}
