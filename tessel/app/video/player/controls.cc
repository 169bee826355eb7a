/*
 * Draws the sprite thumbnail and the player's progress bar, and turns drags and taps on the bar
 * into seeks. A drag goes through drag_, which holds the scrubbed value; the dragged signal tells
 * listeners to reread preview(), and no seek is made until the release. Sprite sheets are loaded
 * under one cache key per part and sheet, so those fetched at the start of a drag can serve the
 * thumbnail later.
 */
#include "app/video/player/controls.h"

#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/player_logic.h"

namespace video {

namespace {

void setAccent(const Cairo::RefPtr<Cairo::Context>& cr, double alpha = 1) {
  const uint32_t c = controls::kPlayerAccent;
  cr->set_source_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, alpha);
}

// Four quarter arcs, clockwise from the top right; cairo joins them with the straight sides. r
// must not exceed half of either side, and at exactly half the height the ends become semicircles.
void pill(const Cairo::RefPtr<Cairo::Context>& cr, double x0, double y0, double x1, double y1, double r) {
  cr->begin_new_sub_path();
  cr->arc(x1 - r, y0 + r, r, -M_PI / 2, 0);
  cr->arc(x1 - r, y1 - r, r, 0, M_PI / 2);
  cr->arc(x0 + r, y1 - r, r, M_PI / 2, M_PI);
  cr->arc(x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

void controls::precacheSprites(const KvVideoController& controller) {
  const VideoPart& part = controller.part();
  if (!part.sprite) return;
  for (size_t i = 0; i < part.sprite->urls.size(); ++i) {
    auto src = net_image::kvNetImageKeyed(controller.resolve(part.sprite->urls[i]),
                                          spriteCacheKey(part.id, static_cast<int64_t>(i)));
    // The source goes in as a parameter, not a capture: the lambda object is gone at the end of
    // this statement, while the coroutine's frame keeps its parameters until the load ends.
    detach([](net_image::ImageSource s) -> Task<void> {
      Task<KvPixbuf> load = net_image::load(std::move(s));
      co_await load;  // a failed sheet is loaded again by the thumbnail that wants it
    }(std::move(src)));
  }
}

// ---- SpriteThumb ----

SpriteThumb::SpriteThumb(std::shared_ptr<KvVideoController> controller, double boxW, double boxH)
    : controller_(std::move(controller)), boxW_(boxW), boxH_(boxH) {
  get_style_context()->add_class("sprite-thumb");
  // Drawing only: no window of its own, so a click over it goes on to what lies below.
  set_has_window(false);
  const auto s = size();
  set_size_request(s ? static_cast<int>(std::lround(s->w)) : 0, s ? static_cast<int>(std::lround(s->h)) : 0);
  // Without a sprite the thumbnail stays hidden even when a parent calls show_all().
  set_no_show_all(!s);
}

std::optional<controls::Size> SpriteThumb::size() const {
  const auto& sprite = controller_->part().sprite;
  if (!sprite) return std::nullopt;
  return controls::spriteThumbSize(*sprite, boxW_, boxH_);
}

void SpriteThumb::setMs(int64_t ms) {
  ms_ = ms;
  const auto& sprite = controller_->part().sprite;
  cell_ = sprite ? sprite->cellAt(ms) : std::nullopt;
  if (cell_) load();
  queue_draw();
}

void SpriteThumb::load() {
  const VideoPart& part = controller_->part();
  const std::string key = controls::spriteCacheKey(part.id, cell_->sheet);
  // A failed sheet isn't tried again while the time stays within it; a move to another sheet
  // changes key_ and clears failed_, so coming back tries once more.
  if (key == key_ && (sheet_ || failed_)) return;
  key_ = key;
  failed_ = false;
  if (auto now = net_image::peek(key)) {
    sheet_ = std::move(now);
    return;
  }
  auto src = net_image::kvNetImageKeyed(controller_->resolve(part.sprite->urls[static_cast<size_t>(cell_->sheet)]), key);
  detach([](SpriteThumb* self, WeakGuard alive, std::string want, net_image::ImageSource s) -> Task<void> {
    Task<KvPixbuf> load = net_image::load(std::move(s));
    KvPixbuf got = co_await load;
    // alive has to be tested first, since self dangles once the widget is gone. A different key_
    // means that the thumbnail has moved to another sheet and this one is no longer wanted.
    if (!alive || self->key_ != want) co_return;
    if (got) self->sheet_ = std::move(got);
    else self->failed_ = true;
    self->queue_draw();
  }(this, life_.guard(), key, std::move(src)));
}

bool SpriteThumb::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto s = size();
  if (!s) return true;
  const double w = s->w, h = s->h;
  pill(cr, 0.5, 0.5, w - 0.5, h - 0.5, 8);
  cr->set_source_rgb(0, 0, 0);
  // The outline is kept for three uses: this fill, the clip and the final stroke. Cairo's save and
  // restore leave the path alone, so it is still there after the image is painted.
  cr->fill_preserve();
  cr->save();
  cr->clip_preserve();
  const auto& sprite = controller_->part().sprite;
  if (cell_ && sheet_ && !failed_) {
    GdkPixbuf* pb = sheet_.get();
    const double sheetW = w * static_cast<double>(sprite->cols), sheetH = h * static_cast<double>(sprite->rows);
    const auto [ax, ay] = player_logic::spriteAlignment(cell_->col, sprite->cols, cell_->row, sprite->rows);
    // The whole sheet is scaled until one cell fills the box, then shifted to bring the wanted
    // cell into the clip. With w = 160 and 10 columns sheetW is 1600: ax = -1 shifts by 0 for the
    // first column, ax = 1 by -1440 for the last.
    cr->translate((w - sheetW) * (ax + 1) / 2, (h - sheetH) * (ay + 1) / 2);
    cr->scale(sheetW / gdk_pixbuf_get_width(pb), sheetH / gdk_pixbuf_get_height(pb));
    gdk_cairo_set_source_pixbuf(cr->cobj(), pb, 0, 0);
    cr->paint();
  }
  cr->restore();
  cr->set_line_width(1);
  cr->set_source_rgba(1, 1, 1, 0.7);
  cr->stroke();
  return true;
}

// ---- PlayerProgressBar ----

PlayerProgressBar::PlayerProgressBar(std::shared_ptr<KvVideoController> controller, std::function<void(bool)> onScrub)
    : controller_(std::move(controller)), onScrub_(std::move(onScrub)) {
  get_style_context()->add_class("player-progress");
  set_size_request(-1, static_cast<int>(controls::kBarHeight));
  set_hexpand(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK);
  get_accessible()->set_name("播放进度");
  gesture_ = Gtk::GestureDrag::create(*this);
  gesture_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  gesture_->signal_drag_begin().connect([this](double x, double) {
    pressX_ = x;
    moved_ = false;
  });
  gesture_->signal_drag_update().connect([this](double dx, double) {
    const double x = pressX_ + dx;
    if (!moved_) {
      // Once this is passed moved_ stays set, so returning to the start is still a drag. The drag
      // begins at the press point, not where the threshold was crossed.
      if (std::abs(dx) < 4) return;  // still a tap
      moved_ = true;
      dragStart(pressX_);
    }
    dragUpdate(x);
  });
  gesture_->signal_drag_end().connect([this](double dx, double) {
    if (moved_) dragEnd();
    else tapUp(pressX_ + dx);
    moved_ = false;
  });
  gesture_->signal_cancel().connect([this](GdkEventSequence*) {
    if (moved_) dragCancel();
    moved_ = false;
  });
  refresh();
}

int64_t PlayerProgressBar::durMs() const { return controller_->duration().count(); }

void PlayerProgressBar::refresh() {
  get_accessible()->set_description(player_logic::playerClock(controller_->positionMs()) + " / " +
                                    player_logic::playerClock(durMs()));
  queue_draw();
}

void PlayerProgressBar::dragStart(double x) {
  controls::precacheSprites(*controller_);
  if (onScrub_) onScrub_(true);
  drag_.start(x, get_allocated_width());
  dragged.emit();
  queue_draw();
}

void PlayerProgressBar::dragUpdate(double x) {
  drag_.update(x, get_allocated_width());
  dragged.emit();
  queue_draw();
}

void PlayerProgressBar::dragEnd() {
  const auto to = drag_.end(durMs());
  if (onScrub_) onScrub_(false);
  if (to) controller_->seekTo(std::chrono::milliseconds(*to));
  dragged.emit();
  queue_draw();
}

// Ends the drag without a seek, but still sends onScrub_ false to balance the true from
// dragStart().
void PlayerProgressBar::dragCancel() {
  drag_.cancel();
  if (onScrub_) onScrub_(false);
  dragged.emit();
  queue_draw();
}

void PlayerProgressBar::tapUp(double x) {
  if (auto to = controls::tapSeekMs(x, get_allocated_width(), durMs())) controller_->seekTo(std::chrono::milliseconds(*to));
}

std::optional<controls::Preview> PlayerProgressBar::preview() const {
  if (!drag_.value()) return std::nullopt;
  return controls::previewAt(durMs(), get_allocated_width(), *drag_.value(), controller_->part().sprite);
}

bool PlayerProgressBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double W = get_allocated_width(), H = get_allocated_height();
  const double value = controls::barValue(drag_.value(), controller_->positionMs(), durMs());
  std::vector<double> levels;
  if (const auto& d = controller_->danmaku()) levels = controls::shownDensity(*d);
  const auto path = controls::densityPath(levels, W, controls::kDensityHeight);
  if (!path.empty()) {
    for (const auto& op : path) {
      switch (op.kind) {
        case controls::PathOp::move: cr->move_to(op.x, op.y); break;
        case controls::PathOp::line: cr->line_to(op.x, op.y); break;
        case controls::PathOp::cubic: cr->curve_to(op.x1, op.y1, op.x2, op.y2, op.x, op.y); break;
        case controls::PathOp::close: cr->close_path(); break;
      }
    }
    cr->set_source_rgba(1, 1, 1, 0.22);
    cr->fill_preserve();
    cr->save();
    // A value of 0.25 on an 800 pixel bar clips to the left 200 pixels, so the accent covers the
    // played part of the same curve.
    cr->rectangle(0, 0, value * W, H);
    cr->clip();
    setAccent(cr, 0.55);
    cr->fill_preserve();
    cr->restore();
    // fill_preserve() kept the curve, which would otherwise be filled again with the track.
    cr->begin_new_path();
  }
  const controls::Track t = controls::trackOf(H, drag_.value().has_value());
  auto segment = [&](double f) {
    const double r = t.thickness / 2;
    const double x1 = std::max(f * W, 0.0);
    // Too short for two round ends: with thickness 4, r is 2 and a 3 pixel stretch is drawn as a
    // plain rectangle.
    if (x1 < 2 * r) {
      cr->rectangle(0, t.y - r, x1, t.thickness);
    } else {
      pill(cr, 0, t.y - r, x1, t.y + r, r);
    }
    cr->fill();
  };
  cr->set_source_rgba(1, 1, 1, 0.28);
  segment(1);
  setAccent(cr);
  segment(value);
  // The knob and its dot come last so that they lie over both track segments.
  cr->set_source_rgb(1, 1, 1);
  cr->arc(value * W, t.y, t.knob, 0, 2 * M_PI);
  cr->fill();
  setAccent(cr);
  cr->arc(value * W, t.y, t.dot, 0, 2 * M_PI);
  cr->fill();
  return true;
}

}  // namespace video
