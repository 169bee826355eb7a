/*
 * Shows two paged lists of people in a stack switched by a tab bar. Both pagers and both list
 * widgets are built at once, but the page starts a pager's first load when its tab is shown. The
 * tab index, the bar's selection and the visible stack child have to change together. The page
 * disposes both pagers when it is destroyed.
 */
#include "app/forum/pages/follow_list_page.h"

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/forum/pages/people_page.h"
#include "app/forum/timeline.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/page_kit.h"

namespace forum {

namespace {

KvPageOpts followOpts() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("关注");
  return o;
}

// The list of a tab that was never loaded (or whose first load failed) loads now.
void loadIfNew(const std::shared_ptr<FPeoplePager>& pager) {
  // The loading check keeps quick switching between tabs from starting a second request; the
  // loaded check keeps a finished list as it is.
  if (!pager->loaded() && !pager->loading()) detach(pager->refresh());
}

}  // namespace

FollowListPage::FollowListPage(PageContext ctx, int64_t uid, std::string kind)
    : KvPageScaffold(*page_kit::column(), followOpts()), ctx_(std::move(ctx)), tab_(kind == "following" ? 0 : 1) {
  get_style_context()->add_class("forum-follow-list");
  ForumApi& api = nav::forumApi();
  // The fetchers copy uid but hold the API by reference, so that object has to outlive the pagers.
  following_ = forumCursorPager<VPerson>([&api, uid](std::optional<std::string> c) { return api.following(uid, c); });
  followers_ = forumCursorPager<VPerson>([&api, uid](std::optional<std::string> c) { return api.followers(uid, c); });
  auto& body_ = static_cast<Gtk::Box&>(body());
  tabs_ = Gtk::make_managed<KvTabBar>(std::vector<std::string>{"关注", "粉丝"}, tab_, [this](int i) { _onTab(i); });
  body_.pack_start(*tabs_, Gtk::PACK_SHRINK);
  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->add(*fPeopleList(ctx_, following_, "还没有关注谁"), "following");
  stack_->add(*fPeopleList(ctx_, followers_, "还没有人关注"), "followers");
  body_.pack_start(*stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Comes after show_all because a Gtk::Stack switches only to a child that is itself visible.
  stack_->set_visible_child(tab_ == 0 ? "following" : "followers");
  loadIfNew(tab_ == 0 ? following_ : followers_);
}

FollowListPage::~FollowListPage() {
  following_->dispose();
  followers_->dispose();
}

// Any index but 1 selects the first tab, so tab_ stays 0 or 1.
void FollowListPage::_onTab(int i) {
  // The tab bar does not animate: a selection has settled when it is reported.
  tab_ = i == 1 ? 1 : 0;
  tabs_->setSelected(tab_);
  stack_->set_visible_child(tab_ == 0 ? "following" : "followers");
  loadIfNew(tab_ == 0 ? following_ : followers_);
}

}  // namespace forum
