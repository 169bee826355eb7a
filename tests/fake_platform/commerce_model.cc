/*
 * Builds the JSON records that the shop and order model keeps, and finds or checks the ones a
 * request names. addOrder copies names, prices and the shop's place from records already in the
 * Model, so the shop and its menu must be stored before the order. Later changes to them do not
 * reach an order already made.
 */
#include "commerce_model.h"

#include <ctime>

namespace commerce {

json makeMerchant(int64_t id, const std::string& name, double lat, double lng, const json& extra) {
  json m = {{"id", id},
            {"name", name},
            {"description", name + "的招牌菜"},
            {"address", "天府大道 " + std::to_string(id) + " 号"},
            {"lat", lat},
            {"lng", lng},
            {"is_open", true},
            {"commission_rate", 0.05},
            {"rating_avg", 4.6},
            {"rating_count", 120},
            {"monthly_sales", 300},
            {"min_order_cents", 1500},
            {"packing_fee_cents", 100},
            {"promo_rules", json::array()},
            {"gift_rules", json::array()},
            {"top_dishes", json::array()},
            {"holiday_plans", json::array()},
            {"category", "fast_food"},
            {"biz_type", "food"},
            {"open_time", "09:00"},
            {"close_time", "22:00"}};
  // Replaces whole top-level values: a promo_rules array in `extra` takes the place of the empty
  // one, and keys not listed above are added.
  m.update(extra);
  return m;
}

json makeDish(int64_t id, int64_t merchantId, const std::string& name, int64_t priceCents, const json& extra) {
  json d = {{"id", id},         {"merchant_id", merchantId}, {"name", name}, {"category", "热销"},
            {"price_cents", priceCents}, {"stock", 99},      {"options", json::array()}, {"monthly_sales", 40}};
  d.update(extra);
  return d;
}

std::string stamp(int minutes) {
  const std::time_t t = std::time(nullptr) + minutes * 60;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Throws std::out_of_range when the shop is not stored; a dish id that is not on the menu is
// skipped and adds nothing. Two dishes of 1500 cents give food 3000, total 3000 + 100 + 300 = 3400
// and commission 150.
std::string addOrder(fake::FakePlatform& p, int64_t userId, int64_t merchantId,
                     const std::vector<std::pair<int64_t, int64_t>>& lines, const std::string& status) {
  Model& m = p.model<Model>();
  const json& shop = m.merchants.at(merchantId);
  json items = json::array();
  int64_t food = 0;
  for (const auto& [dishId, qty] : lines) {
    for (const auto& d : m.dishes[merchantId]) {
      if (d["id"] == dishId) {
        items.push_back({{"dish_id", dishId}, {"name", d["name"]}, {"price_cents", d["price_cents"]}, {"quantity", qty}});
        food += d["price_cents"].get<int64_t>() * qty;
      }
    }
  }
  // The first order is D20250001. The raised seq also dates the order below, so order 3 appears
  // placed three minutes ago and the orders differ in time.
  const std::string no = "D" + std::to_string(20250000 + ++m.seq);
  const int64_t fee = 300;
  m.orders[no] = {{"order_no", no},
                  {"id", p.nextId()},
                  {"user_id", userId},
                  {"merchant_id", merchantId},
                  {"merchant_name", shop["name"]},
                  {"merchant_address", shop["address"]},
                  {"merchant_lat", shop["lat"]},
                  {"merchant_lng", shop["lng"]},
                  {"status", status},
                  {"items", items},
                  {"food_cents", food},
                  {"packing_fee_cents", 100},
                  {"delivery_fee_cents", fee},
                  {"total_cents", food + 100 + fee},
                  {"commission_cents", food * 5 / 100},
                  {"address", "锦华苑 3 栋 501"},
                  {"lat", 30.55},
                  {"lng", 104.06},
                  {"fee_parts", {{"base", 250}, {"distance", 50}}},
                  {"fee_part_labels", {{"base", "基础配送费"}, {"distance", "距离加价"}}},
                  {"created_at", stamp(-static_cast<int>(m.seq))}};
  // The history starts at pending_payment; any other status adds one jump straight to it, without
  // the steps between.
  m.orderEvents[no].push_back({{"to_status", "pending_payment"}, {"actor_role", "customer"}, {"created_at", stamp()}});
  if (status != "pending_payment")
    m.orderEvents[no].push_back({{"to_status", status}, {"actor_role", "system"}, {"created_at", stamp()}});
  return no;
}

// The reference points into the model's map, so what a caller changes is stored at once.
json& ownedOrder(fake::FakePlatform& p, fake::Request& req) {
  return ownedBy(p.requireUser(req), p.model<Model>().orders, req.param("no"), "订单不存在");
}

// The id is fixed, and the lookup first lets several seeds call this without adding the user
// twice.
int64_t demoUser(fake::FakePlatform& p) {
  constexpr int64_t kId = 1;
  if (!p.findUser(kId)) p.addUser(fake::User{kId, "13800138000", "演示用户", "customer"});
  return kId;
}

// Arrays, strings and numbers are refused here, so handlers can look up keys without a type error.
json objectBody(const fake::Request& req) {
  json b = req.jsonBody();
  if (!b.is_object()) throw fake::HttpError(400, "请求格式错误");
  return b;
}

}  // namespace commerce
