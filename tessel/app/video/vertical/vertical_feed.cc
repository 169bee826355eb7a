/*
 * Draws a vertically paged video feed and turns drags, wheel, keys and sheets into calls on a
 * shared VerticalFeedState. The state owns the list, the current index and playback; the widget
 * owns the pixel offset and the built pages. Input moves the offset, place() lays the pages out
 * from it, and followPosition() hands the nearest index back to the state. The state's changed
 * signal then schedules redraw(), which builds and removes pages to match. The state can outlive
 * the widget through closures and running tasks, so callbacks that touch the widget check a life
 * guard.
 */
#include "app/video/vertical/vertical_feed.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>

#include "app/session.h"
#include "app/video/comments/comments_view.h"
#include "app/video/nav.h"
#include "app/video/vertical/vertical_item.h"
#include "app/video/video_feed.h"
#include "app/video/widgets/report.h"
#include "app/video/widgets/share.h"
#include "runtime/key_handlers.h"
#include "runtime/navigator.h"
#include "shared/common/share_sheet.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion_math.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

namespace video {

using page_kit::make;

namespace {

// Places its children itself: the feed says where.
class Stage : public KvPlacingBox {
 public:
  std::function<void(const Gtk::Allocation&)> placer;

 protected:
  // The box's own layout is deliberately not run: it would stack the children and undo the
  // positions the placer gives them.
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    if (placer) placer(a);
  }
  // A request of one pixel keeps the pages' own sizes from dictating the size of the stage.
  void get_preferred_width_vfunc(int& min, int& nat) const override { min = nat = 1; }
  void get_preferred_height_vfunc(int& min, int& nat) const override { min = nat = 1; }
};

// GtkTextView does not implement GtkEditable, so it needs a test of its own beside entries.
bool editing(Gtk::Widget* focus) {
  return focus && (GTK_IS_EDITABLE(focus->gobj()) || GTK_IS_TEXT_VIEW(focus->gobj()));
}

VerticalFeedState::Key keyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Down: return VerticalFeedState::Key::down;
    case GDK_KEY_Up: return VerticalFeedState::Key::up;
    case GDK_KEY_Page_Down: return VerticalFeedState::Key::pageDown;
    case GDK_KEY_Page_Up: return VerticalFeedState::Key::pageUp;
    case GDK_KEY_space: return VerticalFeedState::Key::space;
    default: return VerticalFeedState::Key::other;
  }
}

// Alpha runs from 0 to 1 and is scaled to a byte: 0.38 becomes 97.
KvLabel* whiteText(const std::string& text, double size, double alpha) {
  TextStyle t;
  t.size = size;
  t.color = KvColor::hex(0xFFFFFF, static_cast<uint8_t>(std::lround(alpha * 255)));
  auto* l = make<KvLabel>(text, t);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_halign(Gtk::ALIGN_CENTER);
  l->set_line_wrap(true);
  return l;
}

Gtk::Button* textButton(const std::string& text, std::function<void()> fn) {
  auto* b = make<Gtk::Button>(text);
  b->get_style_context()->add_class("kv-text");  // light on the feed's dark scope
  b->signal_clicked().connect(std::move(fn));
  return b;
}

}  // namespace

// The hooks are set before start(), since loading can already call them. The last redraw() gives a
// first view without waiting for the state's signal.
VerticalFeed::VerticalFeed(PageContext ctx, bool active, std::function<void()> onExit)
    : ctx_(std::move(ctx)), onExit_(std::move(onExit)), state_(VerticalFeedState::create(nav::videoApi(), ctx_.prefs())) {
  get_style_context()->add_class("video-vertical-feed");
  kv_style::markDark(*this);
  kv_style::setLocalCss(*this, "background-color: black;");
  // The event box needs a window of its own to paint the black background, and the mask has to
  // name the events that the gestures and the scroll handler read.
  set_visible_window(true);
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
             Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK);
  auto* stage = make<Stage>();
  stage->placer = [this](const Gtk::Allocation&) { place(); };
  stage_ = stage;
  add(*stage_);

  // The state is shared with page actions and running tasks, so it may call these hooks after the
  // widget is gone; the guard turns such calls into nothing.
  const WeakGuard alive = life_.guard();
  state_->animateTo = [this, alive](int target, std::chrono::milliseconds d) {
    if (alive) animateTo(target, d);
  };
  state_->jumpTo = [this, alive](int target) {
    if (alive) jumpTo(target);
  };
  state_->login = [ctx = ctx_]() { return session::ensureLoggedIn(ctx); };
  state_->toast = [this, alive](const std::string& text) {
    // A message that arrives while the feed is not mapped is dropped, so it does not appear over
    // another screen.
    if (alive && get_mapped()) ctx_.snack(text);
  };
  state_->changed.connect([this] { redraw_.schedule(); });

  // Drags of every pointer kind page; a fast flick pages on.
  drag_ = Gtk::GestureDrag::create(*this);
  // Button 0 makes the gesture accept any button, not just the primary one.
  drag_->set_button(0);
  drag_->signal_drag_begin().connect([this](double, double) {
    if (state_->items().empty()) return;
    // A drag may catch a page in mid-slide: the animation is stopped so that it no longer writes
    // offset_, and the drag goes on from where the page stands.
    tween_.stop();
    dragging_ = true;
    dragStart_ = offset_;
    flickVy_ = 0;
  });
  drag_->signal_drag_update().connect([this](double, double dy) {
    if (!dragging_) return;
    // The offset of the last page is the upper limit. With three pages of 800 px it is 1600; a
    // drag 100 px upwards (dy = -100) from 800 gives 900.
    const double max = std::max(0, state_->pageCount() - 1) * double(height_);
    offset_ = std::clamp(dragStart_ - dy, 0.0, max);
    place();
    followPosition();
  });
  drag_->signal_drag_end().connect([this](double, double dy) {
    if (!dragging_) return;
    dragging_ = false;
    int target = state_->index();
    if (dy < -height_ * 0.2 || flickVy_ < -500) target += 1;
    else if (dy > height_ * 0.2 || flickVy_ > 500) target -= 1;
    target = std::clamp(target, 0, std::max(0, state_->pageCount() - 1));
    animateTo(target, vertical::kStep);
  });
  flick_ = Gtk::GestureSwipe::create(*this);
  flick_->set_button(0);
  flick_->signal_swipe().connect([this](double, double vy) { flickVy_ = vy; }, false);
  signal_scroll_event().connect([this](GdkEventScroll* e) { return onScroll(e); }, false);

  keys_ = std::make_unique<key_handlers::Registration>(*this, [this, alive](const key_handlers::Key& k) {
    return alive && onKey(k.keyval, k.repeat);
  });
  // A route pushed over the feed or popped off it changes whether the video is covered, without
  // any map or unmap of this widget.
  navConn_ = ctx_.navigator().changed.connect([this] { updateVisible(); });

  state_->setActive(active);
  state_->start();
  redraw();
  show_all();
}

// The outside sources of callbacks are cut first, then the animation, then the state is closed.
// The explicit close matters because closures may still hold the state, and its players would
// otherwise live on with them.
VerticalFeed::~VerticalFeed() {
  navConn_.disconnect();
  keys_.reset();
  tween_.stop();
  state_->close();
}

void VerticalFeed::setActive(bool on) { state_->setActive(on); }

// Pages are keyed by vid, so the index is first turned into a vid. Null when the index is outside
// the list, as for the end card, or when that page is not built.
VerticalItem* VerticalFeed::item(int i) const {
  if (i < 0 || i >= static_cast<int>(state_->items().size())) return nullptr;
  auto it = pages_.find(state_->items()[static_cast<size_t>(i)].vid);
  return it == pages_.end() ? nullptr : it->second;
}

void VerticalFeed::get_preferred_width_vfunc(int& min, int& nat) const { min = nat = 1; }
void VerticalFeed::get_preferred_height_vfunc(int& min, int& nat) const { min = nat = 1; }

void VerticalFeed::on_size_allocate(Gtk::Allocation& a) {
  // At least 1, because offsets are divided by the height.
  const int h = std::max(1, a.get_height());
  if (h != height_) {
    height_ = h;
    // The offset is in pixels, so a resting page must move with the height: page 2 rests at 1200
    // for 600 px and at 1600 for 800 px. This comes before the base call, which allocates the
    // stage and so runs place() with the new offset.
    if (!tween_.running() && !dragging_) offset_ = state_->index() * double(height_);
  }
  Gtk::EventBox::on_size_allocate(a);
}

void VerticalFeed::on_map() {
  // The base handler sets the mapped flag that updateVisible() reads, so it has to run first; the
  // same holds for unmapping.
  Gtk::EventBox::on_map();
  updateVisible();
}

void VerticalFeed::on_unmap() {
  Gtk::EventBox::on_unmap();
  updateVisible();
}

// Visible while mapped and no other route stands above the feed's (reduced motion does
// not stop the video).
void VerticalFeed::updateVisible() {
  // Without a current page in the navigator nothing can cover the feed. Otherwise the top page
  // must be the feed itself or contain it.
  bool uncovered = true;
  if (Gtk::Widget* top = ctx_.navigator().currentPage()) uncovered = is_ancestor(*top) || top == this;
  state_->setVisible(get_mapped() && uncovered);
}

// Moves the built children to where offset_ puts them, without building any. With a height and
// offset of 800, page 1 lands at y = 0 and page 2 at 800, just below the view.
void VerticalFeed::place() {
  const Gtk::Allocation a = stage_->get_allocation();
  // Before the first real size a page still gets room for its margins.
  const int w = std::max(a.get_width(), 160), h = std::max(a.get_height(), 320);
  for (auto& [vid, page] : pages_) {
    Gtk::Allocation pa(a.get_x(), a.get_y() + static_cast<int>(std::lround(page->index() * double(h) - offset_)), w, h);
    page->size_allocate(pa);
  }
  if (endCard_) {
    // The end card takes the index after the last video, so it scrolls in like one more page.
    const int i = static_cast<int>(state_->items().size());
    Gtk::Allocation pa(a.get_x(), a.get_y() + static_cast<int>(std::lround(i * double(h) - offset_)), w, h);
    endCard_->size_allocate(pa);
  }
  if (status_) status_->size_allocate(Gtk::Allocation(a.get_x(), a.get_y(), w, h));
}

void VerticalFeed::animateTo(int target, std::chrono::milliseconds d) {
  // Starting from the present offset lets a new move take over in mid-slide without a jump.
  const double from = offset_, to = target * double(height_);
  const WeakGuard alive = life_.guard();
  tween_.start(
      *this, d,
      [this, from, to](double t) {
        offset_ = from + (to - from) * curves::easeOutCubic(t);
        place();
        queue_draw();
        followPosition();
      },
      [this, target, alive] {
        if (!alive) return;
        // followPosition() has often reported the target already, and onPage() ignores an
        // unchanged index, so this call does no harm then and settles the page otherwise.
        state_->onPage(target);
      });
}

// The page on screen changes once the pager is past half-way to it, as it moves: the next
// video plays while it slides in, not after the slide.
void VerticalFeed::followPosition() {
  const int n = state_->pageCount();
  if (n == 0) return;
  // At a height of 800, an offset of 399 still belongs to page 0 and 400 already to page 1. The
  // clamp keeps the index within the pager.
  const int nearest = std::clamp(static_cast<int>(std::lround(offset_ / std::max(1, height_))), 0, n - 1);
  if (nearest != state_->index()) state_->onPage(nearest);
}

// Stops the animation first, or its next step would overwrite the offset. The index is not
// reported: the state's reload() has already set it to 0 before jumping.
void VerticalFeed::jumpTo(int target) {
  tween_.stop();
  offset_ = target * double(height_);
  place();
}

// True means the key was used. Every refusal returns false, so the key stays free for others while
// the feed is hidden, empty, inactive or under another route.
bool VerticalFeed::onKey(guint keyval, bool repeat) {
  const auto k = keyOf(keyval);
  if (k == VerticalFeedState::Key::other) return false;
  if (!get_mapped() || !state_->active() || !state_->visible() || state_->items().empty()) return false;
  if (Gtk::Widget* top = ctx_.navigator().currentPage(); top && !is_ancestor(*top) && top != this) return false;
  // A text field anywhere in the window (a sheet's, a page's) keeps its keys.
  auto* win = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (win && editing(win->get_focus())) return false;
  return state_->onKey(k, repeat);
}

bool VerticalFeed::onScroll(GdkEventScroll* e) {
  if (state_->items().empty()) return false;
  // Over the end card the wheel does nothing.
  if (state_->index() >= static_cast<int>(state_->items().size())) return true;
  double dy = 0;
  // Smooth deltas are scaled so that a delta of 1 equals one step of a classic wheel; the state
  // sums them until a whole notch is reached.
  if (e->direction == GDK_SCROLL_SMOOTH) dy = e->delta_y * vertical::kWheelNotch;
  else if (e->direction == GDK_SCROLL_DOWN) dy = vertical::kWheelNotch;
  else if (e->direction == GDK_SCROLL_UP) dy = -vertical::kWheelNotch;
  else return false;
  state_->onWheel(dy);
  return true;
}

// The closures hold an index, not a slot, and look the slot up when they run, since it may have
// been dropped by then. Those that need widgets also check the guard; the others need just the
// state.
VerticalItemActions VerticalFeed::actionsFor(int i) {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  VerticalItemActions a;
  a.togglePlay = [st] { st->togglePlay(); };
  a.like = [st, i] { detach(st->like(i, false)); };
  a.doubleLike = [st, i] { detach(st->like(i, true)); };
  a.favorite = [st, i] { detach(st->favorite(i)); };
  a.follow = [st, i] { detach(st->follow(i)); };
  a.comments = [this, alive, i] {
    if (alive) detach(comments(i));
  };
  a.share = [this, alive, st, i] {
    VSlot* s = st->slot(i);
    if (!alive || !s || !s->detail) return;
    // The card is copied, so the share sheet keeps its data when the slot leaves the window
    // meanwhile.
    detach(share::shareVideo(ctx_, *this, nav::videoApi(), std::make_shared<VideoCard>(s->detail->card)));
  };
  a.longPress = [this, alive, i] {
    if (alive) detach(longPress(i));
  };
  a.openUp = [this, alive, st, i] {
    // The list may have shrunk in a reload since the closure was made.
    if (!alive || i >= static_cast<int>(st->items().size())) return;
    VSlot* s = st->slot(i);
    // The uploader from the loaded detail is preferred; the list's own card stands in until the
    // detail has arrived.
    const auto& up = s && s->detail && s->detail->card.uploader ? s->detail->card.uploader
                                                                 : st->items()[static_cast<size_t>(i)].uploader;
    if (up) nav::openUpSpace(ctx_, up->id);
  };
  a.seek = [st, i](double f) { st->seek(i, f); };
  return a;
}

// Does nothing until the detail is loaded. What the sheet needs is copied into the options,
// because the slot can be dropped while the sheet is open.
Task<void> VerticalFeed::comments(int i) {
  VSlot* s = state_->slot(i);
  if (!s || !s->detail) co_return;
  VideoCommentsOpts o;
  o.vid = s->detail->card.vid;
  o.uploaderId = s->detail->card.uploader ? s->detail->card.uploader->id : 0;
  o.allowComments = s->detail->allowComments;
  const WeakGuard alive = life_.guard();
  auto st = state_;
  // New counts go back through the index, and the state ignores them if no loaded slot is there
  // any more.
  o.onCount = [st, i, alive](int64_t n) {
    if (alive) st->setCommentCount(i, n);
  };
  // 72% of the window's height, so a 900 px window gives 648; the sheet below uses the same share
  // as its first height.
  const int height = static_cast<int>(std::lround(get_toplevel()->get_allocated_height() * 0.72));
  PageContext ctx = ctx_;
  auto build = [ctx, o, height]() -> Gtk::Widget* {
    auto* c = make<VideoComments>(ctx, nav::videoApi(), o);
    c->set_size_request(-1, height);
    return c;
  };
  const overlay::SheetHeight sheetHeight{0.72, 0.4, 0.95};
  co_await responsive::kvShowSheet(*this, build, sheetHeight);
}

// Shows the menu and carries out the choice. Each wait for a sheet or a login may outlast the
// widget or the slot, so both are checked again before they are used.
Task<void> VerticalFeed::longPress(int i) {
  if (!state_->slot(i)) co_return;
  const WeakGuard alive = life_.guard();
  auto st = state_;
  std::vector<common::SheetChoice> rows;
  for (const auto& r : vertical::longPressRows(*st, i)) rows.push_back({r.value, r.icon, r.label});
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(*this, "", std::move(rows));
  const std::optional<std::string> choice = co_await std::move(sheet);
  if (!choice || !alive || !st->mounted()) co_return;
  if (*choice == "no") {
    co_await st->notInterested(i);
  } else if (*choice == "report") {
    const bool in = co_await session::ensureLoggedIn(ctx_);
    // The slot is looked up after the login, not before, as a pointer from before the wait could
    // dangle.
    VSlot* s = st->slot(i);
    if (!in || !alive || !s) co_return;
    co_await report::reportTarget(ctx_, *this, nav::videoApi(), "video", std::nullopt, s->card.vid);
  } else if (*choice == "speed") {
    std::vector<common::SheetChoice> speeds;
    for (const auto& r : vertical::speedRows(st->speed())) speeds.push_back({r.value, r.icon, r.label});
    Task<std::optional<std::string>> pick = common::kvShowSheetForShare(*this, "", std::move(speeds));
    const std::optional<std::string> x = co_await std::move(pick);
    if (!x || !alive) co_return;
    // The sheet returns the label text, so the number is found by formatting each speed the same
    // way: "1.25x" leads back to 1.25.
    for (double v : vertical::speeds())
      if (vertical::sx(v) == *x) st->setSpeed(v);
  } else if (*choice == "clear") {
    st->toggleCleanScreen();
  } else if (*choice == "why") {
    if (i < static_cast<int>(st->items().size())) co_await feed::showWhySheet(ctx_, *this, st->items()[static_cast<size_t>(i)]);
  }
}

// Chooses one view for an empty list. Loading wins over the rest; an unavailable feed gets no
// buttons, a failed load just the retry, and an empty feed both the refresh and the way out
// through onExit_.
Gtk::Widget* VerticalFeed::statusView() {
  auto* box = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->get_style_context()->add_class("vertical-status");
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->property_margin() = 24;
  if (state_->loading()) {
    auto* sp = make<Gtk::Spinner>();
    sp->set_size_request(28, 28);
    kv_style::setLocalCss(*sp, "color: white;");
    sp->start();
    box->pack_start(*sp, false, false);
    return box;
  }
  const bool failed = state_->error().has_value();
  std::string text = state_->unavailable() ? "视频功能暂未开放"
                     : failed              ? "没加载出来"
                     : state_->personalized() ? "竖屏视频你都看过了"
                                              : "还没有竖屏视频";
  box->pack_start(*whiteText(text, 15, 0.7), false, false);
  if (!state_->unavailable() && !failed && state_->personalized()) {
    auto* note = whiteText("看过一半以上的,7 天内不会再推给你", 12, 0.38);
    note->property_margin_top() = 6;
    box->pack_start(*note, false, false);
  }
  if (!state_->unavailable()) {
    auto* row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_CENTER);
    row->property_margin_top() = 12;
    auto st = state_;
    row->pack_start(*textButton(failed ? "重试" : "刷新", [st] { detach(st->reload()); }), false, false);
    if (!failed) row->pack_start(*textButton("去看热门", [this] { if (onExit_) onExit_(); }), false, false);
    box->pack_start(*row, false, false);
  }
  return box;
}

// Brings the widgets in line with the state: status view, then pages, then end card, then offset
// and layout. It compares before it builds, so repeated calls keep the pages that are still
// wanted.
void VerticalFeed::redraw() {
  const auto& items = state_->items();
  const int n = static_cast<int>(items.size());

  // The empty states.
  const std::string key = n > 0 ? "" : std::string(state_->loading() ? "l" : "") + (state_->unavailable() ? "u" : "") +
                                           (state_->error() ? "e" : "") + (state_->personalized() ? "p" : "");
  if (n > 0 || key != statusKey_) {
    if (status_) {
      stage_->remove(*status_);
      delete status_;
      status_ = nullptr;
    }
  }
  if (n == 0 && !status_) {
    status_ = statusView();
    stage_->pack_start(*status_, false, false);
    status_->show_all();
  }
  // "-" cannot be formed from the letters above, so it marks that videos were shown last.
  statusKey_ = n > 0 ? "-" : key;

  // Pages within one of the page on screen (and of the pager's position while it moves).
  const int at = state_->index();
  // With a height of 800, an offset of 1900 gives 2, so pages 2 and 3, both partly on screen, are
  // kept whatever the index is.
  const int shownAt = static_cast<int>(std::floor(offset_ / std::max(1, height_)));
  auto wanted = [&](int i) { return std::abs(i - at) <= 1 || i == shownAt || i == shownAt + 1; };
  // Maps vid to index. Vids are unique in the list because loadMore() skips repeats.
  std::map<std::string, int> indexOf;
  for (int i = 0; i < n; ++i)
    if (wanted(i)) indexOf[items[static_cast<size_t>(i)].vid] = i;
  for (auto it = pages_.begin(); it != pages_.end();) {
    auto found = indexOf.find(it->first);
    if (found == indexOf.end()) {
      stage_->remove(*it->second);
      delete it->second;
      it = pages_.erase(it);
    } else {
      // The same video may stand at another index after a reload, so a kept page is told its place
      // again.
      it->second->setIndex(found->second);
      it->second->refresh();
      ++it;
    }
  }
  for (const auto& [vid, i] : indexOf) {
    if (pages_.contains(vid)) continue;
    auto* page = Gtk::manage(new VerticalItem(ctx_, state_, i, actionsFor(i)));
    pages_[vid] = page;
    stage_->pack_start(*page, false, false);
    page->show();
  }

  // The end card once no more pages exist.
  const bool end = n > 0 && !state_->hasMore() && wanted(n);
  if (end && !endCard_) {
    auto st = state_;
    endCard_ = Gtk::manage(new VerticalEndCard(state_->personalized(), [st] { detach(st->reload()); }, [this] {
      if (onExit_) onExit_();
    }));
    stage_->pack_start(*endCard_, false, false);
    endCard_->show_all();
  } else if (!end && endCard_) {
    stage_->remove(*endCard_);
    delete endCard_;
    endCard_ = nullptr;
  }
  // At rest the offset follows the state's index; a running slide or drag owns the offset and must
  // not be snapped away.
  if (!tween_.running() && !dragging_) offset_ = at * double(height_);
  stage_->queue_resize();
  place();
}

}  // namespace video
