// Hotels with rooms and quotes, stay bookings, voucher deals and the user's tickets.
#include "area_auth.h"
#include "area_shops.h"
#include "area_stays_vouchers.h"

namespace area_stays_vouchers {

using fake::HttpError;
using fake::Reply;

namespace {

json& ownedStay(fake::FakePlatform& p, fake::Request& req) {
  return fake::ownedBy(p.requireUser(req), p.model<Model>().stayOrders, req.param("no"), "订单不存在");
}

json& ownedTicket(fake::FakePlatform& p, fake::Request& req) {
  return fake::ownedBy(p.requireUser(req), p.model<Model>().voucherTickets, req.param("no"), "券不存在");
}

json card(const json& h) {
  json c = h;
  c.erase("rooms");
  int64_t min = -1;
  for (const auto& r : h["rooms"])
    if (min < 0 || r["price_cents"].get<int64_t>() < min) min = r["price_cents"];
  if (min >= 0) c["min_night_price_cents"] = min;
  return c;
}

}  // namespace

void install(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  p.route("GET", "/stays/hotels", [&m](fake::Request& req) {
    for (const char* k : {"lat", "lng", "checkin", "checkout", "sort"})
      if (!req.hasQuery(k)) throw HttpError(422, std::string("缺少 ") + k);
    const std::string q = req.queryValue("q").value_or("");
    const auto tier = req.queryValue("tier");
    json out = json::array();
    for (const auto& [id, h] : m.hotels) {
      if (!q.empty() && h["name"].get<std::string>().find(q) == std::string::npos) continue;
      if (tier && h["tier"] != *tier) continue;
      out.push_back(card(h));
    }
    return Reply::json(out);
  });
  p.route("GET", "/stays/hotels/{id}", [&m](fake::Request& req) {
    const auto checkin = req.queryValue("checkin"), checkout = req.queryValue("checkout");
    if (!checkin || !checkout) throw HttpError(422, "请选择入住日期");
    auto it = m.hotels.find(std::stoll(req.param("id")));
    if (it == m.hotels.end()) throw HttpError(404, "酒店不存在");
    json d = it->second;
    json rooms = json::array();
    for (const auto& r : d["rooms"])
      rooms.push_back({{"room_type", {{"id", r["id"]}, {"name", r["name"]}, {"bed_type", r["bed_type"]}, {"max_guests", 2}}},
                       {"total_cents", r["price_cents"]},
                       {"nightly", {{{"date", *checkin}, {"price_cents", r["price_cents"]}}}},
                       {"bookable", r["left"].get<int>() > 0},
                       {"left_qty", r["left"]},
                       {"cancel_policy_text", "入住当天 18:00 前可免费取消"}});
    d["rooms"] = rooms;
    d["checkin_date"] = *checkin;
    d["checkout_date"] = *checkout;
    return Reply::json(d);
  });
  p.route("GET", "/stays/hotels/{id}/reviews", [](fake::Request&) {
    return Reply::json(json::array({{{"id", 1}, {"rating", 5}, {"comment", "干净安静"}, {"reviewer_name", "旅客"}, {"tags", {"干净"}}}}));
  });
  p.route("POST", "/stays/orders", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const json b = req.objectBody();
    for (auto& [hid, h] : m.hotels)
      for (auto& r : h["rooms"]) {
        if (r["id"] != b.value("room_type_id", int64_t{0})) continue;
        if (r["left"].get<int>() < b.value("rooms_qty", 1)) throw HttpError(409, "房间已订满");
        const std::string no = "H" + std::to_string(20250000 + ++m.seq);
        const int64_t total = r["price_cents"].get<int64_t>() * b.value("rooms_qty", 1);
        m.stayOrders[no] = {{"order_no", no}, {"user_id", me.id}, {"merchant_id", hid}, {"room_type_id", r["id"]},
                            {"checkin_date", b.value("checkin_date", "")}, {"checkout_date", b.value("checkout_date", "")},
                            {"rooms_qty", b.value("rooms_qty", 1)}, {"guest_name", b.value("guest_name", "")},
                            {"guest_phone", b.value("guest_phone", "")}, {"arrival_note", b.value("arrival_note", "")},
                            {"room_type_name", r["name"]}, {"total_cents", total}, {"fee_cents", total * 5 / 100},
                            {"net_cents", total - total * 5 / 100}, {"status", "created"}, {"status_label", "待支付"},
                            {"hotel_name", h["name"]}, {"hotel_address", h["address"]}, {"created_at", fake::stamp()}};
        return Reply::json(m.stayOrders[no]);
      }
    throw HttpError(404, "房型不存在");
  });
  p.route("GET", "/stays/orders/{no}", [&p](fake::Request& req) { return Reply::json(ownedStay(p, req)); });
  p.route("POST", "/stays/orders/{no}/pay/mock", [&p](fake::Request& req) {
    json& o = ownedStay(p, req);
    if (o["status"] != "created") throw HttpError(409, "订单已支付");
    o["status"] = "paid";
    o["status_label"] = "待确认";
    o["paid_at"] = fake::stamp();
    return Reply::json(o);
  });
  p.route("GET", "/stays/orders/{no}/cancel-preview", [&p](fake::Request& req) {
    const json& o = ownedStay(p, req);
    return Reply::json({{"refund_cents", o["total_cents"]}, {"penalty_cents", 0}, {"note", "免费取消"}});
  });
  p.route("POST", "/stays/orders/{no}/cancel", [&p](fake::Request& req) {
    json& o = ownedStay(p, req);
    if (o["status"] == "cancelled" || o["status"] == "completed") throw HttpError(409, "当前状态不能取消");
    o["status"] = "cancelled";
    o["status_label"] = "已取消";
    o["refund_cents"] = o["total_cents"];
    return Reply::json(o);
  });
  auto caseOf = [&p](std::map<std::string, json> Model::*field, const char* missing) {
    return [&p, field, missing](fake::Request& req) {
      ownedStay(p, req);
      auto& map = p.model<Model>().*field;
      auto it = map.find(req.param("no"));
      if (it == map.end()) throw HttpError(404, missing);
      return Reply::json(it->second);
    };
  };
  p.route("GET", "/stays/orders/{no}/aftersale", caseOf(&Model::stayAfterSales, "没有售后"));
  p.route("GET", "/stays/orders/{no}/review", caseOf(&Model::stayReviews, "还没有评价"));
  p.route("POST", "/stays/orders/{no}/aftersale", [&p, &m](fake::Request& req) {
    ownedStay(p, req);
    const json b = req.objectBody();
    json c = {{"id", p.nextId()}, {"kind", b.value("kind", "")}, {"status", "pending"}, {"note", b.value("note", "")}};
    m.stayAfterSales[req.param("no")] = c;
    return Reply::json(c);
  });
  p.route("POST", "/stays/orders/{no}/review", [&p, &m](fake::Request& req) {
    const json& o = ownedStay(p, req);
    if (o["status"] != "completed") throw HttpError(409, "离店后才能评价");
    const json b = req.objectBody();
    json r = {{"id", p.nextId()}, {"rating", b.value("rating", 5)}, {"comment", b.value("comment", "")},
              {"tags", b.value("tags", json::array())}, {"reviewer_name", "我"}};
    m.stayReviews[req.param("no")] = r;
    return Reply::json(r);
  });

  p.route("GET", "/vouchers", [&m](fake::Request&) {
    json out = json::array();
    for (const auto& [id, d] : m.voucherDeals) out.push_back(d);
    return Reply::json(out);
  });
  p.route("POST", "/vouchers/{id}/purchase", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    auto it = m.voucherDeals.find(std::stoll(req.param("id")));
    if (it == m.voucherDeals.end()) throw HttpError(404, "团购不存在");
    const json& d = it->second;
    const std::string no = "V" + std::to_string(20250000 + ++m.seq);
    m.voucherTickets[no] = {{"purchase_no", no}, {"user_id", me.id}, {"voucher_id", d["id"]}, {"merchant_id", d["merchant_id"]},
                            {"sell_price_cents", d["sell_price_cents"]}, {"face_value_cents", d["face_value_cents"]},
                            {"code", std::to_string(1234567890123 + m.seq)}, {"status", "pending_payment"}, {"title", d["title"]},
                            {"merchant_name", d.value("merchant_name", "")}};
    return Reply::json(m.voucherTickets[no]);
  });
  p.route("GET", "/vouchers/purchases/mine", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json out = json::array();
    for (const auto& [no, t] : m.voucherTickets)
      if (t["user_id"] == me.id) out.push_back(t);
    return Reply::json(out);
  });
  p.route("POST", "/vouchers/purchases/{no}/pay/mock", [&p](fake::Request& req) {
    json& t = ownedTicket(p, req);
    if (t["status"] != "pending_payment") throw HttpError(409, "已支付");
    t["status"] = "paid";
    return Reply::json(t);
  });
  p.route("POST", "/vouchers/purchases/{no}/refund", [&p](fake::Request& req) {
    json& t = ownedTicket(p, req);
    if (t["status"] != "paid") throw HttpError(409, "当前状态不能退款");
    t["status"] = "refunded";
    return Reply::json(t);
  });
  // Fixed paths last: the latest route wins, and these would also match a pattern above.
  p.route("GET", "/stays/orders/mine", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json out = json::array();
    for (const auto& [no, o] : m.stayOrders)
      if (o["user_id"] == me.id) out.push_back(o);
    return Reply::json(out);
  });
}

void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>().merchants;
  const int64_t demo = area_auth::demoUser(p);
  const char* tiers[] = {"economy", "comfort", "premium", "luxury"};
  for (int i = 0; i < 6; ++i) {
    const int64_t id = 300 + i;
    json rooms = json::array();
    for (int k = 0; k < 3; ++k)
      rooms.push_back({{"id", id * 10 + k}, {"name", k == 0 ? "大床房" : k == 1 ? "双床房" : "家庭套房"}, {"bed_type", k == 1 ? "两张 1.2 米床" : "1.8 米大床"},
                       {"price_cents", 19900 + i * 5000 + k * 8000}, {"left", k == 2 ? 0 : 3}});
    m.hotels[id] = {{"id", id}, {"name", std::string(i < 3 ? "成都" : "杭州") + "锦程酒店 " + std::to_string(i + 1) + " 号店"},
                    {"tier", tiers[i % 4]}, {"address", "示例路 " + std::to_string(i + 1) + " 号"}, {"lat", i < 3 ? 30.65 : 30.27},
                    {"lng", i < 3 ? 104.07 : 120.16}, {"rating_avg", 4.5}, {"rating_count", 88}, {"distance_m", 800 + i * 700},
                    {"drive_minutes", 3 + i}, {"facilities", {"免费 WiFi", "停车场"}}, {"front_desk_phone", "028-8888000" + std::to_string(i)},
                    {"rooms", rooms}};
  }
  m.stayOrders["H1"] = {{"order_no", "H1"}, {"user_id", demo}, {"checkin_date", "2025-03-07"}, {"checkout_date", "2025-03-08"},
                        {"room_type_name", "大床房"}, {"total_cents", 19900}, {"status", "completed"}, {"status_label", "已完成"},
                        {"hotel_name", "成都锦程酒店 1 号店"}};
  m.stayOrders["H2"] = {{"order_no", "H2"}, {"user_id", demo}, {"checkin_date", "2025-04-01"}, {"checkout_date", "2025-04-03"},
                        {"nights", 2}, {"room_type_name", "双床房"}, {"total_cents", 55800}, {"status", "paid"}, {"status_label", "待确认"},
                        {"hotel_name", "杭州锦程酒店 4 号店"}};
  for (int i = 0; i < 4; ++i) {
    const int64_t id = 400 + i;
    m.voucherDeals[id] = {{"id", id}, {"merchant_id", 101 + i}, {"title", i % 2 ? "100 元代金券" : "双人套餐"},
                          {"sell_price_cents", 8800 + i * 1000}, {"face_value_cents", 10000 + i * 1000}, {"total_count", 500},
                          {"sold_count", 37 * (i + 1)}, {"merchant_name", shops.count(101 + i) ? shops[101 + i]["name"] : json("示例店")}};
  }
  m.voucherTickets["V1"] = {{"purchase_no", "V1"}, {"user_id", demo}, {"voucher_id", 400}, {"merchant_id", 101}, {"sell_price_cents", 8800},
                            {"face_value_cents", 10000}, {"code", "8235197046"}, {"status", "paid"}, {"title", "双人套餐"},
                            {"merchant_name", "成都川味小馆"}, {"merchant_lat", 30.6598}, {"merchant_lng", 104.0657}};
}

}  // namespace area_stays_vouchers

FAKE_PLATFORM_AREA(stays, area_stays_vouchers::install, area_stays_vouchers::seed);
