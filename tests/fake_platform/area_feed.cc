// The merchant feed's seed: over a hundred shops around the demo point in the feed's
// category keys (one key left without shops), every card tag among them, shops without
// ratings or spend, and the retail channel switched on. The shops area's own shops keep
// their ids (the orders seed uses them) and get category keys the feed knows.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "area_account.h"
#include "area_shops.h"

namespace area_feed {

using json = nlohmann::json;

namespace {

constexpr double kDemoLat = 30.6612, kDemoLng = 104.0823;

const char* const kFood[] = {"premium_dining", "drinks_dessert", "fast_food", "light_salad", "burger_pizza", "noodles",
                             "bbq_fried", "braised_duck", "baozi_congee", "dumplings", "malatang", "sichuan_hunan",
                             "regional", "snacks", "western", "wraps", "japan_korea", "dry_pot", "hotpot_skewers",
                             "crayfish_bbq", "beef_lamb_soup", "pastry"};  // southeast_asia has no shops
const char* const kRetail[] = {"supermarket", "fresh_produce", "casual_snacks", "drinks_alcohol", "daily_goods",
                               "beauty_care", "mom_baby", "flowers_plants", "pet_supplies", "digital_home"};
const char* const kWords[] = {"老街", "巷子", "阿婆", "小院", "东门", "南城", "好味", "食光", "邻家", "锦里", "玉林"};
const char* const kKinds[] = {"私房菜", "奶茶", "快餐", "沙拉", "汉堡", "面馆", "炸鸡", "卤味", "粥铺", "饺子",
                              "麻辣烫", "川菜馆", "家常菜", "小吃", "牛排", "肉夹馍", "寿司", "香锅", "串串", "烧烤",
                              "羊肉汤", "甜品"};
const char* const kRetailKinds[] = {"便利店", "果蔬", "零食铺", "酒水", "百货", "美妆", "母婴", "花店", "宠物店", "数码"};
const char* const kDineIn[] = {"未填报", "堂食正常", "仅外卖"};

json promos(int n) {
  const json all = {{{"threshold_cents", 3000}, {"off_cents", 500}},
                    {{"threshold_cents", 2000}, {"off_cents", 250}},
                    {{"threshold_cents", 5000}, {"off_cents", 1200}}};
  json out = json::array();
  for (int i = 0; i < n; ++i) out.push_back(all[i]);
  return out;
}

// The shops area's categories in the feed's keys.
void rekey(area_shops::Model& m) {
  const std::map<std::string, std::pair<std::string, std::string>> keys = {
      {"sichuan", {"sichuan_hunan", "food"}},  {"hotpot", {"hotpot_skewers", "food"}},
      {"drinks", {"drinks_dessert", "food"}},  {"breakfast", {"baozi_congee", "food"}},
      {"japanese", {"japan_korea", "food"}},   {"retail", {"supermarket", "retail"}},
      {"fruit", {"fresh_produce", "retail"}}, {"bbq", {"bbq_fried", "food"}},
      {"coffee", {"drinks_dessert", "food"}},  {"salad", {"light_salad", "food"}}};
  for (auto& [id, s] : m.merchants) {
    auto it = keys.find(s["category"].get<std::string>());
    if (it == keys.end()) continue;
    s["category"] = it->second.first;
    s["biz_type"] = it->second.second;
  }
}

}  // namespace

void install(fake::FakePlatform&) {}

void seed(fake::FakePlatform& p) {
  p.seedFirst("shops");
  p.seedFirst("account");
  auto& m = p.model<area_shops::Model>();
  rekey(m);
  p.model<area_account::Model>().channels = {{"enabled", {"food", "retail", "stay", "voucher", "errand", "music", "forum"}}};
  int64_t id = 2000, dishId = 20000;
  const int shops = 120;
  for (int i = 0; i < shops; ++i) {
    ++id;
    const bool retail = i % 10 == 9;
    const size_t k = retail ? size_t(i / 10) % std::size(kRetail) : size_t(i) % std::size(kFood);
    const std::string name = std::string(kWords[i % std::size(kWords)]) +
                             (retail ? kRetailKinds[k] : kKinds[k]) + "·" + std::to_string(i + 1) + "号店";
    // A spiral around the demo point, out to about 4.5 km.
    const double r = 0.003 + 0.00035 * i, a = i * 2.399963;
    json extra = {{"category", retail ? kRetail[k] : kFood[k]},
                  {"biz_type", retail ? "retail" : "food"},
                  {"rating_avg", std::min(5.0, (38 + i % 12) / 10.0)},  // in tenths, as a server rounds an average
                  {"rating_count", 20 + i * 3},
                  {"monthly_sales", (i * 37) % 900},
                  {"avg_spend_cents", 1500 + (i % 7) * 450},
                  {"min_order_cents", 1000 + (i % 5) * 500},
                  {"promo_rules", promos(i % 4 == 0 ? 2 : i % 4 == 1 ? 1 : 0)},
                  {"busy_active", i % 9 == 4},
                  {"food_seal", i % 3 == 0},
                  {"dine_in_label", kDineIn[i % 3]},
                  {"kitchen_cam", i % 4 == 1},
                  {"kitchen_cam_label", i % 4 == 1 ? "明厨亮灶" : "无明厨亮灶"}};
    if (i % 11 == 6) extra["rating_avg"] = nullptr, extra["rating_count"] = 0;
    if (i % 13 == 5) extra["avg_spend_cents"] = nullptr;
    // One shop carries every tag and three promotions.
    if (i == 0) extra["promo_rules"] = promos(3), extra["busy_active"] = true, extra["kitchen_cam"] = true, extra["kitchen_cam_label"] = "明厨亮灶";
    m.merchants[id] = area_shops::makeMerchant(id, name, kDemoLat + r * std::sin(a), kDemoLng + r * std::cos(a), extra);
    for (int d = 0; d < 3; ++d) {
      const std::string dish = std::string(retail ? kRetailKinds[k] : kKinds[k]) + "招牌" + std::to_string(d + 1);
      m.dishes[id].push_back(area_shops::makeDish(++dishId, id, dish, 1200 + d * 400));
    }
  }
}

}  // namespace area_feed

FAKE_PLATFORM_AREA(feed, area_feed::install, area_feed::seed);
