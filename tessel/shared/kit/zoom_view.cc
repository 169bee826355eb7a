#include "shared/kit/zoom_view.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

namespace {
// What the surface asks for before its picture is known, or when there is none.
constexpr int kEmptyWidth = 560, kEmptyHeight = 480;
// One wheel notch zooms by this factor.
constexpr double kNotch = 1.2;

int doubleClickMs() {
  gint ms = 400;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &ms, nullptr);
  return ms;
}
}  // namespace

KvZoomView::KvZoomView(const std::string& url, KvZoomOpts o) : o_(std::move(o)) {
  setUp();
  if (url.empty()) {
    failed_ = true;
    return;
  }
  const auto src = net_image::kvNetImage(url);
  pixbuf_ = net_image::peek(src.cacheKey);
  if (!pixbuf_) detach(fetch(url));
}

KvZoomView::KvZoomView(KvPixbuf picture, KvZoomOpts o) : o_(std::move(o)), pixbuf_(std::move(picture)) {
  setUp();
  failed_ = !pixbuf_;
}

void KvZoomView::setUp() {
  get_style_context()->add_class("kv-zoom-view");
  set_hexpand(true);
  set_vexpand(true);
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
             Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK);

  drag_ = Gtk::GestureDrag::create(*this);
  drag_->signal_drag_begin().connect([this](double, double) { gestureStart_ = view_; });
  drag_->signal_drag_update().connect([this](double x, double y) {
    if (pinching_) return;
    show(zoom_math::panBy(pictureSize(), boxSize(), gestureStart_, x, y));
  });

  pinch_ = Gtk::GestureZoom::create(*this);
  pinch_->signal_begin().connect([this](GdkEventSequence*) {
    pinching_ = true;
    gestureStart_ = view_;
    pinch_->get_bounding_box_center(pinchFrom_.x, pinchFrom_.y);
  });
  pinch_->signal_scale_changed().connect([this](double scale) {
    zoom_math::Point to;
    pinch_->get_bounding_box_center(to.x, to.y);
    show(zoom_math::zoomAbout(pictureSize(), boxSize(), gestureStart_, gestureStart_.zoom * scale, o_.maxZoom,
                              pinchFrom_, to));
  });
  pinch_->signal_end().connect([this](GdkEventSequence*) { pinching_ = false; });

  // A press cancels a waiting tap: it is the second half of a double click, or a new gesture.
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->signal_pressed().connect([this](int n, double, double) {
    tap_.cancel();
    if (n == 2) reset();
  });
  press_->signal_released().connect([this](int n, double, double) {
    if (n != 1 || !o_.onTap) return;
    // Outside the timer's own call: the tap may close what holds the surface.
    tap_ = timer::after(std::chrono::milliseconds(doubleClickMs()), [this] { idle::once(life_.guard(), o_.onTap); });
  });
}

Task<void> KvZoomView::fetch(std::string url) {
  const WeakGuard alive = life_.guard();
  KvPixbuf pb = co_await net_image::load(net_image::kvNetImage(url));
  if (!alive) co_return;
  pixbuf_ = std::move(pb);
  failed_ = !pixbuf_;
  view_ = zoom_math::clamp(pictureSize(), boxSize(), view_);
  queue_resize();
  queue_draw();
  if (failed_ && o_.onFailed) o_.onFailed();
}

zoom_math::Size KvZoomView::pictureSize() const {
  if (!pixbuf_) return {};
  return {double(gdk_pixbuf_get_width(pixbuf_.get())), double(gdk_pixbuf_get_height(pixbuf_.get()))};
}

zoom_math::Size KvZoomView::boxSize() const { return {double(get_allocated_width()), double(get_allocated_height())}; }

zoom_math::Rect KvZoomView::picture() const {
  if (!pixbuf_) return {};
  return zoom_math::placed(pictureSize(), boxSize(), view_);
}

// Without a picture the zoom is still kept (the offsets stay 0), for the picture to come.
void KvZoomView::show(const zoom_math::View& v) {
  view_ = v;
  queue_draw();
}

void KvZoomView::zoomTo(double zoom, double x, double y) {
  show(zoom_math::zoomAbout(pictureSize(), boxSize(), view_, zoom, o_.maxZoom, {x, y}));
}

void KvZoomView::panBy(double x, double y) { show(zoom_math::panBy(pictureSize(), boxSize(), view_, x, y)); }

void KvZoomView::reset() { show({}); }

void KvZoomView::on_size_allocate(Gtk::Allocation& a) {
  Gtk::DrawingArea::on_size_allocate(a);
  view_ = zoom_math::clamp(pictureSize(), boxSize(), view_);
}

bool KvZoomView::on_scroll_event(GdkEventScroll* e) {
  double steps = 0;
  if (e->direction == GDK_SCROLL_UP) steps = 1;
  else if (e->direction == GDK_SCROLL_DOWN) steps = -1;
  else if (e->direction == GDK_SCROLL_SMOOTH) steps = -e->delta_y;
  if (steps == 0) return false;
  zoomTo(view_.zoom * std::pow(kNotch, steps), e->x, e->y);
  return true;
}

const Cairo::RefPtr<Cairo::ImageSurface>& KvZoomView::levelFor(double width) {
  if (levels_.empty() || levelsOf_ != pixbuf_.get()) {
    levels_.clear();
    levelsOf_ = pixbuf_.get();
    cairo_surface_t* whole = gdk_cairo_surface_create_from_pixbuf(pixbuf_.get(), 1, nullptr);
    levels_.push_back(Cairo::RefPtr<Cairo::ImageSurface>(new Cairo::ImageSurface(whole, true)));
  }
  while (levels_.back()->get_width() / 2 >= width && levels_.back()->get_width() >= 4) {
    const auto& from = levels_.back();
    auto half = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, from->get_width() / 2, from->get_height() / 2);
    auto cr = Cairo::Context::create(half);
    cr->scale(double(half->get_width()) / from->get_width(), double(half->get_height()) / from->get_height());
    cr->set_source(from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    cr->paint();
    levels_.push_back(half);
  }
  size_t k = 0;
  while (k + 1 < levels_.size() && levels_[k + 1]->get_width() >= width) ++k;
  return levels_[k];
}

bool KvZoomView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!pixbuf_) return false;
  const zoom_math::Rect r = picture();
  if (r.w <= 0 || r.h <= 0) return false;
  const Cairo::RefPtr<Cairo::ImageSurface>& level = levelFor(r.w);
  cr->save();
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  cr->translate(r.x, r.y);
  cr->scale(r.w / level->get_width(), r.h / level->get_height());
  cr->set_source(level, 0, 0);
  // The level is never more than twice the drawn size: bilinear looks the same there and
  // keeps a zooming frame within budget, where the box filter took twice as long.
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_BILINEAR);
  cr->paint();
  cr->restore();
  return false;
}

// The picture's own size is its natural one (a dialog hugs it as far as the window allows);
// the minimum is nothing, so the surface takes any box and fits the picture into it.
Gtk::SizeRequestMode KvZoomView::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void KvZoomView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = pixbuf_ ? gdk_pixbuf_get_width(pixbuf_.get()) : kEmptyWidth;
}

void KvZoomView::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = 1;
  if (!pixbuf_) {
    natural = kEmptyHeight;
    return;
  }
  const double pw = gdk_pixbuf_get_width(pixbuf_.get()), ph = gdk_pixbuf_get_height(pixbuf_.get());
  natural = std::max(1, int(std::lround(std::min<double>(width, pw) * ph / pw)));
}

void KvZoomView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = pixbuf_ ? gdk_pixbuf_get_height(pixbuf_.get()) : kEmptyHeight;
}
