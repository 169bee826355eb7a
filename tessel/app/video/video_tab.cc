/*
 * Builds the tab's header, bar and stack of four pages, and keeps them in step with the selected
 * index and the sign-in state. Taps on the bar, touch swipes and touchpad pans all end in
 * select(), which moves the stack and lets onTab() switch the dark mode and make or drop the
 * vertical feed. restyle() then paints the bar and header for the mode. A sign-in change goes
 * through onAuth(), which rebuilds the header and the first page inside slots that stay in place.
 * `selected_` is the one source for the mode, so it must be set before anything is restyled.
 */
#include "app/video/video_tab.h"

#include <cmath>

#include "app/destinations.h"
#include "app/session.h"
#include "app/video/api.h"
#include "app/video/me/me_pages.h"
#include "app/video/nav.h"
#include "app/video/pages/video_search_page.h"
#include "app/video/pages/zones_page.h"
#include "app/video/pages/upload_entry.h"
#include "app/video/video_cards.h"
#include "app/video/video_feed.h"
#include "app/video/vertical/vertical_feed.h"
#include "app/video/me/video_me_page.h"
#include "app/video/video_tab_flags.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace video {

namespace {

const char* const kTitles[] = {"关注", "推荐", "热门", "竖屏"};
constexpr double kSwipeAt = 80;  // px of a pan that turn the page
const KvColor kWhite = KvColor::hex(0xFFFFFF);

// The pill's own fill, drawn behind its row.
class Pill : public Gtk::Box {
 public:
  Pill() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6) {}
  // Unset means the palette's hairline colour, looked up at each draw.
  std::optional<KvColor> fill;

 protected:
  // The fill goes down first and Gtk::Box draws the children after it; the other way round would
  // cover the icon and text.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    brand_paint::roundedRect(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(), 18);
    brand_paint::setColor(cr->cobj(), fill.value_or(kv_style::paletteOf(*this).hairline));
    cr->fill();
    return Gtk::Box::on_draw(cr);
  }
};

}  // namespace

// The order matters: the header, bar and stack must exist before restyle() touches them, and
// restyle() comes before the sign-in listener that may call for it again.
VideoTab::VideoTab(PageContext ctx) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(std::move(ctx)), api_(ctx_.api()) {
  get_style_context()->add_class("video-tab");
  headerSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  headerSlot_->pack_start(*header(), false, false);
  pack_start(*headerSlot_, false, false);

  KvTabBarOpts to;
  to.indicatorWidth = 20;
  to.fill = false;
  to.tabHeight = 40;
  to.labelInset = 10;
  // The bar reports a tap by index; the order of kTitles is therefore also the order of `pages_`.
  bar_ = Gtk::make_managed<KvTabBar>(std::vector<std::string>(std::begin(kTitles), std::end(kTitles)), selected_,
                                     [this](int i) { select(i); }, to);
  bar_->set_halign(Gtk::ALIGN_START);
  bar_->property_margin_start() = 8;
  pack_start(*bar_, false, false);

  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  stack_->set_transition_duration(200);
  stack_->set_vexpand(true);
  // The loaders below each capture a copy of this client, so they do not reach through the tab to
  // load a page.
  VideoApi api = api_;
  followingSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // The stack holds the slot and not the feed, so onAuth() can swap the content without changing
  // the page's place in the stack.
  pages_[0] = followingSlot_;
  followingSlot_->pack_start(*buildFollowing(), true, true);

  VideoFeedOpts rec;
  // This feed and the hot one load by page number and ignore the cursor; the following feed does
  // the reverse.
  rec.loader = [api](int64_t page, std::optional<std::string>) mutable { return api.recommend(page); };
  rec.emptyText = "还没有视频\n投第一个稿吧";
  rec.recommendActions = true;
  rec.header = [ctx = ctx_]() -> Gtk::Widget* {
    return Gtk::make_managed<DailyCoinBar>([ctx] { detach(ctx.push(Gtk::make_managed<video_me::CoinsPage>(ctx))); });
  };
  feeds_[1] = Gtk::make_managed<VideoFeed>(ctx_, api, rec);
  pages_[1] = feeds_[1];

  VideoFeedOpts hot;
  hot.loader = [api](int64_t page, std::optional<std::string>) mutable { return api.hot(page); };
  hot.emptyText = "还没有热门视频";
  hot.header = [this] { return hotHeader(); };
  feeds_[2] = Gtk::make_managed<VideoFeed>(ctx_, api, hot);
  pages_[2] = feeds_[2];

  const WeakGuard alive = life_.guard();
  // The feed is made each time 竖屏 is entered and closed when it is left.
  verticalSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // Marked once, on the slot, so each vertical feed put into it later sits in a dark parent.
  kv_style::markDark(*verticalSlot_);
  pages_[3] = verticalSlot_;
  // Pages are added in index order, which is what gives the slide its direction: a higher index
  // comes in from the right.
  for (size_t i = 0; i < pages_.size(); ++i) stack_->add(*pages_[i], kTitles[i]);
  pack_start(*stack_, true, true);

  // Pages turn with a touchpad's horizontal pan (scrolls no list takes) and a touch swipe.
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  stack_->add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  stack_->signal_scroll_event().connect([this](GdkEventScroll* e) { return onScroll(e); }, false);
  swipe_ = Gtk::GestureSwipe::create(*stack_);
  // Touch only, since a touchpad pan is handled by onScroll().
  swipe_->set_touch_only(true);
  swipe_->signal_swipe().connect([this](double vx, double vy) {
    // The gesture reports speed in pixels per second. A swipe counts when it is more sideways than
    // vertical and faster than 300: 450 across and 200 down turns the page, 250 across does not.
    if (std::abs(vx) > std::abs(vy) && std::abs(vx) > 300) swipe(vx);
  });

  show_all();
  // A Gtk::Stack can only switch to a child that is itself visible, so this follows show_all().
  // Without it the stack would stay on its first child while `selected_` starts at 1.
  stack_->set_visible_child(*pages_[1]);
  restyle();
  authConn_ = session::authTick().listen([this] { onAuth(); });
  // The day's coin once the tab has drawn its first frame.
  Glib::signal_idle().connect_once([this, alive] {
    // The tab may be destroyed before the idle call runs, hence the guard.
    if (alive) feed::claimDailyCoinOnce(api_);
  });
}

VideoTab::~VideoTab() {
  // The tick belongs to the session and outlives the tab; its listener holds a bare `this`.
  authConn_.disconnect();
  // The home must not stay dark after the tab has gone.
  video_tab::videoImmersive().set(false);
}

// Indexes outside 0 to 3 are ignored. The bar is set even when the index is unchanged, but the
// page work runs only on a real change.
void VideoTab::select(int index) {
  if (index < 0 || index > 3) return;
  bar_->setSelected(index);
  if (index == selected_) return;
  // Set before onTab(), because rebuildHeader() and restyle() read the mode from it through
  // immersive().
  selected_ = index;
  stack_->set_visible_child(*pages_[static_cast<size_t>(index)]);
  onTab(index);
}

// Brings everything that depends on the mode in line with `index`. The vertical feed exists only
// while index 3 is selected, and `vertical_` being null or not tells whether there is one to make
// or drop.
void VideoTab::onTab(int index) {
  const bool immersive = index == 3;
  // Set only on a change: listeners are not woken for the same mode.
  if (immersive != video_tab::videoImmersive().value()) video_tab::videoImmersive().set(immersive);
  if (immersive && !vertical_) {
    const WeakGuard alive = life_.guard();
    vertical_ = Gtk::make_managed<VerticalFeed>(ctx_, true, [this, alive] {
      // The feed's callback leads to the hot page, the neighbour on the left.
      if (alive) select(2);
    });
    verticalSlot_->pack_start(*vertical_, true, true);
    vertical_->show();
  } else if (!immersive && vertical_) {
    verticalSlot_->remove(*vertical_);
    delete vertical_;
    vertical_ = nullptr;
  }
  // Fresh header glyphs for the mode: a glyph once given a colour of its own keeps it
  // when set back to a role.
  if (immersive != headerDark_) rebuildHeader();
  // Last, because it paints the glyphs that a rebuild has just replaced.
  restyle();
}

// Clearing the slot destroys the old row, and header() then points `pill_`, `searchIcon_`,
// `searchText_` and `headerIcons_` at the new one, so they must not be used in between. The new
// row has its default colours until the caller runs restyle().
void VideoTab::rebuildHeader() {
  headerDark_ = immersive();
  kvClear(*headerSlot_);
  headerSlot_->pack_start(*header(), false, false);
  headerSlot_->show_all();
}

// Only the sign of `dx` counts here; the callers apply their own thresholds. From page 1, -90 goes
// to page 2 and 90 to page 0. At page 0 a positive `dx` gives -1 and nothing moves. Page 3 can be
// entered this way but not left.
bool VideoTab::swipe(double dx) {
  if (immersive()) return false;
  const int to = dx < 0 ? selected_ + 1 : selected_ - 1;
  if (to < 0 || to > 3) return false;
  select(to);
  return true;
}

bool VideoTab::onScroll(GdkEventScroll* e) {
  // Wheel steps and mostly vertical movement are passed on by returning false.
  if (e->direction != GDK_SCROLL_SMOOTH || std::abs(e->delta_x) <= std::abs(e->delta_y)) return false;
  if (immersive()) return true;  // the vertical feed is left through the bar or its buttons
  // One unit of delta counts as 10 px. Three events of 3 add up to 30, 60 and 90; the last passes
  // 80, so the page turns and the sum starts again from 0.
  panSum_ += e->delta_x * 10;
  if (e->is_stop || std::abs(panSum_) >= kSwipeAt) {
    // Negated because a scroll to the right has a positive delta, while swipe() takes a negative
    // distance for the next page.
    if (std::abs(panSum_) >= kSwipeAt) swipe(-panSum_);
    panSum_ = 0;
  }
  return true;
}

void VideoTab::onAuth() {
  // The header shows whoever is signed in now (name and photo), in the mode's colours.
  rebuildHeader();
  restyle();
  // A new 关注 page: signed in it loads afresh, signed out it asks for sign-in.
  feeds_[0] = nullptr;
  kvClear(*followingSlot_);
  followingSlot_->pack_start(*buildFollowing(), true, true);
  followingSlot_->show_all();
  feed::claimDailyCoinOnce(api_);
}

// Returns the sign-in prompt or the feed, by the state at the time of the call. The prompt does
// not replace itself: after a sign-in the auth tick runs onAuth(), which calls this again.
Gtk::Widget* VideoTab::buildFollowing() {
  if (!ctx_.api().signedIn()) {
    const WeakGuard alive = life_.guard();
    auto* empty = Gtk::make_managed<KvEmpty>("登录后,关注的 UP 主的新视频会出现在这里", BrandArt::bowl,
                                             std::string("登录"), [ctx = ctx_] {
                                               // The context is a parameter and not a capture: a
                                               // coroutine copies its parameters into its frame,
                                               // while captures would die with this temporary
                                               // lambda.
                                               detach([](PageContext c) -> Task<void> {
                                                 co_await session::ensureLoggedIn(c);
                                               }(ctx));
                                             });
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->get_style_context()->add_class("video-following-signin");
    return empty;
  }
  VideoFeedOpts o;
  // `mutable` lets the loader call the client on its own captured copy.
  o.loader = [api = api_](int64_t, std::optional<std::string> cursor) mutable { return api.following(std::move(cursor)); };
  o.emptyText = "关注 UP 主后,他们的新视频会出现在这里";
  feeds_[0] = Gtk::make_managed<VideoFeed>(ctx_, api_, o);
  return feeds_[0];
}

// Null for index 3, whose page is a slot and not a grid, and for any index out of range.
VideoFeed* VideoTab::feed(int index) const {
  return index >= 0 && index < 3 ? feeds_[static_cast<size_t>(index)] : nullptr;
}

// Makes a new row on each call and stores its parts in the members that restyle() paints, so only
// the latest row can be recoloured. Tap handlers capture the context by value and do not depend on
// the tab.
Gtk::Widget* VideoTab::header() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->get_style_context()->add_class("video-tab-header");
  row->property_margin_start() = 14;
  row->property_margin_end() = 8;
  row->property_margin_top() = 8;
  row->property_margin_bottom() = 4;

  const ApiClient& client = ctx_.api();
  // A missing or empty name falls back to "我".
  const std::string title = client.name() && !client.name()->empty() ? *client.name() : "我";
  // Without a user id the photo is an empty string and the avatar has just the title to go by.
  const std::string photo = client.userId() ? ctx_.dest().chat.userPhoto(ctx_, *client.userId()) : std::string();
  auto* me = Gtk::make_managed<KvTap>([ctx = ctx_] { detach(video_me_page::openVideoMe(ctx)); });
  me->get_style_context()->add_class("video-tab-me");
  me->add(*Gtk::make_managed<chat::ChatAvatar>(title, photo, 32));
  me->get_accessible()->set_name("我的视频");
  me->set_tooltip_text("我的视频");
  row->pack_start(*me, false, false);

  auto* search = Gtk::make_managed<KvTap>([ctx = ctx_] { detach(ctx.push(Gtk::make_managed<VideoSearchPage>(ctx))); });
  search->get_style_context()->add_class("video-tab-search");
  search->get_accessible()->set_name("搜索视频、UP 主");
  pill_ = Gtk::make_managed<Pill>();
  pill_->set_size_request(-1, 36);
  searchIcon_ = Gtk::make_managed<KvIcon>("search", 17, KvRole::secondary);
  searchIcon_->property_margin_start() = 12;
  searchText_ = Gtk::make_managed<KvLabel>("搜索视频、UP 主", brand::kvSans(13, {KvRole::secondary}));
  searchText_->oneLine().align(0);
  pill_->pack_start(*searchIcon_, false, false);
  pill_->pack_start(*searchText_, true, true);
  search->add(*pill_);
  row->pack_start(*search, true, true);

  KvIconButtonOpts zo;
  zo.tooltip = "分区和排行榜";
  zo.color = KvRole::ink;
  zo.size = 22;
  auto* zones = Gtk::make_managed<KvIconButton>(
      "grid_view", [ctx = ctx_] { detach(ctx.push(Gtk::make_managed<ZonesPage>(ctx))); }, zo);
  KvIconButtonOpts uo = zo;
  uo.tooltip = "投稿";
  auto* upload = Gtk::make_managed<KvIconButton>(
      "add_circle_outline", [ctx = ctx_] { detach(upload_entry::openUpload(ctx)); }, uo);
  row->pack_start(*zones, false, false);
  row->pack_start(*upload, false, false);
  // Only the two buttons' glyphs, which go fully white in the dark mode; the search glyph is kept
  // apart because it is dimmed.
  headerIcons_ = {&zones->icon(), &upload->icon()};
  return row;
}

Gtk::Widget* VideoTab::hotHeader() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->property_margin_start() = 14;
  row->property_margin_end() = 10;
  row->property_margin_top() = 10;
  row->property_margin_bottom() = 10;
  row->pack_start(*Gtk::make_managed<KvIcon>("leaderboard", 20, KvRole::accent), false, false);
  row->pack_start(Gtk::make_managed<KvLabel>("排行榜 · 全站和各分区,1 / 3 / 7 天", brand::kvSans(14, {KvRole::ink, 600}))
                      ->oneLine()
                      .align(0),
                  true, true);
  row->pack_start(*Gtk::make_managed<KvIcon>("chevron_right", 20, KvRole::secondary), false, false);
  auto* card = Gtk::make_managed<KvTap>([ctx = ctx_] { detach(ctx.push(Gtk::make_managed<RankPage>(ctx))); });
  card->get_style_context()->add_class("video-hot-header");
  card->add(*row);
  // The colour is written into the CSS as it is now; restyle() does not touch this card.
  kv_style::setLocalCss(*card, "background-color: " + kv_style::paletteOf(*this).accentSoft.css() +
                                   "; border-radius: 12px;");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->property_margin_start() = 10;
  box->property_margin_end() = 10;
  box->property_margin_top() = 12;
  box->pack_start(*card, false, false);
  return box;
}

// Sets every mode-dependent colour from immersive() and can be run any number of times. The light
// branch must undo each thing the dark branch sets: an empty CSS string, no bar colours, the role
// colours for the glyphs and no pill fill.
void VideoTab::restyle() {
  const bool dark = immersive();
  kv_style::setClass(*this, "video-tab-immersive", dark);
  kv_style::setLocalCss(*this, dark ? "background-color: #000000;" : "");
  bar_->setColors(dark ? std::optional<KvInk>(kWhite) : std::nullopt,
                  dark ? std::optional<KvInk>(kWhite.withAlpha(0.65)) : std::nullopt,
                  dark ? std::optional<KvColor>(kWhite) : std::nullopt);
  for (KvIcon* icon : headerIcons_) icon->setColor(dark ? KvInk(kWhite) : KvInk(KvRole::ink));
  // The cast holds because header() stores nothing but a Pill here; the member is a plain Gtk::Box
  // since Pill is local to this source.
  static_cast<Pill*>(pill_)->fill = dark ? std::optional<KvColor>(kWhite.withAlpha(0.14)) : std::nullopt;
  // `fill` is a bare field, so changing it does not cause a redraw by itself.
  pill_->queue_draw();
  searchIcon_->setColor(dark ? KvInk(kWhite.withAlpha(0.7)) : KvInk(KvRole::secondary));
  searchText_->setStyle(brand::kvSans(13, {dark ? KvInk(kWhite.withAlpha(0.7)) : KvInk(KvRole::secondary)}));
}

}  // namespace video
