/*
 * Draws an uploader's space from a state object and draws again when that state reports a change.
 * Changes go through an idle redraw, which shows a spinner or an error until a space record
 * exists. After that it either refreshes the first row of the video grid or replaces the body with
 * the chosen tab. Both tabs carry the same header, and taps on it go back to the state or push
 * other pages. The state is unmounted with the page, though a running request may keep it alive
 * longer.
 */
#include "app/video/pages/space_page.h"

#include "app/destinations.h"
#include "app/video/api.h"
#include "app/video/me/me_pages.h"
#include "app/video/nav.h"
#include "app/video/pages/page_gate.h"
#include "app/video/pages/space_state.h"
#include "app/video/video_cards.h"
#include "app/video/video_feed.h"
#include "runtime/lazy_list.h"
#include "shared/common/common.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace video {

namespace {

using page_kit::make;

KvLabel* line(const std::string& s, double size, KvInk ink = KvRole::ink, int weight = 400) {
  auto* l = kit_bits::text(s, size, ink, weight);
  l->align(0);
  return l;
}

// A counter: the count over its label, tappable when given an action.
Gtk::Widget* counter(int64_t n, const std::string& label, std::function<void()> onTap, const std::string& cls) {
  auto* col = page_kit::column(2);
  col->set_margin_start(6);
  col->set_margin_end(6);
  col->set_margin_top(6);
  col->set_margin_bottom(6);
  col->pack_start(kit_bits::text(models::vCount(n), 16, KvRole::ink, 600)->align(0.5), false, false);
  col->pack_start(kit_bits::text(label, 12, KvRole::secondary)->align(0.5), false, false);
  auto* tap = kit_bits::tap(*col, std::move(onTap), cls);
  tap->set_valign(Gtk::ALIGN_CENTER);
  return tap;
}

}  // namespace

// Makes the body and the bar first, because the base class needs both and the private constructor
// keeps references to them for later redraws.
SpacePage::SpacePage(PageContext ctx, int64_t id)
    : SpacePage(std::move(ctx), id, *page_kit::column(), *page_kit::backBar("")) {}

SpacePage::SpacePage(PageContext ctx, int64_t id, Gtk::Box& body, Gtk::Widget& bar)
    : KvPageScaffold(body, KvPageOpts{.appBar = &bar}),
      uid(id),
      ctx_(std::move(ctx)),
      body_(body),
      bar_(bar),
      state_(_SpacePageState::create(nav::videoApi(), id)) {
  get_style_context()->add_class("video-space-page");
  state_->login = page_gate::signedInWhileOpen(ctx_, life_.guard());
  // Captures the page itself. `_follow` calls this hook only while mounted, and the destructor
  // unmounts the state.
  state_->toast = [this](const std::string& text) { common::vToast(*this, text); };
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  show_all();
  // Started last, when the hooks and the `changed` connection are in place and the spinner is
  // drawn.
  detach(state_->_load());
}

SpacePage::~SpacePage() { state_->unmount(); }

void SpacePage::selectTab(int index) {
  if (index == tab_) return;
  tab_ = index;
  // An empty value cannot equal the state's order, so the next redraw builds the chosen tab
  // instead of refreshing the header alone.
  gridOrder_.clear();
  redraw_.schedule();  // the tab bar that asked lives in what the redraw replaces
}

void SpacePage::redraw() {
  const auto& s = *state_;
  // A failed reload of a space that is already shown does not come in here, so the last good
  // record stays on screen.
  if (!s.space()) {
    Gtk::Widget* w = page_kit::spinner();
    // Status 503 gets a notice without a retry action; other failures show their message and can
    // load again.
    if (s.error() && s.error()->status == 503) w = make<KvEmpty>("视频功能暂未开放");
    else if (s.error()) w = make<KvError>(s.error()->message, [this] { detach(state_->_load()); });
    page_kit::replace(body_, w);
    return;
  }
  const VSpace& v = *s.space();
  if (auto* title = page_kit::titleOf(bar_)) title->set_text(v.user.name);
  // After a follow, `gridOrder_` "new" still equals the order "new", so the feed widget stays in
  // place. Choosing "views" makes them differ, and the code below builds a new grid.
  if (tab_ == 0 && gridOrder_ == s.order()) {
    // The same grid: only its header (counters, follow) is drawn again.
    if (auto* feed = dynamic_cast<VideoFeed*>(body_.get_children().empty() ? nullptr : body_.get_children().front()))
      feed->list().updateRow(0);
    return;
  }
  // The folders tab stores an empty order, so it is rebuilt on each redraw and a return to the
  // videos makes a new grid.
  gridOrder_ = tab_ == 0 ? s.order() : "";
  page_kit::replace(body_, tab_ == 0 ? videosTab() : foldersTab());
}

// Reads the record without a check, so it may run only after a space has loaded.
Gtk::Widget* SpacePage::header() {
  const VSpace& v = *state_->space();
  auto* col = page_kit::column(6);
  auto* head = page_kit::column(6);
  head->set_margin_start(18);
  head->set_margin_end(18);
  head->set_margin_top(8);
  head->set_margin_bottom(8);
  auto* top = page_kit::row(8);
  top->pack_start(*make<chat::ChatAvatar>(v.user.name, v.user.avatar, 68), false, false);
  auto* nums = page_kit::row();
  nums->set_homogeneous(true);
  const PageContext ctx = ctx_;
  const int64_t id = uid;
  nums->pack_start(*counter(v.following, "关注", [ctx, id] { detach(ctx.push(make<video_me::FollowListPage>(ctx, id, false))); },
                            "video-space-following"));
  nums->pack_start(*counter(v.fans, "粉丝", [ctx, id] { detach(ctx.push(make<video_me::FollowListPage>(ctx, id, true))); },
                            "video-space-fans"));
  nums->pack_start(*counter(v.likes, "获赞", nullptr, "video-space-likes"));
  top->pack_start(*nums, true, true);
  head->pack_start(*top, false, false);
  head->pack_start(*line(v.user.name, 16, KvRole::ink, 600), false, false);
  if (v.user.username) {
    auto* at = line("@" + *v.user.username, 12, KvRole::secondary);
    at->get_style_context()->add_class("video-space-username");
    head->pack_start(*at, false, false);
  }
  if (!v.user.bio.empty()) {
    auto* bio = line(v.user.bio, 13);
    bio->set_line_wrap(true);
    bio->get_style_context()->add_class("video-space-bio");
    head->pack_start(*bio, false, false);
  }
  const chat::TagsBadges& tags = v.tagsBadges;
  if (!tags.isEmpty()) {
    // Stays empty on another person's space, so only the owner's tags lead to the editor.
    std::function<void(std::string)> onTag;
    if (v.isSelf) onTag = [this](std::string) { detach(openTags()); };
    if (Gtk::Widget* w = ctx_.dest().chat.tagsBadgesView(ctx_, tags, false, onTag)) {
      w->set_halign(Gtk::ALIGN_START);
      head->pack_start(*w, false, false);
    }
  }
  if (!v.isSelf) {
    auto* buttons = page_kit::row(12);
    buttons->set_homogeneous(true);
    const auto look = space_page::followLook(v, state_->busy());
    // The wanted value is fixed when the button is built: for someone already followed,
    // `look.follow` is false and a press asks to unfollow.
    auto* follow = kvButton(look.label, look.kind, [this, f = look.follow] { detach(state_->_follow(f)); });
    follow->set_sensitive(look.enabled);
    follow->get_style_context()->add_class("video-space-follow");
    buttons->pack_start(*follow);
    auto* msg = kvButton("发消息", "outlined", [this] { detach(message()); });
    msg->set_image(*make<KvIcon>("chat_bubble_outline", 18, KvRole::ink));
    msg->set_always_show_image(true);
    msg->get_style_context()->add_class("video-space-message");
    buttons->pack_start(*msg);
    buttons->set_margin_top(6);
    head->pack_start(*buttons, false, false);
  }
  col->pack_start(*head, false, false);
  auto* tabs = make<KvTabBar>(std::vector<std::string>{"投稿 " + std::to_string(v.videos),
                                                       "收藏夹 " + std::to_string(v.folders.size())},
                              tab_, [this](int i) { selectTab(i); });
  tabs->get_style_context()->add_class("video-space-tabs");
  col->pack_start(*tabs, false, false);
  col->show_all();
  return col;
}

Gtk::Widget* SpacePage::videosTab() {
  const bool self = state_->space()->isSelf;
  VideoFeedOpts o;
  VideoApi api = nav::videoApi();
  // The loader copies the API object, the id and the order, so a grid keeps asking for the order
  // it was made with. A new order therefore needs a new grid.
  o.loader = [api, id = uid, order = state_->order()](int64_t page, std::optional<std::string>) mutable {
    return api.userVideos(id, order, page);
  };
  o.emptyText = self ? "还没有投稿" : "TA 还没有公开的视频";
  // Runs again when `redraw` updates row 0, so it reads counters and the selected chip from the
  // state at that moment.
  o.header = [this]() -> Gtk::Widget* {
    auto* col = page_kit::column();
    col->pack_start(*header(), false, false);
    auto* chips = page_kit::row(8);
    chips->set_margin_start(16);
    chips->set_margin_top(8);
    chips->set_margin_bottom(8);
    for (const auto& [order, text] : {std::pair<std::string, std::string>{"new", "最新发布"}, {"views", "最多播放"}}) {
      KvChipOpts c;
      c.selected = state_->order() == order;
      // A tap on the selected chip has no effect, since `setOrder` returns early for the same
      // order.
      c.onTap = [this, order] { state_->setOrder(order); };
      auto* chip = make<KvChip>(text, c);
      chip->get_style_context()->add_class("video-space-order");
      chips->pack_start(*chip, false, false);
    }
    col->pack_start(*chips, false, false);
    col->show_all();
    return col;
  };
  o.onRefresh = [state = state_] { return state->_load(); };
  return make<VideoFeed>(ctx_, api, o);
}

Gtk::Widget* SpacePage::foldersTab() {
  const VSpace& v = *state_->space();
  auto* col = page_kit::column();
  col->set_valign(Gtk::ALIGN_START);
  col->pack_start(*header(), false, false);
  if (v.folders.empty()) {
    auto* empty = make<KvEmpty>(v.isSelf ? "还没有收藏夹" : "TA 没有公开的收藏夹");
    col->pack_start(*empty, false, false);
  }
  for (const FavFolder& f : v.folders) {
    VideoCard card;
    card.title = f.title;
    card.cover = f.cover;
    auto* cover = make<VideoCover>(card, 8, false);
    auto* box = page_kit::row();
    box->set_size_request(80, 50);
    box->pack_start(*cover, true, true);
    // Set, not computed: the cover's own expansion stays inside the box.
    box->set_hexpand(false);
    box->set_vexpand(false);
    box->set_valign(Gtk::ALIGN_CENTER);
    KvListTileOpts t;
    t.leading = box;
    t.subtitle = space_page::folderSubtitle(f);
    // Copies the id and the ownership flag, because `f` and `v` refer into a record that the next
    // load replaces.
    t.onTap = [ctx = ctx_, id = f.id, own = v.isSelf] { detach(ctx.push(make<video_me::FolderPage>(ctx, id, own))); };
    auto* tile = make<KvListTile>(f.title, t);
    tile->get_style_context()->add_class("video-space-folder");
    col->pack_start(*tile, false, false);
  }
  return page_kit::scroller(*col);
}

// The guard is taken before the wait, since the page can close while the tag editor is open;
// `state_` is read only after the check. The reload then brings in the edited tags.
Task<void> SpacePage::openTags() {
  const WeakGuard alive = life_.guard();
  Task<void> editing = ctx_.dest().chat.tagsBadgesPage(ctx_);
  co_await std::move(editing);
  if (!alive) co_return;
  co_await state_->_load();
}

// Copies the context and the id up front, so nothing after the wait reads the page's members. The
// gate also answers false for a closed page, and then no chat opens.
Task<void> SpacePage::message() {
  const PageContext ctx = ctx_;
  const int64_t id = uid;
  Task<bool> gate = state_->login();
  if (!co_await std::move(gate)) co_return;
  co_await ctx.dest().chat.openPrivateWith(ctx, id);
}

}  // namespace video
