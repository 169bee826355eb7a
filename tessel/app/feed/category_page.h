// The food or retail channel page: a grid of the channel's categories over an embedded
// feed of the chosen one (a fresh feed for every choice).
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/models/place_models.h"

namespace feed {
class MerchantListView;
}

class CategoryPage : public Gtk::Box {
 public:
  CategoryPage(PageContext ctx, std::optional<models::Address> address, std::string channel);
  const std::string& selected() const { return selected_; }
  bool expanded() const { return expanded_; }
  void select(const std::string& key);
  void toggleExpanded();
  feed::MerchantListView* feedView() const { return feed_; }
  // The labels of the cells in the grid, in order (the last one expands or collapses).
  std::vector<std::string> cellLabels() const { return labels_; }

 private:
  void buildGrid();
  void buildFeed();
  PageContext ctx_;
  std::optional<models::Address> address_;
  std::string channel_;
  std::string selected_;
  bool expanded_ = false;
  Gtk::Grid* grid_ = nullptr;
  Gtk::Box* feedSlot_ = nullptr;
  feed::MerchantListView* feed_ = nullptr;
  std::vector<std::string> labels_;
  LifeToken life_;
};

namespace category_page {
// The page in its frame (app bar, channel bar), ready to push.
Gtk::Widget* create(const PageContext& ctx, std::optional<models::Address> address, const std::string& channel);
}  // namespace category_page
