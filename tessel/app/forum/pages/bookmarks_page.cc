/*
 * Shows either a sign-in gate or the list of bookmarked posts, chosen in redraw by whether the API
 * is signed in. The constructor makes the pager first, because redraw hands it to the list, and
 * loads the first page only for a signed-in viewer. After a sign-in at the gate, its callback
 * redraws the page and starts that load instead.
 */
#include "app/forum/pages/bookmarks_page.h"

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/forum/timeline.h"
#include "app/session.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/page_kit.h"

namespace forum {

BookmarksPage::BookmarksPage(PageContext ctx)
    : KvPageScaffold(*page_kit::column(), [] {
        KvPageOpts o;
        o.maxWidth = 1080;
        o.appBar = page_kit::backBar("书签");
        return o;
      }()),
      ctx_(std::move(ctx)),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("forum-bookmarks");
  ForumApi& api = nav::forumApi();
  pager_ = forumCursorPager<FPostPtr>([&api](std::optional<std::string> c) { return api.bookmarks(c); });
  // Signed out, no request is made here.
  if (ctx_.api().signedIn()) detach(pager_->refresh());
  redraw();
  show_all();
}

// The flag is cleared for callbacks that outlive the page: they hold their own pointer to it, so
// they can read it after this object is gone.
BookmarksPage::~BookmarksPage() {
  *alive_ = false;
  pager_->dispose();
}

void BookmarksPage::redraw() {
  // The old content goes first, so the gate and the list never stand side by side.
  kvClear(body_);
  if (!ctx_.api().signedIn()) {
    PageContext ctx = ctx_;
    // The callback captures `this`, which may be dead when sign-in ends, so it tests this shared
    // copy before touching a member.
    std::shared_ptr<bool> alive = alive_;
    body_.pack_start(*Gtk::make_managed<VideoLoginGate>(
                         "登录后能收藏帖子,只有你看得到", [ctx] { return session::ensureLoggedIn(ctx); },
                         [this, alive] {
                           if (!*alive) return;
                           redraw();
                           detach(pager_->refresh());
                         }),
                     Gtk::PACK_EXPAND_WIDGET);
  } else {
    body_.pack_start(*Gtk::make_managed<ForumPostList>(ctx_, pager_, std::vector<std::function<Gtk::Widget*()>>{},
                                                       "还没有加过书签。书签只有你看得到"),
                     Gtk::PACK_EXPAND_WIDGET);
  }
  body_.show_all();
}

}  // namespace forum
