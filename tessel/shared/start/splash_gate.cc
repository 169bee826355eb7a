/*
 * Builds and switches the pages of the splash: a brand page of night gradient, tile and texts, or
 * an operational page with the stored picture, caption and skip button, and finally the child. The
 * widgets are built here, while SplashGateState decides when to move on. Taps call its finish(),
 * its timers do the same, and each changed signal leads to redraw(), which picks the page from
 * done() and operational(). The tap callbacks hold the state weakly, so the widgets do not keep it
 * alive. Each splash page is made once; afterwards only the skip label is updated.
 */
#include "shared/start/splash_gate.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion.h"

namespace {

constexpr KvColor kNight = KvColor::hex(0x0B0E14);
constexpr KvColor kGlow = KvColor::hex(0x1A2338);
constexpr KvColor kWhite = KvColor::hex(0xFFFFFF);
constexpr auto kIntro = std::chrono::milliseconds(700);
constexpr auto kFade = 450;

void fill(const Cairo::RefPtr<Cairo::Context>& cr, KvColor c, double opacity = 1) {
  brand_paint::setColor(cr->cobj(), c, opacity);
}

// The column of the brand splash: free space above and below the block in the ratio 3 : 4,
// the footer 26 px above the bottom edge.
class SplashColumn : public KvPlacingBox {
 public:
  SplashColumn(Gtk::Widget& block, Gtk::Widget& footer) : block_(block), footer_(footer) {
    set_orientation(Gtk::ORIENTATION_VERTICAL);
    pack_start(block_, false, false);
    pack_start(footer_, false, false);
  }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override {
    // The base handler is not called, so the box records its own allocation here and places both
    // children itself.
    set_allocation(a);
    int bm = 0, bh = 0, fm = 0, fh = 0, wm = 0, wn = 0;
    block_.get_preferred_width(wm, wn);
    // The block gets its natural width, capped at the box, and its height is asked for at that
    // very width because wrapped text grows taller when narrower.
    block_.get_preferred_height_for_width(std::min(wn, a.get_width()), bm, bh);
    footer_.get_preferred_height(fm, fh);
    const int footerTop = a.get_height() - 26 - fh;
    // With a height of 800, a footer of 14 and a block of 340, footerTop is 760 and free is 420,
    // which gives 180 above the block and 240 below. A block taller than footerTop leaves free at
    // 0 and starts at the top edge.
    const int free = std::max(0, footerTop - bh);
    Gtk::Allocation b(a.get_x() + (a.get_width() - std::min(wn, a.get_width())) / 2, a.get_y() + free * 3 / 7,
                      std::min(wn, a.get_width()), bh);
    block_.size_allocate(b);
    int fwm = 0, fwn = 0;
    footer_.get_preferred_width(fwm, fwn);
    Gtk::Allocation f(a.get_x() + (a.get_width() - fwn) / 2, a.get_y() + footerTop, fwn, fh);
    footer_.size_allocate(f);
  }

 private:
  Gtk::Widget& block_;
  Gtk::Widget& footer_;
};

// The full-screen night gradient: #1A2338 at a centre 10 % of the height above the middle,
// #0B0E14 at 1.2 × the shorter side.
Gtk::Widget* nightSky() {
  return Gtk::make_managed<KvCanvas>(1, 1, [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors&) {
    fill(cr, kNight);
    cr->paint();
    // On a 400 × 800 area the centre is (200, 320) and the radius 480. Beyond the radius the last
    // colour stop carries on, so the corners have the plain night colour.
    const double cx = w / 2.0, cy = h / 2.0 - h * 0.10, r = 1.2 * std::min(w, h);
    auto g = Cairo::RadialGradient::create(cx, cy, 0, cx, cy, r);
    g->add_color_stop_rgb(0, kGlow.red(), kGlow.green(), kGlow.blue());
    g->add_color_stop_rgb(1, kNight.red(), kNight.green(), kNight.blue());
    cr->set_source(g);
    cr->paint();
  });
}

// The 96 px tile with its orange gradient and soft shadow. A drawing area paints only inside
// its own box, so the box leaves room for the shadow beside and below the tile.
class BrandTile : public Gtk::DrawingArea {
 public:
  static constexpr int kSide = 96;
  static constexpr int kRoom = 20;  // beside and below the tile
  BrandTile() { set_size_request(kSide + 2 * kRoom, kSide + kRoom); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    cr->translate(kRoom, 0);
    // Shadow: #FF5A1F at 35 %, 10 px down, blurred over about 36 px.
    constexpr int kSteps = 12;
    // Twelve stacked translucent rectangles imitate the blur, the largest first; where they all
    // overlap the shade adds up to a little under 35 %. The largest, with spread 18, runs from -9
    // to 105 across and from 1 to 115 down, so it fits in the 20 px of room.
    for (int i = kSteps; i >= 1; --i) {
      const double spread = 18.0 * i / kSteps;
      brand_paint::roundedRect(c, -spread / 2, 10 - spread / 2, kSide + spread, kSide + spread, 26 + spread / 2);
      brand_paint::setColor(c, KvColor::hex(0xFF5A1F), 0.35 / kSteps);
      cairo_fill(c);
    }
    brand_paint::roundedRect(c, 0, 0, kSide, kSide, 26);
    auto g = Cairo::LinearGradient::create(0, 0, kSide, kSide);
    g->add_color_stop_rgb(0, 1.0, 0x7A / 255.0, 0x45 / 255.0);
    g->add_color_stop_rgb(1, 1.0, 0x5A / 255.0, 0x1F / 255.0);
    cr->set_source(g);
    cairo_fill(c);
    return true;
  }
};

Gtk::Widget* brandTile() {
  auto* glyph = Gtk::make_managed<KvIcon>("thumb_up", 52, KvInk(kWhite));
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_START);
  // The tile touches the top of its box, so the glyph hangs from the top as well: 22 px puts its
  // middle at 48, the tile's own middle. Centring it vertically in the 116 px box would put it at
  // 58.
  glyph->set_margin_top((BrandTile::kSide - 52) / 2);
  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  stack->add(*Gtk::make_managed<BrandTile>());
  stack->add_overlay(*glyph);
  // Keeps the stack at its natural width. Stretched, the tile would stay 20 px from the left edge
  // while the glyph moved to the new centre.
  stack->set_halign(Gtk::ALIGN_CENTER);
  return stack;
}

KvLabel* line(const std::string& text, double size, KvColor color, std::optional<int> weight = {}) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {KvInk(color), weight, {}}));
  l->set_xalign(0.5);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_line_wrap(true);
  return l;
}

Gtk::Widget* brandSplash(const SplashGateState& s, std::function<void()> onTap) {
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  block->pack_start(*brandTile(), false, false);
  auto* word = Gtk::make_managed<KvLabel>("Corvane", [] {
    TextStyle t = brand::kvSans(34, {KvInk(KvColor::hex(0xF2F5FB)), 800, {}});
    t.letterSpacing = 6;
    return t;
  }());
  word->set_xalign(0.5);
  // The tile's box already reaches 20 px below the tile, so 2 px here make a visible gap of 22.
  word->set_margin_top(22 - BrandTile::kRoom);
  block->pack_start(*word, false, false);
  auto* slogan = line(s.copy().slogan, 16, KvColor::hex(0xFFB84D), 600);
  slogan->set_margin_top(10);
  block->pack_start(*slogan, false, false);
  auto* tagline = line(s.tagline(), 13, KvColor::hex(0x8B95AC));
  tagline->set_margin_top(8);
  block->pack_start(*tagline, false, false);
  // 700 ms: fades in (ease-out) while growing from 82 % (ease-out cubic).
  static constexpr Cubic kEaseOut{0.0, 0.0, 0.58, 1.0};
  auto* intro = Gtk::make_managed<KvEntrance>(
      *block, kIntro,
      [](double ms) {
        // Clamped so that later frames hold the end pose. Halfway, at 350 ms, easeOutCubic gives
        // 0.875 and the scale is about 0.98.
        const double t = std::clamp(ms / double(kIntro.count()), 0.0, 1.0);
        motion_math::Frame f;
        f.opacity = kEaseOut.at(t);
        f.scale = 0.82 + 0.18 * curves::easeOutCubic(t);
        return f;
      },
      !KvMotion::off());
  auto* footer = line("群众帮群众 · 账目为证", 12, KvColor::hex(0x5A6478));
  auto* column = Gtk::make_managed<SplashColumn>(*intro, *footer);
  auto* layers = Gtk::make_managed<Gtk::Overlay>();
  layers->add(*nightSky());
  layers->add_overlay(*column);
  // The whole brand splash is one tap target.
  auto* tap = Gtk::make_managed<Gtk::EventBox>();
  tap->get_style_context()->add_class("kv-brand-splash");
  tap->add(*layers);
  tap->signal_button_release_event().connect([onTap](GdkEventButton*) {
    onTap();
    return true;
  });
  tap->show_all();
  return tap;
}

// The stored picture, centred and scaled down to fit (never up).
class SplashPicture : public Gtk::DrawingArea {
 public:
  explicit SplashPicture(const std::string& bytes) {
    try {
      auto loader = Gdk::PixbufLoader::create();
      loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
      loader->close();
      // Reached only when the whole picture was accepted; after an error pixbuf_ stays null and
      // on_draw() shows the plain night colour.
      pixbuf_ = loader->get_pixbuf();
    } catch (const Glib::Error& e) {
      g_debug("splash: the stored picture does not decode: %s", e.what().c_str());
    }
  }
  bool decoded() const { return bool(pixbuf_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    fill(cr, kNight);
    cr->paint();
    if (!pixbuf_) return true;
    const double w = get_allocated_width(), h = get_allocated_height();
    const double pw = pixbuf_->get_width(), ph = pixbuf_->get_height();
    // An 800 × 1200 picture in a 400 × 800 area gives k = 0.5, drawn as 400 × 600 with 100 px
    // above and below; a picture smaller than the area keeps k = 1.
    const double k = std::min({1.0, w / pw, h / ph});
    cr->save();
    // Moved before scaling, so the offset counts in widget pixels.
    cr->translate((w - pw * k) / 2, (h - ph * k) / 2);
    cr->scale(k, k);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
    cr->paint();
    cr->restore();
    return true;
  }

 private:
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

// The bottom panel over a shade from transparent to #CC000000: the title and the subtitle.
class CaptionPanel : public Gtk::Box {
 public:
  CaptionPanel(const std::string& title, const std::string& subtitle) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // The margins belong to the inner box, so the panel's shade also covers them and starts 48 px
    // above the first line.
    box->set_margin_start(24);
    box->set_margin_top(48);
    box->set_margin_end(24);
    box->set_margin_bottom(56);
    if (!title.empty()) {
      auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(24, {KvInk(kWhite), 800, {}}));
      t->set_line_wrap(true);
      box->pack_start(*t, false, false);
    }
    if (!subtitle.empty()) {
      auto* s = Gtk::make_managed<KvLabel>(subtitle, brand::kvSans(14, {KvInk(kWhite.withAlpha(0.7))}));
      s->set_line_wrap(true);
      s->set_margin_top(6);
      box->pack_start(*s, false, false);
    }
    pack_start(*box, false, false);
    set_valign(Gtk::ALIGN_END);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    auto g = Cairo::LinearGradient::create(0, 0, 0, get_allocated_height());
    g->add_color_stop_rgba(0, 0, 0, 0, 0);
    g->add_color_stop_rgba(1, 0, 0, 0, 0xCC / 255.0);
    cr->set_source(g);
    cr->paint();
    // Children are drawn after the shade; the other way round it would darken the text.
    return Gtk::Box::on_draw(cr);
  }
};

Gtk::Widget* operationalSplash(const SplashGateState& s, Gtk::Label*& skip, std::function<void()> onSkip) {
  // The caller must have seen operational() true, as the image is dereferenced here.
  auto* picture = Gtk::make_managed<SplashPicture>(*s.image());
  auto* layers = Gtk::make_managed<Gtk::Overlay>();
  layers->get_style_context()->add_class("kv-operational-splash");
  layers->add(*picture);
  if (!s.title().empty() || !s.subtitle().empty()) layers->add_overlay(*Gtk::make_managed<CaptionPanel>(s.title(), s.subtitle()));
  auto* button = Gtk::make_managed<KvTap>(std::move(onSkip));
  button->get_style_context()->add_class("kv-splash-skip");
  kv_style::setLocalCss(*button, "background-color: " + KvColor::hex(0x000000).withAlpha(0.45).css() +
                                     "; border-radius: 999px;");
  skip = Gtk::make_managed<KvLabel>(s.skipLabel(), brand::kvSans(13, {KvInk(kWhite), 500, {}}));
  skip->set_margin_start(14);
  skip->set_margin_end(14);
  skip->set_margin_top(6);
  skip->set_margin_bottom(6);
  button->add(*skip);
  button->set_halign(Gtk::ALIGN_END);
  button->set_valign(Gtk::ALIGN_START);
  button->set_margin_top(12);
  button->set_margin_end(16);
  layers->add_overlay(*button);
  auto* mark = Gtk::make_managed<KvLabel>("Corvane · 群众帮群众", brand::kvSans(11, {KvInk(kWhite.withAlpha(0.38))}));
  mark->set_halign(Gtk::ALIGN_CENTER);
  mark->set_valign(Gtk::ALIGN_END);
  mark->set_margin_bottom(14);
  layers->add_overlay(*mark);
  layers->set_overlay_pass_through(*mark, true);
  // A GtkStack switches only to a child that is itself visible, so the page is shown before it is
  // returned.
  layers->show_all();
  return layers;
}

}  // namespace

SplashGate::SplashGate(std::shared_ptr<SplashGateState> state, Builder child)
    : GateStack(std::move(child)), state_(std::move(state)) {
  get_style_context()->add_class("kv-splash-gate");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(kFade);
  std::weak_ptr<SplashGateState> weak = state_;
  add(*brandSplash(*state_, [weak] {
        if (auto s = weak.lock()) s->finish();
      }),
      "brand");
  // Connected before start(), which emits changed at once when it finds a usable stored splash.
  // The redraw() after it covers a state that was already done or operational.
  state_->changed.connect(sigc::mem_fun(*this, &SplashGate::redraw));
  state_->start();
  redraw();
}

// Others may still share the state; once it is unmounted, later finish() and tick() calls return
// without effect.
SplashGate::~SplashGate() { state_->unmount(); }

void SplashGate::redraw() {
  if (state_->done()) {
    showChild();
    return;
  }
  if (!state_->operational()) return;
  if (operational_ == nullptr) {
    std::weak_ptr<SplashGateState> weak = state_;
    operational_ = operationalSplash(*state_, skip_, [weak] {
      if (auto s = weak.lock()) s->finish();
    });
    add(*operational_, "operational");
    set_visible_child(*operational_);
  }
  skip_->set_text(state_->skipLabel());
}
