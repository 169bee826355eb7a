/*
 * Prices deliveries and orders from the shop menus and coupons in the shops area's model, and
 * stores new orders in the orders area's. The fee endpoint and order placement go through the same
 * quote function, so equal inputs give equal fees. Placing an order first prices the lines, then
 * settles discounts, then delivery. Its explicit refusals all come before the order is added, so a
 * refused request leaves coupon and cart as they were. Amounts are whole cents.
 */
#include "area_checkout.h"

#include <algorithm>
#include <cmath>

#include "area_auth.h"
#include "area_orders.h"
#include "area_shops.h"

namespace area_checkout {

using fake::HttpError;

namespace {

constexpr int64_t kBase = 300;

// A missing key, a fraction such as 2.0 and a body that is no object all end in the same 422,
// because find gives end() on non-objects.
int64_t integer(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) throw HttpError(422, std::string(key) + " 必须是整数");
  return it->get<int64_t>();
}

// stod throws invalid_argument or out_of_range, both logic_errors, so bad, huge and missing values
// all fall through to the one 422.
double number(const fake::Request& req, const char* key) {
  const auto v = req.queryValue(key);
  try {
    if (v) return std::stod(*v);
  } catch (const std::logic_error&) {
  }
  throw HttpError(422, std::string(key) + " 缺失或不是数字");
}

const json& shopOf(fake::FakePlatform& p, int64_t id) {
  auto& shops = p.model<area_shops::Model>();
  auto it = shops.merchants.find(id);
  if (it == shops.merchants.end()) throw HttpError(404, "店铺不存在");
  return it->second;
}

// Treats the area as flat, with fixed metres per degree: 0.01 degrees north and 0.01 east are 1110
// m and 960 m, so 1468 m.
int64_t metresBetween(double lat1, double lng1, double lat2, double lng2) {
  const double dy = (lat2 - lat1) * 111000, dx = (lng2 - lng1) * 96000;
  return static_cast<int64_t>(std::llround(std::hypot(dx, dy)));
}

// The quote for a point: a base, a part per km past the first, the stairs (the door fee)
// for a floor without a lift when the rider goes up, and a hardship part for high floors.
json quote(const json& shop, double lat, double lng, std::optional<int64_t> floor, std::optional<bool> elevator, bool toDoor) {
  const int64_t metres = metresBetween(shop["lat"].get<double>(), shop["lng"].get<double>(), lat, lng);
  // An unset elevator does not equal false, so an unknown lift costs nothing. Floor 6 known to
  // have no lift gives 5 * 100 = 500.
  const int64_t door = elevator == false && floor && *floor >= 2 ? (*floor - 1) * 100 : 0;
  // Past 50 km the fee is null rather than an error: the fee endpoint passes it on with the note,
  // while createOrder turns it into a 422.
  if (metres > 50000)
    return {{"fee_cents", nullptr}, {"eta_minutes", nullptr}, {"door_fee_cents", door}, {"parts", json::object()},
            {"labels", json::object()}, {"hardship_lines", json::array()}, {"hardship_samples", 0}, {"note", "超出配送范围"}};
  // The division comes before the multiplication, so only full kilometres past the first count:
  // 3700 m gives 2700 / 1000 = 2, thus 200.
  json parts = {{"base", kBase}, {"distance", std::max<int64_t>(0, metres - 1000) / 1000 * 100}};
  json labels = {{"base", "基础配送费"}, {"distance", "距离加价"}, {"stairs", "上楼费"}, {"hardship", "爬楼辛苦费"}};
  json hardship = json::array();
  int64_t samples = 0;
  // The door fee is reported either way but charged only when the rider goes up. A positive door
  // also means floor is set, which the dereference below needs.
  if (door > 0 && toDoor) {
    parts["stairs"] = door;
    if (*floor >= 5) {
      parts["hardship"] = 50;
      hardship = {"老小区楼道窄、没有电梯", "高峰期上下一趟约 6 分钟"};
      samples = 12;
    }
  }
  int64_t fee = 0;
  // Summing the parts keeps the total equal to the breakdown: 3700 m to floor 6 without a lift is
  // 300 + 200 + 500 + 50 = 1050.
  for (const auto& [k, v] : parts.items()) fee += v.get<int64_t>();
  return {{"fee_cents", fee},        {"eta_minutes", 20 + metres / 400}, {"door_fee_cents", door},
          {"parts", parts},          {"labels", labels},                 {"hardship_lines", hardship},
          {"hardship_samples", samples}};
}

// The result points into the model's own dish list, so it must not be kept across changes to that
// list; null means this shop has no such dish.
json* findDish(fake::FakePlatform& p, int64_t shopId, int64_t dishId) {
  for (auto& d : p.model<area_shops::Model>().dishes[shopId])
    if (d["id"] == dishId) return &d;
  return nullptr;
}

// The unit price of a dish with the chosen choices; a name the dish does not offer is refused.
int64_t unitPrice(const json& dish, const json& choices) {
  int64_t cents = area_shops::priceNow(dish);
  // An item sent without choices arrives here as null and costs the dish's current price.
  if (choices.is_null()) return cents;
  if (!choices.is_array()) throw HttpError(422, "choices 必须是列表");
  for (const auto& c : choices) {
    bool found = false;
    // A choice is matched by name alone across the option groups, and its delta is added to the
    // price: 1800 with a delta of 200 gives 2000.
    for (const auto& g : dish.value("options", json::array()))
      for (const auto& o : g.value("choices", json::array()))
        if (c.is_string() && o.value("name", "") == c.get<std::string>()) {
          cents += o.value("delta_cents", int64_t{0});
          found = true;
        }
    if (!found) throw HttpError(422, "规格不存在");
  }
  return cents;
}

// Only the rule with the highest threshold reached applies, whatever the order of the rules. With
// 500 off from 3000 and 1000 off from 5000, food of 5200 gets 1000, not 1500. Packing does not
// help reach a threshold but does raise the cap.
int64_t manjian(const json& shop, int64_t food, int64_t packing) {
  int64_t off = 0, reached = 0;
  for (const auto& r : shop.value("promo_rules", json::array())) {
    const int64_t t = r.value("threshold_cents", int64_t{0});
    if (t > 0 && food >= t && t >= reached) {
      reached = t;
      off = std::min(r.value("off_cents", int64_t{0}), food + packing);
    }
  }
  return off;
}

}  // namespace

json deliveryFee(fake::FakePlatform& p, fake::Request& req) {
  p.requireUser(req);
  const auto id = req.queryValue("merchant_id");
  if (!id || !req.queryValue("to_door")) throw HttpError(422, "参数不全");
  int64_t shopId = 0;
  try {
    shopId = std::stoll(*id);
  } catch (const std::logic_error&) {
    throw HttpError(422, "merchant_id 必须是整数");
  }
  const json& shop = shopOf(p, shopId);
  std::optional<int64_t> floor;
  if (const auto f = req.queryValue("floor")) {
    try {
      floor = std::stoll(*f);
    } catch (const std::logic_error&) {
      throw HttpError(422, "floor 必须是整数");
    }
  }
  std::optional<bool> elevator;
  // Absent and "false" differ: without the parameter the lift stays unknown and no stairs are
  // charged.
  if (const auto e = req.queryValue("has_elevator")) elevator = *e == "true";
  json q = quote(shop, number(req, "lat"), number(req, "lng"), floor, elevator, req.queryValue("to_door") == "true");
  // Only tells the client that a time was given; the fee is the same with or without it.
  q["scheduled"] = req.hasQuery("scheduled_at");
  return q;
}

json myCoupons(fake::FakePlatform& p, fake::Request& req) {
  const fake::User& me = p.requireUser(req);
  json out = json::array();
  // Used and unusable coupons are listed too, with their flags; createOrder is where they are
  // refused.
  for (const auto& c : p.model<area_shops::Model>().coupons[me.id]) out.push_back(c);
  return out;
}

json createOrder(fake::FakePlatform& p, fake::Request& req) {
  const fake::User& me = p.requireUser(req);
  auto& m = p.model<area_orders::Model>();
  auto& shops = p.model<area_shops::Model>();
  json body = req.objectBody();
  const int64_t shopId = integer(body, "merchant_id");
  const json shop = shopOf(p, shopId);
  // Indexing a missing key inserts null, so an absent list gets the same 422 as one of the wrong
  // type.
  if (!body["items"].is_array() || body["items"].empty()) throw HttpError(422, "购物车是空的");

  json items = json::array();
  std::vector<std::pair<int64_t, int64_t>> lines;
  // The shop's packing fee counts once per order, a dish's once per portion: 100 for the shop and
  // 50 for a dish ordered three times make 250.
  int64_t food = 0, packing = shop.value("packing_fee_cents", int64_t{0});
  bool alcohol = false;
  for (const auto& it : body["items"]) {
    const int64_t dishId = integer(it, "dish_id"), qty = integer(it, "quantity");
    if (qty < 1) throw HttpError(422, "数量至少为 1");
    const json* dish = findDish(p, shopId, dishId);
    if (dish == nullptr) throw HttpError(422, "菜品不存在");
    const int64_t unit = unitPrice(*dish, it.value("choices", json()));
    alcohol = alcohol || dish->value("is_alcohol", false);
    food += unit * qty;
    // Read as json first because the field may be null, on which value() with an integer default
    // would throw.
    const json dishPacking = dish->value("packing_fee_cents", json());
    if (dishPacking.is_number_integer()) packing += dishPacking.get<int64_t>() * qty;
    items.push_back({{"dish_id", dishId}, {"name", (*dish)["name"]}, {"price_cents", unit}, {"quantity", qty},
                     {"choices", it.value("choices", json::array())}});
    lines.emplace_back(dishId, qty);
  }
  if (alcohol && !p.model<area_auth::Model>().profiles[me.id].identityVerified)
    throw HttpError(403, "根据相关规定,购买酒类商品需先完成实名认证");

  const bool pickup = body.value("pickup", false);
  // An addition rides with its parent: the user's running delivery order of this shop.
  const json* parent = nullptr;
  if (const std::string to = body.value("append_to", ""); !to.empty()) {
    parent = &fake::ownedBy(me, m.orders, to, "原订单不存在");
    const std::string s = (*parent)["status"];
    // An addition needs a delivery parent of the same shop, still paid or accepted. The parent may
    // not be an addition itself, so additions never chain.
    if (pickup || (*parent)["merchant_id"] != shopId || parent->value("pickup", false) ||
        !parent->value("parent_order_no", "").empty() || (s != "paid" && s != "accepted"))
      throw HttpError(409, "这单已经不能加菜了");
  }
  if (!pickup && !parent && !body.contains("address")) throw HttpError(422, "请选择收货地址");
  const int64_t tip = pickup ? 0 : body.value("tip_cents", int64_t{0});
  if (tip < 0) throw HttpError(422, "小费不能为负");

  // A coupon counts only when it is this user's, usable, unused and fits this shop.
  int64_t merchantOff = manjian(shop, food, packing), platformOff = 0;
  // Points at the stored coupon, so marking it used at the end changes the user's own list.
  json* coupon = nullptr;
  if (body.contains("coupon_id")) {
    const int64_t couponId = integer(body, "coupon_id");
    for (auto& c : shops.coupons[me.id])
      if (c.value("id", int64_t{-1}) == couponId) coupon = &c;
    if (coupon == nullptr || !coupon->value("usable", false) || coupon->value("used", false))
      throw HttpError(422, "优惠券不可用");
    const bool shopCoupon = coupon->value("funder", "") == "merchant";
    if (shopCoupon && coupon->value("merchant_id", int64_t{-1}) != shopId) throw HttpError(422, "这张券不能在本店使用");
    const json minSpend = coupon->value("min_spend_cents", json());
    // A null minimum means no threshold.
    const int64_t need = minSpend.is_number_integer() ? minSpend.get<int64_t>() : 0;
    const int64_t amount = coupon->value("amount_cents", int64_t{0});
    if (shopCoupon) {
      if (food + packing < need) throw HttpError(422, "未达到优惠券使用门槛");
      // Assigned, not added: the shop's coupon takes the place of the promo discount.
      merchantOff = std::min(amount, food + packing);
    } else {
      // A platform coupon stacks on the promo discount, and its threshold is measured on what that
      // leaves: goods of 2400 less 500 are 1900, which misses a minimum of 2000.
      const int64_t rest = food + packing - merchantOff;
      if (rest < need || rest < 1) throw HttpError(422, "未达到优惠券使用门槛");
      platformOff = std::min(amount, rest);
    }
  }

  // Pickups and additions keep this zero fee, so the code that fills in the order needs no special
  // case for them.
  json fee = {{"fee_cents", 0}, {"parts", json::object()}, {"labels", json::object()}};
  if (!pickup && !parent) {
    for (const char* k : {"lat", "lng"})
      if (!body[k].is_number()) throw HttpError(422, std::string(k) + " 必须是数字");
    std::optional<int64_t> floor;
    if (body.contains("floor")) floor = integer(body, "floor");
    std::optional<bool> elevator;
    if (body.contains("has_elevator")) elevator = body["has_elevator"].get<bool>();
    // to_door defaults to true here, while the fee endpoint insists on getting it.
    fee = quote(shop, body["lat"].get<double>(), body["lng"].get<double>(), floor, elevator, body.value("to_door", true));
    if (fee["fee_cents"].is_null()) throw HttpError(422, "超出配送范围");
  }

  // addOrder makes the record with its own defaults; the fields below then overwrite them with the
  // figures worked out above. parent is still read afterwards, so the orders container must keep
  // its elements in place when one is added.
  const std::string no = area_orders::addOrder(p, me.id, shopId, lines, "pending_payment");
  json& o = m.orders[no];
  // Placed now: only seeded history is backdated.
  o["created_at"] = fake::stamp();
  const int64_t deliveryFee = fee["fee_cents"].get<int64_t>();
  const double rate = shop.value("commission_rate", 0.06);
  o["items"] = items;
  o["food_cents"] = food;
  o["packing_fee_cents"] = packing;
  // The shop's own discounts and the platform's coupon are kept apart, as the order record has them.
  o["discount_cents"] = merchantOff;
  o["subsidy_cents"] = platformOff;
  o["delivery_fee_cents"] = deliveryFee;
  o["tip_cents"] = tip;
  // Food 4000, packing 200, delivery 500 and tip 100, less 500 from the shop and 300 from the
  // platform, come to 4000.
  o["total_cents"] = food + packing + deliveryFee + tip - merchantOff - platformOff;
  // Commission is on goods after the shop's discount; delivery, tip and the platform's coupon stay
  // out of it. At 0.06, 4000 + 200 - 500 = 3700 gives 222.
  o["commission_cents"] = std::llround(rate * static_cast<double>(food + packing - merchantOff));
  o["fee_parts"] = fee["parts"];
  o["fee_part_labels"] = fee["labels"];
  o["pickup"] = pickup;
  o["self_delivery"] = shop.value("self_delivery", false);
  // An empty string marks an ordinary order; the append check above relies on that.
  o["parent_order_no"] = body.value("append_to", "");
  o["remark"] = body.value("remark", "");
  if (body.contains("group_code")) o["group_code"] = body["group_code"];
  if (parent != nullptr) {
    // The addition goes where its parent goes, whatever address the body carries; a field the
    // parent lacks becomes null.
    for (const char* k : {"address", "lat", "lng", "addr_protect"}) o[k] = parent->value(k, json());
  } else if (pickup) {
    o["address"] = "";
    o["pickup_code"] = std::to_string(1000 + m.seq);
  } else {
    o["address"] = body["address"];
    o["lat"] = body["lat"];
    o["lng"] = body["lng"];
    o["addr_protect"] = body.value("addr_protect", false);
  }
  if (body.contains("scheduled_at")) o["scheduled_at"] = body["scheduled_at"];
  o["pay_deadline"] = fake::stamp(15);
  if (coupon != nullptr) {
    (*coupon)["used"] = true;
    (*coupon)["usable"] = false;
  }
  // Carts are keyed by user and shop, so the user's carts at other shops stay.
  shops.carts.erase({me.id, shopId});
  return o;
}

// Appends to the list, so seeding the same user twice would repeat the ids.
void seedCoupons(fake::FakePlatform& p, int64_t userId) {
  auto& coupons = p.model<area_shops::Model>().coupons[userId];
  auto add = [&](int64_t id, int64_t amount, std::optional<int64_t> minSpend, const char* funder, int64_t shop, bool usable,
                 bool used, const char* note, int days) {
    // A shop of 0 and an unset minimum are stored as null, the form createOrder reads as no
    // threshold.
    coupons.push_back({{"id", id}, {"amount_cents", amount}, {"min_spend_cents", minSpend ? json(*minSpend) : json(nullptr)},
                       {"funder", funder}, {"merchant_id", shop ? json(shop) : json(nullptr)}, {"usable", usable},
                       {"used", used}, {"note", note}, {"expires_at", fake::stamp(60 * 24 * days)}});
  };
  add(31, 500, 2000, "platform", 0, true, false, "新人红包", 7);
  add(32, 300, std::nullopt, "platform", 0, true, false, "平台无门槛券", 3);
  add(33, 800, 4000, "merchant", 101, true, false, "店铺券", 5);
  add(34, 600, 2500, "merchant", 102, true, false, "店铺券", 5);
  add(35, 1000, 3000, "platform", 0, false, false, "仅限夜宵时段", 2);
  add(36, 400, std::nullopt, "platform", 0, false, true, "已使用", 1);
}

}  // namespace area_checkout
