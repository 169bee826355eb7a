/*
 * Shows one video: the player on top, a strip with the intro and comments tabs, the tab pages and
 * a bottom bar. State changes schedule an idle redraw, which shows a spinner or an error until the
 * video has loaded, then builds the layout once. From then on the draw methods compare keys and
 * replace only the slots whose content differs. The coin, favourite, share and part actions are
 * coroutines that wait for a sheet or a flow, check that the page is still open and hand the
 * result to the state. A small page with one tag's videos follows at the end.
 */
#include "app/video/pages/video_detail_page.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/session.h"
#include "app/video/comments/comments_view.h"
#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/danmaku/sheets.h"
#include "app/video/me/me_pages.h"
#include "app/video/nav.h"
#include "app/video/pages/video_detail_state.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/kv_video_view.h"
#include "app/video/video_cards.h"
#include "app/video/video_feed.h"
#include "app/video/widgets/follow_button.h"
#include "app/video/widgets/report.h"
#include "app/video/widgets/share.h"
#include "app/video/widgets/shop_card.h"
#include "app/video/widgets/triple_like_button.h"
#include "shared/common/common.h"
#include "shared/common/share_sheet.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"

namespace video {

using page_kit::make;

namespace {

// Side padding of the intro's text blocks, in pixels. The related list applies it to its heading
// alone, which leaves its rows the full width.
constexpr int kInset = 18;

KvLabel* label(const std::string& text, TextStyle style) { return make<KvLabel>(text, std::move(style)); }

Gtk::Widget* hairline() {
  auto* line = make<Gtk::EventBox>();
  line->set_size_request(-1, 1);
  line->get_style_context()->add_class("kv-bg-hairline");
  return line;
}

// Two labels on one text baseline, the first taking the free width.
class BaselinePair : public KvBaselineRow {
 public:
  // `end` may be null, as it is for the coin card when the video record has no `me`; the first
  // label then gets the whole row.
  BaselinePair(KvLabel& start, KvLabel* end) : start_(start), end_(end) {
    pack_start(start, false, false);
    if (end) pack_start(*end, false, false);
  }

 protected:
  // The end label keeps its natural width at the right edge, and the first takes the rest less a
  // gap of 8. In a row of 300 with an end label of 60, the first gets 232 from position 0 and the
  // end starts at 240. In a very narrow row the first width stops at 0 instead of going negative.
  std::vector<Slot> slotsFor(int width) const override {
    std::vector<Slot> slots;
    int endW = 0;
    if (end_) {
      int m = 0;
      end_->get_preferred_width(m, endW);
    }
    slots.push_back({&start_, 0, std::max(0, width - endW - (end_ ? 8 : 0)), 0, 0, 0});
    if (end_) slots.push_back({end_, width - endW, endW, 0, 0, 0});
    return slots;
  }

 private:
  KvLabel& start_;
  KvLabel* end_;
};

// The player's slot, as wide as the page and black. The picture keeps 16:9 and is centred in
// it; the slot is 16:9 of the page width but at most `kPlayerShare` of the window's height,
// so that at 1280 × 720 the intro below keeps room to read and scroll.
constexpr double kPlayerShare = 0.45;

// Derives its height from the page width and the window height, and places its first child itself.
// GTK caches size requests and does not know that this one depends on the window, so each
// allocation compares the window height with the one last measured.
class PlayerSlot : public KvPlacingBox {
 public:
  PlayerSlot() { get_style_context()->add_class("video-detail-player-slot"); }
  // A pending idle callback captures this widget and must not run after it is destroyed.
  ~PlayerSlot() override { remeasure_.disconnect(); }
  // The child is a 16:9 picture (centred) rather than a box that fills the slot.
  bool letterbox = false;

 protected:
  // Painted before the child, so the areas beside a picture narrower than the slot are black.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    return KvPlacingBox::on_draw(cr);
  }
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override {
    min = nat = heightFor(width);
  }
  // No width is known here, so the height for a width of 720 is reported: 405, or less when the
  // window limits it.
  void get_preferred_height_vfunc(int& min, int& nat) const override { min = nat = heightFor(720); }
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    // Measured for another window height (a resize keeps cached requests): ask again.
    if (windowHeight() != measuredFor_ && !remeasure_.connected())
      remeasure_ = Glib::signal_idle().connect([this] {
        // Queued from an idle because a resize requested in the middle of an allocation can get
        // lost. The `connected()` test allows one pending request at a time, and returning false
        // removes it after its single run.
        queue_resize();
        return false;
      });
    Gtk::Widget* child = get_children().empty() ? nullptr : get_children().front();
    if (!child) return;
    Gtk::Allocation c = a;
    // Fits a 16:9 picture into the slot. In a slot of 1280 by 324 the full height of 720 is cut to
    // 324, the width becomes 576, and the picture starts 352 pixels from the left.
    if (letterbox) {
      const int h = std::min(a.get_height(), static_cast<int>(std::lround(a.get_width() * 9.0 / 16.0)));
      const int w = std::min(a.get_width(), static_cast<int>(std::lround(h * 16.0 / 9.0)));
      c = Gtk::Allocation(a.get_x() + (a.get_width() - w) / 2, a.get_y(), w, h);
    }
    int m = 0, n = 0;
    child->get_preferred_height_for_width(c.get_width(), m, n);  // GTK wants the child measured first
    child->size_allocate(c);
  }

 private:
  // `get_toplevel` returns the topmost ancestor even when that is not a window, hence the second
  // test. The answer is 0 while the slot is not yet inside a window.
  int windowHeight() const {
    const auto* top = get_toplevel();
    return top && top->get_is_toplevel() ? top->get_allocated_height() : 0;
  }
  // Records the window height it used so that `on_size_allocate` can notice a change; the field is
  // mutable because measuring is const. A width of 1280 gives 720, which a window 720 high limits
  // to 324. A window height of 0 or 1 means that it has no real size yet, and then the width alone
  // decides.
  int heightFor(int width) const {
    const int wide = static_cast<int>(std::lround(width * 9.0 / 16.0));
    measuredFor_ = windowHeight();
    if (measuredFor_ <= 1) return wide;
    return std::min(wide, static_cast<int>(std::lround(measuredFor_ * kPlayerShare)));
  }
  mutable int measuredFor_ = 0;
  sigc::connection remeasure_;
};

// The coin sheet: the amount and "同时点赞" as local state; closes with (amount, like).
class CoinSheet : public Gtk::Box {
 public:
  // The sheet edits its own copy of the offer, so the page's state learns nothing of the choice
  // until the button closes `result_`.
  CoinSheet(CoinOffer offer, Returns<std::pair<int64_t, bool>> result)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), offer_(std::move(offer)), result_(result) {
    get_style_context()->add_class("coin-sheet");
    set_size_request(360, -1);
    property_margin() = 20;
    draw();
  }

 private:
  // Rebuilds the whole sheet from `offer_`: once from the constructor, then after a chip tap to
  // move the selection. Anything that must survive a chip tap has to be kept in `offer_`.
  void draw() {
    kvClear(*this);
    pack_start(*label("给 UP 主投币(你有 " + std::to_string(offer_.balance) + " 枚)",
                      brand::kvSans(16, {KvRole::ink, 600, {}})),
               false, false);
    auto* chips = page_kit::row(10);
    chips->set_halign(Gtk::ALIGN_CENTER);
    for (const CoinOffer::Chip& c : offer_.chips) {
      const int64_t amount = c.amount;
      KvChipOpts o;
      o.selected = amount == offer_.amount;
      if (c.enabled) o.onTap = [this, amount] {
        // The amount changes at once but the drawing waits, because `draw` clears the very chip
        // whose tap is still being handled.
        offer_.amount = amount;
        // Above the playing video's frames, which would starve a plain idle.
        Glib::signal_idle().connect_once([this] { draw(); }, Glib::PRIORITY_HIGH_IDLE);
      };
      auto* chip = make<KvChip>(std::to_string(amount) + " 枚", o);
      chip->set_sensitive(c.enabled);
      chip->get_style_context()->add_class("coin-chip");
      chips->pack_start(*chip, false, false);
    }
    pack_start(*chips, false, false);
    // The check row in the kit's own look: the box first, the whole row toggles it.
    auto* check = make<KvTap>();
    check->get_style_context()->add_class("coin-like-also");
    auto* checkRow = page_kit::row(8);
    auto* box = make<KvIcon>(offer_.likeAlso ? "check_box" : "check_box_outline_blank", 22,
                             offer_.likeAlso ? KvRole::accent : KvRole::secondary);
    checkRow->pack_start(*box, false, false);
    checkRow->pack_start(*label("同时点赞", brand::kvSans(14, {KvRole::ink})), false, false);
    check->add(*checkRow);
    check->set_halign(Gtk::ALIGN_START);
    // Changes the icon in place, so no rebuild is needed. `box` sits inside the tapped row and is
    // replaced together with it, and a later `draw` reads `likeAlso` again and keeps the choice.
    check->setOnTap([this, box] {
      offer_.likeAlso = !offer_.likeAlso;
      box->setIcon(offer_.likeAlso ? "check_box" : "check_box_outline_blank");
      box->setColor(offer_.likeAlso ? KvRole::accent : KvRole::secondary);
    });
    // Gives the row a name for screen readers, since a tap area is not a real check button.
    check->get_accessible()->set_name("同时点赞");
    pack_start(*check, false, false);
    auto* note = label("硬币只能投给视频:每天第一次打开视频领 1 枚、投稿过审得 2 枚;不能充值、提现、兑换。",
                       brand::kvSans(12, {KvRole::secondary}));
    note->set_line_wrap(true);
    // Limits the natural width of the wrapped note, which would otherwise be free to widen the
    // sheet.
    note->set_max_width_chars(30);
    note->align(0);
    pack_start(*note, false, false);
    auto* go = kvButton("投币", "filled", [this] { result_.close({offer_.amount, offer_.likeAlso}); });
    go->get_style_context()->add_class("coin-go");
    pack_start(*go, false, false);
    show_all();
  }
  CoinOffer offer_;
  Returns<std::pair<int64_t, bool>> result_;
};

}  // namespace

namespace {
KvPageOpts optsWith(Gtk::Widget* bar) {
  KvPageOpts o;
  o.appBar = bar;
  return o;
}
}  // namespace

// Creates the body and the bar before the base class, which takes both; the private constructor
// keeps them for `redraw` and `buildLoaded`.
VideoDetailPage::VideoDetailPage(PageContext ctx, std::string id, std::optional<int> part,
                                 std::optional<int64_t> comment, std::optional<int64_t> rootComment)
    : VideoDetailPage(std::move(ctx), *make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), *page_kit::backBar(""), std::move(id),
                      part, comment, rootComment) {}

// `state_` is made from the member `vid`, because `id` has been moved from by then, so `vid` must
// be declared before `state_`. A given comment id selects the comments tab at once, although its
// view is created only after the video has loaded.
VideoDetailPage::VideoDetailPage(PageContext ctx, Gtk::Box& body, Gtk::Widget& bar, std::string id,
                                 std::optional<int> part, std::optional<int64_t> comment,
                                 std::optional<int64_t> rootComment)
    : KvPageScaffold(body, optsWith(&bar)),
      vid(std::move(id)),
      partIdx(part),
      commentId(comment),
      rootCommentId(rootComment),
      ctx_(std::move(ctx)),
      body_(body),
      appBar_(&bar),
      state_(VideoDetailState::create(nav::videoApi(), vid, part)),
      tab_(comment ? 1 : 0) {
  get_style_context()->add_class("video-detail-page");
  // The gate captures this guard and a copy of the context instead of the page. Sign-in can finish
  // after the page has closed, and the gate then answers false, so the waiting action stops.
  const WeakGuard alive = life_.guard();
  state_->login = [ctx = ctx_, alive]() -> Task<bool> {
    Task<bool> in = session::ensureLoggedIn(ctx);
    const bool ok = co_await std::move(in);
    co_return ok && bool(alive);
  };
  state_->toast = [this](const std::string& text) { common::vToast(*this, text); };
  // Never redrawn inside the change: disposing the old view may itself report a change.
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  show_all();
  // Comes last, when the hooks and the redraw connection are ready and the spinner is drawn.
  detach(state_->load());
}

// Coroutines of this page may still hold the state, so it is told here that the page is gone
// instead of waiting for its last owner to let go.
VideoDetailPage::~VideoDetailPage() {
  state_->unmount();
  state_->dispose();
}

const std::shared_ptr<KvVideoController>& VideoDetailPage::controller() const { return state_->controller(); }

// Empty while there is no player view, which is the case before the video loads and for a video
// without a controller.
std::string VideoDetailPage::playerMessage() const { return view_ ? view_->frame().errorMessage() : std::string(); }

video_surface::VideoSurface* VideoDetailPage::surface() const { return view_ ? view_->frame().surface() : nullptr; }

void VideoDetailPage::routeCovered() { state_->setCovered(true); }
void VideoDetailPage::routeUncovered() { state_->setCovered(false); }
void VideoDetailPage::routeRemoved() { state_->leave(); }

void VideoDetailPage::redraw() {
  const auto& video = state_->video();
  if (!video) {
    // A retry keeps the error view until its reply arrives.
    const auto& error = state_->loadError();
    // The load view is identified by a text such as "404:message" or "spinner". Further changes
    // with the same text leave the view alone, so a retry that fails in the same way does not
    // rebuild it.
    std::string shown = error ? std::to_string(error->status) + ":" + error->message : "spinner";
    if (shown == loadShown_) return;
    loadShown_ = std::move(shown);
    if (error)
      page_kit::replace(body_, common::videoErrorView(std::make_exception_ptr(*error), [this] { detach(state_->load()); }));
    else
      page_kit::replace(body_, page_kit::spinner());
    return;
  }
  // Each part draws again only what its change touched: a like rewrites two labels, not
  // the intro with its related covers.
  if (!root_) buildLoaded();
  // The draw methods read the loaded video and the slots without checking them, so they must stay
  // behind the early return and `buildLoaded`.
  drawPlayer();
  drawStrip();
  drawIntro();
  drawBottom();
}

// Fills a slot only when its key differs from the last one, so a key has to contain every changing
// value that the builder draws; one left out would stay outdated on screen. An empty slot is built
// even when the key matches, as on a first call with an empty key. A builder that returns null
// leaves its slot hidden.
void VideoDetailPage::place(Keyed& k, std::string key, const std::function<Gtk::Widget*()>& build) {
  if (k.key == key && !k.slot->get_children().empty()) return;
  k.key = std::move(key);
  kvClear(*k.slot);
  Gtk::Widget* w = build();
  // The slots are excluded from `show_all`, so a hidden one stays hidden when a parent is shown.
  // Visibility is therefore set here, and the new content is shown separately.
  k.slot->set_visible(w != nullptr);
  if (!w) return;
  k.slot->pack_start(*w, false, false);
  w->show_all();
}

void VideoDetailPage::buildLoaded() {
  // Loaded, the page has one layout at every width: the player on top across the page (it
  // has its own back), the strip, the tab pages and the bottom bar.
  appBar_->hide();
  // Without this the constructor's or a later `show_all` could bring the hidden bar back.
  appBar_->set_no_show_all(true);
  // Half the integer range amounts to no limit, and leaves room for adding margins to it without
  // overflow.
  setMaxWidth(std::numeric_limits<int>::max() / 2);
  auto slot = [](const char* cls) {
    auto* box = page_kit::column(0);
    if (cls) box->get_style_context()->add_class(cls);
    box->set_no_show_all(true);
    return box;
  };
  root_ = page_kit::column(0);
  root_->get_style_context()->add_class("video-detail-loaded");
  player_ = make<PlayerSlot>();
  root_->pack_start(*player_, false, false);
  strip_.slot = slot(nullptr);
  root_->pack_start(*strip_.slot, false, false);
  root_->pack_start(*hairline(), false, false);
  pages_ = make<Gtk::Stack>();
  pages_->set_vexpand(true);
  intro_ = page_kit::column(0);
  intro_->get_style_context()->add_class("video-detail-intro");
  // All slots must exist before the first draw, since `place` dereferences them. The packing order
  // below is the order on the page, with the action buttons between the header and the uploader.
  for (Keyed* k : {&header_, &uploader_, &coinRules_, &shop_, &tags_, &related_}) k->slot = slot(nullptr);
  intro_->pack_start(*header_.slot, false, false);
  intro_->pack_start(*interactions(), false, false);
  for (Keyed* k : {&uploader_, &coinRules_, &shop_, &tags_, &related_}) intro_->pack_start(*k->slot, false, false);
  auto* end = make<Gtk::Box>();
  end->set_size_request(-1, 20);
  intro_->pack_start(*end, false, false);
  pages_->add(*page_kit::scroller(*intro_), "intro");
  root_->pack_start(*pages_, true, true);
  root_->pack_start(*hairline(), false, false);
  bottom_.slot = slot("video-detail-bottom");
  root_->pack_start(*bottom_.slot, false, false);
  page_kit::replace(body_, root_);
  root_->show_all();
  // The tab was chosen before there was a layout, by the constructor or an earlier `selectTab`, so
  // the comments view is made now.
  if (tab_ == 1) selectTab(1);
}

// Before the layout exists only the index is stored, and `buildLoaded` applies it later. The
// comments view is created on the first visit and then kept, so switching back and forth does not
// build it again. The comment ids given to the page take effect in that first creation.
void VideoDetailPage::selectTab(int index) {
  tab_ = index;
  if (!pages_) return;
  if (index == 1 && !comments_) {
    const VideoDetail& d = *state_->video();
    VideoCommentsOpts o;
    o.vid = vid;
    o.uploaderId = d.card.uploader ? d.card.uploader->id : 0;
    o.allowComments = d.allowComments;
    o.commentId = commentId;
    o.rootCommentId = rootCommentId;
    // The comments view reports its count here, and the strip is drawn again only when
    // `setCommentCount` returns true.
    o.onCount = [this](int64_t n) {
      if (state_->setCommentCount(n)) redraw_.schedule();
    };
    comments_ = make<VideoComments>(ctx_, nav::videoApi(), std::move(o));
    pages_->add(*comments_, "comments");
    comments_->show_all();
  }
  pages_->set_visible_child(index == 1 ? "comments" : "intro");
  // The strip and the bar that asked are drawn again on the redraw, not inside their click.
  redraw_.schedule();
}

// Does nothing when the view already belongs to the current controller, or when there is still no
// controller and the notice is in place. This matters because a like also leads here, and a
// rebuild would replace the view of a playing video. In the other cases the slot is emptied and
// filled again.
void VideoDetailPage::drawPlayer() {
  const auto& controller = state_->controller();
  if (view_ && view_->controller() == controller) return;
  if (!view_ && !controller && !player_->get_children().empty()) return;
  kvClear(*player_);
  // The view was a child of the slot just cleared, so the pointer is reset before `playerMessage`
  // or `surface` can use it.
  view_ = nullptr;
  auto* slot = static_cast<PlayerSlot*>(player_);
  // The picture is fitted to 16:9, while the notice for a video without parts fills the whole
  // slot.
  slot->letterbox = bool(controller);
  if (controller) {
    // The back handler captures the navigator and not the page, because popping may destroy the
    // page while the coroutine is still running.
    auto* nav = &ctx_.navigator();
    view_ = make<KvVideoView>(ctx_, controller, [nav] { detach(nav->maybePop()); }, state_->video()->card.title);
    player_->pack_start(*view_, false, false);
  } else {
    // A video without parts has nothing to play: black where the picture would be.
    auto* black = make<Gtk::EventBox>();
    kv_style::setLocalCss(*black, "background-color: black");
    black->get_style_context()->add_class("video-detail-player");
    auto* text = label("这个视频还没有能播放的分 P", brand::kvSans(14, {KvColor::hex(0xFFFFFF, 178)}));
    text->set_halign(Gtk::ALIGN_CENTER);
    text->set_valign(Gtk::ALIGN_CENTER);
    black->add(*text);
    player_->pack_start(*black, true, true);
  }
  player_->show_all();
}

void VideoDetailPage::drawStrip() {
  const VideoDetail& d = *state_->video();
  const std::string count = models::vCount(state_->commentCount());
  // The key uses the count's display text, so a change that leaves this text the same does not
  // rebuild the strip. With tab 0, a count text of "12" and three parts it reads "0|12|3".
  place(strip_, std::to_string(tab_) + "|" + count + "|" + std::to_string(d.parts.size()), [&]() -> Gtk::Widget* {
    auto* strip = page_kit::row(0);
    strip->get_style_context()->add_class("video-detail-strip");
    auto tabLabel = [this](const std::string& text, int index) {
      auto* box = page_kit::column(0);
      auto* l = label(text, brand::kvSans(14, {index == tab_ ? KvInk(KvRole::ink) : KvInk(KvRole::secondary),
                                               index == tab_ ? 600 : 400, {}}));
      l->set_valign(Gtk::ALIGN_CENTER);
      box->pack_start(*l, true, true);
      auto* bar = make<Gtk::EventBox>();
      bar->set_size_request(20, 2);
      bar->set_halign(Gtk::ALIGN_CENTER);
      bar->get_style_context()->add_class(index == tab_ ? "kv-bg-accent" : "kv-bg-transparent");
      box->pack_start(*bar, false, false);
      box->set_size_request(-1, 42);
      auto* tap = make<KvTap>([this, index] { selectTab(index); });
      tap->get_style_context()->add_class(index == 0 ? "video-detail-tab-intro" : "video-detail-tab-comments");
      tap->add(*page_kit::padded(*box, 12, 0));
      return tap;
    };
    strip->pack_start(*tabLabel("简介", 0), false, false);
    strip->pack_start(*tabLabel("评论 " + count, 1), false, false);
    strip->pack_start(*make<Gtk::Box>(), true, true);
    // With a single part there is nothing to choose, so the picker button appears from two parts
    // on.
    if (d.parts.size() >= 2) {
      auto* parts = kvButton("选集 " + std::to_string(d.parts.size()), "text", [this] { detach(pickPart()); });
      parts->get_style_context()->add_class("video-detail-parts");
      strip->pack_start(*parts, false, false);
    }
    auto* more = make<KvTap>([this] { detach(openMenu()); });
    more->add(*make<KvIcon>("more_vert", 22, KvRole::secondary));
    more->get_style_context()->add_class("video-detail-more");
    strip->pack_start(*more, false, false);
    return strip;
  });
}

void VideoDetailPage::drawBottom() {
  const auto& controller = state_->controller();
  const bool intro = tab_ == 0;
  // The controller's address is in the key because the send bar is built for one controller and
  // must be replaced along with it. On the comments tab the builder returns null, which hides the
  // bar.
  place(bottom_, std::to_string(tab_) + "|" + std::to_string(reinterpret_cast<uintptr_t>(controller.get())),
        [&]() -> Gtk::Widget* {
          if (!intro) return nullptr;
          auto* row = page_kit::row(10);
          row->property_margin() = 8;
          if (controller)
            row->pack_start(*make<DanmakuSendBar>(ctx_, controller), true, true);
          else
            row->pack_start(*make<Gtk::Box>(), true, true);
          auto* comment = kvButton("评论", "outlined", [this] { selectTab(1); });
          comment->get_style_context()->add_class("video-detail-comment");
          row->pack_start(*comment, false, false);
          return row;
        });
}

void VideoDetailPage::toggleExpanded() {
  expanded_ = !expanded_;
  redraw_.schedule();  // not inside the header's own click
}

// Gives each slot a key made from the fields its builder reads, so unrelated changes leave it
// alone. The four action buttons have no slot: they are updated directly, which keeps the pressed
// widget in place while its count changes.
void VideoDetailPage::drawIntro() {
  const VideoDetail& d = *state_->video();
  // Both helpers pass null through, so a builder without content still reaches `place` as null and
  // its slot is hidden.
  auto block = [](Gtk::Widget* w, int top = 12) -> Gtk::Widget* {
    if (!w) return nullptr;
    w->property_margin_top() = top;
    return w;
  };
  auto inset = [](Gtk::Widget* w) { return w ? page_kit::padded(*w, kInset, 0) : nullptr; };
  const MetaLine meta = metaLine(d);
  // Starts with "1" when expanded and "0" when not. The description, the source and the video id
  // join the key only when expanded, since the closed header does not show them.
  std::string headKey = std::to_string(expanded_) + d.card.title + "|" + meta.plain + "|" + meta.amber;
  if (expanded_) headKey += "|" + d.description + "|" + d.copyright + "|" + d.sourceUrl + "|" + d.card.vid;
  place(header_, headKey, [&] { return block(inset(header())); });

  // `me` may be absent, and the personal flags then count as off while the public counts are still
  // shown.
  const bool liked = d.me && d.me->liked;
  like_->set(liked, d.card.likes);
  coinButton_->set(d.me && d.me->coins > 0, d.card.coins);
  favoriteButton_->set(d.me && d.me->favorited, d.card.favorites);
  shareButton_->set(false, d.card.shares);

  // Stays empty without an uploader, for whom `uploader()` returns null. The follow flag and the
  // fan count are included because the row shows both.
  std::string upKey;
  if (const auto& up = d.card.uploader)
    upKey = std::to_string(up->id) + "|" + up->name + "|" + up->avatar + "|" + std::to_string(up->fans) + "|" +
            std::to_string(up->followed) + "|" + std::to_string(d.isOwner);
  place(uploader_, upKey, [&] { return block(inset(uploader())); });
  // The sign-in state is part of the key because it decides whether the card can be tapped. The
  // "-" keeps a record without `me` apart from a balance of 0.
  const std::string coinKey = (d.me ? std::to_string(d.me->coinBalance) : "-") + "|" + std::to_string(ctx_.api().signedIn());
  place(coinRules_, coinKey, [&] { return block(inset(coinRules())); });
  const bool collab = shop_card::collabOf(d);
  // The serialized shop data serves as the key, so a change in any of its fields draws the card
  // again.
  place(shop_, d.shop ? d.shop->dump() + std::to_string(collab) : "", [&]() -> Gtk::Widget* {
    if (!d.shop) return nullptr;
    return block(inset(make<VideoShopCard>(ctx_, *d.shop, collab)));
  });
  std::string tagKey;
  // The line break keeps lists apart that would otherwise join to the same text: "a", "bc" and
  // "ab", "c" would both give "abc".
  for (const std::string& t : d.card.tags) tagKey += t + "\n";
  place(tags_, tagKey, [&] { return d.card.tags.empty() ? nullptr : block(inset(tags())); });
  std::string relatedKey;
  for (const VideoCard& c : state_->related()) relatedKey += c.vid + "|" + c.title + "|" + c.cover + "\n";
  place(related_, relatedKey, [&] { return state_->related().empty() ? nullptr : block(related()); });
}

// A value newly read here must also go into `headKey` in `drawIntro`, or its changes will not be
// drawn.
Gtk::Widget* VideoDetailPage::header() {
  const VideoDetail& d = *state_->video();
  auto* col = page_kit::column(6);
  col->get_style_context()->add_class("video-detail-header");
  auto* top = page_kit::row(6);
  auto* title = label(d.card.title, brand::kvSans(16, {KvRole::ink, 600, 1.35}));
  title->lines(expanded_ ? 6 : 2).align(0);
  title->set_hexpand(true);
  title->get_style_context()->add_class("video-detail-title");
  top->pack_start(*title, true, true);
  auto* icon = make<KvIcon>(expanded_ ? "expand_less" : "expand_more", 22, KvRole::secondary);
  icon->set_valign(Gtk::ALIGN_START);
  top->pack_start(*icon, false, false);
  col->pack_start(*top, false, false);
  const MetaLine meta = metaLine(d);
  auto* metaRow = page_kit::row(0);
  metaRow->get_style_context()->add_class("video-detail-meta");
  metaRow->pack_start(*label(meta.plain, brand::kvTabular({KvRole::secondary, 12})), false, false);
  if (!meta.amber.empty()) metaRow->pack_start(*label(meta.amber, brand::kvTabular({KvRole::amber, 12})), false, false);
  col->pack_start(*metaRow, false, false);
  if (expanded_) {
    auto* desc = label(d.description.empty() ? "(UP 主没写简介)" : d.description,
                       brand::kvSans(13, {d.description.empty() ? KvInk(KvRole::tertiary) : KvInk(KvRole::ink), {}, 1.5}));
    desc->set_line_wrap(true);
    // The text shown for a missing description is a notice, not content, so it cannot be selected.
    desc->set_selectable(!d.description.empty());
    desc->align(0);
    desc->get_style_context()->add_class("video-detail-description");
    col->pack_start(*desc, false, false);
    if (d.copyright == "repost" && !d.sourceUrl.empty()) {
      auto* src = page_kit::row(0);
      src->pack_start(*label("转载自 ", brand::kvSans(12, {KvRole::secondary})), false, false);
      auto* url = label(d.sourceUrl, brand::kvSans(12, {KvRole::blue}));
      url->set_selectable(true);
      url->get_style_context()->add_class("video-detail-source");
      src->pack_start(*url, false, false);
      col->pack_start(*src, false, false);
    }
    auto* id = label(d.card.vid, brand::kvSans(11, {KvRole::tertiary}));
    id->align(0);
    col->pack_start(*id, false, false);
  }
  auto* tap = make<KvTap>([this] { toggleExpanded(); });
  tap->get_style_context()->add_class("video-detail-header-tap");
  tap->add(*col);
  return tap;
}

Gtk::Widget* VideoDetailPage::interactions() {
  // Built once; `drawIntro` rewrites the counts and flags in place.
  auto* col = page_kit::column(6);
  col->property_margin_top() = 12;
  col->pack_start(*hairline(), false, false);
  auto* row = page_kit::row(0);
  row->set_homogeneous(true);
  row->get_style_context()->add_class("video-detail-actions");
  // False and 0 are starting values: the redraw that builds this row goes on to `drawIntro`, which
  // sets the real flags and counts. The pointers are kept for that purpose, so the row must be
  // built before `drawIntro` runs.
  like_ = make<TripleLikeButton>(false, 0, [this] { detach(state_->like()); }, [this] { detach(state_->triple()); });
  coinButton_ = make<VideoActionButton>("toll", "toll", false, 0, [this] { detach(coin()); }, "投币");
  favoriteButton_ = make<VideoActionButton>("star_border", "star", false, 0, [this] { detach(favorite()); }, "收藏");
  shareButton_ = make<VideoActionButton>("reply", "reply", false, 0, [this] { detach(share()); }, "分享", true);
  for (Gtk::Widget* b : std::initializer_list<Gtk::Widget*>{like_, coinButton_, favoriteButton_, shareButton_}) {
    b->set_halign(Gtk::ALIGN_CENTER);
    row->pack_start(*b, true, true);
  }
  col->pack_start(*row, false, false);
  col->pack_start(*hairline(), false, false);
  auto* hint = label("长按点赞 = 三连(赞 + 投币 + 收藏)", brand::kvSans(11, {KvRole::tertiary}));
  hint->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*hint, false, false);
  return col;
}

Gtk::Widget* VideoDetailPage::uploader() {
  const VideoDetail& d = *state_->video();
  if (!d.card.uploader) return nullptr;
  const VPerson& up = *d.card.uploader;
  auto* row = page_kit::row(10);
  row->get_style_context()->add_class("video-detail-uploader");
  auto* who = page_kit::row(10);
  // An empty avatar is passed on as it is instead of being resolved into an address.
  who->pack_start(*make<chat::ChatAvatar>(up.name, up.avatar.empty() ? "" : nav::videoResolve(up.avatar), 40), false, false);
  auto* text = page_kit::column(2);
  text->set_valign(Gtk::ALIGN_CENTER);
  auto* name = label(up.name, brand::kvSans(14, {KvRole::ink, 600, {}}));
  name->oneLine().align(0);
  text->pack_start(*name, false, false);
  auto* fans = label(models::vCount(up.fans) + " 粉丝", brand::kvTabular({KvRole::secondary, 12}));
  fans->align(0);
  text->pack_start(*fans, false, false);
  who->pack_start(*text, true, true);
  // Copied because `up` refers into the video record, which may be replaced before the tap.
  const int64_t uid = up.id;
  auto* tap = make<KvTap>([this, uid] { nav::openUpSpace(ctx_, uid); });
  tap->add(*who);
  row->pack_start(*tap, true, true);
  if (!d.isOwner) {
    // The button hands back an updated person, which goes into the state; the next redraw finds
    // the new values in `upKey` and builds the row again. The owner of the video gets no follow
    // button.
    auto* follow = make<FollowButton>(ctx_, nav::videoApi(), up, [this](VPerson p) { state_->setUploader(std::move(p)); },
                                      true);
    follow->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*follow, false, false);
  }
  return row;
}

Gtk::Widget* VideoDetailPage::coinRules() {
  const VideoDetail& d = *state_->video();
  auto* col = page_kit::column(8);
  col->get_style_context()->add_class("video-coin-rules");
  auto* head = label("硬币只能投给视频", brand::kvSans(14, {KvRole::ink, 600, {}}));
  head->align(0);
  KvLabel* balance = nullptr;
  if (d.me) {
    balance = label("你有 " + std::to_string(d.me->coinBalance) + " 枚", brand::kvTabular({KvRole::amber, 15, 600}));
    balance->get_style_context()->add_class("video-coin-balance");
  }
  col->pack_start(*make<BaselinePair>(*head, balance), false, false);
  auto* para = make<KvLabel>("", brand::kvSans(12, {KvRole::secondary, {}, 1.6}));
  // Markup lets one wrapping label hold an emphasised middle part. The text pieces are escaped
  // because Pango would read characters such as "&" or "<" as markup. The colour is looked up
  // while building, so it stays as it is until the card is built again.
  para->set_markup(Glib::Markup::escape_text("每天第一次打开视频领 1 枚,投稿过审得 2 枚(每天最多 10 枚)。") +
                   "<span weight=\"600\" foreground=\"" + brand::roleColor(KvRole::ink, kv_style::paletteOf(*this)).css() +
                   "\">" + Glib::Markup::escape_text("不能充值、不能提现、不能兑换") + "</span>" +
                   Glib::Markup::escape_text(" —— 它不是钱,是一句「这条值得」。"));
  para->set_line_wrap(true);
  para->align(0);
  col->pack_start(*para, false, false);
  // Stays empty when signed out, which gives the card no action.
  std::function<void()> onTap;
  if (ctx_.api().signedIn()) onTap = [this] { detach(ctx_.push(make<video_me::CoinsPage>(ctx_))); };
  return make<KvCard>(*col, std::move(onTap), 14);
}

Gtk::Widget* VideoDetailPage::tags() {
  const VideoDetail& d = *state_->video();
  auto* wrap = make<KvWrapBox>(8);
  wrap->get_style_context()->add_class("video-detail-tags");
  for (const std::string& tag : d.card.tags) {
    KvChipOpts o;
    o.dense = true;
    o.textColor = KvRole::secondary;
    o.onTap = [this, tag] { detach(ctx_.push(make<_TagPage>(ctx_, tag))); };
    wrap->pack_start(*make<KvChip>("#" + tag, o), false, false);
  }
  return wrap;
}

Gtk::Widget* VideoDetailPage::related() {
  auto* col = page_kit::column(4);
  col->get_style_context()->add_class("video-detail-related");
  auto* head = label("相关推荐", brand::kvSans(15, {KvRole::ink, 600, {}}));
  head->align(0);
  col->pack_start(*page_kit::padded(*head, kInset, 4), false, false);
  for (const VideoCard& card : state_->related()) col->pack_start(*make<VideoRowTile>(ctx_, card), false, false);
  return col;
}

// The first text of each pair is an id that `openMenu` matches to find the icon and the action. A
// new id needs a branch there as well; without one it would get the flag icon and do nothing when
// picked. The danmaku row needs a controller, since its settings are read from it.
std::vector<std::pair<std::string, std::string>> VideoDetailPage::menuRows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  const auto& d = state_->video();
  if (!d) return rows;
  rows.emplace_back("later", d->me && d->me->watchLater ? "从稍后再看移除" : "稍后再看");
  if (state_->controller() && d->allowDanmaku) rows.emplace_back("danmaku", "弹幕设置");
  rows.emplace_back("report", "举报");
  return rows;
}

Task<void> VideoDetailPage::openMenu() {
  const WeakGuard alive = life_.guard();
  std::vector<common::SheetChoice> choices;
  for (const auto& [value, text] : menuRows())
    choices.push_back({value, value == "later" ? "watch_later" : value == "danmaku" ? "subtitles" : "flag", text});
  if (choices.empty()) co_return;
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(*this, "", std::move(choices));
  const std::optional<std::string> pick = co_await std::move(sheet);
  // Covers both a dismissed sheet and a page that closed while the sheet was open; beyond this
  // point the page's members are used again.
  if (!pick || !alive) co_return;
  if (*pick == "later") {
    co_await state_->watchLater();
  } else if (*pick == "danmaku") {
    // Looked up again because the controller may have changed or gone while the sheet was open.
    if (const auto& c = state_->controller()) {
      Task<void> settings = sheets::showDanmakuSettings(*this, c->danmaku());
      co_await std::move(settings);
    }
  } else if (*pick == "report") {
    co_await report();
  }
}

Task<void> VideoDetailPage::report() {
  const WeakGuard alive = life_.guard();
  Task<bool> in = session::ensureLoggedIn(ctx_);
  // The order of the operands matters: sign-in is awaited first, so `alive` is read after the wait
  // and not before it.
  if (!co_await std::move(in) || !alive) co_return;
  Task<void> flow = report::reportTarget(ctx_, *this, nav::videoApi(), "video", std::nullopt, vid);
  co_await std::move(flow);
}

Task<void> VideoDetailPage::coin() {
  const WeakGuard alive = life_.guard();
  // This copy keeps the state alive across the waits, even if the page and its own pointer are
  // destroyed meanwhile.
  auto state = state_;
  if (!state->video() || !state->login) co_return;
  Task<bool> gate = state->login();
  if (!co_await std::move(gate) || !alive || !state->video()) co_return;
  // Asked for after the gate, so the offer reflects the state as it is once sign-in is done. The
  // answer is either a text saying why no coin can be given, shown as a toast, or the offer for
  // the sheet.
  auto offer = state->coinOffer();
  if (auto* refusal = std::get_if<std::string>(&offer)) {
    common::vToast(*this, *refusal);
    co_return;
  }
  // Links the sheet to this coroutine: the sheet's button closes it with the amount and the like
  // flag, and the wait below receives them. Without a choice the optional is empty and no coin is
  // sent.
  Returns<std::pair<int64_t, bool>> result;
  CoinOffer o = std::get<CoinOffer>(offer);
  Task<std::optional<std::pair<int64_t, bool>>> sheet = responsive::kvShowSheet<std::pair<int64_t, bool>>(
      *this, result, [o, result] { return static_cast<Gtk::Widget*>(make<CoinSheet>(o, result)); });
  const auto choice = co_await std::move(sheet);
  if (!choice || !alive) co_return;
  co_await state->coin(choice->first, choice->second);
}

Task<void> VideoDetailPage::favorite() {
  const WeakGuard alive = life_.guard();
  auto state = state_;
  if (!state->video() || !state->login) co_return;
  Task<bool> gate = state->login();
  if (!co_await std::move(gate) || !alive || !state->video()) co_return;
  Task<std::optional<std::vector<int64_t>>> pick =
      favorites_page::pickFavoriteFolders(ctx_, *this, state->favoritePreset());
  const auto ids = co_await std::move(pick);
  // No answer and an empty choice are different things: `nullopt` stops here, while an empty list
  // is passed on to the state.
  if (!ids || !alive) co_return;
  co_await state->favorite(*ids);
}

Task<void> VideoDetailPage::share() {
  const WeakGuard alive = life_.guard();
  auto state = state_;
  if (!state->video()) co_return;
  // The flow works on a shared copy of the card and may change its share count. The state's own
  // card stays untouched until `setShares` receives the result.
  auto card = std::make_shared<VideoCard>(state->video()->card);
  Task<void> flow = share::shareVideo(ctx_, *this, nav::videoApi(), card);
  co_await std::move(flow);
  if (alive) state->setShares(card->shares);
}

Task<void> VideoDetailPage::pickPart() {
  const WeakGuard alive = life_.guard();
  auto state = state_;
  if (!state->video()) co_return;
  // Copied because the sheet's builder captures the list, and the video record may be replaced
  // while the sheet is open.
  const std::vector<VideoPart> parts = state->video()->parts;
  const int64_t current = state->currentPart();
  Returns<int64_t> result;
  Task<std::optional<int64_t>> sheet = responsive::kvShowSheet<int64_t>(*this, result, [parts, current, result] {
    auto* col = page_kit::column(0);
    col->get_style_context()->add_class("part-picker");
    col->set_size_request(360, -1);
    auto* head = label("选集(" + std::to_string(parts.size()) + ")", brand::kvSans(16, {KvRole::ink, 600, {}}));
    head->align(0);
    col->pack_start(*page_kit::padded(*head, 18, 14), false, false);
    // Parts are counted from 0 in the state and from 1 on screen: index 2 appears as "P3", is
    // named "第 3 P" when it has no title, and a tap on it returns 2.
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool on = static_cast<int64_t>(i) == current;
      const KvInk ink = on ? KvInk(KvRole::accent) : KvInk(KvRole::ink);
      auto* row = page_kit::row(12);
      const std::string n = std::to_string(i + 1);
      std::string tag = "P";
      tag += n;
      row->pack_start(*label(tag, brand::kvFigure(14, {ink, 600, {}})), false, false);
      std::string name = parts[i].title;
      if (name.empty()) name = std::string("第 ").append(n).append(" P");
      auto* title = label(name, brand::kvSans(14, {ink}));
      title->oneLine().align(0);
      row->pack_start(*title, true, true);
      if (on) row->pack_start(*make<KvIcon>("equalizer", 18, KvRole::accent), false, false);
      const int64_t index = static_cast<int64_t>(i);
      auto* tap = make<KvTap>([result, index] { result.close(index); });
      tap->get_style_context()->add_class(on ? "part-row-current" : "part-row");
      tap->add(*page_kit::padded(*row, 18, 10));
      col->pack_start(*tap, false, false);
    }
    col->show_all();
    return static_cast<Gtk::Widget*>(col);
  });
  const auto pick = co_await std::move(sheet);
  if (!pick || !alive) co_return;
  state->switchPart(*pick);
}

// ---- the tag page

_TagPage::_TagPage(PageContext ctx, std::string tag)
    : KvPageScaffold(*make<VideoFeed>(ctx, nav::videoApi(), [&] {
        VideoFeedOpts o;
        // Copies the tag, as the feed calls the loader after the constructor's arguments are gone.
        // The search gets the bare tag; the "#" is added for the title alone.
        o.loader = [tag](int64_t page, std::optional<std::string>) { return nav::videoApi().search(tag, page); };
        o.emptyText = "没有带这个标签的视频";
        return o;
      }()),
                     optsWith(page_kit::backBar("#" + tag))) {
  get_style_context()->add_class("video-tag-page");
  show_all();
}

}  // namespace video
