/*
 * Turns overscroll at the top of a list into a refresh. Wheel, touchpad and finger all end up in
 * grow(), which adds to pull_, offers the step to pullHook and redraws the row through update().
 * release() ends the pull: releaseHook may take it, otherwise a long enough pull starts refresh().
 * The refreshing state then lasts until the owner calls setRefreshing(false).
 */
#include "shared/kit/kv_pull_refresh.h"

#include <algorithm>

#include "shared/kit/kv_style.h"

KvPullRefresh::KvPullRefresh(lazy_list::LazyList& list, std::function<void()> onRefresh)
    : KvPullRefresh(list, [&list] { return list.scrollOffset(); }, std::move(onRefresh)) {}

KvPullRefresh::KvPullRefresh(Gtk::ScrolledWindow& scroller, std::function<void()> onRefresh)
    : KvPullRefresh(scroller, [&scroller] { return scroller.get_vadjustment()->get_value(); }, std::move(onRefresh)) {}

KvPullRefresh::KvPullRefresh(Gtk::Widget& target, std::function<double()> offset, std::function<void()> onRefresh)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      target_(target),
      offset_(std::move(offset)),
      onRefresh_(std::move(onRefresh)) {
  get_style_context()->add_class("kv-pull-refresh");
  set_halign(Gtk::ALIGN_CENTER);
  set_margin_top(8);
  set_margin_bottom(8);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  text_ = Gtk::make_managed<KvLabel>("下拉刷新", brand::kvSans(12, {KvRole::secondary}));
  pack_start(*spinner_, false, false);
  pack_start(*text_, false, false);
  show_all_children();
  // Keeps a parent's show_all() from revealing the idle row; only update() shows it.
  set_no_show_all(true);
  hide();
  // Before the list's own handler: past the top the list does not move, the pull grows.
  scroll_ = target_.signal_scroll_event().connect([this](GdkEventScroll* e) { return onScroll(e); }, false);
  // Touch: a drag that starts with the list at its top pulls while it moves down, and
  // lifting the finger lets go.
  target_.add_events(Gdk::TOUCH_MASK);
  touch_ = Gtk::GestureDrag::create(target_);
  touch_->set_touch_only(true);
  touch_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  touch_->signal_drag_begin().connect([this](double, double) {
    // Decided once per drag, so one that starts further down the list doesn't pull even when it
    // reaches the top.
    touching_ = offset_() <= 0 && !refreshing_;
    touchAt_ = 0;
  });
  touch_->signal_drag_update().connect([this](double, double dy) {
    if (!touching_) return;
    // `dy` counts from the drag's start, so only the part since the last update is added, at half
    // speed: offsets of 40 and then 100 give steps of 40 and 60 and a pull of 50.
    const double step = dy - touchAt_;
    touchAt_ = dy;
    if (pull_ <= 0 && step < 0) return;
    grow(step * 0.5);
  });
  touch_->signal_drag_end().connect([this](double, double) {
    // A hook can still hold the pull when pull_ is back at 0, and it must hear of the release too.
    if (touching_ && (pull_ > 0 || hooked_)) release();
    touching_ = false;
  });
}

KvPullRefresh::~KvPullRefresh() {
  scroll_.disconnect();
  pause_.cancel();
}

bool KvPullRefresh::onScroll(GdkEventScroll* e) {
  if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e))) {
    if (pull_ <= 0) return false;
    release();
    return true;
  }
  const double dy = lazy_list::LazyList::wheelDelta(e, target_.get_allocated_height());
  // Scrolling back down first shrinks an open pull; with none open, the event goes on to the list.
  if (offset_() > 0 || (dy >= 0 && pull_ <= 0)) return false;
  pullBy(-dy * 0.5);
  return true;
}

void KvPullRefresh::grow(double px) {
  pull_ = std::max(0.0, pull_ + px);
  hooked_ = pullHook && pullHook(px);
  update();
}

void KvPullRefresh::pullBy(double px) {
  grow(px);
  pause_ = timer::after(std::chrono::milliseconds(300), [this, alive = life_.guard()] {
    if (alive) release();
  });
}

void KvPullRefresh::release() {
  pause_.cancel();
  // Read before pull_ is cleared, as the threshold test needs the full distance.
  const bool go = pull_ >= kRefreshAt;
  pull_ = 0;
  const bool taken = releaseHook && releaseHook();
  hooked_ = false;
  if (!taken && go) {
    refresh();
    return;
  }
  update();
}

void KvPullRefresh::refresh() {
  // Set before the callback, so an owner that finishes at once can still turn it off.
  refreshing_ = true;
  update();
  if (onRefresh_) onRefresh_();
}

void KvPullRefresh::setRefreshing(bool on) {
  if (refreshing_ == on) return;
  refreshing_ = on;
  update();
}

bool KvPullRefresh::handleKey(const GdkEventKey* e) {
  const bool ctrl = (e->state & GDK_CONTROL_MASK) != 0;
  if (e->keyval != GDK_KEY_F5 && !(ctrl && (e->keyval == GDK_KEY_r || e->keyval == GDK_KEY_R))) return false;
  refresh();
  return true;
}

void KvPullRefresh::update() {
  // A pull taken by a hook isn't shown here, but a running refresh is.
  const bool show = refreshing_ || (pull_ > 0 && !hooked_);
  if (!show) {
    spinner_->stop();
    hide();
    return;
  }
  show_all_children();
  // Qualified because the local `show` hides the method of that name.
  Gtk::Box::show();
  if (refreshing_) {
    spinner_->start();
    text_->set_text("正在刷新");
  } else {
    spinner_->stop();
    text_->set_text(pull_ >= kRefreshAt ? "松手刷新" : "下拉刷新");
  }
}

KvPullRefresh* pullScrolledBody(Gtk::Box& body, Gtk::Widget& content, std::function<void()> refresh) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(content);
  auto* pull = Gtk::make_managed<KvPullRefresh>(*scroll, std::move(refresh));
  body.pack_start(*pull, false, false);
  body.pack_start(*scroll, true, true);
  body.show_all();
  return pull;
}
