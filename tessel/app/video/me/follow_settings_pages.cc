// The follow lists of the video area and the video settings.
#include "app/session.h"
#include "app/video/me/me_pages.h"
#include "app/video/nav.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace video_me {

using page_kit::make;

namespace {

// Sign-in, a confirmation before unfollowing, then the change.
Task<void> toggleFollow(PageContext ctx, std::shared_ptr<FollowListState> state, Gtk::Widget* page,
                        video::VPerson person) {
  // Each wait is followed by a mounted() check because the page can go away while a prompt is
  // open. `page` is a raw pointer and is used only behind such a check, while the shared `state`
  // is kept alive by this coroutine. `person` is the copy taken when the row was built, so the
  // change asked for is the opposite of what that row showed. Following needs no question; only
  // unfollowing does.
  Task<bool> signIn = session::ensureLoggedIn(ctx);
  if (!co_await std::move(signIn) || !state->mounted()) co_return;
  if (person.followed) {
    common::ConfirmOpts o;
    o.ok = "不再关注";
    Task<bool> ask = common::vConfirm(*page, "不再关注「" + person.name + "」?", o);
    if (!co_await std::move(ask) || !state->mounted()) co_return;
  }
  Task<void> run = state->setFollow(person.id, !person.followed);
  co_await std::move(run);
}

// The copied shared_ptr keeps the state alive while the dialog waits for its answer. A refusal, or
// a page closed in the meantime, ends the task before anything is deleted.
Task<void> clearAll(std::shared_ptr<SettingsState> state, Gtk::Widget* page) {
  Task<bool> ask = confirmClearHistory(*page);
  if (!co_await std::move(ask) || !state->mounted()) co_return;
  Task<void> run = state->clearHistory();
  co_await std::move(run);
}

Gtk::Widget* note(const std::string& text) {
  auto* l = kit_bits::text(text, 12, KvRole::secondary);
  l->set_xalign(0);
  l->set_margin_start(4);
  l->set_margin_end(4);
  l->set_margin_bottom(12);
  return l;
}

}  // namespace

// ---------------------------------------------------------------- follow lists

FollowListPage::FollowListPage(const PageContext& ctx, int64_t uid, bool fans)
    : MePage(ctx, "", "follow-list-page") {
  // The state must exist before start(), which reads its title and its pager. The title given to
  // MePage is empty for that reason and is set in start(). Calling the virtual start() here is
  // fine, as the object already counts as a FollowListPage in this constructor's body.
  follow_ = FollowListState::create(ctx_.api(), uid, fans);
  start();  // a list can be looked at signed out
}

void FollowListPage::start() {
  adopt(follow_);
  setTitle(follow_->title());
  PagedListOpts o;
  o.itemBuilder = [this](size_t i) { return row(i); };
  // The number beside the id packs two flags without overlap: 0 is not followed, 1 not followed
  // with a change under way, 2 followed, 3 followed with a change under way. Both flags affect the
  // button that row() draws, so a change in either one gives the row a different key.
  o.itemKey = [this](size_t i) {
    const video::VPerson& p = follow_->pager()->items()[i];
    return lazy_list::RowKey{std::to_string(p.id), uint64_t(p.followed) * 2 + uint64_t(follow_->inFlight(p.id))};
  };
  o.emptyText = follow_->emptyText();
  o.dividers = true;
  list_ = make<PagedListView>(follow_->pager(), o);
  follow_->changed.connect([this] { redraw_.schedule(); });
  setBody(*list_);
  // The refresh comes last, so that its results find the list in the body and the `changed`
  // handler already connected.
  detach(follow_->pager()->refresh());
}

// Builds one row from a copy of the person, because the button's callback can run long after this
// call, when the pager's items may have changed.
Gtk::Widget* FollowListPage::row(size_t i) {
  const video::VPerson p = follow_->pager()->items()[i];
  KvImageOpts io;
  io.circle = true;
  auto* avatar = make<KvImage>(p.avatar.empty() ? "" : nav::videoResolve(p.avatar), p.name, 44, io);
  // The bio wins over the user name. With an empty bio and the user name "amy" the second line
  // reads "@amy"; with neither there is no second line, and the name alone is centred.
  std::optional<std::string> subtitle;
  if (!p.bio.empty()) subtitle = p.bio;
  else if (p.username && !p.username->empty()) subtitle = "@" + *p.username;
  auto* r = page_kit::row(12);
  page_kit::padded(*r, 18, 10);
  r->pack_start(*avatar, false, false);
  auto* words = page_kit::column(3);
  auto* name = kit_bits::text(p.name, 15, KvRole::ink, 500, 1);
  name->set_xalign(0);
  words->pack_start(*name, false, false);
  if (subtitle) {
    auto* sub = kit_bits::text(*subtitle, 12, KvRole::secondary, 400, 1);
    sub->set_xalign(0);
    sub->get_style_context()->add_class("follow-row-subtitle");
    words->pack_start(*sub, false, false);
  }
  words->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*words, true, true);
  // Nobody can follow themselves, so the viewer's own entry has no button.
  if (!follow_->isSelf(p.id)) {
    // The callback holds the context, the state and the person by value and the page as a plain
    // pointer; toggleFollow() does the checks that this pointer needs.
    auto* b = kvButton(p.followed ? "已关注" : "+ 关注", "outlined",
                       [ctx = ctx_, state = follow_, page = static_cast<Gtk::Widget*>(this), p] {
                         detach(toggleFollow(ctx, state, page, p));
                       });
    b->get_style_context()->add_class(p.followed ? "follow-on" : "follow-off");
    b->set_size_request(72, 32);
    b->set_valign(Gtk::ALIGN_CENTER);
    if (!p.followed) kv_style::setLocalCss(*b, "color: " + kv_style::paletteOf(*this).accent.css() + ";");
    else kv_style::setLocalCss(*b, "color: " + kv_style::paletteOf(*this).secondary.css() + ";");
    // The button is off while a change for this person is under way, so a second click can't start
    // another one.
    b->set_sensitive(!follow_->inFlight(p.id));
    r->pack_end(*b, false, false);
  }
  auto* out = kit_bits::rowTap(*r, [ctx = ctx_, id = p.id] { nav::openUpSpace(ctx, id); }, "follow-row");
  out->show_all();
  return out;
}

// ---------------------------------------------------------------- settings

VideoSettingsPage::VideoSettingsPage(const PageContext& ctx) : MePage(ctx, "视频设置", "video-settings-page") {
  open("登录后可以关掉个性化推荐、暂停观看历史");
}

void VideoSettingsPage::start() {
  settings_ = adopt(SettingsState::create(ctx_.api()));
  settings_->changed.connect([this] { redraw_.schedule(); });
  // The first redraw is called directly to give the page a body while load() is still waiting for
  // its answer; later ones come through `changed`.
  redraw();
  detach(settings_->load());
}

// Picks one of three bodies: an error view or a spinner while there are no settings, the existing
// list with its switches updated, or a newly built list. Once settings exist, an error no longer
// replaces the list.
void VideoSettingsPage::redraw() {
  auto s = settings_;
  if (!s->settings()) {
    // setBody() below takes the old switches off the page, so both pointers are cleared first.
    // That also makes the next redraw with settings build a new list instead of touching the old
    // switches.
    personalize_ = paused_ = nullptr;
    if (s->error()) setBody(*common::videoErrorView(std::make_exception_ptr(*s->error()), [s] { detach(s->load()); }));
    else setBody(*page_kit::spinner());
    return;
  }
  if (personalize_ && paused_) {
    // The list stays; the switches follow the state.
    personalize_->setValue(s->personalize());
    paused_->setValue(s->historyPaused());
    personalize_->set_sensitive(!s->saving());
    paused_->set_sensitive(!s->saving());
    return;
  }
  // Each switch passes its own value and std::nullopt for the other setting, so flipping one never
  // sends a value for its neighbour. The callbacks hold the state, not the page.
  personalize_ = make<KvSwitch>(s->personalize(), [s](bool v) { detach(s->set(v, std::nullopt)); }, false, "个性化推荐");
  personalize_->get_style_context()->add_class("settings-personalize");
  paused_ = make<KvSwitch>(s->historyPaused(), [s](bool v) { detach(s->set(std::nullopt, v)); }, false, "暂停记录观看历史");
  paused_->get_style_context()->add_class("settings-pause");
  // Both switches are off during a save, whichever of them started it, so two saves can't be
  // started over each other from here.
  personalize_->set_sensitive(!s->saving());
  paused_->set_sensitive(!s->saving());
  KvEntryTileOpts a;
  a.icon = "tune";
  a.trailing = personalize_;
  KvEntryTileOpts b;
  b.icon = "history_toggle_off";
  b.trailing = paused_;
  KvEntryTileOpts c;
  c.icon = "history";
  c.onTap = [ctx = ctx_] { detach(ctx.push(make<VideoHistoryPage>(ctx))); };
  KvEntryTileOpts d;
  d.icon = "delete_sweep";
  d.onTap = [s, page = static_cast<Gtk::Widget*>(this)] { detach(clearAll(s, page)); };
  auto* col = page_kit::column(6);
  col->set_margin_start(16);
  col->set_margin_end(16);
  col->set_margin_top(12);
  col->pack_start(*make<KvEntryGroup>(std::vector<Gtk::Widget*>{make<KvEntryTile>("个性化推荐", a)}, std::string("推荐")),
                  false, false);
  col->pack_start(*note("关掉后「推荐」和没登录的人看到的完全一样:不再按你关注的 UP 主、常看的分区加分,看过的、点过「不感兴趣」的也不再过滤。排序公式是公开的,谁都能照着复算。"),
                  false, false);
  col->pack_start(*make<KvEntryGroup>(std::vector<Gtk::Widget*>{make<KvEntryTile>("暂停记录观看历史", b),
                                                                 make<KvEntryTile>("观看历史", c),
                                                                 make<KvEntryTile>("清空观看历史", d)},
                                      std::string("观看历史")),
                  false, false);
  col->pack_start(*note("暂停期间看的视频不进历史,续播进度也不记;已经记下的不受影响。"), false, false);
  setBody(*page_kit::scroller(*col));
}

}  // namespace video_me
