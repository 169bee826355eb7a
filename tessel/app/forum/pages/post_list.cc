#include "app/forum/pages/post_list.h"

#include "app/forum/nav.h"
#include "app/forum/post_tile.h"
#include "shared/common/paged_list_view.h"

namespace forum {

ForumPostList::ForumPostList(PageContext ctx, std::shared_ptr<FPostPager> pager,
                             std::vector<std::function<Gtk::Widget*()>> header, std::string emptyText)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), ctx_(std::move(ctx)), pager_(std::move(pager)) {
  get_style_context()->add_class("forum-post-list");
  PagedListOpts lo;
  lo.header = std::move(header);
  lo.emptyText = std::move(emptyText);
  lo.dividers = false;
  lo.itemBuilder = [this](size_t i) { return row(i); };
  lo.itemKey = [this](size_t i) {
    const FPostPtr& p = pager_->items().at(i);
    return lazy_list::RowKey{fRowKey(p ? p->pid : std::string(), i, pager_->items().size()), 0};
  };
  view_ = Gtk::make_managed<PagedListView>(pager_, std::move(lo));
  pack_start(*view_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

Gtk::Widget* ForumPostList::row(size_t i) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  const FPostPtr post = pager_->items().at(i);
  if (!post) return box;
  if (i > 0) box->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  PostTileOpts t;
  std::weak_ptr<FPostPager> weak = pager_;
  t.onChanged = [weak] {
    if (auto p = weak.lock()) p->touch();
  };
  t.onDeleted = [weak](const std::string& pid) {
    if (auto p = weak.lock()) p->removeWhere([&](const FPostPtr& it) { return it && it->pid == pid; });
  };
  if (!post->unavailable) {
    PageContext ctx = ctx_;
    const std::string pid = post->pid;
    t.onTap = [ctx, pid] { nav::unawaitedOpen(nav::openPost(ctx, pid)); };
  }
  box->pack_start(*Gtk::make_managed<PostTile>(ctx_, post, std::move(t), states_.of(post->pid)), Gtk::PACK_SHRINK);
  // Room below the last row.
  if (i + 1 == pager_->items().size()) box->set_margin_bottom(kFLastRowRoom);
  box->show_all();
  return box;
}

}  // namespace forum
