/*
 * Estimates the video's position between player reports, feeds it to the engine that places the
 * comments, and paints them with Cairo and Pango. onPlayer anchors the clock to each report; while
 * the video runs, onTick moves the estimate on, and advanceTo takes in new comments, advances the
 * engine and asks for a repaint. paint() then draws the engine's active slots, by default from a
 * cache of rendered surfaces. attach() supplies the comments and the starting position, and
 * layout() must follow a change of size or settings.
 */
#include "app/video/danmaku/danmaku_layer_state.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/player_logic.h"
#include "runtime/kv_clock.h"

namespace video {

namespace {

double channel(int64_t c) {
  // The mask lets callers pass a shifted colour without trimming it. 0x80 gives 0.502, which is
  // about 0.216 in linear light.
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
  // Without a new sub-path, Cairo would draw a line from the current point to the first arc.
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
  // The stroke is centred on the glyph's edge and the fill covers its inner half, so a width of 2
  // shows as 1 outside the glyph.
  cairo_set_line_width(cr, o.width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  setRgb(cr, o.black ? 0x000000 : 0xFFFFFF, 0.72);
  cairo_stroke(cr);
  // cairo_stroke clears the path and the current point with it, so the text needs its position
  // again.
  cairo_move_to(cr, x, y);
  setRgb(cr, color, 1);
  pango_cairo_show_layout(cr, layout);
}

// The pixels of an ARGB32 surface that are not fully transparent, as x0, y0, x1, y1.
std::array<int, 4> inkOf(cairo_surface_t* s) {
  // Cairo may hold drawing back, so it has to be flushed before the pixels are read directly.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Starts inside out so that the first inked pixel sets all four sides. The right and bottom are
  // exclusive: a single pixel at (3, 5) gives 3, 5, 4, 6. With no ink the right side stays 0 and
  // the result is all zeros.
  std::array<int, 4> ink{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      if (row[x] != 0) {
        ink = {std::min(ink[0], x), std::min(ink[1], y), std::max(ink[2], x + 1), std::max(ink[3], y + 1)};
      }
  }
  return ink[2] > ink[0] ? ink : std::array<int, 4>{0, 0, 0, 0};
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
  // A given stopwatch supplies its own elapsed time; otherwise now() counts from this moment.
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
  // A height of 360 or more gives 25, 270 gives 18.75, and 180 stops at the 0.62 floor with 15.5,
  // each times the user's scale. A layer not laid out yet has height 0 and takes the full size.
  const double f = height > 0 ? std::clamp(height / 360.0, 0.62, 1.0) : 1.0;
  return f * 25 * fontScale;
}

DanmakuOutline DanmakuLayerState::outlineOf(int64_t color, double font) {
  // Bright text gets a black outline and dark text a white one: pure red, at 0.2126, gets black
  // and pure blue, at 0.0722, white. Font 25 gives a width of about 2.27; font 15.5 would give
  // 1.41 and is raised to 1.5.
  return {.black = luminance(color & 0xFFFFFF) >= 0.12, .width = std::max(1.5, font / 11)};
}

void DanmakuLayerState::attach(std::shared_ptr<DanmakuController> danmaku, const PlayerClockReport& at) {
  const bool switching = danmaku_ && danmaku_ != danmaku;
  danmaku_ = std::move(danmaku);
  // The controller's revisions start at 0 and rise, so -1 makes the next syncData take its list.
  seenRevision_ = -1;
  // Starting from the present count keeps comments sent earlier from being pushed onto the screen
  // as new.
  seenSent_ = danmaku_ ? danmaku_->sentCount() : 0;
  shown_ = anchorPos_ = at.positionMs;
  anchorClock_ = now();
  if (switching) {
    // Emptied before the seek, so the former controller's comments are not placed at the new
    // position.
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
  // Anchored at 10000 with rate 1.5, a clock 200 ms later gives 10300.
  return anchorPos_ + std::llround(static_cast<double>(clock - anchorClock_) * rate_);
}

void DanmakuLayerState::onPlayer(const PlayerClockReport& r) {
  const int64_t c = now();
  // Taken before the anchor and rate change, as it must tell where the old ones had put the video.
  const int64_t e = estimate(c);
  anchorPos_ = r.positionMs;
  anchorClock_ = c;
  rate_ = player_logic::effectiveSpeed(r.boosting, r.speed);
  const bool run = r.playing && !r.buffering && !r.error;
  // A larger gap is treated as a seek, and the shown time jumps, backwards too. A smaller one
  // leaves it alone, and onTick smooths it over.
  if (std::llabs(r.positionMs - e) > kResyncMs) shown_ = r.positionMs;
  setRunning(run);
  // No ticks come while stopped, so the comments are set to the reported position here.
  if (!run) advanceTo(r.positionMs);
}

void DanmakuLayerState::setRunning(bool on) {
  if (running_ == on) return;
  running_ = on;
  ticking.emit(on);
}

void DanmakuLayerState::onTick() {
  // The shown time does not run backwards between seeks: if a report pulls the estimate back from
  // 10040 to 10000, the comments hold still at 10040 until it catches up.
  if (running_) advanceTo(std::max(shown_, estimate(now())));
}

void DanmakuLayerState::advanceTo(int64_t t) {
  // Set first, because syncData measures new comments against it.
  shown_ = t;
  syncData();
  engine_->advance(t);
  repaint.emit();
}

void DanmakuLayerState::syncData() {
  if (!danmaku_) return;
  // The viewer's new comments go straight to the engine when their time is near the shown one.
  // seenSent_ moves on after the loop, or sentSince would return none.
  for (const Danmaku& d : danmaku_->sentSince(seenSent_))
    if (std::llabs(d.timeMs - shown_) < kForceWithinMs) engine_->insertNow(d);
  seenSent_ = danmaku_->sentCount();
  // This runs on each frame, so the list is handed over just when the revision has changed.
  if (danmaku_->revision() != seenRevision_) {
    seenRevision_ = danmaku_->revision();
    engine_->setItems(danmaku_->visible());
  }
}

void DanmakuLayerState::onDanmaku() {
  layout(width_, height_);
  // A running video picks the change up on its next tick; a stopped one has none.
  if (!running_) advanceTo(shown_);
}

void DanmakuLayerState::onFonts() {
  // painted() compares the size, item and scale but not the family, so surfaces in the old font
  // would otherwise be reused.
  cache_.clear();
  engine_->remeasure();
  repaint.emit();
}

PangoLayout* DanmakuLayerState::layoutOf(const std::string& text, double font) {
  PangoLayout* layout = pango_layout_new(pango_);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family_.c_str());
  pango_font_description_set_weight(desc, PANGO_WEIGHT_SEMIBOLD);
  // An absolute size is in layout units rather than points, so the DPI does not scale it again.
  pango_font_description_set_absolute_size(desc, font * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(font * 1.2 * PANGO_SCALE))));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  // A line break inside a comment must not start a second line, as each comment has one line's
  // height.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  // The caller owns the layout and must unref it.
  return layout;
}

double DanmakuLayerState::measure(const std::string& text, double font) {
  // Built by the same function as the painted text, so the widths the engine places by match what
  // is drawn.
  PangoLayout* layout = layoutOf(text, font);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

const DanmakuLayerState::Painted& DanmakuLayerState::painted(const DanmakuSlot& slot, int scale) {
  // A new id gets a null entry here, hence the check below. The map holds pointers, so references
  // to a Painted stay valid while other entries are added.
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
  // Room for the outer half of the outline plus 1 for soft edges: a width of 2.27 gives 2.14,
  // rounded up to 3.
  entry->pad = std::ceil(outlineOf(slot.item->color, slot.font).width / 2 + 1);
  const int w = static_cast<int>(std::ceil((entry->width + 2 * entry->pad) * scale));
  const int h = static_cast<int>(std::ceil((entry->height + 2 * entry->pad) * scale));
  // Empty text could round to no pixels, so each side is at least 1.
  entry->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
  cairo_surface_set_device_scale(entry->surface, scale, scale);
  cairo_t* cr = cairo_create(entry->surface);
  strokeAndFill(cr, layout, slot.item->color, slot.font, entry->pad, entry->pad);
  cairo_destroy(cr);
  entry->ink = inkOf(entry->surface);
  g_object_unref(layout);
  return *entry;
}

// The cached surface's top left for a slot: the text box at (x, centred in its line),
// moved to the nearest whole device pixel, where Cairo composites the surface as it is
// instead of resampling it (glyphs land on whole pixels in any case).
std::pair<double, double> DanmakuLayerState::origin(cairo_t* cr, const Painted& p, double x, double lineTop) const {
  double dx = x - p.pad, dy = lineTop + (engine_->lineHeight() - p.height) / 2 - p.pad;
  cairo_user_to_device(cr, &dx, &dy);
  dx = std::round(dx);
  dy = std::round(dy);
  cairo_device_to_user(cr, &dx, &dy);
  return {dx, dy};
}

DanmakuLayerState::Box DanmakuLayerState::reach(cairo_t* cr, const DanmakuSlot& slot, double x, double lineTop) {
  const Painted& p = painted(slot, deviceScale(cr));
  const auto [left, top] = origin(cr, p, x, lineTop);
  const double s = p.scale;
  // The ink box is in surface pixels, so it is divided by the scale: 6 pixels at scale 2 are 3
  // units.
  Box b{left + p.ink[0] / s, top + p.ink[1] / s, left + p.ink[2] / s, top + p.ink[3] / s};
  if (slot.item->mine) {
    // The frame's stroke, rounded out to whole pixels.
    const double y = top + p.pad, fx = left + p.pad;
    // drawText puts the frame 4 out at the sides and 1 above and below; half its 1.2 stroke makes
    // that 4.6 and 1.6, rounded up to 5 and 2. Keep these in step with drawText.
    b = b.joined({std::floor(fx - 5), std::floor(y - 2), std::ceil(fx + slot.width + 5), std::ceil(y + p.height + 2)});
  }
  return b;
}

int DanmakuLayerState::deviceScale(cairo_t* cr) {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  return std::max(1, static_cast<int>(std::lround(sx)));
}

// `alpha` acts just on the cached surface, not on the uncached text or the frame; paint() passes
// one below 1 solely for cached comments without a frame.
void DanmakuLayerState::drawText(cairo_t* cr, const DanmakuSlot& slot, double x, double lineTop, double alpha) {
  const double line = engine_->lineHeight();
  double textHeight, frameTop;
  if (uncached_) {
    PangoLayout* layout = layoutOf(slot.item->text, slot.font);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    frameTop = lineTop + (line - textHeight) / 2;
    strokeAndFill(cr, layout, slot.item->color, slot.font, x, frameTop);
    g_object_unref(layout);
  } else {
    const Painted& p = painted(slot, deviceScale(cr));
    textHeight = p.height;
    const auto [left, top] = origin(cr, p, x, lineTop);
    // The frame follows the text to its rounded position instead of the slot's exact one.
    x = left + p.pad;
    frameTop = top + p.pad;
    cairo_set_source_surface(cr, p.surface, left, top);
    if (alpha < 1)
      cairo_paint_with_alpha(cr, alpha);
    else
      cairo_paint(cr);
  }
  if (slot.item->mine) {
    roundedRect(cr, x - 4, frameTop - 1, x + slot.width + 4, frameTop + textHeight + 1, 4);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_stroke(cr);
  }
}

void DanmakuLayerState::paint(cairo_t* cr, double width) {
  // `shown` points into this vector, so it has to live until the drawing is done.
  const std::vector<DanmakuSlot> slots = engine_->active();
  const double opacity = DanmakuController::shared().value().opacity();
  struct Shown {
    const DanmakuSlot* slot;
    double x, top;
  };
  std::vector<Shown> shown;
  std::unordered_set<int64_t> paintedNow;
  for (const DanmakuSlot& slot : slots) {
    const double x = engine_->leftOf(slot);
    if (x > width || x + slot.width < 0) continue;
    paintedNow.insert(slot.item->id);
    shown.push_back({&slot, x, engine_->topOf(slot)});
  }
  cairo_save(cr);
  if (opacity >= 1) {
    // Fully opaque, a group adds nothing.
    for (const Shown& s : shown) drawText(cr, *s.slot, s.x, s.top);
  } else if (oneGroup_ || uncached_) {
    cairo_push_group(cr);
    for (const Shown& s : shown) drawText(cr, *s.slot, s.x, s.top);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  } else {
    // The layer blends at `opacity` as one group, so overlapping comments blend once. A
    // comment overlapping no other gives the same pixels painted alone at that opacity,
    // without a screen-sized group; those that overlap share a group over their box.
    std::vector<Box> boxes;
    for (const Shown& s : shown) boxes.push_back(reach(cr, *s.slot, s.x, s.top));
    // Comments are joined into sets by root. When 0 meets 1 and 1 meets 2, all three end under
    // root 0, even if 0 and 2 do not touch.
    std::vector<size_t> root(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) root[i] = i;
    auto find = [&](size_t i) {
      while (root[i] != i) i = root[i] = root[root[i]];
      return i;
    };
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j)
        if (boxes[i].meets(boxes[j])) root[find(j)] = find(i);
    std::vector<size_t> members(shown.size(), 0);
    for (size_t i = 0; i < shown.size(); ++i) ++members[find(i)];
    std::vector<std::pair<size_t, Box>> groups;  // by root, in painting order
    for (size_t i = 0; i < shown.size(); ++i) {
      const size_t r = find(i);
      // The frame of an own comment is a stroke drawn in the group, so it keeps one.
      if (members[r] == 1 && !shown[i].slot->item->mine) {
        drawText(cr, *shown[i].slot, shown[i].x, shown[i].top, opacity);
        continue;
      }
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == r; });
      if (it == groups.end())
        groups.emplace_back(r, boxes[i]);
      else
        it->second = it->second.joined(boxes[i]);
    }
    for (const auto& [r, box] : groups) {
      cairo_save(cr);
      cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      cairo_clip(cr);
      // Pushed after the clip, so the group's surface is the size of the box and not of the whole
      // layer. The box must therefore cover all that its comments draw.
      cairo_push_group(cr);
      for (size_t i = 0; i < shown.size(); ++i)
        if (find(i) == r) drawText(cr, *shown[i].slot, shown[i].x, shown[i].top);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, opacity);
      cairo_restore(cr);
    }
  }
  cairo_restore(cr);
  // Some surplus is kept, so comments that leave and return need not be rendered again. Past it,
  // each entry not painted in this frame goes.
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
  // A copy, so the result stays usable after the engine drops the slot.
  return *slot->item;
}

}  // namespace video
