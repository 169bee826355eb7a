#include "app/video/danmaku/danmaku_layer_state.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/player_logic.h"
#include "runtime/kv_clock.h"

namespace video {

namespace {

double channel(int64_t c) {
  const double v = static_cast<double>(c & 0xFF) / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// WCAG relative luminance of 0xRRGGBB.
double luminance(int64_t rgb) {
  return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

void setRgb(cairo_t* cr, int64_t rgb, double alpha) {
  cairo_set_source_rgba(cr, static_cast<double>((rgb >> 16) & 0xFF) / 255, static_cast<double>((rgb >> 8) & 0xFF) / 255,
                        static_cast<double>(rgb & 0xFF) / 255, alpha);
}

void roundedRect(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
  cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The outline stroked, then the fill, with the layout's top left at the current point.
void strokeAndFill(cairo_t* cr, PangoLayout* layout, int64_t color, double font, double x, double y) {
  const DanmakuOutline o = DanmakuLayerState::outlineOf(color, font);
  cairo_move_to(cr, x, y);
  pango_cairo_layout_path(cr, layout);
  cairo_set_line_width(cr, o.width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  setRgb(cr, o.black ? 0x000000 : 0xFFFFFF, 0.72);
  cairo_stroke(cr);
  cairo_move_to(cr, x, y);
  setRgb(cr, color, 1);
  pango_cairo_show_layout(cr, layout);
}

}  // namespace

PlayerClockReport PlayerClockReport::of(const KvVideoController& c) {
  return {.positionMs = c.positionMs(),
          .playing = c.playing(),
          .buffering = c.buffering(),
          .error = c.error().has_value(),
          .boosting = c.boosting(),
          .speed = c.speed()};
}

DanmakuLayerState::Painted::~Painted() {
  if (surface) cairo_surface_destroy(surface);
}

DanmakuLayerState::DanmakuLayerState(Stopwatch stopwatch)
    : stopwatch_(std::move(stopwatch)),
      engine_(std::make_unique<DanmakuEngine>([this](const std::string& t, double f) { return measure(t, f); })),
      pango_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
  started_ = stopwatch_ ? 0 : kv_clock::monotonicUs() / 1000;
}

DanmakuLayerState::~DanmakuLayerState() {
  cache_.clear();
  g_object_unref(pango_);
}

int64_t DanmakuLayerState::now() const {
  return stopwatch_ ? stopwatch_() : kv_clock::monotonicUs() / 1000 - started_;
}

double DanmakuLayerState::baseFont(double height, double fontScale) {
  const double f = height > 0 ? std::clamp(height / 360.0, 0.62, 1.0) : 1.0;
  return f * 25 * fontScale;
}

DanmakuOutline DanmakuLayerState::outlineOf(int64_t color, double font) {
  return {.black = luminance(color & 0xFFFFFF) >= 0.12, .width = std::max(1.5, font / 11)};
}

void DanmakuLayerState::attach(std::shared_ptr<DanmakuController> danmaku, const PlayerClockReport& at) {
  const bool switching = danmaku_ && danmaku_ != danmaku;
  danmaku_ = std::move(danmaku);
  seenRevision_ = -1;
  seenSent_ = danmaku_ ? danmaku_->sentCount() : 0;
  shown_ = anchorPos_ = at.positionMs;
  anchorClock_ = now();
  if (switching) {
    engine_->setItems({});
    engine_->seek(at.positionMs);
  }
  layout(width_, height_);
  onPlayer(at);
}

void DanmakuLayerState::layout(double width, double height) {
  width_ = width;
  height_ = height;
  const DanmakuSettings& s = DanmakuController::shared().value();
  engine_->configure({.width = width, .height = height, .fontSize = baseFont(height, s.fontScale()),
                      .speed = s.speed(), .area = s.area()});
}

int64_t DanmakuLayerState::estimate(int64_t clock) const {
  if (!running_) return anchorPos_;
  return anchorPos_ + std::llround(static_cast<double>(clock - anchorClock_) * rate_);
}

void DanmakuLayerState::onPlayer(const PlayerClockReport& r) {
  const int64_t c = now();
  const int64_t e = estimate(c);
  anchorPos_ = r.positionMs;
  anchorClock_ = c;
  rate_ = player_logic::effectiveSpeed(r.boosting, r.speed);
  const bool run = r.playing && !r.buffering && !r.error;
  if (std::llabs(r.positionMs - e) > kResyncMs) shown_ = r.positionMs;
  setRunning(run);
  if (!run) advanceTo(r.positionMs);
}

void DanmakuLayerState::setRunning(bool on) {
  if (running_ == on) return;
  running_ = on;
  ticking.emit(on);
}

void DanmakuLayerState::onTick() {
  if (running_) advanceTo(std::max(shown_, estimate(now())));
}

void DanmakuLayerState::advanceTo(int64_t t) {
  shown_ = t;
  syncData();
  engine_->advance(t);
  repaint.emit();
}

void DanmakuLayerState::syncData() {
  if (!danmaku_) return;
  for (const Danmaku& d : danmaku_->sentSince(seenSent_))
    if (std::llabs(d.timeMs - shown_) < kForceWithinMs) engine_->insertNow(d);
  seenSent_ = danmaku_->sentCount();
  if (danmaku_->revision() != seenRevision_) {
    seenRevision_ = danmaku_->revision();
    engine_->setItems(danmaku_->visible());
  }
}

void DanmakuLayerState::onDanmaku() {
  layout(width_, height_);
  if (!running_) advanceTo(shown_);
}

void DanmakuLayerState::onFonts() {
  cache_.clear();
  engine_->remeasure();
  repaint.emit();
}

PangoLayout* DanmakuLayerState::layoutOf(const std::string& text, double font) {
  PangoLayout* layout = pango_layout_new(pango_);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family_.c_str());
  pango_font_description_set_weight(desc, PANGO_WEIGHT_SEMIBOLD);
  pango_font_description_set_absolute_size(desc, font * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(font * 1.2 * PANGO_SCALE))));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

double DanmakuLayerState::measure(const std::string& text, double font) {
  PangoLayout* layout = layoutOf(text, font);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

const DanmakuLayerState::Painted& DanmakuLayerState::painted(const DanmakuSlot& slot, int scale) {
  auto& entry = cache_[slot.item->id];
  if (entry && entry->font == slot.font && entry->item == slot.item && entry->scale == scale) return *entry;
  entry = std::make_unique<Painted>();
  entry->item = slot.item;
  entry->font = slot.font;
  entry->scale = scale;
  PangoLayout* layout = layoutOf(slot.item->text, slot.font);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  entry->width = static_cast<double>(logical.width) / PANGO_SCALE;
  entry->height = static_cast<double>(logical.height) / PANGO_SCALE;
  entry->pad = std::ceil(outlineOf(slot.item->color, slot.font).width / 2 + 1);
  const int w = static_cast<int>(std::ceil((entry->width + 2 * entry->pad) * scale));
  const int h = static_cast<int>(std::ceil((entry->height + 2 * entry->pad) * scale));
  entry->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
  cairo_surface_set_device_scale(entry->surface, scale, scale);
  cairo_t* cr = cairo_create(entry->surface);
  strokeAndFill(cr, layout, slot.item->color, slot.font, entry->pad, entry->pad);
  cairo_destroy(cr);
  g_object_unref(layout);
  return *entry;
}

void DanmakuLayerState::drawText(cairo_t* cr, const DanmakuSlot& slot, double x, double lineTop) {
  const double line = engine_->lineHeight();
  double textHeight;
  if (uncached_) {
    PangoLayout* layout = layoutOf(slot.item->text, slot.font);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    strokeAndFill(cr, layout, slot.item->color, slot.font, x, lineTop + (line - textHeight) / 2);
    g_object_unref(layout);
  } else {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    const Painted& p = painted(slot, std::max(1, static_cast<int>(std::lround(sx))));
    textHeight = p.height;
    const double y = lineTop + (line - p.height) / 2;
    // A paint is bounded by the surface's own extents; a fill of its rectangle at a
    // fractional x would add an antialiased mask pass over pixels the transparent padding
    // leaves unchanged anyway.
    cairo_set_source_surface(cr, p.surface, x - p.pad, y - p.pad);
    cairo_paint(cr);
  }
  if (slot.item->mine) {
    const double y = lineTop + (line - textHeight) / 2;
    roundedRect(cr, x - 4, y - 1, x + slot.width + 4, y + textHeight + 1, 4);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_stroke(cr);
  }
}

void DanmakuLayerState::paint(cairo_t* cr, double width) {
  const std::vector<DanmakuSlot> slots = engine_->active();
  std::unordered_set<int64_t> paintedNow;
  const double opacity = DanmakuController::shared().value().opacity();
  // One group so overlapping comments blend once; fully opaque, the group adds nothing.
  const bool group = opacity < 1;
  cairo_save(cr);
  if (group) cairo_push_group(cr);
  for (const DanmakuSlot& slot : slots) {
    const double x = engine_->leftOf(slot);
    if (x > width || x + slot.width < 0) continue;
    paintedNow.insert(slot.item->id);
    drawText(cr, slot, x, engine_->topOf(slot));
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  cairo_restore(cr);
  if (cache_.size() > paintedNow.size() + kCacheSlack)
    std::erase_if(cache_, [&](const auto& e) { return !paintedNow.contains(e.first); });
}

size_t DanmakuLayerState::cacheBytes() const {
  size_t n = 0;
  for (const auto& [id, p] : cache_)
    if (p->surface)
      n += static_cast<size_t>(cairo_image_surface_get_stride(p->surface)) *
           static_cast<size_t>(cairo_image_surface_get_height(p->surface));
  return n;
}

std::optional<Danmaku> DanmakuLayerState::hitTest(double x, double y) const {
  auto slot = engine_->hitTest(x, y);
  if (!slot) return std::nullopt;
  return *slot->item;
}

}  // namespace video
