// The forum's lists over the shared cursor pager, in either of the API's two paging
// styles, and the timeline element that shows FTimelineItems as post tiles and reports
// which posts were shown.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/forum/models.h"
#include "app/forum/tile_state.h"
#include "app/forum/view_reporter.h"
#include "runtime/task.h"
#include "shared/common/cursor_pager.h"
#include "shared/kit/page_context.h"

class PagedListView;

namespace forum {

// A cursor list: complete when a page has no "next_cursor" ("has_more" is not read).
template <class T>
std::shared_ptr<CursorPager<T>> forumCursorPager(std::function<Task<VPage<T>>(std::optional<std::string>)> load) {
  return CursorPager<T>::create([load = std::move(load)](std::optional<std::string> cursor)
                                    -> Task<typename CursorPager<T>::Reply> {
    Task<VPage<T>> call = load(std::move(cursor));
    VPage<T> page = co_await std::move(call);
    co_return typename CursorPager<T>::Reply{std::move(page.raw), std::move(page.items), std::move(page.nextCursor)};
  });
}

// The page number a numbered list's cursor stands for: none or anything not a number is 0.
int64_t fPageOfCursor(const std::optional<std::string>& cursor);

// A numbered list from page 0, asking page + 1 while "has_more" is true.
template <class T>
std::shared_ptr<CursorPager<T>> forumPagePager(std::function<Task<VPage<T>>(int64_t)> load) {
  return CursorPager<T>::create([load = std::move(load)](std::optional<std::string> cursor)
                                    -> Task<typename CursorPager<T>::Reply> {
    const int64_t page = fPageOfCursor(cursor);
    Task<VPage<T>> call = load(page);
    VPage<T> got = co_await std::move(call);
    std::optional<std::string> next;
    if (got.hasMore) next = std::to_string(page + 1);
    co_return typename CursorPager<T>::Reply{std::move(got.raw), std::move(got.items), std::move(next)};
  });
}

using FTimelinePager = CursorPager<FTimelineItem>;

struct ForumTimelineOpts {
  std::vector<std::function<Gtk::Widget*()>> header{};
  std::string emptyText{};
  bool showRankWhy = false;
  std::optional<std::string> deviceId{};
};

class ForumTimeline : public Gtk::Box {
 public:
  ForumTimeline(PageContext ctx, std::shared_ptr<FTimelinePager> pager, ForumTimelineOpts o);
  ~ForumTimeline() override;

  PagedListView& view() { return *view_; }
  // The reporter, once the first row was built.
  const std::shared_ptr<ForumViewReporter>& reporter() const { return views_; }

 private:
  Gtk::Widget* row(size_t i);
  ForumViewReporter& views();

  PageContext ctx_;
  std::shared_ptr<FTimelinePager> pager_;
  ForumTimelineOpts o_;
  std::shared_ptr<ForumViewReporter> views_;
  FTileStates states_;
  PagedListView* view_ = nullptr;
};

}  // namespace forum
