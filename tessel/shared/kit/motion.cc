/*
 * Animates children by changing how they are drawn, never how they are laid out, and draws a step
 * rail with filling connectors. The base box keeps one frame of opacity, offset and scale and
 * applies it on each draw; its subclasses only choose which frame to set and when, through a
 * tween. Entrances run on the first map, the badge on a change of visibility, and the rail when
 * its step moves forward.
 */
#include "shared/kit/motion.h"

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"

namespace motion {
bool off(const Gtk::Widget& w) { return KvMotion::off() || !tween::animationsEnabled(w); }
// Gives a zero duration when motion is off, so callers can start a tween without a branch of their
// own.
KvMotion::ms of(const Gtk::Widget& w, KvMotion::ms d) { return off(w) ? KvMotion::ms(0) : d; }
}  // namespace motion

KvMotionBox::KvMotionBox(Gtk::Widget& child) : child_(child) {
  pack_start(child_, true, true);
  child_.show();
}

void KvMotionBox::setFrame(const motion_math::Frame& f) {
  frame_ = f;
  queue_draw();
}

void KvMotionBox::on_size_allocate(Gtk::Allocation& a) {
  Gtk::Box::on_size_allocate(a);
  // Leave room to draw a risen or overshooting child beyond the allocation.
  Gtk::Allocation clip = get_clip();
  // Must follow the base allocation, which sets the clip being widened. A clip at y 100 and 40
  // high becomes y 84 and 72 high, 16 px more on either side; the width stays as it was.
  clip.set_y(clip.get_y() - 16);
  clip.set_height(clip.get_height() + 32);
  set_clip(clip);
}

bool KvMotionBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& f = frame_;
  if (f.opacity >= 1 && f.dy == 0 && f.dx == 0 && f.scale == 1) return Gtk::Box::on_draw(cr);
  // Besides saving work, this keeps a zero scale from reaching cairo, which treats it as an
  // invalid matrix and stops drawing on that context.
  if (f.opacity <= 0 || f.scale <= 0) return true;
  const double w = get_allocated_width(), h = get_allocated_height();
  // The child is drawn into a group first so that opacity applies to it as a whole; otherwise its
  // overlapping parts would show through each other.
  cr->push_group();
  cr->save();
  cr->translate(f.dx, f.dy);
  if (f.scale != 1) {
    // Scales about the centre: at 0.5 a 100 px wide child spans 25 to 75.
    cr->translate(w / 2, h / 2);
    cr->scale(f.scale, f.scale);
    cr->translate(-w / 2, -h / 2);
  }
  propagate_draw(child_, cr);
  cr->restore();
  cr->pop_group_to_source();
  cr->paint_with_alpha(std::min(1.0, f.opacity));
  return true;
}

KvEntrance::KvEntrance(Gtk::Widget& child, KvMotion::ms total, FrameAt at, bool animate) : KvMotionBox(child) {
  if (!animate) return;
  // Set before the first map so the child does not flash in its final state.
  setFrame(at(0));
  signal_map().connect([this, total, at] {
    if (started_) return;
    started_ = true;
    const double totalMs = double(total.count());
    // The tween reports a fraction while `at` takes milliseconds: halfway through 260 ms it is
    // asked for 130. The closing callback puts the default frame back.
    tween_.start(*this, total, [this, totalMs, at](double t) { setFrame(at(t * totalMs)); },
                 [this] { setFrame({}); });
  });
}

KvEnter::KvEnter(int index, Gtk::Widget& child, double rise)
    : KvEntrance(child, motion_math::enterTotal(index),
                 [index, rise](double ms) { return motion_math::enterAt(index, ms, rise); },
                 motion_math::enterAnimates(index)) {}

KvDelayedIn::KvDelayedIn(KvMotion::ms delay, Gtk::Widget& child, double rise)
    : KvEntrance(child, delay + KvMotion::ms(220),
                 [delay, rise](double ms) { return motion_math::delayedAt(double(delay.count()), ms, rise); },
                 !KvMotion::off()) {}

PopIn::PopIn(Gtk::Widget& child)
    : KvEntrance(child, KvMotion::ms(260), [](double ms) { return motion_math::popAt(ms); },
                 !KvMotion::platformReduced().value()) {}

KvPopBadge::KvPopBadge(bool visible, Gtk::Widget& child) : KvMotionBox(child), visible_(visible) {
  // A hidden badge has scale 0: it draws nothing but keeps its space in the layout.
  setFrame({1, 0, visible ? 1.0 : 0.0});
}

void KvPopBadge::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Starts from the scale on screen, so a reversal midway does not jump. From 0.4 to 1, a curve
  // value of 0.5 gives 0.7.
  const double from = frame().scale, to = visible ? 1.0 : 0.0;
  const Cubic curve = visible ? curves::overshoot : curves::accelerate;
  tween_.start(*this, motion::of(*this, KvMotion::ms(320)),
               [this, from, to, curve](double t) { setFrame({1, 0, from + (to - from) * curve.at(t)}); }, nullptr);
}

namespace {

// The connector between two steps: a hairline with a fill growing from the left.
class RailLine : public Gtk::DrawingArea {
 public:
  RailLine(std::function<double()> fill, std::function<KvColor(const KvColors&)> color)
      : fill_(std::move(fill)), color_(std::move(color)) {
    set_hexpand(true);
    set_size_request(12, -1);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColors& p = kv_style::paletteOf(*this);
    // The line is inset 6 px at both ends. Subtracting 0.5 centres its 1 px thickness: a height of
    // 21 puts it exactly on pixel row 10.
    const double w = get_allocated_width() - 12, y = get_allocated_height() / 2.0 - 0.5;
    if (w <= 0) return true;
    brand_paint::setColor(cr->cobj(), p.hairline);
    cr->rectangle(6, y, w, 1);
    cr->fill();
    const double f = std::clamp(fill_(), 0.0, 1.0);
    if (f > 0) {
      brand_paint::setColor(cr->cobj(), color_(p));
      cr->rectangle(6, y, w * f, 1);
      cr->fill();
    }
    return true;
  }

 private:
  std::function<double()> fill_;
  std::function<KvColor(const KvColors&)> color_;
};

}  // namespace

KvProgressRail::KvProgressRail(std::vector<std::string> labels, int current, double labelSize, KvInk lineColor)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), labels_(std::move(labels)), current_(current), labelSize_(labelSize),
      lineColor_(lineColor) {
  rebuild();
}

void KvProgressRail::setCurrent(int current) {
  const int before = current_;
  current_ = current;
  rebuild();
  // Only a step forward animates. Going from 1 to 3 fills the earlier connectors at once and grows
  // just the one leading into step 3.
  if (current > before && !motion::off(*this)) {
    value_ = 0;
    tween_.start(*this, KvMotion::ms(340), [this](double t) {
      value_ = t;
      for (auto* c : connectors_) c->queue_draw();
    }, nullptr);
  } else {
    // A tween still running from an earlier step would go on overwriting `value_`.
    tween_.stop();
    value_ = 1;
  }
}

void KvProgressRail::rebuild() {
  kvClear(*this);
  // These pointers refer to the children being replaced, so the list is emptied before a tick can
  // redraw through them.
  connectors_.clear();
  const int n = int(labels_.size());
  for (int i = 0; i < n; ++i) {
    // With four labels and current 2, the first two are green, the third is accent and heavier,
    // and the last is tertiary. A current past the end turns all of them green.
    const KvRole role = i < current_ ? KvRole::green : i == current_ ? KvRole::accent : KvRole::tertiary;
    auto* label = Gtk::make_managed<KvLabel>(labels_[size_t(i)],
                                             brand::kvSans(labelSize_, {role, i == current_ ? 600 : 400, 1.2}));
    pack_start(*label, false, false);
    if (i + 1 >= n) continue;
    const int next = i + 1;
    auto* line = Gtk::make_managed<RailLine>(
        [this, next] {
          // Read at draw time, so a tween tick needs only a redraw, not a rebuild.
          if (next < current_) return 1.0;
          if (next == current_) return motion_math::railLine(value_);
          return 0.0;
        },
        [this, next](const KvColors& p) {
          return next < current_ ? p.green : brand::resolve(lineColor_, p);
        });
    connectors_.push_back(line);
    pack_start(*line, true, true);
  }
  show_all_children();
}
