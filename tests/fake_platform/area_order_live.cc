/*
 * Keeps the sockets of an order open for its owner and sends JSON frames over them as the order
 * changes. The orders and their events live in the model of area_orders; this code edits them
 * there, so its routes and these sockets see one state. A status change goes from setStatus
 * through notify to push, which finds the sockets by the order number that the open handler stored
 * on them. The seed must run after that of "orders": it marks what exists by then as fixed, adds
 * more orders and starts a ticker that moves on the orders placed later.
 */
#include "area_order_live.h"

#include <set>

#include "area_auth.h"
#include "area_orders.h"
#include "area_shops.h"

namespace area_order_live {

using json = nlohmann::json;
using area_orders::Model;

namespace {

// The order matters: advance takes the entry after the current status. "pending_payment" and
// "cancelled" are left out, so orders in those stay put.
const char* kFlow[] = {"paid", "accepted", "ready", "picked_up", "delivered", "completed"};

// Throws on an unknown number instead of letting a mistyped one create an empty order.
json& orderOf(fake::FakePlatform& p, const std::string& no) {
  auto& orders = p.model<Model>().orders;
  auto it = orders.find(no);
  if (it == orders.end()) throw std::runtime_error("no order " + no);
  return it->second;
}

// The route pattern covers the sockets of all orders, so they are narrowed by the stored number. A
// socket refused on opening has no "order_no" and is passed over.
std::vector<std::shared_ptr<fake::SocketConn>> socketsOf(fake::FakePlatform& p, const std::string& no) {
  std::vector<std::shared_ptr<fake::SocketConn>> out;
  for (auto& c : p.sockets("/ws/orders/{no}"))
    if (c->open() && c->state.count("order_no") && c->state["order_no"] == no) out.push_back(c);
  return out;
}

void notify(fake::FakePlatform& p, const std::string& no, const json& frame) {
  push(p, no, frame.dump());
}

// Orders the seed made in a fixed status; the make-run ticker leaves them alone.
struct Live {
  std::set<std::string> fixed;
  std::function<void()> tick;
};

}  // namespace

void setStatus(fake::FakePlatform& p, const std::string& no, const std::string& status) {
  json& o = orderOf(p, no);
  // Setting the present status again adds no event and sends no frame.
  if (o["status"] == status) return;
  o["status"] = status;
  p.model<Model>().orderEvents[no].push_back(
      {{"to_status", status}, {"actor_role", "merchant"}, {"created_at", fake::stamp()}});
  // Sent last, so a client that reads the order again on this frame finds the new status and its
  // event.
  notify(p, no, {{"type", "order_status"}, {"order_no", no}, {"status", status}});
}

bool advance(fake::FakePlatform& p, const std::string& no) {
  const std::string now = orderOf(p, no)["status"];
  // Stops one short of the end, as "completed" has no successor. "ready" at index 2, for instance,
  // moves to "picked_up" at index 3.
  for (size_t i = 0; i + 1 < std::size(kFlow); ++i)
    if (now == kFlow[i]) {
      setStatus(p, no, kFlow[i + 1]);
      return true;
    }
  return false;
}

void assignRider(fake::FakePlatform& p, const std::string& no, int64_t riderId, const std::string& phone) {
  json& o = orderOf(p, no);
  o["rider_id"] = riderId;
  o["rider_phone"] = phone;
  // The frame has no rider data; the client has to read the order again for it. Neither the status
  // nor the events change.
  notify(p, no, {{"type", "rider_assigned"}, {"order_no", no}});
}

void setEta(fake::FakePlatform& p, const std::string& no, int minutes) { orderOf(p, no)["eta_at"] = fake::stamp(minutes); }

int push(fake::FakePlatform& p, const std::string& no, const std::string& text) {
  int n = 0;
  for (auto& c : socketsOf(p, no)) {
    c->sendText(text);
    ++n;
  }
  return n;
}

int openSockets(fake::FakePlatform& p, const std::string& no) { return int(socketsOf(p, no).size()); }

void install(fake::FakePlatform& p) {
  // Only a live token of the order's owner keeps the socket; anything else is closed.
  p.socket("/ws/orders/{no}", {.onOpen = [&p](fake::SocketConn& c) {
    const std::string& no = c.request().param("no");
    const auto token = c.request().queryValue("token");
    // A missing token ends up like an unknown one: no user.
    const auto user = token ? p.userForToken(*token) : std::nullopt;
    auto& orders = p.model<Model>().orders;
    auto it = orders.find(no);
    // The order of the tests matters: the user and the iterator are checked before they are
    // dereferenced. All three failures close with the same code, so the client can't tell a
    // foreign order from an unknown one.
    if (!user || it == orders.end() || it->second["user_id"] != *user) {
      c.close(4401, "unauthorized");
      return;
    }
    c.state["order_no"] = no;
  }});
}

// More orders of the demo user, every kind: pickup, self-delivery, errands (one buying
// with a pending raise, one with a receipt), urge replies and unread messages; in make
// run a paid order moves on by one status about every 20 s.
void seed(fake::FakePlatform& p) {
  p.seedFirst("orders");
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();
  const int64_t demo = area_auth::demoUser(p);
  auto& live = p.model<Live>();
  // These orders show one status each, which the ticker would otherwise move on.
  for (const auto& [no, o] : m.orders) live.fixed.insert(no);
  // Takes one of the shop's first dish and two of its second, so the shop needs at least two
  // dishes.
  auto add = [&](int64_t shop, const std::string& status, int minutesAgo) -> json& {
    const std::string no =
        area_orders::addOrder(p, demo, shop, {{shops.dishes[shop][0]["id"], 1}, {shops.dishes[shop][1]["id"], 2}}, status);
    live.fixed.insert(no);
    json& o = m.orders[no];
    o["created_at"] = fake::stamp(-minutesAgo);
    return o;
  };
  // Older history, so the list pages past 20.
  const char* older[] = {"completed", "completed", "cancelled", "completed", "completed", "completed",
                         "completed", "cancelled", "completed", "completed", "completed", "completed"};
  int ago = 60 * 24;
  for (const char* s : older) {
    // The age in hours picks the shop and the review flag: 24 gives shop 101 without a review, 44
    // gives 103 with one, 64 gives 105 with one.
    json& o = add(101 + (ago / 60) % 6, s, ago);
    if (std::string(s) == "completed") o["has_review"] = (ago / 60) % 3 != 0;
    ago += 60 * 20;
  }
  json& pick = add(102, "ready", 20);
  pick["pickup"] = true;
  pick["pickup_code"] = "A 27";
  json& self = add(103, "picked_up", 25);
  self["self_delivery"] = true;
  self["eta_at"] = fake::stamp(12);
  json& urged = add(104, "accepted", 30);
  urged["eta_at"] = fake::stamp(25);
  m.orderEvents[urged["order_no"]].push_back(
      {{"to_status", "urge_reply"}, {"actor_role", "merchant"}, {"note", "马上出餐,再等 5 分钟"}, {"created_at", fake::stamp(-2)}});
  m.messages[urged["order_no"]].push_back(
      {{"to", "group"}, {"from", "merchant"}, {"sender_name", urged.value("merchant_name", "商家")}, {"kind", "text"},
       {"content", "您好,已经在做了"}, {"created_at", fake::stamp(-1)}});
  // Errands: the order's fields merged over a plain order's.
  auto errand = [&](int64_t shop, const std::string& status, int minutesAgo, const json& fields) {
    json& o = add(shop, status, minutesAgo);
    o["biz_type"] = "errand";
    o["items"] = json::array();
    // Errands carry a merchant credit too, which their pages never show.
    o["merchant_credit"] = {{"score", 80}, {"level_label", "良好"}, {"level", "good"}};
    o["rider_credit"] = {{"score", 95}, {"level_label", "优秀"}, {"level", "great"}};
    // Merged last, so the given fields win over those of the plain order, such as its address and
    // total.
    o.update(fields);
  };
  errand(105, "picked_up", 35,
         {{"order_kind", "errand"}, {"pickup_address", "广东省深圳市南山区科技园路1号"}, {"address", "北京市朝阳区建国路88号"},
          {"errand_note", "一份文件"}, {"rider_id", 78}, {"rider_phone", "13900000078"}, {"commission_cents", 20},
          {"delivery_fee_cents", 1000}, {"total_cents", 1000}});
  errand(106, "picked_up", 40,
         {{"order_kind", "errand_buy"}, {"pickup_address", "四川省成都市锦江区春熙路 9 号便利店"}, {"errand_note", "两瓶矿泉水"},
          {"goods_budget_cents", 5000}, {"goods_raise_status", "pending"}, {"goods_raise_cents", 6000}, {"rider_id", 79}});
  errand(107, "delivered", 45,
         {{"order_kind", "errand_buy"}, {"pickup_address", "成都市武侯区科华北路 3 号药店"}, {"goods_budget_cents", 5000},
          {"goods_actual_cents", 4200}, {"rider_id", 80}});
  json& retail = add(108, "paid", 50);
  retail["biz_type"] = "retail";
  retail["no_rider_alerted"] = true;
  // The seed's open orders follow the real ones' rhythm: one step about every 20 s.
  live.tick = [&p] {
    auto& l = p.model<Live>();
    // The numbers are collected first, so orders aren't changed while the loop walks over them.
    std::vector<std::string> open;
    for (auto& [no, o] : p.model<Model>().orders)
      if (!l.fixed.count(no)) open.push_back(no);
    for (const auto& no : open) advance(p, no);
    // Each run books the next. A paid order is completed after five runs, so 80 to 100 seconds
    // after payment; an unpaid one waits, as advance does nothing for it.
    p.later(std::chrono::seconds(20), [&p] { p.model<Live>().tick(); });
  };
  p.later(std::chrono::seconds(20), [&p] { p.model<Live>().tick(); });
}

}  // namespace area_order_live

FAKE_PLATFORM_AREA(order_live, area_order_live::install, area_order_live::seed);
