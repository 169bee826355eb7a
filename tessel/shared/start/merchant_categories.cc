/*
 * Looks a category key up in two fixed tables and gives the icon beside it. The search is a linear
 * scan by exact, case-sensitive key, food before retail, and ends at the first match, so a key
 * present in both tables would take its food icon. An unknown or empty key gets the fallback.
 */
#include "shared/start/merchant_categories.h"

#include <iterator>

namespace merchant_categories {

namespace {

struct Row {
  std::string_view key;
  CategoryIcon icon;
};

// Names the flag in the rows; a row without it keeps the default false, the filled icon. The flag
// tells twins apart: braised_duck and japan_korea both use set_meal, the second outlined.
constexpr bool kOutlined = true;

const Row kFood[] = {
    {"premium_dining", {"restaurant"}},
    {"drinks_dessert", {"local_cafe", kOutlined}},
    {"fast_food", {"lunch_dining"}},
    {"light_salad", {"eco", kOutlined}},
    {"burger_pizza", {"local_pizza", kOutlined}},
    {"noodles", {"ramen_dining"}},
    {"bbq_fried", {"kebab_dining"}},
    {"braised_duck", {"set_meal"}},
    {"baozi_congee", {"breakfast_dining"}},
    {"dumplings", {"dinner_dining"}},
    {"malatang", {"soup_kitchen", kOutlined}},
    {"sichuan_hunan", {"local_fire_department", kOutlined}},
    {"regional", {"rice_bowl"}},
    {"snacks", {"bakery_dining"}},
    {"western", {"restaurant_menu"}},
    {"wraps", {"flatware"}},
    {"japan_korea", {"set_meal", kOutlined}},
    {"dry_pot", {"outdoor_grill", kOutlined}},
    {"hotpot_skewers", {"local_fire_department"}},
    {"crayfish_bbq", {"outdoor_grill"}},
    {"beef_lamb_soup", {"soup_kitchen"}},
    {"southeast_asia", {"rice_bowl", kOutlined}},
    {"pastry", {"cake", kOutlined}},
};

const Row kRetail[] = {
    {"supermarket", {"storefront", kOutlined}},
    {"fresh_produce", {"eco", kOutlined}},
    {"casual_snacks", {"cookie", kOutlined}},
    {"drinks_alcohol", {"local_bar", kOutlined}},
    {"daily_goods", {"inventory_2", kOutlined}},
    {"beauty_care", {"face_retouching_natural", kOutlined}},
    {"mom_baby", {"child_friendly", kOutlined}},
    {"flowers_plants", {"local_florist", kOutlined}},
    {"pet_supplies", {"pets", kOutlined}},
    {"digital_home", {"devices_other", kOutlined}},
};

}  // namespace

CategoryIcon merchantCategoryIcon(std::string_view key) {
  for (const Row& r : kFood)
    if (r.key == key) return r.icon;
  for (const Row& r : kRetail)
    if (r.key == key) return r.icon;
  // Differs from premium_dining, which has the same icon filled.
  return {"restaurant", kOutlined};
}

}  // namespace merchant_categories
