// Pull-to-refresh for a lazy list or a scrolled window (GTK 3 has none): scrolling past its top with a wheel
// or touchpad, or dragging a finger down a touch screen, pulls; letting go (the touchpad's
// stop, the finger's lift, or a pause of 300 ms for wheels) at 64 px or more refreshes;
// F5 and Ctrl+R refresh too. This row shows the pull and,
// while refreshing, a spinner; put it above the list.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "runtime/lazy_list.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/weak_guard.h"

class KvPullRefresh : public Gtk::Box {
 public:
  static constexpr double kRefreshAt = 64;

  KvPullRefresh(lazy_list::LazyList& list, std::function<void()> onRefresh);
  KvPullRefresh(Gtk::ScrolledWindow& scroller, std::function<void()> onRefresh);
  ~KvPullRefresh() override;

  // Another owner of the pull (a pull-down panel): each step and the release go to it
  // first, and it takes them by returning true.
  std::function<bool(double px)> pullHook;
  std::function<bool()> releaseHook;

  void pullBy(double px);
  void release();
  // Refreshes as a pull would; the spinner turns until setRefreshing(false).
  void refresh();
  void setRefreshing(bool on);
  bool refreshing() const { return refreshing_; }
  double pull() const { return pull_; }
  // F5 or Ctrl+R: refreshes and returns true. Call it from the page's key handler.
  bool handleKey(const GdkEventKey* e);

 private:
  KvPullRefresh(Gtk::Widget& target, std::function<double()> offset, std::function<void()> onRefresh);
  bool onScroll(GdkEventScroll* e);
  // The pull grows or shrinks by `px` (what pullBy does without the wheel's pause).
  void grow(double px);
  void update();

  Gtk::Widget& target_;
  std::function<double()> offset_;
  std::function<void()> onRefresh_;
  Gtk::Spinner* spinner_;
  Gtk::Label* text_;
  double pull_ = 0;
  bool hooked_ = false;
  bool refreshing_ = false;
  timer::Handle pause_;
  sigc::connection scroll_;
  // A finger's drag down from the top; `touchAt_` is the drag's offset already pulled.
  Glib::RefPtr<Gtk::GestureDrag> touch_;
  bool touching_ = false;
  double touchAt_ = 0;
  LifeToken life_;
};

// A page body's usual pull: `content` in a scroller under a pull that runs `refresh`, both
// packed into `body`, which is shown. The pull is returned.
KvPullRefresh* pullScrolledBody(Gtk::Box& body, Gtk::Widget& content, std::function<void()> refresh);

// Loads the state again; the pull's spinner stops when the load ends, if the state still
// has its page (the pull goes with the page).
template <class State>
Task<void> reloadUnderPull(std::shared_ptr<State> state, KvPullRefresh* pull) {
  Task<void> load = state->load();
  co_await std::move(load);
  if (state->mounted()) pull->setRefreshing(false);
}
