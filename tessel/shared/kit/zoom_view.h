// The kit's one pan-and-zoom surface: a picture drawn whole in its box and centred,
// zoomed about the pointer (the wheel) or the pinch centre up to the caller's maximum,
// panned by dragging as far as keeps the box covered; a double click shows it whole again.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <vector>
#include <string>

#include "runtime/timer.h"
#include "runtime/weak_guard.h"
#include "shared/kit/net_image.h"
#include "shared/kit/zoom_math.h"

struct KvZoomOpts {
  double maxZoom = 4;  // times the whole-picture fit
  // A single click that is not the start of a double click (the surface waits the
  // double-click time to tell them apart).
  std::function<void()> onTap = {};
  // The load ended without a picture.
  std::function<void()> onFailed = {};
};

class KvZoomView : public Gtk::DrawingArea {
 public:
  // Loads `url` through the kit's image cache.
  explicit KvZoomView(const std::string& url, KvZoomOpts o = {});
  // Shows a picture the caller already decoded (loaded under a cache key of its own).
  explicit KvZoomView(KvPixbuf picture, KvZoomOpts o = {});
  bool loaded() const { return bool(pixbuf_); }
  bool failed() const { return failed_; }
  const zoom_math::View& view() const { return view_; }
  double maxZoom() const { return o_.maxZoom; }
  // The picture's rectangle in the surface's coordinates (empty before it loads).
  zoom_math::Rect picture() const;
  // Zooms to `zoom` times the fit about (x, y) of the surface.
  void zoomTo(double zoom, double x, double y);
  void zoomBy(double factor) { zoomTo(view_.zoom * factor, boxSize().w / 2, boxSize().h / 2); }
  void panBy(double x, double y);
  void reset();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_scroll_event(GdkEventScroll* e) override;
  void on_size_allocate(Gtk::Allocation& a) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  void setUp();
  Task<void> fetch(std::string url);
  zoom_math::Size pictureSize() const;
  zoom_math::Size boxSize() const;
  void show(const zoom_math::View& v);

  KvZoomOpts o_;
  KvPixbuf pixbuf_;
  // The picture as Cairo surfaces, made once per picture: the whole one, then each half
  // the size of the one before. Converting a 12-megapixel pixbuf, or filtering all of it
  // down to the view, on every paint costs more than a frame.
  std::vector<Cairo::RefPtr<Cairo::ImageSurface>> levels_;
  const GdkPixbuf* levelsOf_ = nullptr;
  // The smallest level at least `width` wide.
  const Cairo::RefPtr<Cairo::ImageSurface>& levelFor(double width);
  bool failed_ = false;
  zoom_math::View view_;
  zoom_math::View gestureStart_;
  zoom_math::Point pinchFrom_;
  bool pinching_ = false;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  timer::Handle tap_;
  LifeToken life_;
};
