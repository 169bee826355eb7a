// Shops, menus, reviews, the server cart, favourites and group carts (shop coupons, the
// dine-in queue and the kitchen camera are area_storefront's paths).
#include <algorithm>
#include <cmath>

#include "area_auth.h"
#include "area_shops.h"

namespace area_shops {

namespace {

json& shop(Model& m, int64_t id) {
  auto it = m.merchants.find(id);
  if (it == m.merchants.end()) throw fake::HttpError(404, "店铺不存在");
  return it->second;
}

double distanceM(double lat1, double lng1, double lat2, double lng2) {
  const double k = 3.141592653589793 / 180;
  const double s1 = std::sin((lat2 - lat1) * k / 2), s2 = std::sin((lng2 - lng1) * k / 2);
  return std::asin(std::sqrt(s1 * s1 + std::cos(lat1 * k) * std::cos(lat2 * k) * s2 * s2)) * 12742000.0;
}

std::optional<double> number(const fake::Request& req, const char* key) {
  auto v = req.queryValue(key);
  if (!v || v->empty()) return std::nullopt;
  try {
    return std::stod(*v);
  } catch (const std::logic_error&) {
    throw fake::HttpError(422, std::string(key) + " 不是数字");
  }
}

double ratingOf(const json& s) {
  const auto it = s.find("rating_avg");
  return it != s.end() && it->is_number() ? it->get<double>() : -1;
}

// The feed and search: filters, distance from the asked point (only shops within
// `radiusM` of it when given), sort, pages of 50.
json listShops(Model& m, const fake::Request& req, const std::function<bool(const json&)>& keep,
               std::optional<double> radiusM) {
  const auto lat = number(req, "lat"), lng = number(req, "lng");
  std::vector<json> out;
  for (auto& [id, s] : m.merchants) {
    if (!keep(s)) continue;
    json c = s;
    if (lat && lng) {
      const double d = distanceM(*lat, *lng, s["lat"], s["lng"]);
      if (radiusM && d > *radiusM) continue;
      c["distance_m"] = std::round(d);
    }
    out.push_back(std::move(c));
  }
  const std::string sort = req.queryValue("sort").value_or("comprehensive");
  std::stable_sort(out.begin(), out.end(), [&](const json& a, const json& b) {
    if (sort == "distance" && a.contains("distance_m")) return a["distance_m"] < b["distance_m"];
    if (sort == "rating") return ratingOf(a) > ratingOf(b);
    if (sort == "sales") return a["monthly_sales"] > b["monthly_sales"];
    return false;
  });
  const size_t offset = static_cast<size_t>(number(req, "offset").value_or(0));
  json page = json::array();
  for (size_t i = offset; i < out.size() && page.size() < 50; ++i) page.push_back(out[i]);
  return page;
}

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
  m.update(extra);
  return m;
}

json makeDish(int64_t id, int64_t merchantId, const std::string& name, int64_t priceCents, const json& extra) {
  json d = {{"id", id},         {"merchant_id", merchantId}, {"name", name}, {"category", "热销"},
            {"price_cents", priceCents}, {"stock", 99},      {"options", json::array()}, {"monthly_sales", 40}};
  d.update(extra);
  return d;
}

void install(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  p.route("GET", "/merchants", [&m](fake::Request& req) {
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
    json stars = {{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}, {"5", 0}};
    int64_t photo = 0, good = 0, bad = 0, sum = 0;
    const auto& list = m.shopReviews[id];
    for (const auto& r : list) {
      const int s = r["merchant_rating"];
      stars[std::to_string(s)] = stars[std::to_string(s)].get<int>() + 1;
      sum += s;
      photo += !r["image_urls"].empty();
      good += s >= 4;
      bad += s <= 2;
    }
    json o = {{"count", list.size()}, {"stars", stars}, {"photo", photo}, {"good", good}, {"bad", bad}, {"append", 0}};
    if (!list.empty()) o["avg"] = static_cast<double>(sum) / list.size();
    return fake::Reply::json(o);
  });
  p.route("GET", "/merchants/{id}/reviews", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
    const std::string filter = req.queryValue("filter").value_or("all");
    const auto before = number(req, "before");
    json out = json::array();
    for (const auto& r : m.shopReviews[id]) {
      const int s = r["merchant_rating"];
      if (before && r["id"].get<double>() >= *before) continue;
      if ((filter == "photo" && r["image_urls"].empty()) || (filter == "good" && s < 4) || (filter == "bad" && s > 2) ||
          (filter == "append" && r.value("append_content", "").empty() && r.value("append_images", json::array()).empty()))
        continue;
      if (out.size() < 20) out.push_back(r);
    }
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
    const json& s = shop(m, fake::pathId(req));
    return fake::Reply::json({{"items", {{{"kind", "business"}, {"name", "营业执照"}, {"holder", s["name"]}, {"image_url", "/media/license.jpg"}}}}});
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
      if (!ids.empty() && std::find(ids.begin(), ids.end(), std::to_string(d["id"].get<int64_t>())) == ids.end()) continue;
      if (limit && out.size() >= *limit) break;
      out.push_back(d);
    }
    return fake::Reply::json(out);
  });
  p.route("GET", "/merchants/{id}/dish-categories", [&m](fake::Request& req) {
    const int64_t id = fake::pathId(req);
    shop(m, id);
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
    auto it = m.carts.find({me.id, fake::pathId(req)});
    return fake::Reply::json({{"items", it == m.carts.end() ? json::array() : it->second}});
  });
  p.route("PUT", "/cart/{id}", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = fake::pathId(req);
    shop(m, id);
    json body = req.objectBody();
    if (!body.contains("items") || !body["items"].is_array()) throw fake::HttpError(422, "items 必须是列表");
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
    for (size_t i = offset; i < ids.size() && out.size() < 20; ++i) out.push_back(shop(m, ids[i]));
    return fake::Reply::json(out);
  });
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
    const int64_t shopId = body.value("merchant_id", int64_t{0});
    shop(m, shopId);
    const std::string code = "G" + std::to_string(p.nextId());
    m.groupCarts[code] = {{"code", code}, {"merchant_id", shopId}, {"owner_id", me.id}, {"locked", false},
                          {"members", {{{"user_id", me.id}, {"name", me.name}, {"items", json::array()}}}}};
    return fake::Reply::json(m.groupCarts[code]);
  });
  auto groupCart = [&m](fake::Request& req) -> json& {
    auto it = m.groupCarts.find(req.param("code"));
    if (it == m.groupCarts.end()) throw fake::HttpError(404, "拼单不存在");
    return it->second;
  };
  p.route("POST", "/group-carts/{code}/join", [&p, groupCart](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json& cart = groupCart(req);
    for (const auto& mem : cart["members"])
      if (mem["user_id"] == me.id) return fake::Reply::json(cart);
    cart["members"].push_back({{"user_id", me.id}, {"name", me.name}, {"items", json::array()}});
    return fake::Reply::json(cart);
  });
  p.route("GET", "/group-carts/{code}", [&p, groupCart](fake::Request& req) {
    p.requireUser(req);
    return fake::Reply::json(groupCart(req));
  });
  p.route("POST", "/group-carts/{code}/items", [&p, groupCart](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json& cart = groupCart(req);
    if (cart["locked"] == true) throw fake::HttpError(409, "拼单已锁定");
    json body = req.objectBody();
    for (auto& mem : cart["members"]) {
      if (mem["user_id"] != me.id) continue;
      json& items = mem["items"];
      const json choices = body.value("choices", json::array());
      for (auto it = items.begin(); it != items.end(); ++it)
        if ((*it)["dish_id"] == body["dish_id"] && (*it)["choices"] == choices) {
          items.erase(it);
          break;
        }
      if (body.value("quantity", 0) > 0)
        items.push_back({{"dish_id", body["dish_id"]}, {"quantity", body["quantity"]}, {"choices", choices},
                         {"note", body.value("note", "")}});
      return fake::Reply::json(cart);
    }
    throw fake::HttpError(403, "请先加入拼单");
  });
  p.route("POST", "/group-carts/{code}/lock", [&p, groupCart](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    json& cart = groupCart(req);
    if (cart["owner_id"] != me.id) throw fake::HttpError(403, "只有发起人可以锁定");
    cart["locked"] = req.objectBody().value("locked", true);
    return fake::Reply::json(cart);
  });

  // Fixed paths last: the latest route wins, and these would also match a pattern above.
  p.route("GET", "/merchants/search", [&m](fake::Request& req) {
    const std::string q = req.queryValue("q").value_or("");
    const bool promo = req.queryValue("has_promo") == "true";
    const auto minRating = number(req, "min_rating");
    return fake::Reply::json(listShops(m, req, [&](const json& s) {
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
  int64_t id = 100, dishId = 1000, reviewId = 5000;
  for (const auto& c : cities) {
    for (int i = 0; i < 16; ++i) {
      ++id;
      json extra = {{"category", categories[i]}, {"biz_type", i == 9 ? "retail" : "food"},
                    {"rating_avg", 4.0 + (i % 10) / 10.0}, {"monthly_sales", 50 * (i + 1)}};
      if (i % 3 == 0) extra["promo_rules"] = {{{"threshold_cents", 3000}, {"off_cents", 500}}, {{"threshold_cents", 5000}, {"off_cents", 1200}}};
      if (i % 4 == 1) extra["kitchen_cam"] = true, extra["kitchen_cam_label"] = "明厨亮灶";
      if (i == 5) extra["holiday_plans"] = {{{"from", "2025-02-10"}, {"to", "2025-02-12"}, {"closed", true}}};
      if (i == 7) extra["is_open"] = false;
      m.merchants[id] = makeMerchant(id, std::string(c.city) + names[i], c.lat + (i % 4) * 0.01, c.lng + (i / 4) * 0.01, extra);
      for (int k = 0; k < 6; ++k) {
        json d = {{"category", k < 3 ? "热销" : "主食"}};
        if (k == 0) d["options"] = {{{"name", "辣度"}, {"required", true}, {"choices", {{{"name", "微辣"}}, {{"name", "特辣"}, {"delta_cents", 100}}}}},
                                    {{"name", "加料"}, {"multi", true}, {"choices", {{{"name", "加蛋"}, {"delta_cents", 200}}, {{"name", "加肉"}, {"delta_cents", 500}}}}}};
        if (k == 1) d["flash_price_cents"] = 990, d["flash_until"] = "2099-01-01T00:00:00Z";
        if (k == 2) d["combo_items"] = {{{"dish_id", dishId - 2}, {"quantity", 1}}}, d["combo_original_cents"] = 4000;
        m.dishes[id].push_back(makeDish(++dishId, id, std::string(names[i]) + "招牌" + std::to_string(k + 1), 1200 + k * 300, d));
      }
      m.merchants[id]["top_dishes"] = {{{"name", m.dishes[id][0]["name"]}, {"price_cents", m.dishes[id][0]["price_cents"]}}};
      for (int r = 0; r < 4; ++r) m.shopReviews[id].push_back(reviewFor(++reviewId, 5 - r, "好吃,还会再来", r == 0));
      m.shopCoupons[id].push_back({{"id", id * 10}, {"title", "满30减3"}, {"threshold_cents", 3000}, {"off_cents", 300}});
    }
  }
  const int64_t demo = area_auth::demoUser(p);
  m.favorites[demo] = {101, 102, 117};
  m.carts[{demo, 101}] = {{{"dish_id", 1001}, {"quantity", 1}, {"choices", {"微辣"}}}};
  m.groupCarts["G1"] = {{"code", "G1"}, {"merchant_id", 101}, {"owner_id", demo}, {"locked", false},
                        {"members", {{{"user_id", demo}, {"name", area_auth::kDemoName}, {"items", json::array()}}}}};
  m.queueTickets[1] = {{"id", 1}, {"merchant_id", 102}, {"user_id", demo}, {"party_size", 2}, {"number", "A12"},
                       {"status", "waiting"}, {"created_at", fake::stamp(-10)}};
}

}  // namespace area_shops

FAKE_PLATFORM_AREA(shops, area_shops::install, area_shops::seed);
