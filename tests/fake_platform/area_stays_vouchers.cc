// Hotels near a point with quotes per night, stay bookings through their statuses with
// cancellation, after-sale cases and reviews, voucher deals and the user's tickets.
#include "area_stays_vouchers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "area_auth.h"
#include "area_orders.h"
#include "area_shops.h"

namespace area_stays_vouchers {

using fake::HttpError;
using fake::Reply;

namespace {

// Doubles as the list of known statuses: setStayStatus throws for a status missing here, while
// addStay falls back to showing the raw status.
const std::map<std::string, std::string> kStatusLabels{
    {"created", "待支付"},   {"paid", "待确认"},     {"confirmed", "已确认"}, {"checked_in", "已入住"},
    {"completed", "已完成"}, {"cancelled", "已取消"}, {"closed", "已关闭"},   {"rejected", "商家拒单"},
    {"noshow", "未入住"}};

const std::map<std::string, std::string> kPolicyTexts{{"limited_free", "入住当天 18:00 前可免费取消"},
                                                      {"first_night", "取消扣首晚房费"},
                                                      {"strict", "付款后不可取消"}};

// A room type without a policy counts as limited_free, the same default the bookings and the
// penalty use. An unknown policy gives an empty text instead of an error.
std::string policyText(const json& type) {
  auto it = kPolicyTexts.find(type.value("cancel_policy", "limited_free"));
  return it == kPolicyTexts.end() ? "" : it->second;
}

// Callers rely on getting the stored record itself: pay and cancel change it through setStayStatus
// and then answer with this same reference.
json& ownedStay(fake::FakePlatform& p, fake::Request& req) {
  return fake::ownedBy(p.requireUser(req), p.model<Model>().stayOrders, req.param("no"), "订单不存在");
}

json& ownedTicket(fake::FakePlatform& p, fake::Request& req) {
  return fake::ownedBy(p.requireUser(req), p.model<Model>().voucherTickets, req.param("no"), "券不存在");
}

// Days since the epoch of "YYYY-MM-DD"; -1 when it is no date.
long dayOf(const std::string& s) {
  int y = 0, m = 0, d = 0;
  // The range checks come first because timegm would quietly normalise a month 13 into the next
  // year.
  if (std::sscanf(s.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31) return -1;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  // Noon keeps the time well inside the day, and the division drops the half day: 1970-01-02 12:00
  // is 129600 seconds, which gives day 1.
  tm.tm_hour = 12;
  return static_cast<long>(timegm(&tm) / 86400);
}

// The inverse of dayOf, also going through noon UTC, so a day number turned into text and back is
// unchanged.
std::string dateOf(long day) {
  const std::time_t t = day * 86400 + 12 * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Great-circle distance by the haversine formula, with inputs in degrees and a mean Earth radius
// of 6371 km.
double metres(double lat1, double lng1, double lat2, double lng2) {
  const double k = M_PI / 180, dLat = (lat2 - lat1) * k, dLng = (lng2 - lng1) * k;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dLng / 2) * std::sin(dLng / 2);
  return 6371000 * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// The dates of a stay: one per night; 422 for a range that is no range.
std::vector<std::string> nightsOf(const std::string& checkin, const std::string& checkout) {
  const long a = dayOf(checkin), b = dayOf(checkout);
  // An unreadable checkout is -1 and so falls under b <= a. Callers can count on at least one
  // night in the result, which card needs for nights.front().
  if (a < 0 || b <= a) throw HttpError(422, "入住日期不对");
  if (b - a > 28) throw HttpError(422, "最多连住 28 晚");
  std::vector<std::string> out;
  // The checkout day is left out, as nobody sleeps there that night: from the 3rd to the 5th gives
  // the 3rd and the 4th.
  for (long d = a; d < b; ++d) out.push_back(dateOf(d));
  return out;
}

// A room's price on a date: weekends (Friday and Saturday nights) cost 20 % more.
int64_t priceOn(const json& room, const std::string& date) {
  const int64_t base = room["price_cents"];
  // Day 0 of the epoch was a Thursday, hence the 4: day 1 gives 5, a Friday.
  const long wd = (dayOf(date) + 4) % 7;  // 0 = Sunday
  // Multiplying before dividing keeps this in whole cents: 29900 becomes 35880. Dividing first
  // would round 6 / 5 down to 1.
  return (wd == 5 || wd == 6) ? base * 6 / 5 : base;
}

// Prices one room for the whole stay, so the total here is for a single room; the booking call
// multiplies by the quantity.
json quoteOf(const json& room, const std::vector<std::string>& nights) {
  json nightly = json::array();
  int64_t total = 0;
  for (const auto& n : nights) {
    const int64_t price = priceOn(room, n);
    nightly.push_back({{"date", n}, {"price_cents", price}});
    total += price;
  }
  const int left = room["left"];
  json q = {{"room_type", room["type"]}, {"nightly", nightly}, {"bookable", left > 0 && room.value("on_sale", true)},
            {"cancel_policy_text", policyText(room["type"])}};
  // A room marked as not priced still lists its nights but carries no total. The number left is
  // sent only when it is three or fewer, so a missing `left_qty` means there are more.
  if (room.value("priced", true)) q["total_cents"] = total;
  if (left <= 3) q["left_qty"] = left;
  return q;
}

// Works on a copy of the hotel, so dropping the detail-only keys leaves the model whole. The price
// shown is the cheapest room on the first night, not an average over the stay, and sold-out rooms
// count towards it too.
json card(const json& h, double lat, double lng, const std::vector<std::string>& nights) {
  json c = h;
  c.erase("rooms");
  c.erase("description");
  c.erase("facilities");
  c.erase("front_desk_phone");
  int64_t min = -1;
  // Stays true until a room with stock turns up, so a hotel without rooms is reported as full.
  bool full = true;
  for (const auto& r : h["rooms"]) {
    if (r["left"].get<int>() > 0) full = false;
    const int64_t price = priceOn(r, nights.front());
    // -1 marks that no price has been seen yet; without the first test no real price would ever be
    // below it.
    if (min < 0 || price < min) min = price;
  }
  if (min >= 0 && !h.value("unpriced", false)) c["min_night_price_cents"] = min;
  const double d = metres(lat, lng, h["lat"], h["lng"]);
  c["distance_m"] = static_cast<int64_t>(d);
  // Assumes 400 metres a minute plus two minutes of overhead: 4000 m gives 12.
  c["drive_minutes"] = static_cast<int64_t>(d / 400) + 2;
  c["full"] = full;
  return c;
}

// Stamps just the four forward steps. Other statuses, such as cancelled or rejected, leave the
// record's times alone.
void stepTime(json& o, const std::string& status) {
  const std::string now = fake::stamp();
  if (status == "paid") o["paid_at"] = now;
  if (status == "confirmed") o["confirmed_at"] = now;
  if (status == "checked_in") o["checked_in_at"] = now;
  if (status == "completed") o["completed_at"] = now;
}

}  // namespace

// Moves an existing booking without checking that the step is allowed; the route handlers do that
// before calling. An unknown booking number or status makes at() throw.
void setStayStatus(fake::FakePlatform& p, const std::string& no, const std::string& status) {
  json& o = p.model<Model>().stayOrders.at(no);
  o["status"] = status;
  o["status_label"] = kStatusLabels.at(status);
  stepTime(o, status);
}

// Books the first room type of the hotel with the lowest id for two nights, straight into the
// model and past the checks of the booking call. Hotels must already be seeded, and `checkin` must
// be a valid date. Returns the new order number.
std::string addStay(fake::FakePlatform& p, int64_t userId, const std::string& status, const std::string& checkin) {
  Model& m = p.model<Model>();
  const json& h = m.hotels.begin()->second;
  const json& room = h["rooms"][0];
  // The counter is shared with voucher purchases, so numbers of either kind can have gaps; the
  // prefix tells them apart.
  const std::string no = "H" + std::to_string(20260000 + ++m.seq);
  const long in = dayOf(checkin);
  // The two nights are priced separately because one may be a weekend night: a Thursday start at
  // 29900 gives 29900 + 35880 = 65780.
  const int64_t total = priceOn(room, checkin) + priceOn(room, dateOf(in + 1));
  json o = {{"order_no", no}, {"user_id", userId}, {"merchant_id", h["id"]}, {"room_type_id", room["type"]["id"]},
            {"checkin_date", checkin}, {"checkout_date", dateOf(in + 2)}, {"nights", 2}, {"rooms_qty", 1},
            {"guest_name", "王小明"}, {"guest_phone", "13800138000"}, {"arrival_note", "18:00-22:00"},
            {"room_type_name", room["type"]["name"]}, {"total_cents", total}, {"fee_cents", 0}, {"net_cents", 0},
            {"cancel_policy", room["type"].value("cancel_policy", "limited_free")}, {"free_cancel_until", "18:00"},
            {"cancel_policy_text", policyText(room["type"])}, {"commission_rate", 0.05},
            {"hotel_name", h["name"]}, {"hotel_address", h["address"]}, {"hotel_phone", h["front_desk_phone"]},
            {"created_at", fake::stamp(-60 * 24)}};
  m.stayOrders[no] = o;
  // Walk the booking through the statuses before the one asked for, so the steps show.
  for (const char* s : {"paid", "confirmed", "checked_in", "completed"}) {
    // These statuses do not lie on the forward path, so they get no step times here. For
    // "confirmed" the loop stamps paid_at and confirmed_at and then stops.
    if (status == "created" || status == "rejected" || status == "cancelled" || status == "closed") break;
    stepTime(m.stayOrders[no], s);
    if (status == s) break;
  }
  json& stay = m.stayOrders[no];
  stay["status"] = status;
  stay["status_label"] = kStatusLabels.count(status) ? kStatusLabels.at(status) : status;
  if (status == "rejected") {
    stay["paid_at"] = fake::stamp(-60);
    stay["reject_reason"] = "当天房间已满,抱歉";
    stay["refund_cents"] = total;
    stay["refund_note"] = "全额原路退回,1-3 个工作日到账";
  }
  if (status == "completed") {
    // The fee is 5 %, matching `commission_rate`, and the net is what remains, so the two add up
    // to the total even when the division rounds: 59800 splits into 2990 and 56810.
    stay["fee_cents"] = total * 5 / 100;
    stay["net_cents"] = total - total * 5 / 100;
  }
  if (status == "cancelled") {
    stay["refund_cents"] = total;
    stay["refund_note"] = "免费取消,全额退回";
  }
  return no;
}

void install(fake::FakePlatform& p) {
  // The handlers below hold references to the model and the platform, so both must outlive the
  // routes.
  auto& m = p.model<Model>();
  p.route("GET", "/stays/hotels", [&m](fake::Request& req) {
    // All five parameters are required, and the first one missing is named in the 422.
    for (const char* k : {"lat", "lng", "checkin", "checkout", "sort"})
      if (!req.hasQuery(k)) throw HttpError(422, std::string("缺少 ") + k);
    const double lat = std::stod(*req.queryValue("lat")), lng = std::stod(*req.queryValue("lng"));
    const auto nights = nightsOf(*req.queryValue("checkin"), *req.queryValue("checkout"));
    const std::string q = req.queryValue("q").value_or("");
    const auto tier = req.queryValue("tier");
    const auto minPrice = req.queryValue("min_price_cents"), maxPrice = req.queryValue("max_price_cents");
    json out = json::array();
    for (const auto& [id, h] : m.hotels) {
      // Leaves out hotels more than 50 km away, so a search in Chengdu does not return the seeded
      // Hangzhou hotel.
      if (metres(lat, lng, h["lat"], h["lng"]) > 50000) continue;  // only hotels near the point
      // The search text may match the name or the address, as a plain case-sensitive substring.
      if (!q.empty() && h["name"].get<std::string>().find(q) == std::string::npos &&
          h["address"].get<std::string>().find(q) == std::string::npos)
        continue;
      if (tier && h["tier"] != *tier) continue;
      json c = card(h, lat, lng, nights);
      // A card without a price counts as 0 here: it passes any upper limit of zero or more but
      // fails a positive lower one.
      const int64_t price = c.value("min_night_price_cents", int64_t{0});
      if (minPrice && price < std::stoll(*minPrice)) continue;
      if (maxPrice && price > std::stoll(*maxPrice)) continue;
      out.push_back(c);
    }
    const std::string sort = *req.queryValue("sort");
    // The sort is stable and the list starts in id order, so ties keep that order. A missing key
    // counts as 0, which puts unrated hotels last by rating and unpriced ones first by price. An
    // unknown sort leaves the id order.
    auto by = [&](const char* key, bool desc) {
      std::stable_sort(out.begin(), out.end(), [key, desc](const json& a, const json& b) {
        const double x = a.value(key, 0.0), y = b.value(key, 0.0);
        return desc ? x > y : x < y;
      });
    };
    if (sort == "distance") by("distance_m", false);
    if (sort == "price") by("min_night_price_cents", false);
    if (sort == "rating") by("rating_avg", true);
    return Reply::json(out);
  });
  p.route("GET", "/stays/hotels/{id}", [&m](fake::Request& req) {
    const auto checkin = req.queryValue("checkin"), checkout = req.queryValue("checkout");
    if (!checkin || !checkout) throw HttpError(422, "请选择入住日期");
    auto it = m.hotels.find(std::stoll(req.param("id")));
    if (it == m.hotels.end()) throw HttpError(404, "酒店不存在");
    const auto nights = nightsOf(*checkin, *checkout);
    // A copy, because its rooms are about to be replaced by quotes for these dates, and the stored
    // stock and base prices must survive for the next request.
    json d = it->second;
    json rooms = json::array();
    for (const auto& r : d["rooms"]) rooms.push_back(quoteOf(r, nights));
    d["rooms"] = rooms;
    d["checkin_date"] = *checkin;
    d["checkout_date"] = *checkout;
    return Reply::json(d);
  });
  p.route("GET", "/stays/hotels/{id}/reviews", [&m](fake::Request& req) {
    auto it = m.hotelReviews.find(std::stoll(req.param("id")));
    // An unknown hotel answers an empty list here, not a 404 as the detail call does.
    return Reply::json(it == m.hotelReviews.end() ? json::array() : it->second);
  });
  p.route("POST", "/stays/orders", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const json b = req.objectBody();
    // Checked before the values are read below, so a missing or fractional number gives a 422
    // naming the key.
    for (const char* k : {"room_type_id", "rooms_qty"})
      if (!b.contains(k) || !b[k].is_number_integer()) throw HttpError(422, std::string(k) + " 必须是整数");
    const std::string phone = b.value("guest_phone", "");
    if (b.value("guest_name", "").empty() || phone.size() != 11) throw HttpError(422, "请填写入住人姓名和手机号");
    const auto nights = nightsOf(b.value("checkin_date", ""), b.value("checkout_date", ""));
    const int64_t qty = b["rooms_qty"];
    // The request names only a room type, so each hotel is searched for it. This relies on room
    // type ids being unique across hotels, which the seed ensures by deriving them from the hotel
    // id.
    for (auto& [hid, h] : m.hotels)
      for (auto& r : h["rooms"]) {
        if (r["type"]["id"] != b["room_type_id"]) continue;
        // A quantity below one gets the same 409 as a sold-out room.
        if (r["left"].get<int64_t>() < qty || qty < 1) throw HttpError(409, "房间已订满");
        const std::string no = "H" + std::to_string(20260000 + ++m.seq);
        int64_t total = 0;
        // Each night is priced on its own date and multiplied by the rooms: a Thursday and a
        // Friday at base 29900 for two rooms make (29900 + 35880) × 2 = 131560.
        for (const auto& n : nights) total += priceOn(r, n) * qty;
        // Names, address, policy and price are copied into the booking, so later changes to the
        // hotel do not alter what was booked.
        m.stayOrders[no] = {{"order_no", no}, {"user_id", me.id}, {"merchant_id", hid}, {"room_type_id", r["type"]["id"]},
                            {"checkin_date", nights.front()}, {"checkout_date", b["checkout_date"]},
                            {"nights", nights.size()}, {"rooms_qty", qty}, {"guest_name", b["guest_name"]},
                            {"guest_phone", phone}, {"arrival_note", b.value("arrival_note", "")},
                            {"room_type_name", r["type"]["name"]}, {"total_cents", total}, {"fee_cents", 0},
                            {"net_cents", 0}, {"cancel_policy", r["type"].value("cancel_policy", "limited_free")}, {"free_cancel_until", "18:00"},
                            {"cancel_policy_text", policyText(r["type"])},
                            {"commission_rate", 0.05}, {"status", "created"}, {"status_label", "待支付"},
                            {"hotel_name", h["name"]}, {"hotel_address", h["address"]},
                            {"hotel_phone", h["front_desk_phone"]}, {"created_at", fake::stamp()}};
        return Reply::json(m.stayOrders[no]);
      }
    // Reached only when no hotel has the room type, since a match either returns or throws.
    throw HttpError(404, "房型不存在");
  });
  p.route("GET", "/stays/orders/{no}", [&p](fake::Request& req) { return Reply::json(ownedStay(p, req)); });
  p.route("POST", "/stays/orders/{no}/pay/mock", [&p](fake::Request& req) {
    json& o = ownedStay(p, req);
    if (o["status"] != "created") throw HttpError(409, "订单已支付");
    // setStayStatus finds the booking again by number and changes the stored record, which `o`
    // refers to, so the reply shows the new status.
    setStayStatus(p, o["order_no"], "paid");
    return Reply::json(o);
  });
  // The part of the total kept on cancelling. Only a confirmed booking costs anything, so a paid
  // one not yet accepted is refunded in full. The first_night policy takes an equal share per
  // night: 65780 over two nights gives 32890. The max guards against dividing by zero nights.
  auto penaltyOf = [](const json& o) -> int64_t {
    if (o.value("status", "") != "confirmed") return 0;
    const int64_t total = o.value("total_cents", int64_t{0});
    const std::string policy = o.value("cancel_policy", "limited_free");
    if (policy == "first_night") return total / std::max<int64_t>(1, o.value("nights", int64_t{1}));
    if (policy == "strict") return total;
    return 0;
  };
  // Changes nothing. It shares penaltyOf with the cancel call, so the amounts previewed are those
  // charged while the status stays the same.
  p.route("GET", "/stays/orders/{no}/cancel-preview", [&p, penaltyOf](fake::Request& req) {
    const json& o = ownedStay(p, req);
    const int64_t penalty = penaltyOf(o);
    return Reply::json({{"refund_cents", o.value("total_cents", int64_t{0}) - penalty},
                        {"penalty_cents", penalty},
                        {"note", penalty > 0 ? "商家已确认,按取消规则扣款" : "现在取消可全额退款"}});
  });
  p.route("POST", "/stays/orders/{no}/cancel", [&p, penaltyOf](fake::Request& req) {
    json& o = ownedStay(p, req);
    if (o["status"] != "paid" && o["status"] != "confirmed") throw HttpError(409, "当前状态不能取消");
    // Must be worked out before the status changes: penaltyOf looks at the status and would return
    // 0 once the booking is cancelled.
    const int64_t penalty = penaltyOf(o);
    o["refund_cents"] = o.value("total_cents", int64_t{0}) - penalty;
    // The penalty becomes the net amount, so refund and net add up to the total.
    o["net_cents"] = penalty;
    setStayStatus(p, o["order_no"], "cancelled");
    return Reply::json(o);
  });
  // Makes a read handler for one of the model's per-booking maps, picked by a member pointer. The
  // handler copies `field` and `missing`, since it outlives this call.
  auto caseOf = [&p](std::map<std::string, json> Model::*field, const char* missing) {
    return [&p, field, missing](fake::Request& req) {
      // Called for its login and ownership checks alone; the booking it returns is not needed.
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
    const json& o = ownedStay(p, req);
    const json b = req.objectBody();
    const std::string kind = b.value("kind", "");
    if (kind != "no_room" && kind != "nego_refund") throw HttpError(422, "售后类型不对");
    if (!b.contains("note") || !b["note"].is_string()) throw HttpError(422, "note 必须是文本");
    auto it = m.stayAfterSales.find(req.param("no"));
    // Only a pending case blocks a new one. Once a case has been decided, another request replaces
    // it, because the map holds one case per booking.
    if (it != m.stayAfterSales.end() && it->second["status"] == "pending") throw HttpError(409, "已有处理中的售后");
    // The no_room kind needs a confirmed booking; nego_refund is accepted in any status.
    if (kind == "no_room" && o["status"] != "confirmed") throw HttpError(409, "商家确认后才能发起");
    json c = {{"id", p.nextId()}, {"kind", kind}, {"status", "pending"}, {"note", b["note"]},
              {"order_no", o["order_no"]}, {"refund_cents", 0}, {"penalty_cents", 0}, {"created_at", fake::stamp()}};
    m.stayAfterSales[req.param("no")] = c;
    return Reply::json(c);
  });
  p.route("POST", "/stays/orders/{no}/review", [&p, &m](fake::Request& req) {
    const json& o = ownedStay(p, req);
    // The booking's state is checked before the body, so a second review gets a 409 even when its
    // rating is invalid.
    if (o["status"] != "completed") throw HttpError(409, "离店后才能评价");
    if (m.stayReviews.count(req.param("no"))) throw HttpError(409, "已经评价过了");
    const json b = req.objectBody();
    // The type test has to come before the comparisons, so that text or a fraction is refused
    // instead of being compared with numbers.
    if (!b.contains("rating") || !b["rating"].is_number_integer() || b["rating"] < 1 || b["rating"] > 5)
      throw HttpError(422, "评分 1-5");
    json r = {{"id", p.nextId()}, {"rating", b["rating"]}, {"comment", b.value("comment", "")},
              {"tags", b.value("tags", json::array())}, {"image_urls", json::array()},
              {"is_anonymous", b.value("is_anonymous", false)}, {"reviewer_name", b.value("is_anonymous", false) ? "匿名住客" : "我"}};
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
    // Counts the user's tickets that still use up the limit. Unpaid and redeemed ones count;
    // refunded and closed ones do not. With the seeded V1 to V5 of deal 401 four count, so under
    // the default limit of 5 one more purchase passes and the next gets a 409.
    int mine = 0;
    for (const auto& [no, t] : m.voucherTickets)
      if (t["user_id"] == me.id && t["voucher_id"] == d["id"] && t["status"] != "refunded" && t["status"] != "closed") ++mine;
    if (mine >= d.value("per_user_limit", 5)) throw HttpError(409, "已达每人限购数量");
    // Raises the shared counter first; the redemption code below is derived from the same value,
    // so each purchase gets its own code.
    const std::string no = "V" + std::to_string(20260000 + ++m.seq);
    m.voucherTickets[no] = {{"purchase_no", no}, {"user_id", me.id}, {"voucher_id", d["id"]}, {"merchant_id", d["merchant_id"]},
                            {"sell_price_cents", d["sell_price_cents"]}, {"face_value_cents", d["face_value_cents"]},
                            {"code", std::to_string(5123456780 + m.seq)}, {"status", "pending_payment"}, {"title", d["title"]},
                            {"merchant_name", d.value("merchant_name", "")}, {"merchant_address", d.value("merchant_address", "")},
                            {"expired", false}};
    // Coordinates are optional on a deal, and the ticket gets both or neither. A deal that has the
    // latitude must have the longitude as well.
    if (d.contains("merchant_lat")) {
      m.voucherTickets[no]["merchant_lat"] = d["merchant_lat"];
      m.voucherTickets[no]["merchant_lng"] = d["merchant_lng"];
    }
    return Reply::json(m.voucherTickets[no]);
  });
  p.route("GET", "/vouchers/purchases/mine", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json out = json::array();
    // Walks the map backwards, so among numbers of equal length the later purchases come first.
    for (auto it = m.voucherTickets.rbegin(); it != m.voucherTickets.rend(); ++it)
      if (it->second["user_id"] == me.id) out.push_back(it->second);
    return Reply::json(out);
  });
  p.route("POST", "/vouchers/purchases/{no}/pay/mock", [&p, &m](fake::Request& req) {
    json& t = ownedTicket(p, req);
    if (t["status"] != "pending_payment") throw HttpError(409, "已支付");
    t["status"] = "paid";
    // The sold count goes up on payment, not on purchase, so unpaid tickets do not inflate it. A
    // deal that no longer exists is skipped and the payment still succeeds.
    auto it = m.voucherDeals.find(t["voucher_id"]);
    if (it != m.voucherDeals.end()) it->second["sold_count"] = it->second.value("sold_count", 0) + 1;
    return Reply::json(t);
  });
  p.route("POST", "/vouchers/purchases/{no}/refund", [&p](fake::Request& req) {
    json& t = ownedTicket(p, req);
    // Only a paid, unexpired ticket can be refunded. Afterwards it no longer counts towards the
    // purchase limit.
    if (t["status"] != "paid" || t.value("expired", false)) throw HttpError(409, "当前状态不能退款");
    t["status"] = "refunded";
    return Reply::json(t);
  });
  // Fixed paths last: the latest route wins, and these would also match a pattern above.
  p.route("GET", "/stays/orders/mine", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json out = json::array();
    // Lists bookings in order-number order, so the oldest come first, unlike the ticket list.
    for (const auto& [no, o] : m.stayOrders)
      if (o["user_id"] == me.id) out.push_back(o);
    return Reply::json(out);
  });
}

namespace {

// Builds six hotels, 301 to 306, with three room types each. Facilities are matched to the hotels
// by position, so a new hotel needs a row at the same index, and the special cases below test that
// index too.
void seedHotels(Model& m) {
  struct Seed {
    const char* name;
    const char* tier;
    double lat, lng;
    double rating;  // 0: none
    int ratingCount;
    const char* photo;
  };
  const Seed seeds[] = {
      {"锦程酒店(春熙路店)", "comfort", 30.6570, 104.0810, 4.6, 128, "/static/hotels/301.jpg"},
      {"青城山居精品酒店", "premium", 30.6660, 104.0700, 4.8, 56, ""},
      {"宽窄巷子客栈", "economy", 30.6700, 104.0550, 4.0, 3, "/static/hotels/303.jpg"},
      {"天府国际大酒店", "luxury", 30.6420, 104.0830, 0, 0, "/static/hotels/304.jpg"},
      {"锦江宾馆(已满)", "economy", 30.6480, 104.0780, 4.2, 40, ""},
      {"西湖湖滨酒店", "premium", 30.2590, 120.1630, 4.7, 210, "/static/hotels/306.jpg"},
  };
  const char* facilities[][4] = {{"wifi", "parking", "breakfast", "front_desk_24h"},
                                 {"wifi", "luggage", "elevator", "spa"},
                                 {"wifi", "luggage", "", ""},
                                 {"wifi", "parking", "breakfast", "elevator"},
                                 {"wifi", "", "", ""},
                                 {"wifi", "parking", "breakfast", "luggage"}};
  const char* policies[] = {"limited_free", "first_night", "strict"};
  int i = 0;
  for (const auto& s : seeds) {
    const int64_t id = 301 + i;
    json rooms = json::array();
    for (int k = 0; k < 3; ++k) {
      // Ten ids are set aside per hotel: hotel 301 has room types 3010 to 3012.
      const int64_t rid = id * 10 + k;
      json type = {{"id", rid}, {"merchant_id", id}, {"name", k == 0 ? "高级大床房" : k == 1 ? "商务双床房" : "家庭套房"},
                   {"bed_type", k == 1 ? "两张 1.2 米床" : "1.8 米大床"}, {"area_m2", 25 + k * 10},
                   {"max_guests", k == 2 ? 4 : 2}, {"image_urls", json::array()}, {"cancel_policy", policies[k]}};
      // Prices rise by hotel and by room: hotel 302's third room costs 29900 + 3000 + 16000 =
      // 48900. The stocks of 2, 8 and 0 cover a room with its remaining count shown, one without
      // it, and a sold-out one.
      json room = {{"type", type}, {"price_cents", 29900 + i * 3000 + k * 8000}, {"left", k == 2 ? 0 : (k == 0 ? 2 : 8)}};
      // Empties the fifth hotel completely, so its card reports it as full.
      if (i == 4) room["left"] = 0;
      rooms.push_back(room);
    }
    json fac = json::array();
    for (const char* f : facilities[i])
      if (*f) fac.push_back(f);
    json h = {{"id", id}, {"name", s.name}, {"tier", s.tier}, {"address", "成都市锦江区示例路 " + std::to_string(i + 1) + " 号"},
              {"lat", s.lat}, {"lng", s.lng}, {"logo_url", i == 2 ? "/static/hotels/logo303.png" : ""},
              {"photo_urls", *s.photo ? json::array({s.photo}) : json::array()}, {"rating_count", s.ratingCount},
              {"facilities", fac}, {"front_desk_phone", i == 3 ? "" : "028-8888000" + std::to_string(i)},
              {"checkin_from", "14:00"}, {"checkout_until", "12:00"},
              {"description", i == 0 ? "步行 5 分钟到春熙路地铁站,房间安静,早餐丰盛。" : ""}, {"rooms", rooms}};
    if (i == 5) h["address"] = "杭州市上城区湖滨路 6 号";
    // An unrated hotel has no `rating_avg` key at all, rather than a zero a client might display.
    if (s.rating > 0) h["rating_avg"] = s.rating;
    m.hotels[id] = h;
    ++i;
  }
  m.hotelReviews[301] = json::array(
      {{{"id", 1}, {"rating", 5}, {"comment", "干净安静,前台很热情"}, {"reviewer_name", "旅客小张"}, {"tags", {"干净卫生", "服务热情"}},
        {"reply", "感谢您的入住,期待再次光临"}},
       {{"id", 2}, {"rating", 3}, {"comment", "隔音一般"}, {"reviewer_name", "匿名住客"}, {"tags", {"隔音差"}},
        {"append_content", "第二天换了房间,好多了"}}});
}

}  // namespace

void seed(fake::FakePlatform& p) {
  // The complaints at the end are attached to the demo user's existing orders, so the orders area
  // has to be filled before this one.
  p.seedFirst("orders");
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>().merchants;
  const int64_t demo = area_auth::demoUser(p);
  seedHotels(m);

  // Bookings of the demo user in every status, dated around today.
  // The platform's day is Shanghai's.
  const long today = static_cast<long>((p.nowMs() / 1000 + 8 * 3600) / 86400);
  // The eight hours are added before dividing, so the date changes at Shanghai midnight: 17:00 UTC
  // already counts as the next day. Stays last two nights, so the past ones ended eight days ago.
  const std::string soon = dateOf(today + 3), now = dateOf(today), past = dateOf(today - 10);
  for (const auto& [status, day] : std::vector<std::pair<std::string, std::string>>{
           {"created", soon}, {"paid", soon}, {"confirmed", now}, {"checked_in", now}, {"completed", past},
           {"cancelled", soon}, {"rejected", soon}, {"noshow", past}})
    addStay(p, demo, status, day);
  // Cases: pending no-room, an accepted one with a penalty, an auto-accepted one, a refused one.
  auto stayIn = [&m](const std::string& status) {
    // Returns the lowest order number with that status. The loop above adds one booking per
    // status, so the match is unambiguous, but this must run after it.
    for (const auto& [no, o] : m.stayOrders)
      if (o["status"] == status) return no;
    return std::string();
  };
  const std::string confirmed = stayIn("confirmed"), completed = stayIn("completed"), noshow = stayIn("noshow");
  // Written straight into the map. As this case is pending, another request on the same booking is
  // answered with a 409.
  m.stayAfterSales[confirmed] = {{"id", 7001}, {"kind", "no_room"}, {"status", "pending"}, {"note", "到店说没房"},
                                 {"order_no", confirmed}, {"refund_cents", 0}, {"penalty_cents", 0}};
  const int64_t total = m.stayOrders[completed]["total_cents"];
  // Refunds the full total and adds a penalty of 15 %: a total of 59800 gives 8970.
  m.stayAfterSales[completed] = {{"id", 7002}, {"kind", "no_room"}, {"status", "accepted"}, {"merchant_note", "确实超售,抱歉"},
                                 {"order_no", completed}, {"refund_cents", total}, {"penalty_cents", total * 3 / 20}};
  m.stayAfterSales[noshow] = {{"id", 7003}, {"kind", "nego_refund"}, {"status", "refused"}, {"merchant_note", "房间已为您保留整晚"},
                              {"order_no", noshow}, {"refund_cents", 0}, {"penalty_cents", 0}};

  // Deals belong to the shop with the lowest id; with no shops seeded, id 101 and a sample name
  // stand in.
  const int64_t shop = shops.empty() ? 101 : shops.begin()->first;
  const json shopName = shops.count(shop) ? shops[shop]["name"] : json("示例店");
  json deals[] = {
      {{"title", "双人套餐"}, {"sell_price_cents", 6800}, {"face_value_cents", 10000}, {"sold_count", 312},
       {"description", "招牌菜两份 + 饮品两杯,周末通用"}, {"merchant_lat", 30.6598}, {"merchant_lng", 104.0657},
       {"merchant_address", "成都市锦江区春熙路 18 号"}},
      {{"title", "100 元代金券"}, {"sell_price_cents", 8800}, {"face_value_cents", 10000}, {"sold_count", 57},
       {"per_user_limit", 2}, {"valid_days", 30}},
      {{"title", "新店体验券"}, {"sell_price_cents", 100}, {"face_value_cents", 0}, {"sold_count", 9}},
  };
  int64_t id = 401;
  // Adds the fields the deals share and numbers them 401 to 403. The tickets below refer to 401,
  // so the first deal must stay first.
  for (auto& d : deals) {
    d["id"] = id;
    d["merchant_id"] = shop;
    d["total_count"] = 500;
    d["is_active"] = true;
    d["merchant_name"] = shopName;
    m.voucherDeals[id++] = d;
  }
  // Adds a ticket of deal 401 directly, repeating that deal's price, title and address; keep them
  // in step with the first deal above. `placed` decides whether the ticket has coordinates.
  auto ticket = [&](const std::string& no, const std::string& status, bool expired, bool placed, const std::string& code) {
    json t = {{"purchase_no", no}, {"user_id", demo}, {"voucher_id", 401}, {"merchant_id", shop}, {"sell_price_cents", 6800},
              {"face_value_cents", 10000}, {"code", code}, {"status", status}, {"title", "双人套餐"},
              {"merchant_name", shopName}, {"merchant_address", "成都市锦江区春熙路 18 号"}, {"expired", expired}};
    if (placed) {
      t["merchant_lat"] = 30.6598;
      t["merchant_lng"] = 104.0657;
    }
    m.voucherTickets[no] = t;
  };
  // The tickets cover the states a client has to show: paid, paid with a nine-digit code and no
  // coordinates, expired, redeemed and closed. V3 is still marked paid, and only its expired flag
  // stops a refund.
  ticket("V1", "paid", false, true, "8235197046");
  ticket("V2", "paid", false, false, "823519704");
  ticket("V3", "paid", true, true, "5550001112");
  ticket("V4", "redeemed", false, true, "5550001113");
  ticket("V5", "closed", false, true, "5550001114");

  // Food-safety complaints of the demo user, one per status.
  auto& orders = p.model<area_orders::Model>();
  std::vector<std::string> mine;
  for (const auto& [no, o] : orders.orders)
    if (o["user_id"] == demo) mine.push_back(no);
  const char* kinds[] = {"foreign_object", "spoiled", "sick"};
  const char* statuses[] = {"open", "confirmed", "dismissed"};
  // Uses a different order for each complaint, so with fewer than three demo orders fewer
  // complaints are made.
  for (int k = 0; k < 3 && k < int(mine.size()); ++k) {
    json r = {{"id", 8001 + k}, {"user_id", demo}, {"order_no", mine[k]}, {"kind", kinds[k]}, {"status", statuses[k]},
              {"description", k == 0 ? "米饭里有一根头发" : k == 1 ? "凉菜有异味,像是隔夜的" : "吃完两小时后肚子疼"},
              {"actions", json::array()}};
    // The actions follow the status: none for the open complaint, two for the confirmed one and
    // one for the dismissed one.
    if (k == 1) r["actions"] = {{{"note", "已通知商家"}}, {{"note", "商家已整改,全额退款并赔付 20 元"}}};
    if (k == 2) r["actions"] = {{{"note", "已调取后厨监控,未发现问题"}}};
    orders.foodSafetyReports.push_back(r);
  }
}

}  // namespace area_stays_vouchers

FAKE_PLATFORM_AREA(stays, area_stays_vouchers::install, area_stays_vouchers::seed);
