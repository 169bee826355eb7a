// The 竖屏 page of the video tab: a black, full-screen, vertically paged feed of short
// videos, one a page, built only around the page on screen; drags, the wheel and keys
// page it, and the state plays the page on screen while the feed is selected, visible
// and in the foreground.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>

#include "app/video/vertical/vertical_feed_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

namespace key_handlers {
class Registration;
}

namespace video {

class VerticalItem;
struct VerticalItemActions;

class VerticalFeed : public Gtk::EventBox {
 public:
  VerticalFeed(PageContext ctx, bool active, std::function<void()> onExit);
  ~VerticalFeed() override;
  void setActive(bool on);
  bool active() const { return state_->active(); }

  VerticalFeedState& state() const { return *state_; }
  // The built page of index i, or none.
  VerticalItem* item(int i) const;
  // The pager's offset in pixels (page i rests at i × height).
  double offset() const { return offset_; }
  bool animating() const { return tween_.running(); }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  void get_preferred_height_vfunc(int& min, int& nat) const override;
  void on_map() override;
  void on_unmap() override;

 private:
  void redraw();
  void place();
  void animateTo(int target, std::chrono::milliseconds d);
  void jumpTo(int target);
  // The state takes the page nearest the pager's position (past half-way to the next).
  void followPosition();
  void updateVisible();
  bool onKey(guint keyval, bool repeat);
  bool onScroll(GdkEventScroll* e);
  Task<void> longPress(int i);
  Task<void> comments(int i);
  VerticalItemActions actionsFor(int i);
  Gtk::Widget* statusView();

  PageContext ctx_;
  std::function<void()> onExit_;
  std::shared_ptr<VerticalFeedState> state_;
  Gtk::Box* stage_ = nullptr;  // the pages and the end card, placed by on_size_allocate
  Gtk::Widget* status_ = nullptr;
  Gtk::Widget* endCard_ = nullptr;
  std::map<std::string, VerticalItem*> pages_;  // built pages by vid
  double offset_ = 0;
  int height_ = 1;
  Tween tween_;
  double dragStart_ = 0;
  bool dragging_ = false;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureSwipe> flick_;
  double flickVy_ = 0;
  std::unique_ptr<key_handlers::Registration> keys_;
  sigc::connection navConn_;
  std::string statusKey_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

}  // namespace video
