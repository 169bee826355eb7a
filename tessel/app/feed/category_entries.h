// The category grids of the food and retail channel pages: the keys (the server's
// merchant "category" values), their labels and glyphs, and which cells show.
#pragma once

#include <string>
#include <vector>

namespace category_entries {

struct Entry {
  std::string key;    // "" is 推荐 (every category)
  std::string label;
  std::string glyph;  // an emoji for food and 推荐, a Material icon name for retail
  bool icon = false;  // glyph is an icon name
};

// 推荐 and then the channel's table; only 推荐 for another channel.
std::vector<Entry> entriesOf(const std::string& channel);
// All entries when expanded, else the first nine.
std::vector<Entry> shownEntries(const std::string& channel, bool expanded);
// The glyph of a key in a channel ("⭐" for ""; "🍱" or the storefront for unknown keys).
Entry glyphOf(const std::string& channel, const std::string& key);
// "买菜买水果" or "点外卖".
std::string pageTitle(const std::string& channel);

}  // namespace category_entries
