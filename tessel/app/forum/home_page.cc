/*
 * Runs the forum's entry page with two pagers kept for its whole life and a slot whose content is
 * replaced when the tab, sign-in state or device id changes. The constructor makes the slot and
 * pagers before start(), which begins loading and draws the first tab. Coroutines can outlast the
 * page, so they copy alive_ beforehand and test it after waiting, before they touch a member. A
 * new post enters the following pager directly, while the recommended one is loaded again.
 */
#include "app/forum/home_page.h"

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/session.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/page_kit.h"

namespace forum {

namespace {

const char* const kMenu[][2] = {{"me", "我的主页"}, {"bookmarks", "书签"}, {"settings", "设置"}};

Gtk::Widget* homeBar(ForumHomePage& page, const PageContext& ctx) {
  // `ctx` is copied because the reference leads to the constructor's parameter, which is gone by
  // the time of a click.
  auto* search = Gtk::make_managed<KvIconButton>("search", [ctx] { nav::unawaitedOpen(nav::openExplore(ctx)); });
  search->set_tooltip_text("搜索和热门话题");
  search->get_style_context()->add_class("forum-search");
  auto* menu = Gtk::make_managed<Gtk::Menu>();
  for (const auto& [value, label] : kMenu) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(label);
    const std::string v = value;
    item->signal_activate().connect([&page, v] { detach(page._menu(v)); });
    menu->append(*item);
  }
  menu->show_all();
  auto* more = Gtk::make_managed<Gtk::MenuButton>();
  more->set_popup(*menu);
  more->add(*Gtk::make_managed<KvIcon>("more_vert", 22));
  more->set_relief(Gtk::RELIEF_NONE);
  more->set_tooltip_text("更多");
  more->get_style_context()->add_class("forum-more");
  return page_kit::backBar("论坛", {search, more});
}

Gtk::Widget* composeFab(ForumHomePage& page) {
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  inside->pack_start(*Gtk::make_managed<KvIcon>("edit", 20, KvRole::onPrimary), Gtk::PACK_SHRINK);
  inside->pack_start(*kit_bits::text("发帖", 14.5, KvRole::onPrimary, 600, 1), Gtk::PACK_SHRINK);
  Gtk::Button* b = kvButton("", "filled", [&page] { detach(page._compose()); });
  // A button holds a single child, so the one kvButton made has to leave before the icon and label
  // go in.
  if (Gtk::Widget* old = b->get_child()) b->remove(), delete old;
  b->add(*inside);
  b->set_tooltip_text("发帖");
  b->get_style_context()->add_class("forum-compose");
  b->show_all();
  return b;
}

}  // namespace

ForumHomePage::ForumHomePage(PageContext ctx)
    : KvPageScaffold(*page_kit::column(), [&] {
        KvPageOpts o;
        o.maxWidth = 1080;
        // This runs while the base is being constructed, before the page's own members exist. The
        // helpers may keep a reference to the page for later clicks but must not read its members
        // now. `ctx` is still whole, as ctx_ takes it only afterwards.
        o.appBar = homeBar(*this, ctx);
        o.fab = composeFab(*this);
        return o;
      }()),
      ctx_(std::move(ctx)),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("forum-home");
  tabs_ = Gtk::make_managed<KvTabBar>(std::vector<std::string>{"推荐", "关注"}, 0, [this](int i) { selectTab(i); });
  body_.pack_start(*tabs_, Gtk::PACK_SHRINK);
  slot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body_.pack_start(*slot_, Gtk::PACK_EXPAND_WIDGET);
  ForumApi& api = nav::forumApi();
  // Both loaders hold `api` by reference, so it must outlive the pagers.
  foryou_ = forumPagePager<FTimelineItem>([&api](int64_t page) { return api.foryou(page); });
  following_ = forumCursorPager<FTimelineItem>([&api](std::optional<std::string> c) { return api.followingTimeline(c); });
  start();
  show_all();
}

ForumHomePage::~ForumHomePage() {
  *alive_ = false;
  auth_.disconnect();
  foryou_->dispose();
  following_->dispose();
}

void ForumHomePage::start() {
  detach(foryou_->refresh());
  // Signed out, the following tab shows a login gate, so its pager is not loaded and a device id
  // is requested for the recommended timeline instead.
  if (ctx_.api().signedIn()) detach(following_->refresh());
  else detach(askDeviceId());
  auth_ = session::authTick().changed.connect([this] { _onAuth(); });
  rebuild();
}

Task<void> ForumHomePage::askDeviceId() {
  std::shared_ptr<bool> alive = alive_;
  Task<std::string> asking = forumDeviceId();
  std::string id;
  try {
    id = co_await std::move(asking);
  } catch (const std::exception&) {
    // Without an id the page simply stays as drawn, with deviceId_ empty.
    co_return;
  }
  if (!*alive) co_return;
  deviceId_ = id;
  // A timeline receives the id in its options when it is made, so a new one is needed to pass it
  // on.
  rebuild();
}

void ForumHomePage::selectTab(int i) {
  if (i == tab_) return;
  // Set before the tab bar is told, so a callback for the same tab would return at once.
  tab_ = i;
  tabs_->setSelected(i);
  rebuild();
}

void ForumHomePage::rebuild() {
  kvClear(*slot_);
  // The pointer led into the slot just cleared. It stays null while the login gate is shown, which
  // _compose() tests for.
  shownTimeline_ = nullptr;
  Gtk::Widget* shown = nullptr;
  if (tab_ == 0) {
    ForumTimelineOpts o;
    o.emptyText = "还没有可推荐的帖子,去探索看看";
    o.showRankWhy = true;
    o.deviceId = deviceId_;
    shown = shownTimeline_ = Gtk::make_managed<ForumTimeline>(ctx_, foryou_, std::move(o));
  } else if (!ctx_.api().signedIn()) {
    PageContext ctx = ctx_;
    shown = Gtk::make_managed<VideoLoginGate>(
        "登录后能看到你关注的人发了什么", [ctx] { return session::ensureLoggedIn(ctx); }, [this] { _onAuth(); });
  } else {
    ForumTimelineOpts o;
    o.emptyText = "关注几个人,他们的帖子会出现在这里";
    shown = shownTimeline_ = Gtk::make_managed<ForumTimeline>(ctx_, following_, std::move(o));
  }
  slot_->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
  slot_->show_all();
}

void ForumHomePage::_onAuth() {
  if (!*alive_) return;
  // Dropped before the rebuild, so the new timeline is made without the old id. The pagers are
  // kept and then refreshed under the new sign-in state.
  deviceId_.reset();
  rebuild();
  detach(foryou_->refresh());
  detach(following_->refresh());
}

Task<void> ForumHomePage::_compose() {
  std::shared_ptr<bool> alive = alive_;
  Task<FPostPtr> composing = nav::openCompose(ctx_);
  const FPostPtr post = co_await std::move(composing);
  if (!post || !*alive) co_return;
  ctx_.snack("已发布");
  const std::string pid = post->pid;
  // `it.post` is tested first because a timeline item may carry no post.
  following_->upsert([&](const FTimelineItem& it) { return it.post && it.post->pid == pid; }, FTimelineItem::of(post), true);
  // Into view: the list it went to, at its top (a row put above the view would not move it).
  if (tab_ != 1) {
    // Switching tabs builds a timeline over the pager that already holds the post. When that tab
    // is already showing, the view has to be rebuilt and scrolled explicitly.
    selectTab(1);
  } else if (shownTimeline_) {
    shownTimeline_->view().rebuild();
    shownTimeline_->view().list().scrollToIndex(0);
  }
  // A local owner keeps the pager object in existence through the wait even if the page is
  // destroyed meanwhile.
  std::shared_ptr<FTimelinePager> foryou = foryou_;
  co_await foryou->refresh();
}

Task<void> ForumHomePage::_menu(std::string value) {
  // Settings open without signing in; the other entries go through the login step first.
  if (value == "settings") {
    nav::unawaitedOpen(nav::openForumSettings(ctx_));
    co_return;
  }
  std::shared_ptr<bool> alive = alive_;
  PageContext ctx = ctx_;
  Task<bool> signing = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signing);
  if (!in || !*alive) co_return;
  if (value == "me") {
    // With no user id available, nothing opens.
    if (const auto uid = ctx.api().userId()) nav::unawaitedOpen(nav::openForumProfile(ctx, *uid));
  } else if (value == "bookmarks") {
    nav::unawaitedOpen(nav::openBookmarks(ctx));
  }
}

}  // namespace forum
