// Food and errand orders with their events, payments, refunds, after-sale cases,
// reviews, rider positions, food-safety cases, appeals and the order group chat.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "area_auth.h"
#include "area_chat_extras.h"
#include "area_checkout.h"
#include "area_miniapps_service.h"
#include "area_orders.h"
#include "area_shops.h"
#include "area_start.h"
#include "area_stays_vouchers.h"

namespace area_orders {

using fake::HttpError;
using fake::Reply;

namespace {

// Changes the status and logs it with the present time. It doesn't check whether the step is
// allowed, which is up to the caller, and sends no socket frame; area_order_live::setStatus does
// that.
void move(Model& m, json& order, const std::string& to, const std::string& actor = "customer") {
  order["status"] = to;
  m.orderEvents[order["order_no"].get<std::string>()].push_back(
      {{"to_status", to}, {"actor_role", actor}, {"created_at", fake::stamp()}});
}

// Accepted orders may be called off without a bill for 2 minutes after the shop took them.
bool withinRegret(Model& m, const json& o) {
  // Walks back from the newest event, so the latest acceptance counts. Stamps are compared as
  // text, which works because they sort by time: accepted at 12:00:00, the order may still go at
  // 12:01:30, when the limit is 11:59:30, but not at 12:02:30. Without an "accepted" event the
  // answer is false.
  const auto& events = m.orderEvents[o["order_no"].get<std::string>()];
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if ((*it)["to_status"] == "accepted") return (*it)["created_at"].get<std::string>() >= fake::stamp(-2);
  return false;
}

// Gives back the whole current total, with any tip that boost-tip added to it. The refund counts
// as "success" at once, unlike the "requested" one of cancel-with-split. The status is left to the
// caller, which calls move afterwards.
void refundAll(Model& m, json& o, const char* reason) {
  o["refund_cents"] = o["total_cents"];
  m.refunds[o["order_no"].get<std::string>()].push_back(
      {{"amount_cents", o["total_cents"]}, {"reason", reason}, {"status", "success"}, {"created_at", fake::stamp()}});
}

// Refunds by oneself while the shop has not started; the support centre after that.
json refundCheck(const json& o) {
  const std::string s = o["status"];
  // Just these two statuses qualify; an unpaid order gets the refusal below as well.
  if (s == "paid" || s == "accepted") return {{"eligible", true}, {"reason", "商家还没开始做"}};
  // The context is ready-made text for a support ticket, with the order number and the status at
  // the time of asking.
  return {{"eligible", false}, {"reason", "餐已出,需要客服核实"},
          {"ticket_context", "订单 " + o["order_no"].get<std::string>() + " 申请退款,当前状态:" + s}};
}

// A missing field, null, "5" and 5.0 all answer 422. The range is not checked here: rating and the
// routes do that for themselves.
int64_t intField(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) throw HttpError(422, std::string(key) + " 必须是整数");
  return it->get<int64_t>();
}

// Both ends are allowed: 1 and 5 pass, 0 and 6 answer 422.
int64_t rating(const json& body, const char* key) {
  const int64_t n = intField(body, key);
  if (n < 1 || n > 5) throw HttpError(422, std::string(key) + " 应在 1 到 5 之间");
  return n;
}

// Completed and delivered orders with reviews (none, hidden, followed up) and food-safety
// reports in each status.
void seedFeedback(fake::FakePlatform& p, int64_t demo) {
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();
  // One portion of the shop's first dish, with a rider set whatever the status, so each of these
  // orders has a rider to rate.
  auto order = [&](int64_t shop, const char* status) -> json& {
    const std::string no = addOrder(p, demo, shop, {{shops.dishes[shop][0]["id"], 1}}, status);
    json& o = m.orders[no];
    o["rider_id"] = 78;
    o["rider_phone"] = "13900000078";
    return o;
  };
  auto report = [&](const json& o, const char* status, json actions) {
    const std::string no = o["order_no"];
    // Stored by order number for the lookup of one order, then added to the list of reports, the
    // same two places the POST route fills.
    m.foodSafety[no] = {{"id", p.nextId()}, {"order_no", no}, {"kind", "foreign_object"}, {"description", "汤里有一根头发"},
                        {"images", {"/media/v1/files/seed-food"}}, {"medical_urls", json::array()}, {"status", status},
                        {"actions", std::move(actions)}, {"user_id", demo}, {"created_at", fake::stamp(-60)}};
    m.foodSafetyReports.push_back(m.foodSafety[no]);
  };
  report(order(101, "delivered"), "open", json::array());
  // Has no review and no has_review flag, so /orders/counts includes it under "to_review".
  json& unreviewed = order(102, "completed");
  report(unreviewed, "dismissed", {{{"note", "已调取出餐视频,未发现异物"}}});
  json& hidden = order(103, "completed");
  // A day old and without a follow-up, so it is still within the 7 days in which one can be added.
  m.reviews[hidden["order_no"]] = {{"id", p.nextId()}, {"merchant_rating", 1}, {"rider_rating", 4}, {"comment", "菜是凉的,还少了饮料"},
                                   {"hidden", true}, {"created_at", fake::stamp(-60 * 24)}};
  // The flag has to be set along with the review, as the counts read the flag and not the reviews.
  hidden["has_review"] = true;
  json& followed = order(104, "completed");
  // Already has "append_at", so a further follow-up answers 409 although the review is only two
  // days old.
  m.reviews[followed["order_no"]] = {{"id", p.nextId()}, {"merchant_rating", 4}, {"rider_rating", 5}, {"comment", "分量足"},
                                     {"append_content", "第二天热了再吃也不错"}, {"append_at", fake::stamp(-60)},
                                     {"created_at", fake::stamp(-60 * 48)}};
  followed["has_review"] = true;
  report(followed, "confirmed", {{{"note", "已受理"}}, {{"note", "核实成立,已全额退款(含配送费)"}}});
}

// The errand form's price: distance, door-step and stairs parts, a tenth of it the platform's.
json errandQuote(const json& form, bool buy) {
  // Checks all four coordinates up front, so the reads below, and those in errandOrder, can rely
  // on them being there.
  for (const char* k : {"pickup_lat", "pickup_lng", "lat", "lng"})
    if (!form.contains(k) || !form[k].is_number()) throw HttpError(422, std::string(k) + " 必须是数字");
  // Differences in degrees become metres by a fixed factor for each axis, and the straight line
  // between the points is the distance. Roads are not considered.
  const double dLat = (form["lat"].get<double>() - form["pickup_lat"].get<double>()) * 111000;
  const double dLng = (form["lng"].get<double>() - form["pickup_lng"].get<double>()) * 96000;
  const int64_t metres = static_cast<int64_t>(std::sqrt(dLat * dLat + dLng * dLng));
  // The division comes first, so only full kilometres cost extra: 900 m is 600 cents, 2500 m is
  // 600 + 2 * 150 = 900.
  const int64_t distance = 600 + metres / 1000 * 150;
  // Delivery to the door is assumed when the form doesn't say.
  const bool door = form.value("to_door", true);
  // Read as plain JSON, so null or a value of another type doesn't throw here.
  const json floorValue = form.value("floor", json()), elevator = form.value("has_elevator", json());
  // A floor that is missing or not an integer counts as the first, which costs nothing extra.
  const int64_t floor = floorValue.is_number_integer() ? floorValue.get<int64_t>() : 1;
  // Charged only when the form says outright that there is no lift; an unknown lift is free. Floor
  // 6 costs (6 - 3) * 100 = 300, floor 3 and below nothing, and without door delivery there is no
  // such part.
  const int64_t stairs = door && elevator == false && floor > 3 ? (floor - 3) * 100 : 0;
  const int64_t fee = distance + (door ? 200 : 0) + stairs;
  // The service fee is a share of the fee and not added to it. With 2500 m, the door and floor 6
  // without a lift, the fee is 900 + 200 + 300 = 1400, of which 140 is the service fee, and the
  // total is 1400.
  json q = {{"fee_cents", fee}, {"distance_m", metres}, {"service_fee_cents", fee / 10}, {"total_cents", fee},
            {"parts", {{"distance", distance}, {"door", door ? 200 : 0}, {"stairs", stairs}}},
            {"labels", {{"distance", "距离费"}, {"door", "上门费"}, {"stairs", "上楼费"}}},
            {"note", "跑腿费全部按距离和楼层算,平台从中只收一成服务费。"}};
  if (buy) {
    if (!form.contains("goods_budget_cents") || !form["goods_budget_cents"].is_number_integer())
      throw HttpError(422, "goods_budget_cents 必须是整数");
    const int64_t budget = form["goods_budget_cents"];
    if (budget < 100) throw HttpError(422, "商品预算至少 1 元");
    q["goods_budget_cents"] = budget;
    // The goods money goes on top of the fee: 1400 and a budget of 5000 make 6400. The service fee
    // stays at a tenth of the 1400.
    q["total_cents"] = fee + budget;
  }
  return q;
}

json errandOrder(fake::FakePlatform& p, int64_t userId, const json& form, const std::string& kind) {
  Model& m = p.model<Model>();
  // The confirmation must be given as true; a form without it is refused before any price is
  // worked out.
  if (!form.value("no_forbidden", false)) throw HttpError(422, "请先确认物品不在禁寄范围内");
  // The price is worked out again from the form, so what the client was quoted, or sends as a
  // price, has no effect. It also throws on bad coordinates or a bad budget before an order number
  // is used up.
  const json quote = errandQuote(form, kind == "errand_buy");
  // Shares its counter with addOrder, so the digits of an "E" order and a "D" order never
  // coincide.
  const std::string no = "E" + std::to_string(20250000 + ++m.seq);
  // Merchant 0 and no merchant name mark an order without a shop; orderChatFor then lists no
  // merchant among the members.
  json o = {{"order_no", no}, {"id", p.nextId()}, {"user_id", userId}, {"merchant_id", 0}, {"status", "pending_payment"},
            {"items", json::array()}, {"food_cents", 0}, {"delivery_fee_cents", quote["fee_cents"]},
            {"total_cents", quote["total_cents"]}, {"address", form.value("address", "")}, {"lat", form["lat"]},
            {"lng", form["lng"]}, {"order_kind", kind}, {"errand_note", form.value("errand_note", "")},
            {"pickup_address", form.value("pickup_address", "")}, {"created_at", fake::stamp()}};
  // Only errandQuote with buy set puts the budget into the quote, hence the same condition here.
  if (kind == "errand_buy") o["goods_budget_cents"] = quote["goods_budget_cents"];
  m.orders[no] = o;
  return o;
}

}  // namespace

// Creates an order directly in the given status and returns its number. It takes no payment and
// doesn't check the status, so seeds can start an order anywhere in its life.
std::string addOrder(fake::FakePlatform& p, int64_t userId, int64_t merchantId,
                     const std::vector<std::pair<int64_t, int64_t>>& lines, const std::string& status) {
  Model& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();
  // Throws for an unknown shop, before the counter moves or anything is stored.
  const json& shop = shops.merchants.at(merchantId);
  json items = json::array();
  int64_t food = 0;
  for (const auto& [dishId, qty] : lines) {
    for (const auto& d : shops.dishes[merchantId]) {
      // A dish that isn't on the shop's menu is skipped: it adds neither an item nor a price. Name
      // and price are copied into the order, so a later change of the menu leaves it as it was.
      if (d["id"] == dishId) {
        items.push_back({{"dish_id", dishId}, {"name", d["name"]}, {"price_cents", d["price_cents"]}, {"quantity", qty}});
        food += d["price_cents"].get<int64_t>() * qty;
      }
    }
  }
  const std::string no = "D" + std::to_string(20250000 + ++m.seq);
  // Has to equal the sum of the fee_parts below, 250 + 50.
  const int64_t fee = 300;
  // Food for 2800 gives a total of 2800 + 100 + 300 = 3200 and a commission of 140, with fractions
  // of a cent dropped. The creation time goes back one minute for each number of the counter, so
  // orders made in one go have different times and a fixed place in the lists.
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
                  {"created_at", fake::stamp(-static_cast<int>(m.seq))}};
  m.orderEvents[no].push_back({{"to_status", "pending_payment"}, {"actor_role", "customer"}, {"created_at", fake::stamp()}});
  // The steps between are not logged: an order made as "delivered" has no "accepted" event. Both
  // events carry the present time, whatever the creation time says.
  if (status != "pending_payment")
    m.orderEvents[no].push_back({{"to_status", status}, {"actor_role", "system"}, {"created_at", fake::stamp()}});
  return no;
}

// Works out who bears what if the order were cancelled now, and changes nothing. The
// cancel-with-split route calls it again to see whether the customer's bill still holds.
json cancelQuote(const Model& m, const json& o) {
  const std::string no = o["order_no"];
  // A quote set by a test or the seed wins over everything, even over the refusal for finished
  // orders.
  if (auto it = m.cancelQuotes.find(no); it != m.cancelQuotes.end()) return it->second;
  const std::string s = o["status"];
  if (s == "completed" || s == "cancelled") throw HttpError(409, "订单已结束,不能取消");
  const int64_t total = o["total_cents"], delivery = o.value("delivery_fee_cents", int64_t{0}),
                tip = o.value("tip_cents", int64_t{0});
  // What remains after delivery and tip, so the packing fee is in it. With a total of 3700,
  // delivery 300 and a tip of 500 it is 2900. The floor of 0 covers totals smaller than the two
  // parts.
  const int64_t food = std::max<int64_t>(0, total - delivery - tip);
  const char* hint = "对判责有异议,取消后 72 小时内可以申诉。";
  // Before the meal is ready the whole total goes back, tip and delivery included, so one line is
  // enough.
  if (s == "pending_payment" || s == "paid" || s == "accepted")
    return {{"stage", "free"}, {"stage_label", "商家还没出餐"},
            {"lines", {{{"name", "已付全部款项"}, {"cents", total}, {"to", "customer"}, {"why", "还没出餐,全额退回"}}}},
            {"refund_cents", total}, {"appeal_hint", hint}};
  json lines = {{{"name", "餐费和打包费"}, {"cents", food}, {"to", "merchant"}, {"why", "餐已做好,食材和人工已经花出去"}}};
  // Only "ready", "picked_up" and "delivered" are expected here, so anything but "ready" means
  // that the rider has the meal.
  const bool onTheWay = s != "ready";
  lines.push_back({{"name", "配送费"}, {"cents", delivery}, {"to", onTheWay ? "rider" : "customer"},
                   {"why", onTheWay ? "骑手已取餐在路上,跑的路算数" : "骑手还没取餐,配送费退回"}});
  // The tip goes back in both stages; without one the bill has no line for it.
  if (tip > 0) lines.push_back({{"name", "小费"}, {"cents", tip}, {"to", "customer"}, {"why", "小费没花出去,退回"}});
  // The refund equals the sum of the lines that go to the customer. With delivery 300 and a tip of
  // 500 it is 800 while the meal waits, and 500 once the rider has it.
  return {{"stage", onTheWay ? "delivering" : "ready"}, {"stage_label", onTheWay ? "骑手配送中" : "商家已出餐"},
          {"lines", lines}, {"food_to", "做好的餐归商家处理,不会再卖给别人"},
          {"refund_cents", (onTheWay ? 0 : delivery) + tip}, {"appeal_hint", hint}};
}

// Returns the stored order itself, so what a route writes to it lasts. Routes call it even when
// they don't need the order, because the call is their check of login and ownership.
json& ownedOrder(fake::FakePlatform& p, fake::Request& req) {
  return fake::ownedBy(p.requireUser(req), p.model<Model>().orders, req.param("no"), "订单不存在");
}

void install(fake::FakePlatform& p) {
  // The routes below keep these references, so the models have to outlive them.
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();
  p.route("GET", "/orders", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Pointers, so sorting doesn't move whole orders around.
    std::vector<const json*> mine;
    for (const auto& [no, o] : m.orders)
      if (o["user_id"] == me.id) mine.push_back(&o);
    // Newest first; orders placed within one second stay in the order they were placed.
    std::stable_sort(mine.begin(), mine.end(), [](auto a, auto b) {
      return std::tie((*a)["created_at"], (*a)["id"]) > std::tie((*b)["created_at"], (*b)["id"]);
    });
    // `before` is a creation time: the page holds the orders created before it.
    const auto before = req.queryValue("before");
    const size_t limit = std::stoul(req.queryValue("limit").value_or("20"));
    json out = json::array();
    // The comparison is strict, so a client that passes the time of its last row doesn't get that
    // row again. An empty `before` counts as none, and the limit applies after the filter.
    for (const json* o : mine)
      if ((!before || before->empty() || (*o)["created_at"].get<std::string>() < *before) && out.size() < limit)
        out.push_back(*o);
    return Reply::json(out);
  });
  p.route("POST", "/orders", [&p](fake::Request& req) { return Reply::json(area_checkout::createOrder(p, req)); });
  p.route("GET", "/orders/{no}", [&p](fake::Request& req) { return Reply::json(ownedOrder(p, req)); });
  p.route("GET", "/orders/{no}/events", [&p, &m](fake::Request& req) {
    ownedOrder(p, req);
    return Reply::json(m.orderEvents[req.param("no")]);
  });
  p.route("GET", "/orders/{no}/unread", [&p, &m](fake::Request& req) {
    ownedOrder(p, req);
    // The number of stored messages, the customer's own included.
    return Reply::json({{"unread", m.messages[req.param("no")].size()}});
  });
  p.route("GET", "/orders/{no}/refunds", [&p, &m](fake::Request& req) {
    ownedOrder(p, req);
    return Reply::json(m.refunds[req.param("no")]);
  });
  // Builds the handler for a record that an order may or may not have. The field is a pointer to
  // the model's map, so one body serves three routes.
  auto optional = [&p](std::map<std::string, json> Model::*field, const char* missing) {
    // The field and the text are captured by value, as the parameters are gone by the time a
    // request arrives.
    return [&p, field, missing](fake::Request& req) {
      ownedOrder(p, req);
      auto& map = p.model<Model>().*field;
      // Looks up without creating, so asking for a missing record doesn't make an empty one that
      // later checks would take for a real one.
      auto it = map.find(req.param("no"));
      if (it == map.end()) throw HttpError(404, missing);
      return Reply::json(it->second);
    };
  };
  p.route("GET", "/orders/{no}/after-sale", optional(&Model::afterSales, "没有售后"));
  p.route("GET", "/orders/{no}/review", optional(&Model::reviews, "还没有评价"));
  p.route("GET", "/orders/{no}/rider-location", optional(&Model::riderPositions, "还没有骑手"));
  p.route("GET", "/food-safety/order/{no}", [&p, &m](fake::Request& req) {
    ownedOrder(p, req);
    auto it = m.foodSafety.find(req.param("no"));
    // No report is a normal answer here, an empty 200, where the routes above answer 404.
    return it == m.foodSafety.end() ? Reply::empty(200) : Reply::json(it->second);
  });
  p.route("GET", "/orders/{no}/cancel-quote", [&p, &m](fake::Request& req) {
    return Reply::json(cancelQuote(m, ownedOrder(p, req)));
  });
  p.route("GET", "/orders/{no}/self-refund/check", [&p, &m](fake::Request& req) {
    const json& o = ownedOrder(p, req);
    // A check set by a test replaces this answer only; the self-refund route decides by
    // refundCheck.
    if (auto it = m.refundChecks.find(req.param("no")); it != m.refundChecks.end()) return Reply::json(it->second);
    return Reply::json(refundCheck(o));
  });
  // Pictures posted into order chats by the seed: a doorway, the same for every name.
  p.route("GET", "/static/demo/{name}", [](fake::Request&) {
    // Drawn on the first request and kept for all later ones.
    static const std::string png = [] {
      const int w = 360, h = 270;
      std::string px;
      // Three bytes for each pixel, row by row from the top: 360 * 270 * 3 = 291600.
      px.reserve(w * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool door = x > 130 && x < 230 && y > 60;
          const bool knob = std::hypot(x - 212, y - 170) < 6;
          // The knob is tested first because it lies within the door and would otherwise take the
          // door's colour.
          const unsigned char r = knob ? 230 : door ? 150 : 220, g = knob ? 190 : door ? 96 : 214,
                              b = knob ? 60 : door ? 60 : 200;
          px += static_cast<char>(r), px += static_cast<char>(g), px += static_cast<char>(b);
        }
      return area_start::pngOf(w, h, px, false);
    }();
    return fake::Reply::text(200, png, "image/png");
  });
  p.route("GET", "/orders/{no}/messages", [&p](fake::Request& req) {
    ownedOrder(p, req);
    return Reply::json(orderChatFor(p, req.param("no")));
  });
  p.route("POST", "/orders/{no}/messages", [&p, &m](fake::Request& req) {
    ownedOrder(p, req);
    const json body = req.objectBody();
    // Reading with a JSON default lets a missing or wrongly typed field fail the comparison and
    // answer 422 instead of throwing a type error.
    if (body.value("to", json()) != "group") throw HttpError(422, "只能发到群里");
    const json kind = body.value("kind", json());
    if (kind != "text" && kind != "quick") throw HttpError(422, "消息类型不对");
    if (!body["content"].is_string() || body["content"].get<std::string>().empty()) throw HttpError(422, "消息不能为空");
    // Asks the view the client sees, so posting is refused just when the chat is shown as
    // read-only, a test's switch included.
    if (orderChatFor(p, req.param("no"))["readonly"] == true) throw HttpError(409, "这一单的群已归档");
    m.messages[req.param("no")].push_back({{"to", "group"}, {"from", "customer"}, {"sender_name", "你"}, {"kind", kind},
                                           {"content", body["content"]}, {"created_at", fake::stamp()}});
    return Reply::json({{"ok", true}});
  });
  p.route("POST", "/orders/{no}/pay/wechat", [&p](fake::Request& req) {
    ownedOrder(p, req);
    // The order stays unpaid and can still be paid through the mock route.
    return Reply::error(503, "微信支付暂不可用");
  });
  p.route("POST", "/orders/{no}/pay/mock", [&p, &m](fake::Request& req) {
    json& o = ownedOrder(p, req);
    // A second payment is refused, so the log gets one "paid" event from here.
    if (o["status"] != "pending_payment") throw HttpError(409, "订单已支付");
    move(m, o, "paid");
    return Reply::json(o);
  });
  p.route("POST", "/orders/{no}/transition", [&p, &m](fake::Request& req) {
    json& o = ownedOrder(p, req);
    const json body = req.objectBody();
    const std::string to = body.value("to_status", "");
    // A copy, because the status of the order changes below.
    const std::string from = o["status"];
    // The customer's moves only: cancel before the meal is ready, or confirm receipt, which is
    // also possible straight from "picked_up". The shop's and the rider's steps are made
    // elsewhere.
    const bool ok = (to == "cancelled" && (from == "pending_payment" || from == "paid" || from == "accepted")) ||
                    (to == "completed" && (from == "delivered" || from == "picked_up"));
    if (!ok) throw HttpError(409, "当前状态不能这样操作");
    // After the two minutes the customer has to look at the bill and go through cancel-with-split.
    if (to == "cancelled" && from == "accepted" && !withinRegret(m, o)) throw HttpError(409, "商家接单已超过 2 分钟,请先看账单再取消");
    if (to == "cancelled") {
      o["cancel_reason"] = body.value("reason", "");
      // Nothing was paid for a pending order, so it gets no refund entry.
      if (from != "pending_payment") refundAll(m, o, "取消订单");
    }
    move(m, o, to);
    return Reply::json(o);
  });
  p.route("POST", "/orders/{no}/cancel-with-split", [&p, &m](fake::Request& req) {
    json& o = ownedOrder(p, req);
    const json body = req.objectBody();
    const int64_t refund = intField(body, "agreed_refund_cents");
    // The customer agrees to the split as quoted; an order that moved on since is quoted anew.
    const json fresh = cancelQuote(m, o);
    // Stage and amount must both match, before anything is changed. A customer who saw "ready"
    // with 300 back gets a 409 if the rider has picked up since, as the fresh quote says
    // "delivering" and 0. A stored quote that lacks either field can't be agreed to.
    if (!fresh.contains("stage") || body.value("agreed_stage", json()) != fresh["stage"] ||
        !fresh.contains("refund_cents") || refund != fresh["refund_cents"])
      throw HttpError(409, "订单状态已变化,账单已更新,请重新查看");
    o["refund_cents"] = refund;
    o["cancel_reason"] = fresh.value("stage_label", "");
    // Zero leaves no refund entry, only the amount on the order. The entry starts as "requested",
    // not yet paid out.
    if (refund > 0)
      m.refunds[o["order_no"].get<std::string>()].push_back(
          {{"amount_cents", refund}, {"reason", "取消订单"}, {"status", "requested"}, {"created_at", fake::stamp()}});
    // Once cancelled, a repeated request is refused by cancelQuote, unless a stored quote answers
    // for the order.
    move(m, o, "cancelled");
    return Reply::json(o);
  });
  p.route("POST", "/orders/{no}/change-address", [&p](fake::Request& req) {
    json& o = ownedOrder(p, req);
    const json body = req.objectBody();
    for (const char* k : {"address", "lat", "lng"}) o[k] = body.at(k);
    return Reply::json(o);
  });
  p.route("POST", "/orders/{no}/boost-tip", [&p](fake::Request& req) {
    json& o = ownedOrder(p, req);
    const int64_t add = intField(req.objectBody(), "add_cents");
    if (add <= 0) throw HttpError(422, "加价金额无效");
    // Tips add up: two of 200 make 400. The total has to grow with them, because cancelQuote takes
    // the tip off the total to find the food part.
    o["tip_cents"] = o.value("tip_cents", int64_t{0}) + add;
    o["total_cents"] = o["total_cents"].get<int64_t>() + add;
    return Reply::json(o);
  });
  p.route("POST", "/orders/{no}/urge", [&p](fake::Request& req) {
    json& o = ownedOrder(p, req);
    // The first urge leaves 2, the third 0; later ones are still counted and accepted, and the
    // number left stays at 0.
    const int urged = o["urge_count"] = o.value("urge_count", 0) + 1;
    // Whoever holds the order up is told: the rider once one is assigned, the shop before that. A
    // null id counts as no rider.
    const bool rider = o.contains("rider_id") && !o["rider_id"].is_null();
    return Reply::json({{"ok", true}, {"target", rider ? "rider" : "merchant"}, {"times_left", std::max(0, 3 - urged)}});
  });
  p.route("POST", "/orders/{no}/reveal-address", [&p](fake::Request& req) {
    json& o = ownedOrder(p, req);
    o["addr_revealed"] = true;
    return Reply::json(o);
  });
  p.route("POST", "/orders/{no}/self-refund", [&p, &m](fake::Request& req) {
    json& o = ownedOrder(p, req);
    // Judged afresh from the status, whatever the client saw in the check. After the move below
    // the order is "cancelled", so a second request fails here and nothing is refunded twice.
    if (refundCheck(o)["eligible"] != true) throw HttpError(409, "当前状态不可自助退款");
    refundAll(m, o, "自助退款");
    move(m, o, "cancelled");
    return Reply::json(o);
  });
  p.route("POST", "/errands/{no}/raise/decide", [&p](fake::Request& req) {
    json& o = ownedOrder(p, req);
    const json body = req.objectBody();
    if (o.value("goods_raise_status", "") != "pending") throw HttpError(409, "没有待处理的加价");
    // Leaving the field out counts as a refusal.
    const bool agree = body.value("agree", false);
    // Either answer ends the pending state, so a second decision gets 409. A refusal leaves the
    // budget as it was.
    o["goods_raise_status"] = agree ? "agreed" : "refused";
    if (agree) o["goods_budget_cents"] = o.value("goods_budget_cents", 0) + o.value("goods_raise_cents", 0);
    return Reply::json(o);
  });
  p.route("POST", "/orders/{no}/after-sale", [&p, &m](fake::Request& req) {
    json& o = ownedOrder(p, req);
    const json body = req.objectBody();
    if (o["status"] != "delivered" && o["status"] != "completed") throw HttpError(409, "送达后才能申请售后");
    // One case for each order, whatever became of it; a rejected one can't be filed again.
    if (m.afterSales.count(req.param("no"))) throw HttpError(409, "已经申请过售后");
    if (!body.value("reason", json()).is_string() || body["reason"].get<std::string>().size() < 4)
      throw HttpError(422, "请描述遇到的问题");
    // The type test comes first, so the list is looked at only when it exists.
    if (!body.value("images", json()).is_array() || body["images"].empty()) throw HttpError(422, "请至少上传 1 张照片");
    m.afterSales[req.param("no")] = {{"id", p.nextId()}, {"reason", body.value("reason", "")}, {"status", "pending"},
                                     {"order_no", o["order_no"]}, {"images", body.value("images", json::array())},
                                     {"created_at", fake::stamp()}};
    return Reply::json(m.afterSales[req.param("no")]);
  });
  p.route("POST", "/orders/{no}/review", [&p, &m, &shops](fake::Request& req) {
    json& o = ownedOrder(p, req);
    json body = req.objectBody();
    if (o["status"] != "completed") throw HttpError(409, "订单完成后才能评价");
    if (m.reviews.count(req.param("no"))) throw HttpError(409, "这一单已经评价过了");
    // A bad rating throws here, before anything is stored, so the order stays open for a review.
    // The shown name depends on the anonymous flag alone.
    json r = {{"id", p.nextId()}, {"merchant_rating", rating(body, "merchant_rating")}, {"comment", body.value("comment", "")},
              {"image_urls", body.value("image_urls", json::array())}, {"tags", body.value("tags", json::array())},
              {"rider_tags", body.value("rider_tags", json::array())}, {"is_anonymous", body.value("is_anonymous", false)},
              {"hidden", false}, {"customer_name", body.value("is_anonymous", false) ? "匿名用户" : "我"},
              {"created_at", fake::stamp()}};
    // Optional, but checked like the other when given. It has to stay above the writes, or a bad
    // value would leave the order marked as reviewed.
    if (body.contains("rider_rating")) r["rider_rating"] = rating(body, "rider_rating");
    o["has_review"] = true;
    m.reviews[req.param("no")] = r;
    // The shop has its own list of reviews, kept beside the one by order.
    shops.shopReviews[o["merchant_id"].get<int64_t>()].push_back(r);
    return Reply::json(r);
  });
  p.route("POST", "/reviews/{id}/append", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Reviews are kept by order number while the path has the review's id, so all of them are
    // searched.
    for (auto& [no, r] : m.reviews) {
      // Someone else's review is passed over like a wrong id, so both end in the same 404.
      if (std::to_string(r["id"].get<int64_t>()) != req.param("id") || m.orders[no]["user_id"] != me.id) continue;
      // One follow-up, within 7 days of the review.
      if (r.contains("append_at") && !r["append_at"].is_null()) throw HttpError(409, "已经追评过了");
      // 7 * 24 * 60 = 10080 minutes. A review without a time counts as too old, since the empty
      // text sorts before any stamp.
      if (r.value("created_at", "") < fake::stamp(-7 * 24 * 60)) throw HttpError(409, "评价超过 7 天,不能追评了");
      const json body = req.objectBody();
      if (!body.value("content", json()).is_string()) throw HttpError(422, "content 必须是文本");
      r["append_content"] = body["content"];
      r["append_images"] = json::array();
      // Also the mark by which the next attempt is refused.
      r["append_at"] = fake::stamp();
      return Reply::json(r);
    }
    throw HttpError(404, "评价不存在");
  });
  p.route("POST", "/food-safety", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json body = req.objectBody();
    const std::string no = body.value("order_no", "");
    // The number comes from the body and not from the path, so ownedOrder can't be used.
    const json& o = fake::ownedBy(me, m.orders, no, "订单不存在");
    if (o["status"] != "delivered" && o["status"] != "completed") throw HttpError(409, "送达后才能投诉");
    if (m.foodSafety.count(no)) throw HttpError(409, "这一单已经投诉过了");
    const std::string kind = body.value("kind", "");
    if (kind != "foreign_object" && kind != "spoiled" && kind != "sick") throw HttpError(422, "投诉类型不对");
    const json text = body.value("description", json());
    // Counts characters and not bytes: two Chinese characters take 6 bytes but are still too
    // short. The -1 tells GLib to read up to the closing zero.
    if (!text.is_string() || g_utf8_strlen(text.get<std::string>().c_str(), -1) < 4) throw HttpError(422, "请描述具体情况");
    // Both lists have to be sent, as a missing one is not an array. Only the pictures must have an
    // entry; the medical papers may be empty.
    for (const char* k : {"images", "medical_urls"})
      if (!body.value(k, json()).is_array() || body[k].size() > 6) throw HttpError(422, std::string(k) + " 最多 6 张");
    if (body["images"].empty()) throw HttpError(422, "食安投诉必须上传问题食品照片");
    // Set after the checks and over anything of the same name in the request, so a client can't
    // choose its own id, status or owner. Its other fields are kept as sent.
    body["id"] = p.nextId();
    body["status"] = "open";
    body["actions"] = json::array();
    body["created_at"] = fake::stamp();
    body["user_id"] = me.id;
    m.foodSafety[no] = body;
    m.foodSafetyReports.push_back(body);
    return Reply::json(body);
  });
  p.route("POST", "/appeals", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json body = req.objectBody();
    const int64_t target = intField(body, "target_id");
    if (!body.value("reason", json()).is_string() || body["reason"].get<std::string>().empty())
      throw HttpError(422, "请写明申诉理由");
    // One may appeal only what concerns oneself: one's own order or one's own review.
    const std::string type = body.value("target_type", "");
    auto mine = [&](const json& o) { return o["user_id"] == me.id; };
    // These four types start as not found and need a matching record below; other types start as
    // found.
    bool found = type != "cancel_split" && type != "review_hidden" && type != "risk_flag" && type != "credit_deduction";
    // A restriction only by the account it restricts.
    if (type == "risk_flag")
      found = target > 0 && p.model<area_auth::Model>().profiles[me.id].riskActionId == target;
    // A credit deduction only by its own account, through the appeal its record offers;
    // the deduction's appeal is then pending.
    json* deduction = nullptr;
    if (type == "credit_deduction") {
      // Makes an empty record for an account without one, hence the test for an object before its
      // fields are read.
      json& record = p.model<area_miniapps_service::Model>().creditRecords[me.id];
      if (record.is_object() && record["deductions"].is_array())
        for (json& d : record["deductions"]) {
          // A copy kept alive by the reference. The later change therefore goes through the
          // deduction pointer and not through this name.
          const json& a = d.value("appeal", json::object());
          // The deduction itself must offer this way of appeal, with the same type and target; one
          // that offers another way is treated as not found.
          if (a.is_object() && a.value("via", "") == "appeal" && a.value("target_type", "") == type &&
              a.value("target_id", json()) == target)
            deduction = &d;
        }
      found = deduction != nullptr;
      // Only a pending appeal blocks a new one; in another state the deduction can be appealed
      // again.
      if (deduction && (*deduction)["appeal"].value("state", "") == "pending") throw HttpError(409, "这一条已经申诉过了");
    }
    for (const auto& [no, o] : m.orders) {
      // The split can be appealed only once the order is really cancelled.
      if (type == "cancel_split" && o["id"] == target && mine(o)) found = o["status"] == "cancelled";
      if (type == "review_hidden" && m.reviews.count(no) && m.reviews[no]["id"] == target && mine(o)) found = true;
    }
    if (!found) throw HttpError(404, "申诉对象不存在");
    body["id"] = p.nextId();
    body["user_id"] = me.id;
    // Stored before the deduction is marked, and both come after the last check, so a refused
    // appeal leaves no trace.
    m.appeals.push_back(body);
    if (deduction) {
      (*deduction)["appeal"]["state"] = "pending";
      (*deduction)["appeal"]["label"] = "申诉处理中";
    }
    // The status is only part of the answer; the stored appeal is the request with its id and
    // user.
    return Reply::json({{"id", body["id"]}, {"status", "pending"}});
  });
  p.route("POST", "/errands/quote", [&p](fake::Request& req) {
    p.requireUser(req);
    // A quote needs a login but stores nothing; the order route works the price out anew.
    return Reply::json(errandQuote(req.objectBody(), false));
  });
  p.route("POST", "/errands/buy/quote", [&p](fake::Request& req) {
    p.requireUser(req);
    return Reply::json(errandQuote(req.objectBody(), true));
  });
  p.route("POST", "/errands/buy", [&p](fake::Request& req) {
    // The kind decides that a budget is required and added to the total.
    return Reply::json(errandOrder(p, p.requireUser(req).id, req.objectBody(), "errand_buy"));
  });
  p.route("POST", "/errands", [&p](fake::Request& req) {
    return Reply::json(errandOrder(p, p.requireUser(req).id, req.objectBody(), "errand"));
  });
  // Fixed paths last: the latest route wins, and these would also match a pattern above.
  p.route("GET", "/orders/coupons/mine", [&p](fake::Request& req) { return Reply::json(area_checkout::myCoupons(p, req)); });
  p.route("GET", "/orders/counts", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Per business type: total, pending payment, active, to review.
    std::map<std::string, std::array<int, 4>> byBiz;
    for (const auto& [no, o] : m.orders) {
      if (o["user_id"] != me.id) continue;
      const std::string kind = o.value("order_kind", "food");
      // The prefix test puts "errand" and "errand_buy" into one group. Other orders go by their
      // biz_type, so a retail order gets its own group and one without the field counts as food.
      auto& c = byBiz[kind.rfind("errand", 0) == 0 ? "errand" : o.value("biz_type", "food")];
      const std::string s = o["status"];
      // The total takes in cancelled and reviewed orders too, so it can exceed the sum of the
      // other three.
      ++c[0];
      if (s == "pending_payment") ++c[1];
      // A delivered order stays active until it is completed, and only then waits for a review.
      if (s == "paid" || s == "accepted" || s == "ready" || s == "picked_up" || s == "delivered") ++c[2];
      if (s == "completed" && !o.value("has_review", false)) ++c[3];
    }
    // A type without orders gets no entry; the client has to take it as zero.
    json food = json::array();
    for (const auto& [biz, c] : byBiz)
      food.push_back({{"biz_type", biz}, {"total", c[0]}, {"pending_payment", c[1]}, {"active", c[2]}, {"to_review", c[3]}});
    // Stays, vouchers and coupons: the profile's badges read them.
    const auto& sv = p.model<area_stays_vouchers::Model>();
    // The braces set the counters to zero, which a plain std::array of int would not do. Index 3
    // stays unused, as "to_review" is answered as a fixed 0.
    std::array<int, 4> stay{};
    for (const auto& [no, o] : sv.stayOrders) {
      if (o["user_id"] != me.id) continue;
      const std::string s = o.value("status", "");
      ++stay[0];
      if (s == "created") ++stay[1];
      if (s == "paid" || s == "confirmed" || s == "checked_in") ++stay[2];
    }
    int ticketsTotal = 0, ticketsUsable = 0;
    for (const auto& [no, t] : sv.voucherTickets) {
      if (t["user_id"] != me.id) continue;
      ++ticketsTotal;
      // Paid and not yet expired; other tickets count in the total only.
      if (t.value("status", "") == "paid" && !t.value("expired", false)) ++ticketsUsable;
    }
    int coupons = 0;
    for (const auto& c : p.model<area_shops::Model>().coupons[me.id])
      if (c.value("usable", false) && !c.value("used", false)) ++coupons;
    return Reply::json({{"food", food},
                        {"stay", {{"total", stay[0]}, {"pending_payment", stay[1]}, {"active", stay[2]}, {"to_review", 0}}},
                        {"tickets", {{"total", ticketsTotal}, {"usable", ticketsUsable}}},
                        {"coupons_usable", coupons}});
  });
  p.route("GET", "/orders/delivery-fee", [&p](fake::Request& req) { return Reply::json(area_checkout::deliveryFee(p, req)); });
  p.route("GET", "/orders/chat-threads", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::array();
    // A thread exists only once something was written. The count test keeps a stray message list
    // from creating an order.
    for (const auto& [no, msgs] : m.messages)
      if (m.orders.count(no) && m.orders[no]["user_id"] == me.id && !msgs.empty())
        items.push_back(area_chat_extras::orderThread(p, no));
    return Reply::json({{"items", items}});
  });
}

// Writes straight into the chat for seeds and tests. It doesn't ask whether the chat is archived,
// so messages can be placed there in any state; an unknown order throws.
void postToOrderChat(fake::FakePlatform& p, const std::string& no, const std::string& from, const std::string& kind,
                     const std::string& content, bool isPrivate) {
  auto& m = p.model<Model>();
  const json& o = m.orders.at(no);
  // Anyone but the merchant and the rider is shown as the customer.
  const std::string name = from == "merchant" ? o.value("merchant_name", "商家") : from == "rider" ? "骑手" : "你";
  m.messages[no].push_back({{"to", "group"}, {"from", from}, {"sender_name", name}, {"kind", kind}, {"content", content},
                            {"private", isPrivate}, {"created_at", fake::stamp()}});
}

json orderChatFor(fake::FakePlatform& p, const std::string& no) {
  auto& m = p.model<Model>();
  const json& o = m.orders.at(no);
  json messages = json::array();
  for (const json& msg : m.messages[no]) {
    // A copy, so dropping "to" and adding "mine" leaves the stored message alone.
    json out = msg;
    // A message without a sender counts as the customer's.
    out["mine"] = msg.value("from", "customer") == "customer";
    out.erase("to");
    messages.push_back(std::move(out));
  }
  // Named as an array outright, so a single member still gives a list.
  json members = json::array({{{"name", "你"}, {"role", "customer"}}});
  // An errand made by errandOrder has no merchant name, so its chat has the customer and, once
  // assigned, the rider.
  if (!o.value("merchant_name", "").empty()) members.push_back({{"name", o["merchant_name"]}, {"role", "merchant"}});
  if (o.contains("rider_id") && !o["rider_id"].is_null()) members.push_back({{"name", "骑手"}, {"role", "rider"}});
  // Archived from 24 hours after delivery, unless a test switched it.
  bool readonly = false;
  // Goes by the time of the "delivered" event, not of the order. An order without that event stays
  // open however old it is.
  for (const json& e : m.orderEvents[no])
    if (e["to_status"] == "delivered" && e["created_at"].get<std::string>() <= fake::stamp(-24 * 60)) readonly = true;
  // The switch works both ways: it can close a fresh chat or open an archived one.
  if (auto it = m.chatReadonly.find(no); it != m.chatReadonly.end()) readonly = it->second;
  // Title and status label come from the same source as the thread list, so the two agree.
  const json thread = area_chat_extras::orderThread(p, no);
  // Becomes one line such as "米饭×2、汤×1"; an errand without items gives an empty text.
  std::string items;
  for (const json& line : o.value("items", json::array()))
    items += (items.empty() ? "" : "、") + line.value("name", "") + "×" + std::to_string(line.value("quantity", 1));
  json order = {{"status", o["status"]}, {"status_label", thread["status_label"]}, {"items_summary", items},
                {"total_cents", o["total_cents"]}};
  if (o.contains("eta_at")) order["eta_at"] = o["eta_at"];
  return {{"messages", messages}, {"members", members}, {"order", order}, {"readonly", readonly}, {"title", thread["title"]}};
}

// Orders whose cancellation, refunds and after-sale show each case: quotes without
// lines or without a refund, a check whose "eligible" is a string, cases in every status,
// refunds in every status with and without a time, a cancellation the customer bore.
void seedAfterSale(fake::FakePlatform& p, int64_t demo) {
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();
  const int64_t shop = 103;
  const std::vector<std::pair<int64_t, int64_t>> lines = {{shops.dishes[shop][0]["id"], 1}};
  // A day old, below the seed's current orders in the lists.
  int age = 60 * 24;
  // Each order is one minute older than the one before: 1441 minutes, then 1442 and so on. The
  // time has to be set after addOrder, which writes its own.
  auto add = [&](const char* status) {
    const std::string no = addOrder(p, demo, shop, lines, status);
    m.orders[no]["created_at"] = fake::stamp(-++age);
    return no;
  };
  const char* hint = "对判责有异议,取消后 72 小时内可以申诉。";
  // Has a refund but no lines, so the client has to show a bill without its parts.
  m.cancelQuotes[add("ready")] = {{"stage", "ready"}, {"stage_label", "商家已出餐"}, {"refund_cents", 300}, {"appeal_hint", hint}};
  // Has lines but no refund amount, so cancel-with-split answers 409 for it whatever the customer
  // agrees to.
  m.cancelQuotes[add("picked_up")] = {
      {"stage", "delivering"}, {"stage_label", "骑手配送中"}, {"appeal_hint", hint},
      {"lines", {{{"name", "餐费"}, {"cents", 2800}, {"to", "merchant"}, {"why", "餐已做好"}},
                 {{"name", "配送费"}, {"cents", 300}, {"to", "rider"}, {"why", "骑手已取餐"}}}}};
  const std::string stringly = add("delivered");
  // The text "true" and not a boolean, for a client that must not take one for the other.
  m.refundChecks[stringly] = {{"eligible", "true"}, {"reason", "可以退"}};
  m.afterSales[stringly] = {{"id", p.nextId()}, {"reason", "汤洒了一半"}, {"status", "pending"}, {"created_at", fake::stamp(-20)}};
  const std::string rejected = add("completed");
  m.afterSales[rejected] = {{"id", p.nextId()}, {"reason", "口味太咸"}, {"status", "rejected"},
                            {"reply", "口味因人而异,已按标准出餐"}, {"created_at", fake::stamp(-30)}};
  const std::string closed = add("completed");
  m.afterSales[closed] = {{"id", p.nextId()}, {"reason", "少了一双筷子"}, {"status", "closed"}, {"created_at", fake::stamp(-40)}};
  json& c = m.orders[closed];
  // Equals the sum of the three refunds below, 500 + 300 + 100, though only one of them succeeded.
  c["refund_cents"] = 900;
  c["refund_note"] = "售后退款";
  // One entry for each status: the first with a fixed time, the last with none.
  m.refunds[closed] = {{{"amount_cents", 500}, {"reason", "少送"}, {"status", "requested"}, {"created_at", "2026-03-05T18:07:09Z"}},
                       {{"amount_cents", 300}, {"reason", "配送超时"}, {"status", "failed"}, {"created_at", fake::stamp(-10)}},
                       {{"amount_cents", 100}, {"reason", "补偿"}, {"status", "success"}}};
  const std::string noted = add("completed");
  // An amount and a note on the order, with no refund entry and no case behind them.
  m.orders[noted]["refund_cents"] = 200;
  m.orders[noted]["refund_note"] = "商家同意退还打包费";
  const std::string borne = add("cancelled");
  json& b = m.orders[borne];
  b["cancel_reason"] = "骑手配送中";
  // A zero that is present, not missing, and no refund entries: the customer bore the cost.
  b["refund_cents"] = 0;
}

// Orders of the demo user in every status, with refunds, a case, a review and a rider.
void seed(fake::FakePlatform& p) {
  p.seedFirst("shops");  // orders are made from the seeded shops' dishes
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();
  const int64_t demo = area_auth::demoUser(p);
  const char* statuses[] = {"pending_payment", "paid", "accepted", "ready", "picked_up", "delivered", "completed", "cancelled"};
  // Goes up with each status, so "pending_payment" is at shop 101 and "cancelled" at 108.
  int64_t shop = 101;
  for (const char* s : statuses) {
    // Uses the first and the fourth dish, so each of these shops needs at least four.
    const std::string no = addOrder(p, demo, shop, {{shops.dishes[shop][0]["id"], 2}, {shops.dishes[shop][3]["id"], 1}}, s);
    json& o = m.orders[no];
    if (std::string(s) == "picked_up" || std::string(s) == "delivered") {
      o["rider_id"] = 77;
      o["rider_phone"] = "13900000077";
      // A small offset from the delivery address, so the map shows two separate points.
      m.riderPositions[no] = {{"lat", o["lat"].get<double>() + 0.004}, {"lng", o["lng"].get<double>() - 0.003}};
      postToOrderChat(p, no, "rider", "text", "骑手已取餐");
    }
    // Every party's credit; the chips show from accepted on.
    o["customer_credit"] = {{"score", 96}, {"level_label", "极好"}, {"level", "excellent"}};
    o["merchant_credit"] = {{"score", 88}, {"level_label", "良好"}, {"level", "good"}};
    o["rider_credit"] = {{"score", 92}, {"level_label", "优秀"}, {"level", "great"}};
    if (std::string(s) == "picked_up") {
      // Adds text, a picture and a private message to the rider's first one, so this chat has each
      // form a message can take. The picture's path is served by the /static/demo route.
      postToOrderChat(p, no, "merchant", "text", "您的餐已经出好了,骑手马上到");
      postToOrderChat(p, no, "rider", "image", "/static/demo/doorway.jpg");
      postToOrderChat(p, no, "rider", "text", "到楼下了,门禁打不开,麻烦下来一趟", true);
    }
    if (std::string(s) == "completed") {
      // Fixed ids here and for the case below, which don't depend on how many others were handed
      // out before.
      m.reviews[no] = {{"id", 9001}, {"merchant_rating", 5}, {"comment", "很好吃"}, {"created_at", fake::stamp(-5)}};
      o["has_review"] = true;
      m.afterSales[no] = {{"id", 9101}, {"reason", "少了一份米饭"}, {"status", "accepted"}, {"reply", "已退款"}, {"created_at", fake::stamp(-4)}};
      m.refunds[no].push_back({{"amount_cents", 200}, {"reason", "少送米饭"}, {"status", "success"}, {"created_at", fake::stamp(-3)}});
    }
    if (std::string(s) == "cancelled") {
      o["cancel_reason"] = "不想要了";
      o["refund_cents"] = o["total_cents"];
      // Has no time, like the last refund in seedAfterSale, so the client has to cope with a
      // missing one.
      m.refunds[no].push_back({{"amount_cents", o["total_cents"]}, {"reason", "取消订单"}, {"status", "success"}});
    }
    ++shop;
  }
  // These add orders of their own through addOrder, so they take the numbers after the eight
  // above.
  seedAfterSale(p, demo);
  seedFeedback(p, demo);
  area_checkout::seedCoupons(p, demo);
}

}  // namespace area_orders

// Registered as "orders", the name the order_live seed asks for before it adds its own orders.
FAKE_PLATFORM_AREA(orders, area_orders::install, area_orders::seed);
