// The paged grid of video cards behind every list of videos: rows of as many cards as fit
// (each at most 268 wide), built only in view, the next page near the end, pull to
// refresh, the empty, failed and closed states, and the card sheet on long press.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/video_feed_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_context.h"

namespace lazy_list {
class LazyList;
}
class KvPullRefresh;

namespace video {

struct VideoFeedOpts {
  FeedLoader loader;
  std::string emptyText;
  // Builds the header above the grid and above the empty, failed and closed states.
  std::function<Gtk::Widget*()> header{};
  // The 推荐 feed: the sheet also offers the reasons and "不感兴趣".
  bool recommendActions = false;
  // Awaited beside the feed's own refresh on a pull.
  std::function<Task<void>()> onRefresh{};
};

// One cell of the grid: the cover, two lines of title and the uploader.
class VideoGridCard : public KvTap {
 public:
  VideoGridCard(const PageContext& ctx, const VideoCard& card, std::function<void()> onLongPress);
  // The height of a card's text block under the theme and text scale where `context` is.
  static double textBlockHeight(Gtk::Widget& context);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

class VideoFeed : public Gtk::Box {
 public:
  VideoFeed(PageContext ctx, VideoApi api, VideoFeedOpts o);
  ~VideoFeed() override;

  VideoFeedState& state() { return *state_; }
  lazy_list::LazyList& list() { return *list_; }
  // The layout in force: cards per row and a cell's height.
  int columns() const { return columns_; }
  double cellHeight() const { return cellHeight_; }
  // The card sheet of a card, then what was chosen.
  Task<void> openSheet(VideoCard card);
  // What a pull does.
  Task<void> pullRefresh();

 private:
  enum class Row { header, grid, footer, status };
  struct Slot {
    Row kind;
    size_t first = 0;  // grid: the first card of the row
  };
  void redraw();
  void relayout(int width);
  Gtk::Widget* build(size_t index);
  Gtk::Widget* gridRow(size_t first);
  Gtk::Widget* footer();
  Gtk::Widget* status();

  PageContext ctx_;
  VideoFeedOpts o_;
  std::shared_ptr<VideoFeedState> state_;
  lazy_list::LazyList* list_;
  KvPullRefresh* pull_;
  std::vector<Slot> slots_;
  int columns_ = 1;
  double cellHeight_ = 0, textBlock_ = 0;
  int width_ = 0;
  bool userScrolled_ = false;
  std::vector<sigc::connection> connections_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

namespace feed {
// The sheet that explains why a card was recommended.
Task<void> showWhySheet(PageContext ctx, Gtk::Widget& context, VideoCard card);
}  // namespace feed

}  // namespace video
