// The icon of a merchant category (category tabs, merchant cards, favourites, search
// results, the shop's information tab).
#pragma once

#include <string>
#include <string_view>

namespace merchant_categories {

struct CategoryIcon {
  std::string name;  // a Material icon
  bool outlined = false;
  bool operator==(const CategoryIcon&) const = default;
};

// Food categories first, then retail; the outlined restaurant icon for anything else.
CategoryIcon merchantCategoryIcon(std::string_view key);

}  // namespace merchant_categories
