/*
 * Builds a scrolling row of channel pills and slides an ink highlight to the selected one. The
 * selection is fixed at construction: a tap only reports its key through onSelect, and a new strip
 * carries on from the rectangle passed as `from`. Each layout schedules measure(), which finds the
 * selected pill's box, reports it and starts the slide. The tween moves drawn_, which the row
 * paints beneath the pills; until drawn_ has a value, the selected pill fills itself.
 */
#include "app/orders/channel_strip.h"

#include <glibmm/main.h>

#include "runtime/easing.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion.h"
#include "shared/start/channel_grid.h"

namespace {
constexpr int kGap = 7;
constexpr Cubic kSlide{0.2, 0.8, 0.2, 1.0};

// A radius of half the height makes both ends full half circles.
void stadium(cairo_t* cr, const brand::Rect& r) { brand_paint::roundedRect(cr, r.x, r.y, r.w, r.h, r.h / 2); }

brand::Rect lerp(const brand::Rect& a, const brand::Rect& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t, a.h + (b.h - a.h) * t};
}
}  // namespace

// The pill row; paints the highlight under the pills.
class ChannelStrip::Row : public Gtk::Box {
 public:
  explicit Row(ChannelStrip& strip) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), strip_(strip) {}

 protected:
  // The highlight is painted before the base class draws the children, so the pills' text lands on
  // top of it.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (const auto& r = strip_.drawn()) {
      brand_paint::setColor(cr->cobj(), kv_style::paletteOf(*this).ink);
      stadium(cr->cobj(), *r);
      cairo_fill(cr->cobj());
    }
    return Gtk::Box::on_draw(cr);
  }

 private:
  ChannelStrip& strip_;
};

// One pill: channel badge, label and count; draws its own fill and outline, since the
// strip's highlight must show through a selected pill.
class ChannelStrip::PillButton : public Gtk::Button {
 public:
  PillButton(const Pill& pill, bool selected, std::function<void()> onTap) : key_(pill.key), selected_(selected) {
    set_relief(Gtk::RELIEF_NONE);
    set_margin_end(kGap);
    get_style_context()->add_class("channel-pill");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 5);
    box->set_margin_start(10);
    box->set_margin_end(10);
    box->set_margin_top(5);
    box->set_margin_bottom(5);
    if (key_) {
      // A key with no known channel still gets a badge, with an empty glyph.
      const KvChannel* c = channels::channelOf(*key_);
      badge_ = Gtk::make_managed<KvLabel>(c != nullptr ? c->glyph : std::string(), brand::kvDisplay(11, KvRole::ink, 1.0));
      badge_->set_size_request(18, 18);
      badge_->set_valign(Gtk::ALIGN_CENTER);
      box->pack_start(*badge_, false, false);
    }
    label_ = Gtk::make_managed<KvLabel>(pill.label, brand::kvSans(13, {KvRole::ink, 600, {}}));
    box->pack_start(*label_, false, false);
    // Only an absent count is left out; a count of 0 is shown.
    if (pill.count) {
      count_ = Gtk::make_managed<KvLabel>(std::to_string(*pill.count), brand::kvFigure(12, {KvRole::secondary}));
      box->pack_start(*count_, false, false);
    }
    add(*box);
    signal_clicked().connect(std::move(onTap));
  }

  const std::optional<std::string>& key() const { return key_; }

  // Text colours follow selected_ and not `on`, since a selected pill has ink behind it either
  // way. `on` only tells on_draw() whether the row supplies that ink or the pill must paint its
  // own.
  void setHighlighted(bool on) {
    highlighted_ = on;
    const bool inverted = selected_;
    label_->setStyle(brand::kvSans(13, {inverted ? KvRole::page : KvRole::ink, 600, {}}));
    if (count_) count_->setStyle(brand::kvFigure(12, {inverted ? KvRole::page : KvRole::secondary}));
    if (count_) count_->set_opacity(inverted ? 0.7 : 1);
    if (badge_) {
      const KvInk glyphInk = inverted ? KvInk(KvRole::page) : KvInk(channels::channelColor(*this, *key_));
      badge_->setStyle(brand::kvDisplay(11, glyphInk, 1.0));
    }
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& p = kv_style::paletteOf(*this);
    cairo_t* c = cr->cobj();
    // The half-pixel inset centres the 1 px line on the pixel grid: at width 80 the path runs from
    // 0.5 to 79.5 and the stroke covers exactly 0 to 80.
    const brand::Rect r{0.5, 0.5, get_allocated_width() - 1.0, get_allocated_height() - 1.0};
    // A selected pill with the highlight on matches neither branch and paints no background, which
    // lets the row's ink show through.
    if (selected_ && !highlighted_) {
      brand_paint::setColor(c, p.ink);
      stadium(c, r);
      cairo_fill_preserve(c);
      cairo_set_line_width(c, 1);
      cairo_stroke(c);
    } else if (!selected_) {
      brand_paint::setColor(c, p.hairline);
      stadium(c, r);
      cairo_set_line_width(c, 1);
      cairo_stroke(c);
    }
    if (badge_ != nullptr) {
      int bx = 0, by = 0;
      // The badge's position is needed in the button's own coordinates. Its tint is painted before
      // the child is drawn, so the glyph stays on top.
      if (badge_->translate_coordinates(*this, 0, 0, bx, by)) {
        brand_paint::setColor(c, channels::channelColor(*this, *key_), selected_ ? 0.35 : 0.16);
        brand_paint::roundedRect(c, bx, by, badge_->get_allocated_width(), badge_->get_allocated_height(), 4);
        cairo_fill(c);
      }
    }
    // Draws the child directly and skips Gtk::Button's own drawing, which would add the theme's
    // background and frame.
    propagate_draw(*get_child(), cr);
    return true;
  }

 private:
  std::optional<std::string> key_;
  bool selected_;
  bool highlighted_ = false;
  KvLabel* badge_ = nullptr;
  KvLabel* label_ = nullptr;
  KvLabel* count_ = nullptr;
};

ChannelStrip::ChannelStrip(std::vector<Pill> pills, std::optional<std::string> selected,
                           std::optional<brand::Rect> from, std::function<void(std::optional<std::string>)> onSelect)
    : selected_(std::move(selected)), drawn_(from) {
  get_style_context()->add_class("channel-strip");
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  row_ = Gtk::make_managed<Row>(*this);
  row_->set_margin_start(12);
  row_->set_margin_top(8);
  for (const auto& pill : pills) {
    // Two empty optionals compare equal, so no selection marks the pill without a key.
    const bool on = pill.key == selected_;
    auto* b = Gtk::make_managed<PillButton>(pill, on, [onSelect, key = pill.key] { onSelect(key); });
    if (on) selectedPill_ = b;
    pills_.push_back(b);
    row_->pack_start(*b, false, false);
  }
  add(*row_);
  // With `from` given, drawn_ is already set, so the selected pill starts out transparent over the
  // inherited highlight.
  restyle();
  // Measured once each layout has reached the screen.
  row_->signal_size_allocate().connect([this](Gtk::Allocation&) { measure_.schedule(); });
}

ChannelStrip::~ChannelStrip() = default;

void ChannelStrip::restyle() {
  for (auto* p : pills_) p->setHighlighted(drawn_.has_value());
}

void ChannelStrip::measure() {
  // If the selected key matched no pill, there is nothing to measure and no highlight appears.
  if (!get_mapped() || selectedPill_ == nullptr) return;
  int x = 0, y = 0;
  if (!selectedPill_->translate_coordinates(*row_, 0, 0, x, y)) return;
  const int w = selectedPill_->get_allocated_width(), h = selectedPill_->get_allocated_height();
  // GTK reports 1 by 1 for a widget that has not been laid out; a later allocation schedules
  // another measurement.
  if (w <= 1 || h <= 1) return;
  const brand::Rect rect{double(x), double(y), double(w), double(h)};
  // Repeated layouts with the same box stop here, so they neither restart a running slide nor call
  // onMeasured again.
  if (highlight_ == rect) return;
  highlight_ = rect;
  if (onMeasured) onMeasured(rect);
  // Starts from wherever the highlight is drawn now, even in the middle of a slide. With nothing
  // drawn yet, start equals the target and the highlight simply appears in place.
  const brand::Rect start = drawn_.value_or(rect);
  drawn_ = start;
  restyle();
  slide_.start(*row_, motion::of(*row_, KvMotion::ms(220)),
               [this, start, rect](double t) {
                 // For example, from x 0, width 50 to x 100, width 80, an eased value of 0.5 gives
                 // x 50, width 65.
                 drawn_ = lerp(start, rect, kSlide.at(t));
                 row_->queue_draw();
               },
               [this] { row_->queue_draw(); });
}
