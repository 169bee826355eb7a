/*
 * Draws people as rows with a follow button, and builds two pages of paged results for one post.
 * Rows hold an id rather than a person: they look the person up in a shared FPeople each time it
 * signals a change, so follow state lives in one place. A tap on the button asks that shared
 * object to do the toggle, and the row redraws from its signal. Each page owns a pager, starts its
 * first load on construction and disposes it on destruction.
 */
#include "app/forum/pages/people_page.h"

#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/nav.h"
#include "app/forum/timeline.h"
#include "app/session.h"
#include "shared/client/api_client.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace forum {

FPersonTile::FPersonTile(PageContext ctx, std::shared_ptr<FPeople> people, int64_t id)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), ctx_(std::move(ctx)), people_(std::move(people)), id_(id) {
  get_style_context()->add_class("f-person-tile");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(10);
  set_margin_bottom(10);
  set_size_request(-1, 48);  // rows with and without a button line up
  changed_ = people_->changed.connect([this] { draw(); });
  draw();
}

// Signed out there is no user id, so this is false and the follow button shows; tapping it leads
// to sign-in.
bool FPersonTile::_isMe() const {
  const auto& me = session::rootApi().userId();
  return me && *me == id_;
}

// Rebuilds the row from the current person. If the list no longer has this id, the row stays
// empty.
void FPersonTile::draw() {
  kvClear(*this);
  const std::optional<VPerson> p = people_->person(id_);
  if (!p) return;
  KvImageOpts round;
  round.circle = true;
  // The avatar and the words open the profile; the follow button is a control of its own.
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  who->pack_start(*Gtk::make_managed<KvImage>(nav::forumResolve(p->avatar), p->name, 40, round), Gtk::PACK_SHRINK);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  words->set_valign(Gtk::ALIGN_CENTER);
  words->pack_start(*kit_bits::text(p->name, 15, KvRole::ink, 600, 1), Gtk::PACK_SHRINK);
  // The second line is the username with "@" when there is one, else the bio. A username "ann"
  // gives "@ann"; if both are empty the line is left out.
  std::string sub;
  if (p->username && !p->username->empty()) sub = "@" + *p->username;
  else sub = p->bio;
  if (!sub.empty()) words->pack_start(*kit_bits::text(sub, 12.5, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  PageContext ctx = ctx_;
  const int64_t id = id_;
  who->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*kit_bits::rowTap(*who, [ctx, id] { nav::unawaitedOpen(nav::openForumProfile(ctx, id)); }, "f-person-open"),
             Gtk::PACK_EXPAND_WIDGET);
  if (!_isMe()) {
    Gtk::Button* b = kvButton(p->followed ? "已关注" : "+ 关注", p->followed ? "outlined" : "filled",
                              [this] { detach(_toggle()); });
    b->get_style_context()->add_class("f-person-follow");
    b->set_valign(Gtk::ALIGN_CENTER);
    // Disabled while a toggle for this person is running, so the row can't start a second one.
    b->set_sensitive(!people_->busy(id_));
    pack_start(*b, Gtk::PACK_SHRINK);
  }
  show_all();
}

// The context is copied into the coroutine, so sign-in doesn't depend on the row. The row is
// checked after sign-in, before people_ and id_ are read, and again before the toast. The toggle
// returns a text when it was refused, and nothing otherwise.
Task<void> FPersonTile::_toggle() {
  const WeakGuard row = life_.guard();
  PageContext ctx = ctx_;
  Task<bool> signing = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signing);
  if (!in || !row) co_return;
  // The list keeps the request and its answer: this row may be gone when it ends.
  std::shared_ptr<FPeople> people = people_;
  Task<std::optional<std::string>> toggling = people->toggle(nav::forumApi(), id_);
  const std::optional<std::string> refused = co_await std::move(toggling);
  if (refused && row) common::fToast(*this, *refused);
}

// Creates one FPeople over the pager and shares it among all rows of the list. The row callbacks
// hold the pager weakly, so they don't keep it alive themselves.
PagedListView* fPeopleList(const PageContext& ctx, std::shared_ptr<FPeoplePager> pager, const std::string& emptyText) {
  std::shared_ptr<FPeople> people = FPeople::over(pager);
  PagedListOpts o;
  o.emptyText = emptyText;
  o.dividers = true;
  std::weak_ptr<FPeoplePager> weak = pager;
  o.itemBuilder = [ctx, people, weak](size_t i) -> Gtk::Widget* {
    auto p = weak.lock();
    // If the pager is gone, the row is built with id 0 instead of reading an item.
    auto* row = Gtk::make_managed<FPersonTile>(ctx, people, p ? p->items().at(i).id : 0);
    row->show_all();
    return row;
  };
  // A new follow state draws the row again; busy marks the rows hear themselves.
  o.itemKey = [weak](size_t i) -> lazy_list::RowKey {
    auto p = weak.lock();
    if (!p) return {"", 0};
    const VPerson& v = p->items().at(i);
    // The key changes with the follow state: person 42 goes from {"42", 0} to {"42", 1} when
    // followed.
    return {std::to_string(v.id), uint64_t(v.followed)};
  };
  return Gtk::make_managed<PagedListView>(pager, std::move(o));
}

namespace {

KvPageOpts peopleOpts(const std::string& title, int width) {
  KvPageOpts o;
  o.maxWidth = width;
  o.appBar = page_kit::backBar(title);
  return o;
}

}  // namespace

// The fetcher copies pid but refers to the API object, which must outlive the pager.
LikersPage::LikersPage(PageContext ctx, std::string pid)
    : KvPageScaffold(*page_kit::column(), peopleOpts("赞过的人", 720)) {
  get_style_context()->add_class("forum-likers");
  ForumApi& api = nav::forumApi();
  pager_ = forumCursorPager<VPerson>([&api, pid](std::optional<std::string> c) { return api.likers(pid, c); });
  static_cast<Gtk::Box&>(body()).pack_start(*fPeopleList(ctx, pager_, "还没有人赞过"), Gtk::PACK_EXPAND_WIDGET);
  detach(pager_->refresh());
  show_all();
}

// The list widget shares the pager, so the page disposes it explicitly instead of relying on its
// last reference going.
LikersPage::~LikersPage() { pager_->dispose(); }

// Built like LikersPage, but its pager yields posts, so it uses ForumPostList and a wider page:
// 1080 against 720.
QuotesPage::QuotesPage(PageContext ctx, std::string pid) : KvPageScaffold(*page_kit::column(), peopleOpts("引用", 1080)) {
  get_style_context()->add_class("forum-quotes");
  ForumApi& api = nav::forumApi();
  pager_ = forumCursorPager<FPostPtr>([&api, pid](std::optional<std::string> c) { return api.quotes(pid, c); });
  static_cast<Gtk::Box&>(body()).pack_start(
      *Gtk::make_managed<ForumPostList>(ctx, pager_, std::vector<std::function<Gtk::Widget*()>>{}, "还没有人引用过这条"),
      Gtk::PACK_EXPAND_WIDGET);
  detach(pager_->refresh());
  show_all();
}

QuotesPage::~QuotesPage() { pager_->dispose(); }

}  // namespace forum
