/*
 * Builds the widgets that show a video in lists: a rounded cover with statistics, a collaboration
 * tag, a full row, an icon-with-count button, and the bar announcing the daily coin. A row wraps
 * the cover in a fixed-size overlay that adds the watched share, then sets its text beside it. A
 * cover takes its picture from memory when it can, otherwise it loads it in a coroutine and
 * repaints when the result arrives. The coin bar follows a shared feed value, and one number
 * between 0 and 1 drives its requested height, its drawing and whether its child is visible.
 */
#include "app/video/video_cards.h"

#include <algorithm>
#include <cmath>

#include "app/video/nav.h"
#include "app/video/video_feed_state.h"
#include "runtime/easing.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/gestures.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_context.h"

namespace video {

namespace {

// White small print of the cover's strip: tabular figures.
TextStyle stripText() { return brand::kvTabular({KvColor::hex(0xFFFFFF), 11}); }

}  // namespace

// ---------------------------------------------------------------- cover

VideoCover::VideoCover(const VideoCard& card, double radius, bool showStats) : radius_(radius), showStats_(showStats) {
  get_style_context()->add_class("video-cover");
  const std::string url = card.cover.empty() ? std::string() : nav::videoResolve(card.cover);
  auto* canvas = Gtk::make_managed<KvCanvas>(
      -1, -1, [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors& p) { paint(cr, w, h, p); });
  canvas->set_hexpand(true);
  canvas->set_vexpand(true);
  canvas_ = canvas;
  add(*canvas);
  // A picture already in memory is taken here, so the first paint shows it without passing through
  // the loading look. Only a miss starts the coroutine, and a card with no cover address starts no
  // load.
  if (url.empty()) {
    look_ = Look::placeholder;
  } else if ((pixbuf_ = net_image::peek(url))) {
    look_ = Look::picture;
  } else {
    look_ = Look::loading;
    detach(fetch(url));
  }
  if (showStats) {
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 3);
    strip->get_style_context()->add_class("video-cover-strip");
    strip->set_valign(Gtk::ALIGN_END);
    strip->property_margin_start() = 6;
    strip->property_margin_end() = 6;
    strip->property_margin_top() = 14;
    strip->property_margin_bottom() = 4;
    strip->pack_start(*Gtk::make_managed<KvIcon>("play_circle", 13, KvColor::hex(0xFFFFFF), true), false, false);
    strip->pack_start(*Gtk::make_managed<KvLabel>(models::vCount(card.views), stripText()), false, false);
    strip->pack_start(*kvGap(4, false), false, false);
    strip->pack_start(*Gtk::make_managed<KvIcon>("subtitles", 13, KvColor::hex(0xFFFFFF), true), false, false);
    strip->pack_start(*Gtk::make_managed<KvLabel>(models::vCount(card.danmakuCount), stripText()), false, false);
    strip->pack_end(*Gtk::make_managed<KvLabel>(models::vDuration(card.durationMs), stripText()), false, false);
    add_overlay(*strip);
    // The strip lies over the picture but lets pointer events through, so a tap on the figures
    // reaches what lies below them.
    set_overlay_pass_through(*strip, true);
  }
  if (card.collab) {
    auto* badge = Gtk::make_managed<CollabTag>();
    badge->set_halign(Gtk::ALIGN_START);
    badge->set_valign(Gtk::ALIGN_START);
    badge->property_margin_start() = 6;
    badge->property_margin_top() = 6;
    add_overlay(*badge);
    set_overlay_pass_through(*badge, true);
  }
}

// Takes the address by value, because the coroutine outlives the constructor's local string. An
// empty result sets the failed look, which paints just the plain raised fill; the icon is kept for
// cards that have no cover at all.
Task<void> VideoCover::fetch(std::string url) {
  // The guard must be taken before the wait: the cover can be destroyed while the picture loads,
  // and after that no member, canvas_ included, may be touched.
  const WeakGuard alive = life_.guard();
  KvPixbuf pb = co_await net_image::load(net_image::kvNetImage(url));
  if (!alive) co_return;
  pixbuf_ = std::move(pb);
  look_ = pixbuf_ ? Look::picture : Look::failed;
  canvas_->queue_draw();
}

void VideoCover::paint(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors& p) {
  cairo_t* c = cr->cobj();
  // This clip stays in force to the end of the paint, so the fill, the picture and the shade all
  // share the rounded corners. The raised fill goes down first and is what shows while loading.
  brand_paint::roundedRect(c, 0, 0, w, h, radius_);
  cr->clip();
  brand_paint::setColor(c, p.raised);
  cr->paint();
  if (pixbuf_) {
    // Scaled once for its size, not at every paint of a scrolling list.
    const int scale = std::max(1, canvas_->get_scale_factor());
    // The picture is made in device pixels and drawn shrunk by the same factor, which keeps it
    // sharp on dense screens. At scale 2 a 148 by 84 cover gets a 296 by 168 picture drawn at one
    // half. The restore returns to logical units, which the shade below is measured in.
    cr->save();
    cr->scale(1.0 / scale, 1.0 / scale);
    cr->set_source(kv_picture::coverScaled(*canvas_, pixbuf_, std::max(1, w * scale), std::max(1, h * scale)), 0, 0);
    cr->paint();
    cr->restore();
  } else if (look_ == Look::placeholder) {
    // The icon font turns this name into a single glyph, so the text must stay exactly as the font
    // spells it.
    auto layout = canvas_->create_pango_layout("smart_display");
    Pango::FontDescription fd("Material Icons Outlined");
    // Absolute sizes are given in Pango units, hence the PANGO_SCALE factor. On a 148 by 84 cover
    // the glyph is 84 * 0.3 = 25.2 pixels.
    fd.set_absolute_size(std::min(w, h) * 0.3 * PANGO_SCALE);
    layout->set_font_description(fd);
    int lw = 0, lh = 0;
    layout->get_pixel_size(lw, lh);
    brand_paint::setColor(c, p.tertiary);
    cr->move_to((w - lw) / 2.0, (h - lh) / 2.0);
    layout->show_in_cairo_context(cr);
  }
  if (!showStats_) return;
  // The statistics strip reads on any picture over a shade from clear to 60 % black.
  const double shade = 36;
  auto grad = Cairo::LinearGradient::create(0, h - shade, 0, h);
  grad->add_color_stop_rgba(0, 0, 0, 0, 0);
  grad->add_color_stop_rgba(1, 0, 0, 0, 0.6);
  cr->set_source(grad);
  cr->rectangle(0, h - shade, w, shade);
  cr->fill();
}

// ---------------------------------------------------------------- tags

CollabTag::CollabTag() {
  get_style_context()->add_class("video-collab-tag");
  auto* label = Gtk::make_managed<KvLabel>("合作", brand::kvSans(11, {KvColor::hex(0xFFFFFF), std::nullopt, 1.3}));
  label->property_margin_start() = 5;
  label->property_margin_end() = 5;
  label->property_margin_top() = 1;
  label->property_margin_bottom() = 1;
  add(*label);
  // Connected ahead of the default handler, so the amber plate is painted first; returning false
  // lets the label then draw on top of it.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        brand_paint::roundedRect(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(), 4);
        brand_paint::setColor(cr->cobj(), kv_style::paletteOf(*this).amber);
        cr->fill();
        return false;
      },
      false);
  set_visible_window(false);
  show_all();
}

// ---------------------------------------------------------------- row tile

namespace {

// The cover with the watched share along its bottom edge.
class ProgressCover : public Gtk::Overlay {
 public:
  // With no share the bar is left out altogether, while a share of 0 still shows the dark track.
  // Values outside 0 to 1 are clamped, so the fill cannot run past the cover.
  ProgressCover(const VideoCard& card, std::optional<double> share) {
    set_size_request(148, 84);
    set_hexpand(false);  // the cover keeps its width in a wide row; the text takes the rest
    add(*Gtk::make_managed<VideoCover>(card, 8, true));
    if (!share) return;
    const double v = std::clamp(*share, 0.0, 1.0);
    auto* bar = Gtk::make_managed<KvCanvas>(-1, 3, [v](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                       const KvColors& p) {
      cairo_t* c = cr->cobj();
      // The cover's own outline: only its bottom corners reach the bar.
      brand_paint::roundedRect(c, 0, h - 84.0, w, 84.0, 8);
      cr->clip();
      brand_paint::setColor(c, KvColor::hex(0x000000), 0.26);
      cr->paint();
      brand_paint::setColor(c, p.accent);
      // The accent part grows from the left: a share of 0.25 on a cover 148 wide fills 37 pixels.
      cr->rectangle(0, 0, w * v, h);
      cr->fill();
    });
    bar->set_valign(Gtk::ALIGN_END);
    add_overlay(*bar);
    set_overlay_pass_through(*bar, true);
  }
};

}  // namespace

VideoRowTile::VideoRowTile(const PageContext& ctx, const VideoCard& card, VideoRowTileOpts o) {
  get_style_context()->add_class("video-row-tile");
  if (o.progress) progress_ = std::clamp(*o.progress, 0.0, 1.0);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->property_margin_start() = 18;
  row->property_margin_end() = 18;
  row->property_margin_top() = 8;
  row->property_margin_bottom() = 8;
  row->pack_start(*Gtk::make_managed<ProgressCover>(card, o.progress), false, false);

  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The text column is at least as tall as the cover. The empty expanding box packed after the
  // title takes the spare height, which holds the title at the top and the small lines at the
  // bottom.
  text->set_size_request(-1, 84);
  auto* title = Gtk::make_managed<KvLabel>(card.invalid ? "视频已失效" : card.title,
                                           brand::kvSans(13, {KvRole::ink, std::nullopt, 1.3}));
  title->lines(2).align(0);
  text->pack_start(*title, false, false);
  text->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
  const TextStyle small = brand::kvSans(12, {KvRole::secondary});
  if (card.uploader)
    text->pack_start(Gtk::make_managed<KvLabel>(card.uploader->name, small)->oneLine().align(0), false, false);
  const std::string second =
      o.subtitle ? *o.subtitle : models::vCount(card.views) + " 播放 · " + models::vAgo(card.publishedAt);
  text->pack_start(Gtk::make_managed<KvLabel>(second, small)->oneLine().align(0), false, false);
  row->pack_start(*text, true, true);
  if (o.trailing) row->pack_start(*o.trailing, false, false);
  add(*row);

  // An invalid card gets no tap action, even if the caller passed one, though a long press given
  // below still works. The default action captures the context and video id by value, since the
  // constructor's arguments are gone by the time of a tap.
  if (!card.invalid) {
    if (o.onTap) {
      setOnTap(std::move(o.onTap));
    } else {
      setOnTap([ctx, vid = card.vid] { detach(nav::openVideo(ctx, vid)); });
    }
  } else {
    setOnTap(nullptr);
  }
  if (o.onLongPress) gestures::onLongPress(*this, std::move(o.onLongPress));
  show_all();
}

// ---------------------------------------------------------------- daily coin

DailyCoinBar::DailyCoinBar(std::function<void()> onRules) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("video-daily-coin");
  auto* tap = Gtk::make_managed<KvTap>(std::move(onRules));
  tap->get_style_context()->add_class("video-daily-coin-bar");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->property_margin_start() = 12;
  row->property_margin_end() = 12;
  row->property_margin_top() = 8;
  row->property_margin_bottom() = 8;
  row->pack_start(*Gtk::make_managed<KvIcon>("monetization_on", 17, KvRole::amber, true), false, false);
  line_ = Gtk::make_managed<KvLabel>("", brand::kvSans(12, {KvRole::ink}));
  line_->oneLine().align(0);
  row->pack_start(*line_, true, true);
  row->pack_end(*Gtk::make_managed<KvLabel>("看规则", brand::kvSans(12, {KvRole::secondary})), false, false);
  tap->add(*row);
  kv_style::setLocalCss(*tap, "background-color: " + kv_style::paletteOf(*this).amber.withAlpha(0.10).css() +
                                  "; border-radius: 8px;");
  // The margins sit on the inner box rather than on the bar, so they count in its preferred height
  // and shrink away with it when the bar closes.
  inner_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  inner_->property_margin_start() = 18;
  inner_->property_margin_end() = 18;
  inner_->property_margin_top() = 6;
  inner_->pack_start(*tap, false, false);
  pack_start(*inner_, false, false);
  inner_->show_all();
  // Later changes of the shared value animate, while the call below sets the starting state at
  // once. The subscription captures this object, which is why the destructor has to disconnect it.
  conn_ = feed::dailyCoin().listen([this] { sync(true); });
  sync(false);
}

DailyCoinBar::~DailyCoinBar() { conn_.disconnect(); }

std::string DailyCoinBar::text() const { return feed::dailyCoin().value() ? std::string(line_->get_text()) : ""; }

// Brings the text and the opening in line with the shared coin value. When the value goes away the
// old text is left in place, so the line stays readable while the bar closes.
void DailyCoinBar::sync(bool animate) {
  const auto& coin = feed::dailyCoin().value();
  if (coin) {
    // Any claim shows the line, granted or not.
    line_->set_markup("今天的 <b>1</b> 枚硬币已到账 · 余额 <b>" + std::to_string(coin->coins) + "</b>");
  }
  const double target = coin ? 1 : 0;
  // Nothing more to do if the bar is already at this target or on its way there. A changed balance
  // on an open bar therefore only rewrites the text and does not restart the motion.
  if (target == target_ && (tween_.running() || share_ == target)) return;
  target_ = target;
  // Starting from the present share keeps a reversal smooth: a bar caught closing at 0.6 opens
  // again from 0.6, not from 0.
  const double from = share_;
  const auto ms = motion::of(*this, KvMotion::ms(220));
  // A bar that is not on screen, or a motion length of zero, jumps straight to the end. The tween
  // is stopped first, or its next step would overwrite the share.
  if (!animate || ms.count() == 0 || !get_mapped()) {
    tween_.stop();
    share_ = target;
    inner_->set_child_visible(share_ > 0);
    queue_resize();
    return;
  }
  // The child has to be visible before the first step, otherwise an opening bar would grow with
  // nothing in it.
  inner_->set_child_visible(true);
  static const Cubic curve{0.2, 0.8, 0.2, 1.0};
  tween_.start(
      *this, ms,
      [this, from, target](double t) {
        share_ = from + (target - from) * curve.at(t);
        queue_resize();
      },
      // Closed, it takes no clicks meant for the row below.
      [this] { inner_->set_child_visible(share_ > 0); });
}

// Closed, the bar keeps one pixel: a list that starts with it holds its top at the bar, so
// the bar opening shows instead of pushing the rows below out of view.
void DailyCoinBar::get_preferred_height_vfunc(int& min, int& nat) const {
  int m = 0, n = 0;
  inner_->get_preferred_height(m, n);
  // The child's natural height times the share, rounded: 41 pixels at a share of 0.5 give 20.5, so
  // 21. Minimum and natural are equal, so a parent cannot squeeze the bar below the animated
  // height.
  min = nat = std::max(1, static_cast<int>(std::lround(n * share_)));
}

// Same rule as the plain height request. GTK may ask either one, so the two must scale alike or
// the bar would jump while it moves.
void DailyCoinBar::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  int m = 0, n = 0;
  inner_->get_preferred_height_for_width(width, m, n);
  min = nat = std::max(1, static_cast<int>(std::lround(n * share_)));
}

// The child always receives its full height, even when the bar itself was given less. It is thus
// uncovered from the top down rather than squashed, and the clip in on_draw cuts off what hangs
// below.
void DailyCoinBar::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  int m = 0, n = 0;
  inner_->get_preferred_height_for_width(a.get_width(), m, n);
  Gtk::Allocation child(a.get_x(), a.get_y(), a.get_width(), std::max(m, n));
  inner_->size_allocate(child);
}

bool DailyCoinBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (share_ <= 0) return true;
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  // The bar only: the box's own drawing would measure itself against the shorter height.
  propagate_draw(*inner_, cr);
  return true;
}

// ---------------------------------------------------------------- icon and count

namespace {
TextStyle countStyle(bool active) {
  return brand::kvTabular({active ? KvInk(KvRole::accent) : KvInk(KvRole::secondary), 12,
                           active ? std::optional<int>(600) : std::optional<int>(400)});
}
}  // namespace

// A given overlay widget becomes the base of the icon's box, with the glyph laid above it and
// letting pointer events through to it. Without one the glyph itself is the base.
IconCount::IconCount(const std::string& icon, bool active, int64_t count, bool mirrored, Gtk::Widget* overlay)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  get_style_context()->add_class("video-icon-count");
  auto* box = Gtk::make_managed<Gtk::Overlay>();
  box->set_size_request(40, 30);
  glyph_ = Gtk::make_managed<KvIcon>(icon, 22, active ? KvRole::accent : KvRole::secondary);
  if (mirrored) {
    // GTK 3 CSS cannot flip: draw the glyph mirrored ourselves.
    glyph_->signal_draw().connect(
        [glyph = glyph_](const Cairo::RefPtr<Cairo::Context>& cr) {
          // Moves the origin to the right edge and then flips the x axis, so a point at x lands at
          // width - x: in a glyph 40 wide, 10 becomes 30. Returning false lets the icon's own
          // drawing follow in the flipped space.
          cr->translate(glyph->get_allocated_width(), 0);
          cr->scale(-1, 1);
          return false;
        },
        false);
  }
  if (overlay) {
    box->add(*overlay);
    box->add_overlay(*glyph_);
    box->set_overlay_pass_through(*glyph_, true);
  } else {
    box->add(*glyph_);
  }
  pack_start(*box, false, false);
  count_ = Gtk::make_managed<KvLabel>(models::vCount(count), countStyle(active));
  pack_start(*count_, false, false);
  show_all();
}

// Updates the existing glyph and label in place. The style goes with the state, because an active
// count is heavier as well as accent coloured.
void IconCount::set(const std::string& icon, bool active, int64_t count) {
  glyph_->setIcon(icon);
  glyph_->setColor(active ? KvRole::accent : KvRole::secondary);
  count_->setStyle(countStyle(active));
  count_->set_text(models::vCount(count));
}

// Both icon names are kept, so that a later set() can swap between them from the active flag
// alone. The label is not drawn; it becomes the accessible name.
VideoActionButton::VideoActionButton(const std::string& icon, const std::string& activeIcon, bool active, int64_t count,
                                     std::function<void()> onTap, const std::string& label, bool mirrored)
    : KvTap(std::move(onTap)), icon_(icon), activeIcon_(activeIcon) {
  get_style_context()->add_class("video-action-button");
  body_ = Gtk::make_managed<IconCount>(active ? activeIcon : icon, active, count, mirrored);
  body_->property_margin_top() = 2;
  body_->property_margin_bottom() = 2;
  add(*body_);
  get_accessible()->set_name(label);
  show_all();
}

void VideoActionButton::set(bool active, int64_t count) { body_->set(active ? activeIcon_ : icon_, active, count); }

}  // namespace video
