/*
 * Builds list rows from the pager's items on demand, each a box around a PostTile. Building a row
 * also hands its post to a view reporter, which is created by the first such row. Tile callbacks
 * change the pager, and its items are what later rows are built from. Keys and tile states let a
 * row be rebuilt without losing what its tile had.
 */
#include "app/forum/timeline.h"

#include <cstdlib>

#include "app/forum/nav.h"
#include "app/forum/post_tile.h"
#include "shared/common/paged_list_view.h"

namespace forum {

// "3" gives 3, while "3x", "-1" and an empty cursor give 0. The end pointer check rejects trailing
// characters that strtoll would merely stop at.
int64_t fPageOfCursor(const std::optional<std::string>& cursor) {
  if (!cursor || cursor->empty()) return 0;
  char* end = nullptr;
  const long long n = std::strtoll(cursor->c_str(), &end, 10);
  if (end == cursor->c_str() || *end != '\0' || n < 0) return 0;
  return n;
}

namespace {

// The person's id keeps reposts of one post by different people apart: type "repost", pid "p1" and
// id 7 in the first of several rows give "repost:p1:7:first".
lazy_list::RowKey timelineKey(const FTimelineItem& item, size_t i, size_t count) {
  std::string key = item.type + ":" + (item.post ? item.post->pid : "");
  if (item.by) key += ":" + std::to_string(item.by->id);
  return {fRowKey(std::move(key), i, count), 0};
}

}  // namespace

ForumTimeline::ForumTimeline(PageContext ctx, std::shared_ptr<FTimelinePager> pager, ForumTimelineOpts o)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), ctx_(std::move(ctx)), pager_(std::move(pager)), o_(std::move(o)) {
  get_style_context()->add_class("forum-timeline");
  PagedListOpts lo;
  lo.header = o_.header;
  lo.emptyText = o_.emptyText;
  // row() draws its own separators, so the view's would double them.
  lo.dividers = false;
  lo.itemBuilder = [this](size_t i) { return row(i); };
  lo.itemKey = [this](size_t i) { return timelineKey(pager_->items().at(i), i, pager_->items().size()); };
  view_ = Gtk::make_managed<PagedListView>(pager_, std::move(lo));
  pack_start(*view_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

ForumTimeline::~ForumTimeline() {
  // The last batch goes out with the timeline; a timeline that showed no row has none
  // (and makes no reporter, which would need the root client, on its way out).
  if (views_) views_->dispose();
}

ForumViewReporter& ForumTimeline::views() {
  if (!views_) views_ = ForumViewReporter::create(reportViewsThrough(nav::forumApi()), o_.deviceId);
  return *views_;
}

// Depends on i only for the separator and the bottom margin, the two things the ":first" and
// ":last" key marks stand for.
Gtk::Widget* ForumTimeline::row(size_t i) {
  const FTimelineItem& item = pager_->items().at(i);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // An item without a post still yields a widget, so row indexes keep matching the pager's items.
  if (!item.post) return box;
  // Rebuilding a row is harmless here, since the reporter drops ids it has already seen.
  views().saw(*item.post);
  if (i > 0) box->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  const FPostPtr post = item.post;
  PostTileOpts t;
  // The callbacks hold the pager weakly, so they neither keep it alive nor use it once it is gone.
  std::weak_ptr<FTimelinePager> weak = pager_;
  t.onChanged = [weak] {
    if (auto p = weak.lock()) p->touch();
  };
  t.onDeleted = [weak](const std::string& pid) {
    // Matches by pid, so the post and its reposts in this list go together.
    if (auto p = weak.lock()) p->removeWhere([&](const FTimelineItem& it) { return it.post && it.post->pid == pid; });
  };
  if (!post->unavailable) {
    PageContext ctx = ctx_;
    const std::string pid = post->pid;
    t.onTap = [ctx, pid] { nav::unawaitedOpen(nav::openPost(ctx, pid)); };
  }
  if (item.type == "repost") {
    t.repostedBy = item.by;
    t.repostedAt = item.at;
  }
  t.showRankWhy = o_.showRankWhy;
  // The state comes from states_, not from the tile, so a running action's busy flag and a voted
  // poll survive the rebuild.
  box->pack_start(*Gtk::make_managed<PostTile>(ctx_, post, std::move(t), states_.of(post->pid)), Gtk::PACK_SHRINK);
  if (i + 1 == pager_->items().size()) box->set_margin_bottom(kFLastRowRoom);
  box->show_all();
  return box;
}

}  // namespace forum
