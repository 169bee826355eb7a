// One page of the vertical feed: the cover (and the playing picture over it), the status,
// the hearts, the rail, the uploader, title, tags and shop chip, and the scrubbing bar;
// the end card after the last video; and the page of one tag's videos.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "app/video/vertical/vertical_feed_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/timer.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace kvembed {
class FrameRegistry;
}
namespace video_surface {
class VideoSurface;
}

namespace video {

class VerticalFeedState;

// What a page does, bound to its slot by the feed.
struct VerticalItemActions {
  std::function<void()> togglePlay, like, doubleLike, favorite, follow, comments, share, longPress, openUp;
  std::function<void(double)> seek;  // the fraction the bar's drag ended on
};

class VerticalItem : public Gtk::EventBox {
 public:
  VerticalItem(PageContext ctx, std::shared_ptr<VerticalFeedState> state, int index, VerticalItemActions actions);
  ~VerticalItem() override;

  int index() const { return index_; }
  const std::string& vid() const { return vid_; }
  // The feed's list moved: the page stays keyed by its video.
  void setIndex(int i) { index_ = i; }
  // Draws the state afresh.
  void refresh();
  // The double tap's heart at (x, y) of the page.
  void heart(double x, double y);
  int heartsRunning() const { return static_cast<int>(hearts_.size()); }
  bool scrubbing() const { return scrubbing_; }
  // The bar's drag: a start, moves by dx, and the end.
  void scrubStart();
  void scrubBy(double dx);
  void scrubEnd();
  video_surface::VideoSurface& surface() const { return *surface_; }
  // The picture covers the cover (its first frame came).
  bool showingVideo() const { return showingVideo_; }
  Gtk::Widget& bar() const { return *bar_; }

 private:
  struct Heart {
    Tween tween;
    double x = 0, y = 0, t = 0;
  };
  void build();
  Gtk::Widget* rail(const VideoCard& shown, VSlot* s);
  Gtk::Widget* texts(const VideoCard& shown, VSlot* s);
  void drawBar(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h);
  void drawHearts(const Cairo::RefPtr<Cairo::Context>& cr);
  void drawCover(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h);
  double progress() const;

  PageContext ctx_;
  std::shared_ptr<VerticalFeedState> state_;
  int index_;
  std::string vid_;
  VerticalItemActions actions_;
  Gtk::Overlay* overlay_ = nullptr;
  Gtk::DrawingArea* cover_ = nullptr;
  video_surface::VideoSurface* surface_ = nullptr;
  Gtk::Box* status_ = nullptr;
  Gtk::DrawingArea* hearts_area_ = nullptr;
  Gtk::Box* chrome_ = nullptr;  // rail and texts, hidden on a clean screen
  Gtk::DrawingArea* bar_ = nullptr;
  Gtk::Label* scrubLabel_ = nullptr;
  Glib::RefPtr<Gdk::Pixbuf> coverPix_;
  std::string coverUrl_;
  std::string followedPlayer_;
  bool showingVideo_ = false;
  sigc::connection playerConn_;
  std::list<Heart> hearts_;
  bool scrubbing_ = false;
  double scrubValue_ = 0;
  double scrubStartX_ = 0;
  timer::Handle tapTimer_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  Glib::RefPtr<Gtk::GestureLongPress> hold_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  Glib::RefPtr<Gtk::GestureDrag> scrub_;
  IdleRedraw redraw_{[this] { build(); }};
  LifeToken life_;
};

// The page after the last video.
class VerticalEndCard : public Gtk::Box {
 public:
  VerticalEndCard(bool personalized, std::function<void()> reload, std::function<void()> hot);
};

// The videos of one tag.
class VerticalTagSearch : public KvPageScaffold {
 public:
  VerticalTagSearch(PageContext ctx, std::string tag);
  const std::string tag;
};

}  // namespace video
