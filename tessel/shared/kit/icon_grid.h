// A grid of shortcut icons with count badges ("99+" from 100).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/kit/kv_style.h"

struct KvIconGridItem {
  std::string icon;
  std::string label;
  int64_t badge = 0;
  std::optional<KvColor> badgeColor;  // the theme's default badge colour when absent
  std::function<void()> onTap;
};

class KvIconGrid : public Gtk::Box {
 public:
  KvIconGrid(const std::vector<KvIconGridItem>& items, std::optional<int> columns = {});
  int rowCount() const { return rows_; }

 private:
  int rows_ = 0;
};

// An icon with a count badge at its top-right corner (nothing for 0 or less).
Gtk::Widget* kvBadgedIcon(Gtk::Widget& icon, const std::string& badgeText, std::optional<KvColor> badgeColor,
                          bool moneyStyle = false);
