#include "shared/kit/video_surface.h"

#include <algorithm>
#include <cmath>

#include "shared/kit/brand_paint.h"

namespace video_surface {

namespace {

// A frame Cairo can read as it is; anything else is treated as no video.
bool drawable(const kvembed::Frame& f) {
  return f.width > 0 && f.height > 0 && f.stride >= f.width * 4 && f.stride % 4 == 0 &&
         f.data() != nullptr && f.size() >= size_t(f.stride) * size_t(f.height);
}

}  // namespace

Placement place(Fit fit, int videoW, int videoH, double boxW, double boxH) {
  if (videoW <= 0 || videoH <= 0 || !(boxW > 0) || !(boxH > 0)) return {};
  const double sx = boxW / videoW, sy = boxH / videoH;
  const double s = fit == Fit::cover ? std::max(sx, sy) : std::min(sx, sy);
  const double w = videoW * s, h = videoH * s;
  return {{(boxW - w) / 2, (boxH - h) / 2, w, h}, s};
}

VideoSurface::VideoSurface(kvembed::FrameRegistry* frames) : frames_(frames) {}

VideoSurface::~VideoSurface() { unsubscribe(); }

void VideoSurface::unsubscribe() {
  if (token_ != 0 && frames_ != nullptr) frames_->unsubscribe(token_);
  token_ = 0;
}

void VideoSurface::setSource(const std::string& frameId) {
  if (frameId == source_ && token_ != 0) return;
  unsubscribe();
  source_ = frameId;
  if (frames_ != nullptr && !frameId.empty())
    token_ = frames_->subscribe(frameId, [this] {
      takeLatest();
      frameArrived_.emit();
    });
  takeLatest();  // a frame may already be there
}

void VideoSurface::clearSource() {
  unsubscribe();
  source_.clear();
  takeLatest();
}

void VideoSurface::takeLatest() {
  auto f = frames_ != nullptr && !source_.empty() ? frames_->latest(source_) : nullptr;
  if (f && !drawable(*f)) f = nullptr;
  frame_ = std::move(f);
  const Size size = frame_ ? Size{frame_->width, frame_->height} : Size{};
  queue_draw();
  if (size == size_) return;
  size_ = size;
  sizeChanged_.emit(size_);
}

void VideoSurface::setFit(Fit fit) {
  if (fit == fit_) return;
  fit_ = fit;
  queue_draw();
}

void VideoSurface::setMirror(bool mirror) {
  if (mirror == mirror_) return;
  mirror_ = mirror;
  queue_draw();
}

void VideoSurface::setCornerRadius(double radius) {
  radius_ = std::max(0.0, radius);
  queue_draw();
}

void VideoSurface::setBackground(const Gdk::RGBA& colour) {
  background_ = colour;
  queue_draw();
}

bool VideoSurface::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  if (radius_ > 0) {
    brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, radius_);
    cr->clip();
  }
  // Keep the frame alive while Cairo reads its pixels.
  const auto frame = frame_;
  const Placement p = frame ? place(fit_, frame->width, frame->height, w, h) : Placement{};
  Gdk::Cairo::set_source_rgba(cr, background_);
  if (p.scale > 0 && frame->opaque && radius_ == 0) {
    // An opaque picture hides what is under the whole pixels it covers: the background
    // goes only around them (a frame of video fewer bytes to fill).
    cr->rectangle(0, 0, w, h);
    const double x0 = std::ceil(p.dest.x), y0 = std::ceil(p.dest.y);
    const double x1 = std::floor(p.dest.x + p.dest.width), y1 = std::floor(p.dest.y + p.dest.height);
    if (x1 > x0 && y1 > y0) cr->rectangle(x0, y0, x1 - x0, y1 - y0);
    cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
    cr->fill();
  } else {
    cr->paint();
  }
  if (p.scale > 0) {
    // Cairo only reads the source; it still wants a mutable pointer.
    auto image = Cairo::ImageSurface::create(const_cast<unsigned char*>(frame->data()),
                                             frame->opaque ? Cairo::FORMAT_RGB24 : Cairo::FORMAT_ARGB32,
                                             frame->width, frame->height, frame->stride);
    cr->rectangle(p.dest.x, p.dest.y, p.dest.width, p.dest.height);
    cr->clip();
    if (mirror_) {
      // The destination is centred, so flipping about the box's centre flips the video in place.
      cr->translate(w, 0);
      cr->scale(-1, 1);
    }
    cr->translate(p.dest.x, p.dest.y);
    cr->scale(p.scale, p.scale);
    cr->set_source(image, 0, 0);
    auto pattern = cr->get_source();
    // Pad so the edges do not blend with transparency when scaled.
    pattern->set_extend(Cairo::EXTEND_PAD);
    cairo_pattern_set_filter(pattern->cobj(), CAIRO_FILTER_GOOD);
    cr->paint();
    image->finish();
  }
  cr->restore();
  return true;
}

}  // namespace video_surface
