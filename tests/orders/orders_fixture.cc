/*
 * Places an order at shop 101, adding the shop and its two dishes on first use; extra is merged
 * when it is an object, so null changes nothing.
 */
#include "orders_fixture.h"

std::string OrdersTest::addOrder(const std::string& status, const nlohmann::json& extra) {
  auto& shops = fp.model<area_shops::Model>();
  if (!shops.merchants.count(101)) {
    shops.merchants[101] = area_shops::makeMerchant(101, "川味小馆", 30.66, 104.06);
    shops.dishes[101] = {area_shops::makeDish(1011, 101, "宫保鸡丁", 1500), area_shops::makeDish(1012, 101, "米饭", 200)};
  }
  const std::string no = area_orders::addOrder(fp, me.id, 101, {{1011, 2}, {1012, 1}}, status);
  if (extra.is_object()) orders().orders[no].update(extra);
  return no;
}
