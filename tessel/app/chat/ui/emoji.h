// The emoji of the expression panel without GTK: the categories in tab order, each
// split into its cells (one user-perceived character each), and the recent list.
#pragma once

#include <string>
#include <vector>

namespace emoji {

inline constexpr size_t kRecentCap = 32;
inline constexpr const char* kRecentKey = "chat_recent_emoji";

struct Category {
  std::string title;
  std::string icon;  // the tab's outlined icon
  std::vector<std::string> cells;
};

// The six categories, split once.
const std::vector<Category>& categories();
// `picked` to the front of `recent`, once, at most 32 kept.
std::vector<std::string> pushRecent(const std::vector<std::string>& recent, const std::string& picked);
// The stored recent list; empty when there is none.
std::vector<std::string> loadRecent();
void saveRecent(const std::vector<std::string>& recent);

}  // namespace emoji
