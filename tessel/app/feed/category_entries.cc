/*
 * Builds the ordered cells of a channel's category grid from two constant tables. Each call to
 * entriesOf makes a new list, which shownEntries cuts short and glyphOf searches, so table order
 * is also display order. Channel names are matched exactly, and nothing is cached between calls.
 */
#include "app/feed/category_entries.h"

namespace category_entries {

namespace {

struct Row {
  const char* key;
  const char* label;
  const char* glyph;
};

// Order matters: with 推荐 in front, only the first eight rows show while the grid is collapsed.
constexpr Row kFood[] = {
    {"premium_dining", "品质正餐", "🍽️"}, {"drinks_dessert", "饮品甜点", "🧋"}, {"fast_food", "快餐便当", "🍱"},
    {"light_salad", "轻食沙拉", "🥗"},    {"burger_pizza", "汉堡披萨", "🍔"},   {"noodles", "米粉面馆", "🍜"},
    {"bbq_fried", "烤串炸鸡", "🍗"},      {"braised_duck", "卤味鸭脖", "🦆"},   {"baozi_congee", "包子粥店", "🥣"},
    {"dumplings", "饺子馄饨", "🥟"},      {"malatang", "麻辣烫冒菜", "🍲"},     {"sichuan_hunan", "川湘菜", "🌶️"},
    {"regional", "地方菜系", "🍛"},       {"snacks", "特色小吃", "🍡"},         {"western", "西餐", "🥩"},
    {"wraps", "夹馍饼类", "🌯"},          {"japan_korea", "日韩料理", "🍣"},    {"dry_pot", "香锅干锅", "🥘"},
    {"hotpot_skewers", "火锅串串", "🍢"}, {"crayfish_bbq", "龙虾烧烤", "🦞"},   {"beef_lamb_soup", "牛羊肉汤", "🐑"},
    {"southeast_asia", "东南亚菜", "🥥"}, {"pastry", "糕点甜点", "🍰"},
};

constexpr Row kRetail[] = {
    {"supermarket", "超市便利", "storefront"},    {"fresh_produce", "生鲜果蔬", "eco"},
    {"casual_snacks", "休闲零食", "cookie"},      {"drinks_alcohol", "酒水饮料", "local_bar"},
    {"daily_goods", "日用百货", "inventory_2"},   {"beauty_care", "美妆个护", "face"},
    {"mom_baby", "母婴玩具", "child_friendly"},   {"flowers_plants", "鲜花绿植", "local_florist"},
    {"pet_supplies", "宠物用品", "pets"},         {"digital_home", "数码家电", "devices"},
};

// Counts 推荐 too. The page adds its toggle cell after these nine, giving ten cells, two full rows
// of five.
constexpr size_t kCollapsed = 9;

}  // namespace

std::vector<Entry> entriesOf(const std::string& channel) {
  std::vector<Entry> out{{"", "推荐", "⭐", false}};
  if (channel == "food") {
    for (const Row& r : kFood) out.push_back({r.key, r.label, r.glyph, false});
  } else if (channel == "retail") {
    for (const Row& r : kRetail) out.push_back({r.key, r.label, r.glyph, true});
  }
  return out;
}

std::vector<Entry> shownEntries(const std::string& channel, bool expanded) {
  std::vector<Entry> all = entriesOf(channel);
  // The size check keeps resize from growing a short list with blank entries, as for an unknown
  // channel, which has one.
  if (!expanded && all.size() > kCollapsed) all.resize(kCollapsed);
  return all;
}

Entry glyphOf(const std::string& channel, const std::string& key) {
  for (const Entry& e : entriesOf(channel))
    if (e.key == key) return e;
  // The icon flag must be true here, or the cell would draw the word "storefront" as text.
  if (channel == "retail") return {key, "", "storefront", true};
  return {key, "", "🍱", false};
}

std::string pageTitle(const std::string& channel) { return channel == "retail" ? "买菜买水果" : "点外卖"; }

}  // namespace category_entries
