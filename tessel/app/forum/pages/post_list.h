// The paged list of post tiles the post page, search, bookmarks, tags and quotes share:
// header rows above, one compact tile per post, an empty text. Holds no state of its own
// beyond the tiles' (their busy flag and last vote survive row rebuilds).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forum/models.h"
#include "app/forum/tile_state.h"
#include "shared/common/cursor_pager.h"
#include "shared/kit/page_context.h"

class PagedListView;

namespace forum {

using FPostPager = CursorPager<FPostPtr>;

class ForumPostList : public Gtk::Box {
 public:
  ForumPostList(PageContext ctx, std::shared_ptr<FPostPager> pager, std::vector<std::function<Gtk::Widget*()>> header = {},
                std::string emptyText = "");

  PagedListView& view() { return *view_; }
  const std::shared_ptr<FPostPager>& pager() const { return pager_; }

 private:
  Gtk::Widget* row(size_t i);

  PageContext ctx_;
  std::shared_ptr<FPostPager> pager_;
  FTileStates states_;
  PagedListView* view_ = nullptr;
};

}  // namespace forum
