// The full-screen media viewer: a chat's photos, videos and GIFs on black, paged
// horizontally from the tapped one, with the sender, time, counter and save in a top bar
// and the text in a caption bar. Photos zoom on the kit's pan-and-zoom surface.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/pages/media/media_viewer_state.h"
#include "runtime/key_handlers.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

class KvZoomView;

namespace media_viewer {

// Opens the viewer above everything over the kept messages (with media, stored on the
// server); nothing opens when none is kept. Ends when the viewer closes.
Task<void> openMediaViewer(PageContext ctx, chat::MessagePtr tapped, std::vector<chat::MessagePtr> messages,
                           bool allowSave);

class PageStrip;
class PhotoPage;
class VideoPage;

class Viewer : public Gtk::EventBox {
 public:
  Viewer(const PageContext& ctx, std::shared_ptr<ViewerState> state);
  ~Viewer() override;

  ViewerState& state() const { return *state_; }
  // Moves to page i (sliding unless motion is off); nothing outside the list.
  void showPage(size_t i);
  // The built page of message i, or null (only the current page and its neighbours exist).
  Gtk::Widget* pageAt(size_t i) const;
  PhotoPage* photoAt(size_t i) const;
  VideoPage* videoAt(size_t i) const;
  // The current photo's zoom surface, once its picture is in.
  KvZoomView* currentZoom() const;
  Gtk::Widget& topBar() const { return *topBar_; }
  Gtk::Widget& captionBar() const { return *captionBar_; }
  // The area that takes the pages' pointer input.
  Gtk::Widget& input() const { return *input_; }
  bool sliding() const { return slide_.running(); }
  // Pops the viewer (its close button).
  void close();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void rebuild();
  void save();
  bool onKey(const key_handlers::Key& k);
  bool onScroll(GdkEventScroll* e);
  void dragUpdate(double x, double y);
  void dragEnd(double x, double y);
  void settleDrag(double x);
  void slideFrom(double shift);
  Gtk::Widget* buildPage(size_t i);

  PageContext ctx_;
  std::shared_ptr<ViewerState> state_;
  PageStrip* strip_;
  Gtk::EventBox* input_;
  Gtk::Widget* topBar_;
  Gtk::Widget* captionBar_;
  Gtk::Label* sender_;
  Gtk::Label* time_;
  Gtk::Label* counter_;
  Gtk::Widget* saveButton_;
  Gtk::Label* caption_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  key_handlers::Registration keys_;
  Tween slide_;
  double slideFrom_ = 0;
  // The drag in progress: pans a zoomed photo, else pages.
  bool dragZoomed_ = false, dragMoved_ = false, pinching_ = false, pinched_ = false;
  double panX_ = 0, panY_ = 0, pinchStart_ = 1;
  double swipeVx_ = 0;
  // Horizontal scrolling pages once per turn of the touchpad.
  double scrollX_ = 0;
  guint32 scrollAt_ = 0;
  bool scrollPaged_ = false;
  LifeToken life_;
};

// One photo: a spinner until signed, then the preview with a spinner, then the full
// picture on the zoom surface; the broken-image icon when it cannot load.
class PhotoPage : public Gtk::Overlay {
 public:
  explicit PhotoPage(chat::MediaInfo media);
  // A rebuild reads the signed address again when it was missing.
  void refresh();
  KvZoomView* zoom() const { return zoom_; }
  bool spinning() const;
  bool broken() const { return broken_; }
  bool showsPreview() const { return preview_ != nullptr; }

 private:
  void start();
  Task<void> loadPreview(std::string url);
  Task<void> loadFull(std::string url);
  void showFull(std::shared_ptr<GdkPixbuf> picture);
  void showBroken();
  void setMain(Gtk::Widget* w);

  chat::MediaInfo media_;
  bool started_ = false, broken_ = false;
  Gtk::Widget* main_ = nullptr;
  Gtk::Widget* preview_ = nullptr;
  KvZoomView* zoom_ = nullptr;
  Gtk::Widget* spinner_ = nullptr;
  LifeToken life_;
};

// One video: plays while current where this machine plays video, else says it cannot.
class VideoPage : public Gtk::Overlay {
 public:
  VideoPage(const chat::MediaInfo& media, bool active);
  ~VideoPage() override;
  void setActive(bool active);
  VideoPageState& state() const { return *state_; }
  // The unsupported-platform text shows.
  bool saysUnsupported() const;

 private:
  void redraw();
  std::shared_ptr<VideoPageState> state_;
  Gtk::Widget* shown_ = nullptr;
  sigc::connection changed_;
};

}  // namespace media_viewer
