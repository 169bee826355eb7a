// Shops, menus, reviews, the server cart, favourites and group carts (shop coupons, the
// dine-in queue and the kitchen camera are area_storefront's paths).
#include <algorithm>
#include <vector>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

#include "area_auth.h"
#include "area_shops.h"
#include "area_start.h"

namespace area_shops {

namespace {

// The business licence and the food-trade permit, with their pictures.
json usualLicences(int64_t id, const json& holder) {
  // The id goes into the numbers and picture names, so two shops never share them: id 101 gives
  // 91510100MA101 and business-101.png.
  const std::string n = std::to_string(id);
  return json::array({{{"label", "营业执照"}, {"no", "91510100MA" + n}, {"subject", holder}, {"image_url", "/static/licences/business-" + n + ".png"}},
                      {{"label", "食品经营许可证"}, {"no", "JY15101070" + n}, {"subject", holder}, {"image_url", "/static/licences/food-" + n + ".png"}}});
}

// Looks a shop up and hands out a reference into the model, so a change through it changes the
// model. Many routes call it only for its 404: without that check, the `m.dishes[id]` or
// `m.shopReviews[id]` that follows would answer an unknown shop with an empty list.
json& shop(Model& m, int64_t id) {
  auto it = m.merchants.find(id);
  if (it == m.merchants.end()) throw fake::HttpError(404, "店铺不存在");
  return it->second;
}

// A review with a follow-up, in words or pictures.
bool hasAppend(const json& r) {
  return !r.value("append_content", "").empty() || !r.value("append_images", json::array()).empty();
}

// Great-circle distance in metres by the haversine formula. The points come in degrees and `k`
// turns them into radians; the last factor holds the formula's 2 and the Earth's radius in metres,
// so the result needs no further scaling.
double distanceM(double lat1, double lng1, double lat2, double lng2) {
  const double k = 3.141592653589793 / 180;
  const double s1 = std::sin((lat2 - lat1) * k / 2), s2 = std::sin((lng2 - lng1) * k / 2);
  return std::asin(std::sqrt(s1 * s1 + std::cos(lat1 * k) * std::cos(lat2 * k) * s2 * s2)) * 12742000.0;
}

// Reads an optional numeric query parameter. Missing and empty both count as not given, so callers
// can chain `value_or`; text that does not start with a number is answered with 422.
std::optional<double> number(const fake::Request& req, const char* key) {
  auto v = req.queryValue(key);
  if (!v || v->empty()) return std::nullopt;
  try {
    return std::stod(*v);
  } catch (const std::logic_error&) {
    // `std::stod` throws `invalid_argument` or `out_of_range`; both derive from `logic_error`, so
    // one handler covers them.
    throw fake::HttpError(422, std::string(key) + " 不是数字");
  }
}

// A shop with no rating, or a null one, counts as -1: it sorts below the rated shops and fails any
// minimum rating of 0 or more.
double ratingOf(const json& s) {
  const auto it = s.find("rating_avg");
  return it != s.end() && it->is_number() ? it->get<double>() : -1;
}

// The feed and search: filters, distance from the asked point (only shops within
// `radiusM` of it when given), sort, pages of 50.
json listShops(Model& m, const fake::Request& req, const std::function<bool(const json&)>& keep,
               std::optional<double> radiusM) {
  // Distance needs both coordinates. With only one of them, or none, no shop gets `distance_m` and
  // `radiusM` is not applied.
  const auto lat = number(req, "lat"), lng = number(req, "lng");
  std::vector<json> out;
  for (auto& [id, s] : m.merchants) {
    if (!keep(s)) continue;
    // Works on a copy, so the distance for this request does not end up in the model.
    json c = s;
    if (lat && lng) {
      const double d = distanceM(*lat, *lng, s["lat"], s["lng"]);
      // Compares the exact distance; only the value sent back is rounded to whole metres.
      if (radiusM && d > *radiusM) continue;
      c["distance_m"] = std::round(d);
    }
    out.push_back(std::move(c));
  }
  const std::string sort = req.queryValue("sort").value_or("comprehensive");
  // The stable sort keeps shops that tie in the model's order. For "comprehensive", an unknown
  // sort, or "distance" without a point, the comparison is false for every pair, so the model's
  // order stands.
  std::stable_sort(out.begin(), out.end(), [&](const json& a, const json& b) {
    if (sort == "distance" && a.contains("distance_m")) return a["distance_m"] < b["distance_m"];
    if (sort == "rating") return ratingOf(a) > ratingOf(b);
    if (sort == "sales") return a["monthly_sales"] > b["monthly_sales"];
    return false;
  });
  const size_t offset = static_cast<size_t>(number(req, "offset").value_or(0));
  json page = json::array();
  // An offset at or past the end gives an empty page, not an error. With 60 matches, offset 50
  // returns the last 10.
  for (size_t i = offset; i < out.size() && page.size() < 50; ++i) page.push_back(out[i]);
  return page;
}

// ---- group carts ----
// Kept as {code, merchant_id, owner_id, locked, members: {id → name}, joined: [id], items,
// opened_at}; each caller gets the map with its own `me` and `is_owner` and the total, its
// members in the order they joined (`joined` is the fake's own note of that order). A cart lives
// 2 hours from opening; an ended one answers "拼单已过期", an unknown one "拼单不存在".
constexpr int64_t kGroupCartLifeMs = 2 * 3600 * 1000;

int64_t nowMs() {
  return fake::wallMs();
}

// The opener is put into both `members` and `joined` at once, so `memberCart` lets them in without
// a join and the view lists them first.
json newGroupCart(const std::string& code, int64_t shopId, const fake::User& owner) {
  return {{"code", code},       {"merchant_id", shopId},
          {"owner_id", owner.id}, {"locked", false},
          {"members", {{std::to_string(owner.id), owner.name}}}, {"joined", {owner.id}}, {"items", json::array()},
          {"opened_at", nowMs()}};
}

// The common gate to a group cart: handlers reach an existing cart through this, directly or by
// `memberCart`, so 404 and 410 are decided in one place. The reference returned points into the
// model, and edits through it last.
json& liveGroupCart(Model& m, const std::string& code) {
  auto it = m.groupCarts.find(code);
  if (it == m.groupCarts.end()) throw fake::HttpError(404, "拼单不存在");
  json& cart = it->second;
  // A cart without `opened_at` is given the current time, so its age is about 0 and it does not
  // run out. The limit is exclusive: at exactly 7,200,000 ms the cart still lives. `ended` closes
  // it whatever its age.
  if (cart.value("ended", false) || nowMs() - cart.value("opened_at", nowMs()) > kGroupCartLifeMs)
    throw fake::HttpError(410, "拼单已过期");
  // On a mutable json, `[]` adds a null for a missing key, so this repairs both missing and
  // mistyped fields. The code after it can then rely on an object and an array.
  if (!cart["members"].is_object()) cart["members"] = json::object();
  if (!cart["items"].is_array()) cart["items"] = json::array();
  return cart;
}

// Adds the membership check to `liveGroupCart`. An unknown or ended cart is reported as such
// first; the 403 is only for a live cart the user has not joined.
json& memberCart(Model& m, const std::string& code, int64_t userId) {
  json& cart = liveGroupCart(m, code);
  if (!cart["members"].contains(std::to_string(userId))) throw fake::HttpError(403, "请先加入拼单");
  return cart;
}

// Joining twice changes nothing: the first name and the place in the order stay. `members` and
// `joined` must grow together, since the view takes the names from one and the order from the
// other.
void joinCart(json& cart, const fake::User& user) {
  const std::string key = std::to_string(user.id);
  if (cart["members"].contains(key)) return;
  cart["members"][key] = user.name;
  cart["joined"].push_back(user.id);
}

// Builds one caller's view from a copy and leaves the cart itself alone. It has to be
// `ordered_json`, because plain `json` sorts object keys and would list members by id text, not by
// when they joined.
nlohmann::ordered_json groupCartView(const json& cart, int64_t me) {
  nlohmann::ordered_json v = cart;
  v.erase("opened_at");
  v.erase("ended");
  v.erase("joined");
  // Members in join order; any the note does not know (set by a test) after them.
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
  for (const auto& id : cart.value("joined", json::array())) {
    // Keys of `members` are text while `joined` normally holds numbers. A string id is taken as it
    // is, since `dump` would put quotes around it and the key would not match.
    const std::string key = id.is_string() ? id.get<std::string>() : id.dump();
    // The check also protects the read: `[]` on a const json requires the key to exist. An id
    // noted in `joined` but no longer a member is skipped.
    if (cart["members"].contains(key)) members[key] = cart["members"][key];
  }
  for (const auto& [key, name] : cart["members"].items())
    if (!members.contains(key)) members[key] = name;
  v["members"] = members;
  v["me"] = me;
  v["is_owner"] = cart["owner_id"] == me;
  int64_t total = 0;
  // `price_cents` is for one portion, options included. For the seeded cart 246810: 1200 + 1200 +
  // 2 × 2100 + 2400 = 9000.
  for (const auto& l : cart["items"]) total += l["price_cents"].get<int64_t>() * l["quantity"].get<int64_t>();
  v["total_cents"] = total;
  return v;
}

std::string trimmed(std::string s) {
  const char* blanks = " \t\r\n";
  // With nothing but blanks the search finds no position, so the whole string is erased instead.
  s.erase(0, s.find_first_not_of(blanks) == std::string::npos ? s.size() : s.find_first_not_of(blanks));
  // On an empty string `find_last_not_of` returns `npos`; adding 1 wraps it to 0, and erasing from
  // 0 is harmless.
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// Makes choices comparable whatever their order or repeats: [b, a, b] and [a, b] both become [a,
// b]. The elements must be strings, or `get` throws; `setCartLine` checks that before it compares.
std::vector<std::string> choiceSet(const json& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) out.push_back(c.get<std::string>());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The caller's line with this dish, choice set and trimmed note, at an absolute quantity;
// 0 removes it. Only dishes on sale may be added, within the stock over the whole cart;
// a line of a dish that left the menu can still be taken away.
void setCartLine(Model& m, json& cart, int64_t userId, const json& body) {
  // Tested before anything else, so a locked cart refuses removals as well as additions.
  if (cart["locked"] == true) throw fake::HttpError(409, "拼单已锁单,解锁后才能改");
  const auto dishId = body.find("dish_id");
  const auto qty = body.find("quantity");
  // `is_number_integer` also turns away 1.0, "1" and true, so the `get<int64_t>` calls below
  // convert nothing. The negative test comes last because it needs a known integer.
  if (dishId == body.end() || !dishId->is_number_integer() || qty == body.end() || !qty->is_number_integer() ||
      qty->get<int64_t>() < 0)
    throw fake::HttpError(422, "dish_id 和 quantity 必须是整数");
  const json choices = body.value("choices", json::array());
  if (!choices.is_array() || std::any_of(choices.begin(), choices.end(), [](const json& c) { return !c.is_string(); }))
    throw fake::HttpError(422, "choices 必须是文字列表");
  // Leaving the note out is the same as an empty one, but a null or a number is refused.
  const auto noteIt = body.find("note");
  if (noteIt != body.end() && !noteIt->is_string()) throw fake::HttpError(422, "note 必须是文字");
  const std::string note = trimmed(noteIt == body.end() ? "" : noteIt->get<std::string>());
  const int64_t quantity = qty->get<int64_t>();
  json& items = cart["items"];
  // What makes two lines the same: user, dish, choice set and trimmed note. So two members
  // ordering the same dish keep separate lines, and so does one member with two different notes.
  const auto same = [&](const json& l) {
    return l["uid"] == userId && l["dish_id"] == *dishId && choiceSet(l["choices"]) == choiceSet(choices) &&
           l["note"] == note;
  };
  const auto line = std::find_if(items.begin(), items.end(), same);
  // Removal is settled before the menu lookup, which is what lets a line go after its dish has
  // left the menu. Removing a line that is not there succeeds quietly.
  if (quantity == 0) {
    if (line != items.end()) items.erase(line);
    return;
  }
  // Points into the model's dish list, so nothing may add to or remove from that list while `dish`
  // is in use. A dish without `is_on_sale` counts as on sale.
  const json* dish = nullptr;
  for (const auto& d : m.dishes[cart["merchant_id"].get<int64_t>()])
    if (d["id"] == *dishId && d.value("is_on_sale", true)) dish = &d;
  if (!dish) throw fake::HttpError(404, "这道菜已下架");
  // Adds up this dish across members, choices and notes, but leaves out the caller's own matching
  // line, because the new quantity replaces it. With stock 5 and 3 in other lines, the caller may
  // set up to 2, whatever their line held before.
  int64_t others = 0;
  for (const auto& l : items)
    if (l["dish_id"] == *dishId && !same(l)) others += l["quantity"].get<int64_t>();
  // A dish without `stock` counts as having none, so dishes put into the model by hand need the
  // field.
  if (others + quantity > dish->value("stock", int64_t{0})) throw fake::HttpError(409, "库存不够了");
  // The price is worked out now and stored in the line. A flash sale that ends later does not
  // change the line until it is set again.
  int64_t price = priceNow(*dish);
  std::string name = (*dish)["name"], picked;
  // Each picked choice is looked up by name in all option groups, and its `delta_cents`, if any,
  // is added. Dish 1007 with 特辣 and 加蛋 costs 1200 + 100 + 200 = 1500, and its name ends in
  // (特辣/加蛋).
  for (const auto& c : choices) {
    picked += (picked.empty() ? "" : "/") + c.get<std::string>();
    for (const auto& g : dish->value("options", json::array()))
      for (const auto& o : g.value("choices", json::array()))
        if (o["name"] == c) price += o.value("delta_cents", int64_t{0});
  }
  if (!picked.empty()) name += "(" + picked + ")";
  json l = {{"uid", userId}, {"dish_id", *dishId}, {"name", name},          {"price_cents", price},
            {"quantity", quantity}, {"choices", choices}, {"note", note}};
  // Replaces the line where it stands, so the cart's order holds. `line` is still valid because
  // `items` has not changed since the search, and the cart's lines are written only here, after
  // every check, so a refused request leaves them as they were.
  if (line != items.end()) *line = std::move(l);
  else items.push_back(std::move(l));
}

// With no `append_content` or `append_images`, these reviews do not count as followed up in
// `hasAppend`; a test wanting that must add one of them.
json reviewFor(int64_t id, int stars, const std::string& comment, bool photo) {
  return {{"id", id},
          {"merchant_rating", stars},
          {"rider_rating", 5},
          {"comment", comment},
          {"image_urls", photo ? json::array({"/media/review.jpg"}) : json::array()},
          {"tags", json::array({"味道好"})},
          {"customer_name", "匿名用户"},
          {"created_at", fake::stamp(-60)}};
}

}  // namespace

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
  // Applied last so that `extra` wins over the defaults. It replaces whole top-level values: a
  // given `promo_rules` takes the place of the default list and is not merged into it.
  m.update(extra);
  return m;
}

// The flash price counts only while `flash_until` lies ahead. The times are compared as text, so
// both must share one fixed-width layout, largest unit first, like 2099-01-01T00:00:00Z. Without
// `flash_until` the empty text is never later, and the ordinary price applies.
int64_t priceNow(const json& dish) {
  const bool flash = dish.contains("flash_price_cents") && dish.value("flash_until", "") > fake::stamp();
  return (flash ? dish["flash_price_cents"] : dish["price_cents"]).get<int64_t>();
}

// The default stock matters: `setCartLine` reads a missing stock as 0, so a dish without it could
// not be ordered in a group cart.
json makeDish(int64_t id, int64_t merchantId, const std::string& name, int64_t priceCents, const json& extra) {
  json d = {{"id", id},         {"merchant_id", merchantId}, {"name", name}, {"category", "热销"},
            {"price_cents", priceCents}, {"stock", 99},      {"options", json::array()}, {"monthly_sales", 40}};
  d.update(extra);
  return d;
}

// Lets a test act as another member without a request. The user is joined first if need be, then
// the line goes through the same `setCartLine` as the route, so a lock, missing stock or a dish
// off sale throws the same `HttpError` here.
void setGroupLineAs(fake::FakePlatform& p, const std::string& code, int64_t userId, int64_t dishId, int64_t quantity,
                    const std::vector<std::string>& choices, const std::string& note) {
  auto& m = p.model<Model>();
  json& cart = liveGroupCart(m, code);
  const fake::User* user = p.findUser(userId);
  if (!user) throw std::runtime_error("no user " + std::to_string(userId));
  joinCart(cart, *user);
  json body = {{"dish_id", dishId}, {"quantity", quantity}};
  if (!choices.empty()) body["choices"] = choices;
  if (!note.empty()) body["note"] = note;
  setCartLine(m, cart, userId, body);
}

// Sets up either way a cart can be gone. An expired cart stays in the model with `ended` set, so
// it answers 410; otherwise it is erased and answers 404. Expiring an unknown code throws from
// `at`, while erasing one does nothing.
void endGroupCart(fake::FakePlatform& p, const std::string& code, bool expired) {
  auto& carts = p.model<Model>().groupCarts;
  if (expired) carts.at(code)["ended"] = true;
  else carts.erase(code);
}

// The handlers hold references to the platform and to this one model, so both must outlive the
// routes. Tests that change the model see the change in the next reply.
void install(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  p.route("GET", "/merchants", [&m](fake::Request& req) {
    // Without `biz_type` the feed shows food shops only, so the seeded retail shops appear only
    // when asked for.
    const std::string biz = req.queryValue("biz_type").value_or("food");
    const auto category = req.queryValue("category");
    const bool promo = req.queryValue("has_promo") == "true";
    const auto maxMin = number(req, "max_min_order_cents");
    const auto minRating = number(req, "min_rating");
    // Shops within 10 km of the point unless the feed asks for less.
    const double radius = number(req, "radius_m").value_or(10000);
    return fake::Reply::json(listShops(m, req, [&](const json& s) {
      return s["biz_type"] == biz && (!category || s["category"] == *category) && (!promo || !s["promo_rules"].empty()) &&
             (!maxMin || s["min_order_cents"].get<double>() <= *maxMin) && (!minRating || ratingOf(s) >= *minRating);
    }, radius));
  });
  p.route("GET", "/merchants/{id}", [&m](fake::Request& req) { return fake::Reply::json(shop(m, fake::pathId(req))); });
  p.route("GET", "/merchants/{id}/reviews/overview", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
    // All five keys start at 0, so a client finds every star count even when nobody gave it. It
    // also sets the range: a rating outside 1 to 5 would meet a null below and `get<int>` would
    // throw.
    json stars = {{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}, {"5", 0}};
    int64_t photo = 0, good = 0, bad = 0, append = 0, sum = 0;
    const auto& list = m.shopReviews[id];
    for (const auto& r : list) {
      const int s = r["merchant_rating"];
      stars[std::to_string(s)] = stars[std::to_string(s)].get<int>() + 1;
      sum += s;
      // The comparisons add 0 or 1. The groups overlap: a review with a picture can also be good,
      // and 3 stars is neither good nor bad. The four seeded reviews of a shop (5, 4, 3, 2) give
      // photo 1, good 2, bad 1.
      photo += !r["image_urls"].empty();
      good += s >= 4;
      bad += s <= 2;
      append += hasAppend(r);
    }
    json o = {{"count", list.size()}, {"stars", stars}, {"photo", photo}, {"good", good}, {"bad", bad}, {"append", append}};
    // Left out when there are no reviews, which also avoids dividing by zero. The seeded four give
    // 14 / 4 = 3.5.
    if (!list.empty()) o["avg"] = static_cast<double>(sum) / list.size();
    return fake::Reply::json(o);
  });
  p.route("GET", "/merchants/{id}/reviews", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
    const std::string filter = req.queryValue("filter").value_or("all");
    const auto before = number(req, "before");
    // Pointers into the model's list save copying reviews that may not make the page; they hold
    // because the list is not changed in this handler.
    std::vector<const json*> found;
    for (const auto& r : m.shopReviews[id]) {
      const int s = r["merchant_rating"];
      // The bound is exclusive, so a client passes the smallest id it has seen and gets neither
      // that review again nor a gap.
      if (before && r["id"].get<double>() >= *before) continue;
      // A filter with another name matches none of these tests and so behaves like "all".
      if ((filter == "photo" && r["image_urls"].empty()) || (filter == "good" && s < 4) || (filter == "bad" && s > 2) ||
          (filter == "append" && !hasAppend(r)))
        continue;
      found.push_back(&r);
    }
    // Newest first, as paging on "before" an id needs, whatever order the model holds.
    std::stable_sort(found.begin(), found.end(),
                     [](const json* a, const json* b) { return (*a)["id"].get<double>() > (*b)["id"].get<double>(); });
    json out = json::array();
    for (size_t i = 0; i < found.size() && i < 20; ++i) out.push_back(*found[i]);
    return fake::Reply::json(out);
  });
  p.route("GET", "/merchants/{id}/dishes/{dish}/order-reviews", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
    const auto& list = m.shopReviews[id];
    json recent = json::array();
    for (size_t i = 0; i < list.size() && i < 3; ++i) recent.push_back(list[i]);
    return fake::Reply::json({{"count", list.size()}, {"good", list.size()}, {"recent", recent}});
  });
  p.route("GET", "/merchants/{id}/licenses", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    // An entry in the model wins even when it holds no licences, so a shop can be shown without
    // any. It is looked up before `shop`, which lets an id that is no shop, such as 301, have
    // licences too.
    if (auto it = m.licences.find(id); it != m.licences.end()) return fake::Reply::json({{"items", it->second}});
    return fake::Reply::json({{"items", usualLicences(id, shop(m, id)["name"])}});
  });
  // The licences' pictures: a pale card with a red seal, the same for every name.
  p.route("GET", "/static/licences/{name}", [](fake::Request&) {
    // The lambda runs on the first request only; the static keeps the finished picture for later
    // ones.
    static const std::string png = [] {
      const int w = 320, h = 200;
      std::string px;
      px.reserve(w * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool edge = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
          const bool seal = std::hypot(x - 250, y - 140) < 34;
          // The edge is tested first, then the seal, then the card's own colour.
          const unsigned char r = edge ? 180 : seal ? 210 : 250, g = edge ? 140 : seal ? 40 : 244,
                              b = edge ? 60 : seal ? 40 : 225;
          // Three bytes per pixel, red, green, blue, row by row from the top, which adds up to `w
          // * h * 3`.
          px += static_cast<char>(r), px += static_cast<char>(g), px += static_cast<char>(b);
        }
      return area_start::pngOf(w, h, px, false);
    }();
    return fake::Reply::text(200, png, "image/png");
  });
  // Shop and review photos: a dish on a plate, its colours drawn from the name, made on
  // first fetch and kept.
  p.route("GET", "/media/{name}", [](fake::Request& req) {
    static std::map<std::string, std::string> made;
    const std::string name = req.param("name");
    auto it = made.find(name);
    if (it == made.end()) {
      // Colours depend on the name alone, so a picture looks the same however often or in what
      // order it is asked for within a run. `std::hash` promises nothing between library versions,
      // so tests should not expect exact colours.
      const unsigned hue = static_cast<unsigned>(std::hash<std::string>{}(name));
      // Different bits of the hash drive each channel. The ranges are 150–239, 60–149 and 30–89,
      // so the food stays reddish and every value fits a byte.
      const unsigned char fr = 150 + hue % 90, fg = 60 + (hue >> 8) % 90, fb = 30 + (hue >> 16) % 60;
      const int w = 480, h = 360;
      std::string px;
      px.reserve(w * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double r = std::hypot(x - w / 2.0, y - h / 2.0);
          // The sine of seven times the angle moves the food's edge between 85 and 105 pixels from
          // the centre, giving seven bumps, all inside the plate's 150.
          const bool food = r < 95 + 10 * std::sin(std::atan2(y - h / 2.0, x - w / 2.0) * 7), plate = r < 150;
          // Integer division makes 24-pixel squares; the sum's parity alternates them into a
          // checked table.
          const int shade = (x / 24 + y / 24) % 2 ? 0 : 12;
          const unsigned char cr = food ? fr : plate ? 246 : 120 + shade, cg = food ? fg : plate ? 242 : 82 + shade,
                              cb = food ? fb : plate ? 234 : 50 + shade;
          px += static_cast<char>(cr), px += static_cast<char>(cg), px += static_cast<char>(cb);
        }
      it = made.emplace(name, area_start::pngOf(w, h, px, false)).first;
    }
    return fake::Reply::text(200, it->second, "image/png");
  });
  p.route("GET", "/merchants/{id}/dishes", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
    const auto category = req.queryValue("category");
    const auto ids = req.queryValues("ids");
    const auto limit = number(req, "limit");
    json out = json::array();
    for (const auto& d : m.dishes[id]) {
      if (category && d["category"] != *category) continue;
      // The wanted ids are compared as text, so a value that is not a number simply matches no
      // dish.
      if (!ids.empty() && std::find(ids.begin(), ids.end(), std::to_string(d["id"].get<int64_t>())) == ids.end()) continue;
      // Tested after the filters, so the limit counts matching dishes and not those looked at.
      if (limit && out.size() >= *limit) break;
      out.push_back(d);
    }
    return fake::Reply::json(out);
  });
  p.route("GET", "/merchants/{id}/dish-categories", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
    // A vector, not a map, so categories keep the order in which they first appear on the menu. A
    // seeded shop gives 热销 3, then 主食 3.
    std::vector<std::pair<std::string, int>> cats;
    for (const auto& d : m.dishes[id]) {
      auto it = std::find_if(cats.begin(), cats.end(), [&](auto& c) { return c.first == d["category"]; });
      if (it == cats.end()) cats.emplace_back(d["category"], 1);
      else ++it->second;
    }
    json out = json::array();
    for (const auto& [name, count] : cats) out.push_back({{"name", name}, {"count", count}});
    return fake::Reply::json(out);
  });
  p.route("GET", "/merchants/{id}/frequent-dishes", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
    json out = json::array();
    for (const auto& d : m.dishes[id])
      if (out.size() < 2) out.push_back(d);
    return fake::Reply::json(out);
  });
  p.route("GET", "/cart/{id}", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Carts are kept per user and shop. `find` is used so that reading a cart that was not saved
    // gives an empty list without creating an entry.
    auto it = m.carts.find({me.id, fake::pathId(req)});
    return fake::Reply::json({{"items", it == m.carts.end() ? json::array() : it->second}});
  });
  p.route("PUT", "/cart/{id}", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = fake::pathId(req);
    shop(m, id);
    json body = req.objectBody();
    if (!body.contains("items") || !body["items"].is_array()) throw fake::HttpError(422, "items 必须是列表");
    // The whole list is replaced, so the client must send every line it wants to keep; an empty
    // list clears the cart.
    m.carts[{me.id, id}] = body["items"];
    return fake::Reply::json({{"ok", true}});
  });
  p.route("GET", "/favorites/ids", [&p, &m](fake::Request& req) {
    return fake::Reply::json(m.favorites[p.requireUser(req).id]);
  });
  p.route("GET", "/favorites", [&p, &m](fake::Request& req) {
    const auto& ids = m.favorites[p.requireUser(req).id];
    const size_t offset = static_cast<size_t>(number(req, "offset").value_or(0));
    json out = json::array();
    // Each id must still be a shop in the model, or `shop` answers the whole page with 404.
    for (size_t i = offset; i < ids.size() && out.size() < 20; ++i) out.push_back(shop(m, ids[i]));
    return fake::Reply::json(out);
  });
  // One handler serves POST and DELETE. The id is taken out first in both cases, so adding twice
  // leaves no duplicate but moves the shop to the end, and deleting one that is not a favourite
  // still succeeds.
  auto setFavorite = [&p, &m](fake::Request& req) {
    auto& ids = m.favorites[p.requireUser(req).id];
    const int64_t id = fake::pathId(req);
    shop(m, id);
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    if (req.method == "POST") {
      ids.push_back(id);
      return fake::Reply::json({{"ok", true}, {"coupon", {{"amount_cents", 300}, {"min_spend_cents", 0}}}});
    }
    return fake::Reply::empty();
  };
  p.route("POST", "/favorites/{id}", setFavorite);
  p.route("DELETE", "/favorites/{id}", setFavorite);

  p.route("POST", "/group-carts", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json body = req.objectBody();
    const auto shopId = body.find("merchant_id");
    if (shopId == body.end() || !shopId->is_number_integer()) throw fake::HttpError(422, "merchant_id 必须是整数");
    shop(m, shopId->get<int64_t>());
    // Codes made here run from 300000 to 999999: always six digits, and clear of the seeded 246810
    // and 135790.
    const std::string code = std::to_string(300000 + p.nextId() % 700000);
    m.groupCarts[code] = newGroupCart(code, shopId->get<int64_t>(), me);
    return fake::Reply::orderedJson(groupCartView(m.groupCarts[code], me.id));
  });
  p.route("POST", "/group-carts/{code}/join", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Uses `liveGroupCart` because the caller need not be a member yet; the other routes on an
    // existing cart go through `memberCart`.
    json& cart = liveGroupCart(m, req.param("code"));
    joinCart(cart, me);
    return fake::Reply::orderedJson(groupCartView(cart, me.id));
  });
  p.route("GET", "/group-carts/{code}", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json& cart = memberCart(m, req.param("code"), me.id);
    return fake::Reply::orderedJson(groupCartView(cart, me.id));
  });
  p.route("POST", "/group-carts/{code}/items", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json& cart = memberCart(m, req.param("code"), me.id);
    setCartLine(m, cart, me.id, req.objectBody());
    return fake::Reply::orderedJson(groupCartView(cart, me.id));
  });
  p.route("POST", "/group-carts/{code}/lock", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json& cart = memberCart(m, req.param("code"), me.id);
    // Outsiders have already been told to join by `memberCart`; this 403 is for members who did
    // not open the cart.
    if (cart["owner_id"] != me.id) throw fake::HttpError(403, "只有发起人能锁单");
    json body = req.objectBody();
    const auto locked = body.find("locked");
    if (locked != body.end() && !locked->is_boolean()) throw fake::HttpError(422, "locked 必须是 true 或 false");
    // A body without `locked` locks the cart; only an explicit false unlocks it.
    cart["locked"] = locked == body.end() || locked->get<bool>();
    return fake::Reply::orderedJson(groupCartView(cart, me.id));
  });

  // Fixed paths last: the latest route wins, and these would also match a pattern above.
  p.route("GET", "/merchants/search", [&m](fake::Request& req) {
    // An empty `q` is found in every name, so the search then lists all shops that pass the other
    // filters.
    const std::string q = req.queryValue("q").value_or("");
    const bool promo = req.queryValue("has_promo") == "true";
    const auto minRating = number(req, "min_rating");
    return fake::Reply::json(listShops(m, req, [&](const json& s) {
      // A shop matches by its own name or by any dish on its menu. The other business types are
      // searched too, and without `max_distance_m` there is no distance limit, unlike the feed's
      // 10 km.
      bool hit = s["name"].get<std::string>().find(q) != std::string::npos;
      for (const auto& d : m.dishes[s["id"].get<int64_t>()])
        hit = hit || d["name"].get<std::string>().find(q) != std::string::npos;
      return hit && (!promo || !s["promo_rules"].empty()) && (!minRating || ratingOf(s) >= *minRating);
    }, number(req, "max_distance_m")));
  });
  p.route("GET", "/merchants/suggest", [&m](fake::Request& req) {
    const std::string q = req.queryValue("q").value_or("");
    json dishes = json::array(), shops = json::array();
    for (const auto& [id, s] : m.merchants) {
      // Nothing is suggested for an empty `q`, where the search would match everything.
      if (q.empty()) break;
      if (s["name"].get<std::string>().find(q) != std::string::npos) shops.push_back(s["name"]);
      for (const auto& d : m.dishes[id])
        if (d["name"].get<std::string>().find(q) != std::string::npos && dishes.size() < 10) dishes.push_back(d["name"]);
    }
    return fake::Reply::json({{"dishes", dishes}, {"shops", shops}});
  });
  p.route("GET", "/merchants/hot-keywords", [](fake::Request&) {
    return fake::Reply::json({{"keywords", {"麻辣烫", "奶茶", "火锅", "汉堡"}}});
  });
}

// A few dozen shops around two cities, with menus, options, flash sales, promotions,
// holiday plans, reviews and coupons.
void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  const struct {
    const char* city;
    double lat, lng;
  } cities[] = {{"成都", 30.6598, 104.0657}, {"杭州", 30.2741, 120.1551}};
  const char* names[] = {"川味小馆", "老码头火锅", "一碗面", "茶颜小铺", "汉堡工坊", "蜀香烤鱼", "粥铺", "寿司屋",
                         "麻辣烫", "便利蜂", "鲜果园", "饺子馆", "烧烤大王", "咖啡研究所", "轻食沙拉", "米线铺"};
  const char* categories[] = {"sichuan", "hotpot", "noodles", "drinks", "fast_food", "sichuan", "breakfast", "japanese",
                              "snacks", "retail", "fruit", "dumplings", "bbq", "coffee", "salad", "noodles"};
  // Counters are raised before use, so shops run from 101 to 132, 16 per city. With six dishes a
  // shop, 101 has dishes 1001–1006 and 102 has 1007–1012. The carts below and tests that name ids
  // depend on this order.
  int64_t id = 100, dishId = 1000, reviewId = 5000;
  for (const auto& c : cities) {
    for (int i = 0; i < 16; ++i) {
      ++id;
      json extra = {{"category", categories[i]}, {"biz_type", i == 9 ? "retail" : "food"},
                    {"rating_avg", (40 + i % 10) / 10.0}, {"monthly_sales", 50 * (i + 1)}};
      if (i % 3 == 0) extra["promo_rules"] = {{{"threshold_cents", 3000}, {"off_cents", 500}}, {{"threshold_cents", 5000}, {"off_cents", 1200}}};
      if (i % 4 == 1) extra["kitchen_cam"] = true, extra["kitchen_cam_label"] = "明厨亮灶";
      if (i == 5) extra["holiday_plans"] = {{{"from", "2025-02-10"}, {"to", "2025-02-12"}, {"closed", true}}};
      if (i == 7) extra["is_open"] = false;
      // Places the 16 shops on a 4 by 4 grid in steps of 0.01 degrees, starting at the city's
      // point. The farthest is under 5 km from it, so the feed's default radius takes in the whole
      // city.
      m.merchants[id] = makeMerchant(id, std::string(c.city) + names[i], c.lat + (i % 4) * 0.01, c.lng + (i / 4) * 0.01, extra);
      for (int k = 0; k < 6; ++k) {
        json d = {{"category", k < 3 ? "热销" : "主食"}};
        if (k == 0) d["options"] = {{{"name", "辣度"}, {"required", true}, {"choices", {{{"name", "微辣"}}, {{"name", "特辣"}, {"delta_cents", 100}}}}},
                                    {{"name", "加料"}, {"multi", true}, {"choices", {{{"name", "加蛋"}, {"delta_cents", 200}}, {{"name", "加肉"}, {"delta_cents", 500}}}}}};
        // An end this far off keeps the sale running: the second dish normally costs 1500 and
        // `priceNow` gives 990.
        if (k == 1) d["flash_price_cents"] = 990, d["flash_until"] = "2099-01-01T00:00:00Z";
        if (k == 2) d["combo_items"] = {{{"dish_id", dishId - 2}, {"quantity", 1}}}, d["combo_original_cents"] = 4000;
        m.dishes[id].push_back(makeDish(++dishId, id, std::string(names[i]) + "招牌" + std::to_string(k + 1), 1200 + k * 300, d));
      }
      // Needs the menu above to be filled, since it copies the first dish's name and price; later
      // changes to the dish do not reach this copy.
      m.merchants[id]["top_dishes"] = {{{"name", m.dishes[id][0]["name"]}, {"price_cents", m.dishes[id][0]["price_cents"]}}};
      // Stars fall from 5 to 2 as ids rise, so the newest-first list starts with the 2-star
      // review, and only the oldest has a picture.
      for (int r = 0; r < 4; ++r) m.shopReviews[id].push_back(reviewFor(++reviewId, 5 - r, "好吃,还会再来", r == 0));
      m.shopCoupons[id].push_back({{"id", id * 10}, {"title", "满30减3"}, {"threshold_cents", 3000}, {"off_cents", 300}});
    }
  }
  // 101: two full licences, one with a label only, one whose picture cannot be had; 102: none.
  m.licences[101] = usualLicences(101, m.merchants[101]["name"]);
  m.licences[101].push_back({{"label", "健康证"}});
  // This picture's path has one more segment than the licence picture route's pattern.
  m.licences[101].push_back({{"label", "卫生许可证"}, {"no", "WS-0101"}, {"subject", ""}, {"image_url", "/static/licences/missing/broken.png"}});
  m.licences[102] = {};
  m.licences[301] = usualLicences(301, "锦程酒店(春熙路店)");
  const int64_t demo = area_auth::demoUser(p);
  // Enough favourites for a second page.
  m.favorites[demo] = {};
  // 25 favourites against pages of 20: offset 20 returns the remaining 5.
  for (int64_t id = 101; id <= 125; ++id) m.favorites[demo].push_back(id);
  m.carts[{demo, 101}] = {{{"dish_id", 1001}, {"quantity", 1}, {"choices", {"微辣"}}}};
  // Two carts of three: the demo user's own, open, and a friend's, locked, which the demo user joined.
  const fake::User& lin = p.addUser(fake::User{0, "13900000001", "小林"});
  const fake::User& jie = p.addUser(fake::User{0, "13900000002", "阿杰"});
  const int64_t linId = lin.id, jieId = jie.id;
  m.groupCarts["246810"] = newGroupCart("246810", 101, *p.findUser(demo));
  setGroupLineAs(p, "246810", demo, 1001, 1, {"微辣"});
  // Same dish and choice as the demo user's line, but another user and a note, so it stays a line
  // of its own.
  setGroupLineAs(p, "246810", linId, 1001, 1, {"微辣"}, "不要香菜");
  setGroupLineAs(p, "246810", linId, 1004, 2);
  setGroupLineAs(p, "246810", jieId, 1005, 1);
  m.groupCarts["135790"] = newGroupCart("135790", 102, *p.findUser(linId));
  setGroupLineAs(p, "135790", linId, 1010, 2);
  setGroupLineAs(p, "135790", demo, 1007, 1, {"特辣", "加蛋"});
  setGroupLineAs(p, "135790", jieId, 1011, 1);
  // Locked only after its lines are in, because `setCartLine` refuses a locked cart with 409.
  m.groupCarts["135790"]["locked"] = true;
  m.queueTickets[1] = {{"id", 1}, {"merchant_id", 102}, {"user_id", demo}, {"party_size", 2}, {"number", "A12"},
                       {"status", "waiting"}, {"created_at", fake::stamp(-10)}};
}

}  // namespace area_shops

FAKE_PLATFORM_AREA(shops, area_shops::install, area_shops::seed);
