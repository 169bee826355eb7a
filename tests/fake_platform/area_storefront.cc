// Shop coupons, the dine-in queue and the kitchen camera, as the shop page reads them.
#include "area_storefront.h"

#include <algorithm>
#include <ctime>

#include "area_auth.h"
#include "fake_media.h"

namespace area_storefront {

namespace {

// Takes effect just when this shop's record has `kitchen_cam` set and `m.cams` holds no reply for
// it.
constexpr int64_t kRtmpCamShop = 106;

// Several routes call this just for its 404. In the coupon routes it has to come before
// `shopCoupons[id]`, which would otherwise add an empty entry for an unknown shop.
json& shopOf(area_shops::Model& shops, int64_t id) {
  auto it = shops.merchants.find(id);
  if (it == shops.merchants.end()) throw fake::HttpError(404, "店铺不存在");
  return it->second;
}

// Goes by `batch_id` and ignores `used`, so a spent coupon still blocks a second claim. Coupons
// without a batch count as -1 and match none of the seeded batches.
bool claimed(const area_shops::Model& shops, int64_t userId, int64_t batchId) {
  auto it = shops.coupons.find(userId);
  if (it == shops.coupons.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const json& c) { return c.value("batch_id", int64_t{-1}) == batchId; });
}

// These states hold a place in the queue: a live ticket blocks taking another at the same shop and
// can still be cancelled.
bool live(const json& t) {
  const std::string s = t.value("status", "");
  return s == "waiting" || s == "called" || s == "pending_restore";
}

// The caller's ticket with this number; another user's is as missing as an unknown one.
json& ticketByNo(area_shops::Model& shops, const fake::User& me, const std::string& no) {
  for (auto& [id, t] : shops.queueTickets)
    if (t.value("ticket_no", "") == no && t["user_id"] == me.id) return t;
  throw fake::HttpError(404, "排队号不存在");
}

json event(const std::string& action, const std::string& detail) {
  return {{"at", fake::stamp()}, {"action", action}, {"detail", detail}};
}

// A shop's queue as sent: settings without the counters' bookkeeping.
json queueReply(Model& m, int64_t id) {
  auto it = m.queues.find(id);
  if (it == m.queues.end()) return {{"enabled", false}, {"table_types", json::array()}};
  return it->second;
}

}  // namespace

json makeBatch(int64_t batchId, int64_t offCents, int64_t thresholdCents) {
  return {{"batch_id", batchId}, {"off_cents", offCents}, {"threshold_cents", thresholdCents}};
}

// The order of `tableTypes` matters: the index becomes the letter of the ticket number and is kept
// in the ticket's `table_type`, so that cancelling finds the right counter.
json makeQueue(const json& tableTypes) {
  return {{"enabled", true},
          {"table_types", tableTypes},
          {"rules", {{"text", "叫号后 3 分钟未到算一次过号,顺延 3 桌;两次过号转「待恢复」,到店可恢复。"}}},
          {"no_priority", "不卖插队权,买券、会员都不影响排队顺序。"},
          {"wait_basis", "按前面桌数乘以这类桌子近 7 天的平均翻台时间估算,取上限。"}};
}

// Starting values, with 8 minutes for each table ahead: 2 ahead gives 16. The take route
// overwrites the party size, the wait and the events with those of the chosen table.
json makeTicket(int64_t id, int64_t shopId, int64_t userId, const std::string& ticketNo, const std::string& status,
                int64_t ahead) {
  return {{"id", id},
          {"ticket_no", ticketNo},
          {"merchant_id", shopId},
          {"user_id", userId},
          {"status", status},
          {"ahead", ahead},
          {"wait_upper_minutes", ahead * 8},
          {"passed_count", 0},
          {"party_size", 2},
          {"events", json::array({event("take", "2 位 · 小桌")})}};
}

void install(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();

  p.route("GET", "/merchants/{id}/coupons", [&p, &shops](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shopOf(shops, id);
    const auto me = p.optionalUser(req);
    json out = json::array();
    for (json b : shops.shopCoupons[id]) {
      // `b` is a copy, so `can_claim` stays out of the stored batch. A caller who isn't logged in
      // sees it as true.
      b["can_claim"] = !me || !claimed(shops, me->id, b.value("batch_id", int64_t{0}));
      out.push_back(std::move(b));
    }
    return fake::Reply::json(out);
  });
  p.route("POST", "/merchants/{id}/coupons/{batch}/claim", [&p, &shops](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = fake::pathId(req), batchId = fake::pathId(req, "batch");
    shopOf(shops, id);
    for (const auto& b : shops.shopCoupons[id]) {
      if (b.value("batch_id", int64_t{-1}) != batchId) continue;
      if (claimed(shops, me.id, batchId)) throw fake::HttpError(409, "这张券已经领过了");
      const int64_t threshold = b.value("threshold_cents", int64_t{0});
      // Seeded batch 1012 gives 800 off from 4000; batch 1011 has threshold 0, no minimum, and
      // gets null. Storing the coupon is what makes `claimed` refuse the next try with 409.
      json coupon = {{"id", p.nextId()},
                     {"batch_id", batchId},
                     {"amount_cents", b.value("off_cents", int64_t{0})},
                     {"min_spend_cents", threshold > 0 ? json(threshold) : json(nullptr)},
                     {"funder", "merchant"},
                     {"merchant_id", id},
                     {"usable", true},
                     {"used", false},
                     {"note", "店铺券"},
                     {"expires_at", fake::stamp(60 * 24 * 7)}};
      shops.coupons[me.id].push_back(coupon);
      return fake::Reply::json({{"ok", true}, {"coupon", coupon}});
    }
    throw fake::HttpError(404, "优惠券不存在");
  });

  p.route("GET", "/merchants/{id}/kitchen-cam", [&p, &m, &shops](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    const json& s = shopOf(shops, id);
    // A reply put in `m.cams` replaces the whole answer, so it must carry its own `url` if one is
    // wanted.
    if (auto it = m.cams.find(id); it != m.cams.end()) return fake::Reply::json(it->second);
    const bool cam = s.value("kitchen_cam", false);
    json reply = {{"has_kitchen_cam", cam},
                  {"label", s.value("kitchen_cam_label", "无明厨亮灶")},
                  {"message", "这家店还没有接入后厨直播"},
                  {"coverage_note", "画面覆盖操作台和灶台,不拍顾客"},
                  {"no_playback", "只看直播,不存回放"}};
    // The stream is a clip this fake serves over HTTP; one camera stays on RTMP, which
    // nothing here plays.
    if (cam) {
      reply["url"] = id == kRtmpCamShop ? "rtmp://cam.example/live/" + std::to_string(id) : fake_media::link(p, fake_media::kCamera);
      reply["checked_at"] = fake::stamp(-20);
    }
    return fake::Reply::json(reply);
  });

  p.route("GET", "/queue/tickets/mine", [&p, &shops](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json out = json::array();
    for (const auto& [id, t] : shops.queueTickets)
      if (t["user_id"] == me.id) {
        json c = t;
        c.erase("events");
        out.push_back(std::move(c));
      }
    return fake::Reply::json(out);
  });
  p.route("GET", "/queue/merchants/{id}", [&m, &shops](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shopOf(shops, id);
    return fake::Reply::json(queueReply(m, id));
  });
  p.route("POST", "/queue/merchants/{id}/take", [&p, &m, &shops](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = fake::pathId(req);
    shopOf(shops, id);
    const json body = req.objectBody();
    if (!body.contains("party_size") || !body["party_size"].is_number_integer())
      throw fake::HttpError(422, "请选择就餐人数");
    const int64_t party = body["party_size"];
    auto q = m.queues.find(id);
    if (q == m.queues.end() || q->second.value("enabled", false) != true) throw fake::HttpError(409, "本店没有开放排队");
    // Tickets at other shops and ended ones don't block.
    for (const auto& [tid, t] : shops.queueTickets)
      if (t["user_id"] == me.id && t["merchant_id"] == id && live(t)) throw fake::HttpError(409, "你已经在排队了");
    json& types = q->second["table_types"];
    for (size_t i = 0; i < types.size(); ++i) {
      json& type = types[i];
      // Bounds are inclusive and the first fitting type decides: if it is full the answer is 409,
      // with no look at later types. With the seeded queue, 6 people reach the big table at 4 of 4
      // and get 409, while 11 fit nothing and get 422.
      if (party < type.value("seats_min", int64_t{1}) || party > type.value("seats_max", int64_t{4})) continue;
      const int64_t waiting = type.value("waiting", int64_t{0});
      if (waiting >= type.value("cap", int64_t{1} << 30)) throw fake::HttpError(409, "号已发完");
      // `type` refers into the stored queue, so the new count is kept. The old one goes on the
      // ticket as `ahead`: a party of 2 at the seeded small table gets 3 ahead and leaves 4
      // waiting.
      type["waiting"] = waiting + 1;
      const int64_t tid = p.nextId();
      char no[16];
      // Table index 2 and id 1234 give `C-234`; the remainder keeps the number at three digits.
      std::snprintf(no, sizeof no, "%c-%03lld", static_cast<char>('A' + i), static_cast<long long>(tid % 1000));
      json t = makeTicket(tid, id, me.id, no, "waiting", waiting);
      t["party_size"] = party;
      t["wait_upper_minutes"] = type.value("wait_upper_minutes", int64_t{0});
      t["table_type"] = i;
      t["events"] = json::array({event("take", std::to_string(party) + " 位 · " + type.value("name", ""))});
      // Stored before the events are erased, so just the reply goes without them.
      shops.queueTickets[tid] = t;
      t.erase("events");
      return fake::Reply::json(t);
    }
    throw fake::HttpError(422, "没有适合 " + std::to_string(party) + " 位的桌型");
  });
  p.route("POST", "/queue/tickets/{no}/cancel", [&p, &m, &shops](fake::Request& req) {
    json& t = ticketByNo(shops, p.requireUser(req), req.param("no"));
    if (!live(t)) throw fake::HttpError(409, "这个号已经结束了");
    t["status"] = "cancelled";
    t["events"].push_back(event("cancel", "顾客取消"));
    // Gives the place back to the counter the ticket came from. A ticket without `table_type` has
    // no counter to lower. The index points into `table_types`, so that array must not be
    // reordered while tickets are out. Clamping keeps the count from going below 0.
    if (auto q = m.queues.find(t["merchant_id"].get<int64_t>()); q != m.queues.end() && t.contains("table_type")) {
      json& type = q->second["table_types"][t["table_type"].get<size_t>()];
      type["waiting"] = std::max<int64_t>(0, type.value("waiting", int64_t{1}) - 1);
    }
    json c = t;
    c.erase("events");
    return fake::Reply::json(c);
  });
  p.route("GET", "/queue/tickets/{no}/events", [&p, &shops](fake::Request& req) {
    return fake::Reply::json(ticketByNo(shops, p.requireUser(req), req.param("no"))["events"]);
  });
}

namespace {

// "HH:MM" of now plus `minutes`, local time.
std::string clockIn(int minutes) {
  // The time is shifted before it is split into hours and minutes, so it rolls over midnight: at
  // 23:55, 10 minutes gives 00:05.
  const std::time_t t = static_cast<std::time_t>(fake::wallSec()) + minutes * 60;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

// Appends to the dish lists of two shops. Between them, shop 101's rows show a combo, badges, sold
// out today, outside serving hours, alcohol, stock at 0 and stock at 3 of 20.
void seedMenus(area_shops::Model& shops) {
  using area_shops::makeDish;
  // A food shop's menu with every kind of row the page draws.
  auto& food = shops.dishes[101];
  food.push_back(makeDish(1901, 101, "双人套餐", 5800,
                          {{"category", "套餐"},
                           {"combo_items", {{{"dish_id", 1001}, {"quantity", 1}}, {{"dish_id", 1003}, {"quantity", 1}}}},
                           {"combo_dishes", {{{"name", "宫保鸡丁"}, {"quantity", 1}}, {{"name", "米饭"}, {"quantity", 2}}}},
                           {"combo_original_cents", 6800},
                           {"badges", {"招牌"}},
                           {"monthly_sales", 320}}));
  food.push_back(makeDish(1902, 101, "花生拌菜", 1200,
                          {{"category", "凉菜"}, {"badges", {"含花生", "含香菜"}}, {"description", "清爽开胃"}}));
  food.push_back(makeDish(1903, 101, "水煮牛肉", 4200, {{"category", "凉菜"}, {"badges", {"特辣"}}, {"sold_out_today", true}}));
  food.push_back(makeDish(1904, 101, "早餐包子", 600,
                          {{"category", "凉菜"}, {"servable_now", false}, {"serve_window", "06:00-10:00"}}));
  food.push_back(makeDish(1905, 101, "精酿啤酒", 1800, {{"category", "饮品"}, {"is_alcohol", true}}));
  food.push_back(makeDish(1906, 101, "冰粉", 500, {{"category", ""}, {"stock", 0}, {"daily_stock", 30}}));
  food.push_back(makeDish(1907, 101, "酸梅汤", 800, {{"category", "饮品"}, {"stock", 3}, {"daily_stock", 20}}));

  // A supermarket with more than one first page of goods; some have no category.
  const char* aisles[] = {"饮料", "零食", "日用", "生鲜", ""};
  auto& retail = shops.dishes[110];
  int64_t id = 1700;
  for (int i = 0; i < 60; ++i) {
    // The first 50 goods alternate between the first two aisles, 25 each. The last 10 cycle
    // through the other three: 50 % 3 = 2 picks index 4, the empty name, so goods 51, 54, 57 and
    // 60 have no category.
    const char* aisle = aisles[i < 50 ? i % 2 : 2 + i % 3];
    retail.push_back(makeDish(++id, 110, std::string(*aisle ? aisle : "散货") + "商品" + std::to_string(i + 1),
                              300 + (i % 7) * 150, {{"category", aisle}, {"monthly_sales", 10 + i}}));
  }
}

void seed(fake::FakePlatform& p) {
  // The shops have to be seeded first, because the lines below edit their merchants, coupons and
  // dishes in place.
  p.seedFirst("shops");
  auto& m = p.model<Model>();
  auto& shops = p.model<area_shops::Model>();
  const int64_t demo = area_auth::demoUser(p);

  // Replaces each shop's batches with one, 300 off from 3000, numbered from the shop id (102 gives
  // 1020). Shop 101 gets its three after the loop, or the loop would overwrite them.
  for (auto& [id, list] : shops.shopCoupons) list = {makeBatch(id * 10, 300, 3000)};
  shops.shopCoupons[101] = {makeBatch(1011, 500, 0), makeBatch(1012, 800, 4000), makeBatch(1013, 1250, 6000)};

  // Notices: closing soon, closed for now, busy with a notice.
  shops.merchants[102]["close_time"] = clockIn(10);
  shops.merchants[103]["closed_until"] = fake::stamp(120);
  shops.merchants[104]["busy_active"] = true;
  shops.merchants[104]["announcement"] = "本周新增酸辣粉,欢迎尝鲜";
  shops.merchants[101]["announcement"] = "周末堂食需排队,可先取号";
  shops.merchants[101]["food_seal"] = true;
  shops.merchants[101]["dine_in_status"] = "yes";
  shops.merchants[101]["dine_in_label"] = "可堂食";
  shops.merchants[101]["photo_urls"] = {"/media/shop1.jpg", "/media/shop2.jpg", "/media/shop3.jpg", "/media/shop4.jpg"};
  seedMenus(shops);

  m.queues[101] = makeQueue({{{"name", "小桌"}, {"seats_min", 1}, {"seats_max", 2}, {"waiting", 3}, {"wait_upper_minutes", 25}},
                             {{"name", "中桌"}, {"seats_min", 3}, {"seats_max", 4}, {"waiting", 0}, {"wait_upper_minutes", 0}},
                             {{"name", "大桌"}, {"seats_min", 5}, {"seats_max", 10}, {"waiting", 4}, {"wait_upper_minutes", 60}, {"cap", 4}}});
  // A copy with its own counters, so taking a number at one shop leaves the other's counts alone.
  m.queues[102] = m.queues[101];
  // Leaves the demo user with just the ticket below, so taking another number gives 409 at shop
  // 102 while shop 101 is still open to them.
  shops.queueTickets.clear();
  json t = makeTicket(1, 102, demo, "A-012", "waiting", 2);
  t["passed_count"] = 1;
  t["events"].push_back(event("call", "叫到 A-012"));
  t["events"].push_back(event("pass", "3 分钟未到"));
  // Index 0 ties the ticket to the small table, so cancelling it lowers that count from 3 to 2.
  t["table_type"] = 0;
  shops.queueTickets[1] = t;
}

}  // namespace

}  // namespace area_storefront

FAKE_PLATFORM_AREA(storefront, area_storefront::install, area_storefront::seed);
