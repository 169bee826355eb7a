// A grid of shortcut icons with count badges ("99+" from 100), and the count badge
// that the grid and the home navigation put on their icons.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/kit/kv_style.h"

struct KvIconGridItem {
  std::string icon{};
  std::string label{};
  int64_t badge = 0;
  std::optional<KvColor> badgeColor{};  // the theme's default badge colour when absent
  std::function<void()> onTap{};
};

class KvIconGrid : public Gtk::Box {
 public:
  KvIconGrid(const std::vector<KvIconGridItem>& items, std::optional<int> columns = {});
  int rowCount() const { return rows_; }

 private:
  int rows_ = 0;
};

// Shows `content` as it is and a count badge over the top-right corner of `anchor` (an
// icon inside `content`). The badge's left edge is fixed to the corner, so a longer count
// grows outward, away from the icon. It takes no room (`content` should leave it some
// around the icon), so badged and bare icons line up; with `reserve` it asks for its own
// room beside and above the anchor instead (a row where a label follows the icon).
class KvBadged : public Gtk::Overlay {
 public:
  KvBadged(Gtk::Widget& content, Gtk::Widget& anchor, const std::string& text, std::optional<KvColor> color,
           bool moneyStyle = false, bool reserve = false);
  KvLabel& badge() { return *badge_; }

  // Where the badge's top-left corner sits, from the anchor's top-right corner.
  static constexpr int kInsetX = 6;
  static constexpr int kRaiseY = 6;

 protected:
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  void get_preferred_height_vfunc(int& min, int& nat) const override;

 private:
  Gtk::Widget& anchor_;
  KvLabel* badge_;
  bool reserve_;
};

// `content` with a badge on `anchor` when `text` is not empty, else `content` itself; with
// `reserve` the badge's room is kept whatever the count (none included).
Gtk::Widget* kvBadged(Gtk::Widget& content, Gtk::Widget& anchor, const std::string& text,
                      std::optional<KvColor> color, bool moneyStyle = false, bool reserve = false);
