/*
 * Builds the user's own video home and keeps it current. The constructor paints at once with zero
 * counts, then load() fetches the space and schedules a redraw. redraw() throws the whole column
 * away and rebuilds it from space_ and error_, the two results a load leaves behind. Taps that go
 * through open() push a page and load again once it closes, while the unread signal takes a
 * shorter path and swaps just the inbox row inside inboxSlot_. load() and open() can outlive the
 * page, so they take a guard from life_ before waiting and check it before touching members.
 */
#include "app/video/me/video_me_page.h"

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/creator/creator_center_page.h"
#include "app/video/me/me_pages.h"
#include "app/video/nav.h"
#include "app/video/notify/notifications_page.h"
#include "shared/service/notify_watch.h"
#include "app/video/pages/upload_entry.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/icon_grid.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace video_me_page {

// ctx is taken by value because the coroutine frame has to keep its own copy across both waits.
// When sign-in ends in false, no page is made.
Task<void> openVideoMe(PageContext ctx) {
  Task<bool> signing = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signing);
  if (!in) co_return;
  Task<void> shown = ctx.push(page_kit::make<VideoMePage>(ctx));
  co_await std::move(shown);
}

}  // namespace video_me_page

using kit_bits::text;
using page_kit::make;

namespace {
KvPageOpts homeOpts() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("我的视频");
  o.maxWidth = 720;
  return o;
}

// Rethrowing is the way to learn the type inside an exception_ptr. A null pointer, another status
// and another exception type all give false.
bool is503(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const ApiException& a) {
    return a.status == 503;
  } catch (...) {
  }
  return false;
}
}  // namespace

VideoMePage::Num::Num(int64_t count, const std::string& label, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  auto* col = page_kit::column(2);
  col->pack_start(make<KvLabel>(models::vCount(count), brand::kvFigure(18, {KvRole::ink, 600, {}}))->align(0.5), false, false);
  col->pack_start(text(label, 12, KvRole::secondary)->align(0.5), false, false);
  col->set_margin_top(8);
  col->set_margin_bottom(8);
  auto* tap = kit_bits::tap(*col, std::move(onTap), "me-num");
  pack_start(*tap, true, true);
}

// The body box is made before delegating because the scaffold's scroller and body_ must refer to
// the same widget.
VideoMePage::VideoMePage(const PageContext& ctx) : VideoMePage(ctx, page_kit::column(0)) {}

VideoMePage::VideoMePage(const PageContext& ctx, Gtk::Box* body)
    : KvPageScaffold(*page_kit::scroller(*body), homeOpts()), ctx_(ctx), body_(*body) {
  get_style_context()->add_class("video-me-page");
  // Must be set before the first redraw(), since inboxRow() calls it while the rows are being
  // built.
  notifyBadge = [] { return notifications_page::videoNotifyBadge(); };
  unread_ = notifications_page::videoNotifyUnreadKinds().listen([this] {
    // Swapping the slot's child shows a new unread count without a full redraw or another fetch.
    // The slot is null until rows() has run once.
    if (inboxSlot_) page_kit::replace(*inboxSlot_, inboxRow());
    if (inboxSlot_) inboxSlot_->show_all();
  });
  redraw();
  detach(load());
}

VideoMePage::~VideoMePage() {
  closed_ = true;
  // The listener captures this, so it has to be cut off before the members it reads are destroyed.
  unread_.disconnect();
}

Task<void> VideoMePage::load() {
  const std::optional<int64_t> me = ctx_.api().userId();
  // Without a user id there is no space to ask for, so the page keeps its present look and loads_
  // does not count the call. Requests that fail later are counted.
  if (!me) co_return;
  ++loads_;
  const WeakGuard alive = life_.guard();
  video::VideoApi& api = nav::videoApi();
  try {
    Task<video::VSpace> call = api.space(*me);
    video::VSpace reply = co_await std::move(call);
    if (!alive) co_return;
    space_ = std::move(reply);
  } catch (...) {
    if (!alive) co_return;
    // A space_ from an earlier load stays, so a failed reload keeps showing the old numbers.
    // redraw() looks at error_ only while space_ is empty.
    error_ = std::current_exception();
  }
  redraw_.schedule();
}

Task<void> VideoMePage::open(Gtk::Widget* page) {
  // Taken before the push because this page may be destroyed while the pushed one is still open;
  // the reload is then skipped.
  const WeakGuard alive = life_.guard();
  Task<void> shown = ctx_.push(page);
  co_await std::move(shown);
  if (!alive) co_return;
  Task<void> reload = load();
  co_await std::move(reload);
}

void VideoMePage::redraw() {
  kvClear(body_);
  auto* col = page_kit::column(12);
  col->set_margin_start(16);
  col->set_margin_end(16);
  col->set_margin_top(12);
  col->set_margin_bottom(24);
  // The error view takes the place of the header alone; counts, grid and rows follow in both
  // cases, so the personal lists stay reachable. A 503 gets a plain notice, other errors a view
  // whose action loads again.
  if (!space_ && error_) {
    Gtk::Widget* view = is503(error_) ? static_cast<Gtk::Widget*>(make<KvEmpty>("视频功能暂未开放", BrandArt::bowl))
                                      : common::videoErrorView(error_, [this] { detach(load()); });
    view->get_style_context()->add_class("me-home-error");
    col->pack_start(*view, false, false);
  } else {
    col->pack_start(*header(), false, false);
  }
  col->pack_start(*counts(), false, false);
  col->pack_start(*grid(), false, false);
  col->pack_start(*rows(), false, false);
  body_.pack_start(*col, false, false);
  body_.show_all();
}

Gtk::Widget* VideoMePage::header() {
  const video::VPerson person = space_ ? space_->user : video::VPerson{};
  std::string name = person.name;
  // Before the first reply, or when the space has no name, the account's own name stands in. If
  // that is empty too, the avatar falls back to a fixed word and the text line stays blank.
  if (name.empty()) name = ctx_.api().name().value_or("");
  auto* line = page_kit::row(12);
  line->pack_start(*make<chat::ChatAvatar>(name.empty() ? "我" : name, person.avatar, 56, false, false), false, false);
  auto* texts = page_kit::column(4);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*text(name, 17, KvRole::ink, 600, 1), false, false);
  texts->pack_start(*text("我的空间", 12, KvRole::secondary), false, false);
  line->pack_start(*texts, true, true);
  line->pack_start(*make<KvIcon>("chevron_right", 22, KvRole::tertiary), false, false);
  return kit_bits::tap(*line, [this] {
    if (auto me = ctx_.api().userId()) nav::openUpSpace(ctx_, *me);
  }, "me-header");
}

Gtk::Widget* VideoMePage::counts() {
  const video::VSpace stats = space_.value_or(video::VSpace{});
  const int64_t me = ctx_.api().userId().value_or(0);
  auto* grid = make<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->get_style_context()->add_class("me-counts");
  // The last argument picks the list: false opens the followed people, true the fans. Both go
  // through open(), so following or unfollowing there shows in the counts afterwards.
  grid->attach(*make<Num>(stats.following, "关注", [this, me] { detach(open(make<video_me::FollowListPage>(ctx_, me, false))); }), 0, 0);
  grid->attach(*make<Num>(stats.fans, "粉丝", [this, me] { detach(open(make<video_me::FollowListPage>(ctx_, me, true))); }), 1, 0);
  grid->attach(*make<Num>(stats.likes, "获赞", nullptr), 2, 0);
  // This goes straight to nav::openUpSpace() and not through open(), so closing the space does not
  // trigger a load.
  grid->attach(*make<Num>(stats.videos, "投稿", [this, me] { nav::openUpSpace(ctx_, me); }), 3, 0);
  return grid;
}

Gtk::Widget* VideoMePage::grid() {
  std::vector<KvIconGridItem> items = {
      {"history", "历史记录", 0, {}, [this] { detach(open(make<video_me::VideoHistoryPage>(ctx_))); }},
      {"watch_later", "稍后再看", 0, {}, [this] { detach(open(make<video_me::WatchLaterPage>(ctx_))); }},
      {"star", "我的收藏", 0, {}, [this] { detach(open(make<video_me::FavoritesPage>(ctx_))); }},
      {"paid", "我的硬币", 0, {}, [this] { detach(open(make<video_me::CoinsPage>(ctx_))); }}};
  auto* grid = make<KvIconGrid>(items, 4);
  return make<KvCard>(*grid);
}

Gtk::Widget* VideoMePage::inboxRow() {
  const int64_t n = notifyBadge ? notifyBadge() : 0;
  KvEntryTileOpts o;
  o.icon = "notifications";
  if (n >= 1) {
    o.value = std::to_string(n) + " 条未读";
    o.valueColor = KvRole::amber;
  } else {
    o.subtitle = "回复、@、赞和投稿审核结果";
  }
  o.onTap = [this] { detach(open(make<VideoNotificationsPage>(ctx_))); };
  auto* tile = make<KvEntryTile>("互动消息", o);
  tile->get_style_context()->add_class("me-inbox");
  return tile;
}

Gtk::Widget* VideoMePage::rows() {
  const auto entry = [](const std::string& icon, const std::string& title, const std::string& subtitle,
                        std::function<void()> onTap) -> Gtk::Widget* {
    KvEntryTileOpts o;
    o.icon = icon;
    o.subtitle = subtitle;
    o.onTap = std::move(onTap);
    return make<KvEntryTile>(title, o);
  };
  // Each redraw makes a new slot, since kvClear() has removed the old one with the column. The
  // unread listener reaches the current row through this pointer.
  inboxSlot_ = page_kit::column(0);
  inboxSlot_->pack_start(*inboxRow(), false, false);
  return make<KvEntryGroup>(std::vector<Gtk::Widget*>{
      entry("video_call", "投稿", "横屏竖屏都行,审核通过后发布", [this] { detach(upload_entry::openUpload(ctx_)); }),
      entry("insights", "创作中心", "稿件状态、数据、审核结果和申诉",
            [this] { detach(open(make<CreatorCenterPage>(ctx_))); }),
      inboxSlot_,
      entry("tune", "视频设置", "个性化推荐、观看历史记录", [this] { detach(open(make<video_me::VideoSettingsPage>(ctx_))); })});
}
