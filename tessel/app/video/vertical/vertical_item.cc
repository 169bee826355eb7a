/*
 * Draws one page of the vertical feed, the card that closes the feed, and a page listing the
 * videos of one tag. A page's constructor lays down fixed layers and gestures once; build() then
 * reads the page's slot and card from the shared feed state and fills those layers. Gestures do
 * not change the feed state themselves: they call the callbacks in actions_. Player ticks redraw
 * just the progress bar, while a drag on the bar keeps its own value until it ends in one seek.
 * Timers, the player listener and heart animations hold a pointer to the page, so the destructor
 * stops them.
 */
#include "app/video/vertical/vertical_item.h"

#include <algorithm>
#include <cmath>

#include "app/video/nav.h"
#include "app/video/video_feed.h"
#include "app/video/widgets/shop_card.h"
#include "runtime/channel.h"
#include "runtime/timer.h"
#include "runtime/video_player.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion_math.h"
#include "shared/kit/net_image.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/video_surface.h"
#include "shared/kit/wrap_box.h"

namespace video {

using page_kit::make;

namespace {

constexpr KvColor kWhite = KvColor::hex(0xFFFFFF);
constexpr KvColor kAmber = KvColor::hex(0xFFB300);

// Takes alpha as 0..1 and rounds it to a byte: 0.54 * 255 = 137.7 becomes 138. A value outside
// 0..1 would not fit the byte, so callers must stay in range.
KvColor white(double alpha) { return KvColor::hex(0xFFFFFF, static_cast<uint8_t>(std::lround(alpha * 255))); }

// White text over moving pictures needs the dark shadow to stay legible on bright frames; its
// alpha of 153 out of 255 is 60 %.
TextStyle shadowed(double size, std::optional<int> weight = std::nullopt, double blur = 4) {
  TextStyle t;
  t.size = size;
  t.weight = weight;
  t.color = kWhite;
  t.shadows = {KvShadow{KvColor::hex(0x000000, 153), 0, 1, blur}};
  return t;
}

// Decorative layers let clicks through to the page.
void passThrough(Gtk::Widget& w, Gtk::Overlay& o) { o.set_overlay_pass_through(w, true); }

// Cairo takes channels as 0..1. Dividing by 255.0 keeps the fraction, where an integer division
// would turn each channel below 255 into 0.
void setRgb(const Cairo::RefPtr<Cairo::Context>& cr, KvColor c) {
  cr->set_source_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// A Material icon by name through the icon font, optionally flipped, with a soft shadow.
void paintIcon(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& w, const std::string& name, double size, KvColor color,
               bool outlined, bool mirrored, double x, double y) {
  // The icon's name is laid out as ordinary text, and the font's ligatures turn the whole word
  // into one glyph. The absolute size is in Pango units, 1024 to a pixel, so the icon keeps its
  // pixel size whatever the font resolution is.
  auto layout = w.create_pango_layout(name);
  Pango::FontDescription font(outlined ? "Material Icons Outlined" : "Material Icons");
  font.set_absolute_size(size * PANGO_SCALE);
  layout->set_font_description(font);
  int lw = 0, lh = 0;
  layout->get_pixel_size(lw, lh);
  cr->save();
  cr->translate(x, y);
  // Flipping x alone would draw the icon to the left of its box, so the origin first moves to the
  // right edge. With size 30, local x 0 lands at 30 and local x 30 lands at 0.
  if (mirrored) {
    cr->translate(size, 0);
    cr->scale(-1, 1);
  }
  // Centres the glyph by its measured size: a 24 px wide glyph in a 30 px box starts at 3. The
  // shadow goes first, one pixel lower, so that the coloured icon covers it.
  const double ox = (size - lw) / 2, oy = (size - lh) / 2;
  cr->move_to(ox, oy + 1);
  cr->set_source_rgba(0, 0, 0, 0.35);
  layout->show_in_cairo_context(cr);
  cr->move_to(ox, oy);
  setRgb(cr, color);
  layout->show_in_cairo_context(cr);
  cr->restore();
}

// A square widget holding one painted icon. It asks for its size in whole pixels, while the glyph
// is drawn at the exact size.
class IconArea : public Gtk::DrawingArea {
 public:
  IconArea(std::string name, double size, KvColor color, bool outlined = false, bool mirrored = false)
      : name_(std::move(name)), size_(size), color_(color), outlined_(outlined), mirrored_(mirrored) {
    set_size_request(static_cast<int>(size), static_cast<int>(size));
  }
  bool mirrored() const { return mirrored_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    paintIcon(cr, *this, name_, size_, color_, outlined_, mirrored_, 0, 0);
    return true;
  }

 private:
  std::string name_;
  double size_;
  KvColor color_;
  bool outlined_, mirrored_;
};

// A rail button: icon, count, the label for assistive technology.
Gtk::Widget* railButton(const std::string& icon, bool outlined, const std::string& count, const std::string& label,
                        KvColor color, bool mirrored, std::function<void()> onTap) {
  auto* tap = make<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class("vertical-rail-button");
  auto* col = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  col->property_margin_top() = 7;
  col->property_margin_bottom() = 7;
  auto* ic = make<IconArea>(icon, 30, color, outlined, mirrored);
  ic->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*ic, false, false);
  TextStyle t = shadowed(12);
  // Tabular digits share one width, so a count does not shift sideways when a digit changes.
  t.features = {"tnum"};
  auto* n = make<KvLabel>(count, t);
  n->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*n, false, false);
  tap->add(*col);
  // The icon is painted rather than being a text widget, so the label is what tells a screen
  // reader, and a hovering mouse user, what the button does.
  tap->set_tooltip_text(label);
  if (auto acc = tap->get_accessible()) acc->set_name(label);
  return tap;
}

}  // namespace

VerticalItem::VerticalItem(PageContext ctx, std::shared_ptr<VerticalFeedState> state, int index, VerticalItemActions actions)
    : ctx_(std::move(ctx)), state_(std::move(state)), index_(index), actions_(std::move(actions)) {
  get_style_context()->add_class("vertical-item");
  // at() throws for an index past the items, so the page of the end card must not be built as a
  // VerticalItem.
  vid_ = state_->items().at(static_cast<size_t>(index_)).vid;
  // GDK delivers just the events in a widget's mask, and the gestures attached to this widget
  // below depend on these.
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK);
  overlay_ = make<Gtk::Overlay>();
  add(*overlay_);

  cover_ = make<Gtk::DrawingArea>();
  cover_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    drawCover(cr, cover_->get_allocated_width(), cover_->get_allocated_height());
    return true;
  });
  // The cover and the picture over it are the base: every other layer stacks above both.
  auto* base = make<Gtk::Overlay>();
  base->add(*cover_);
  overlay_->add(*base);

  surface_ = make<video_surface::VideoSurface>(channel::frames());
  // The same fit as drawCover uses, so a video with the cover's proportions takes the cover's
  // place without a jump.
  surface_->setFit(video_surface::Fit::contain);
  // Clear until its first frame, then black around the picture.
  surface_->setBackground(Gdk::RGBA("rgba(0,0,0,0)"));
  // The flag makes the switch to black happen once per player; build() clears it when the page
  // follows another player. Black any earlier would hide the cover while the video is still
  // loading.
  surface_->signalFrame().connect([this] {
    if (!showingVideo_) {
      showingVideo_ = true;
      surface_->setBackground(Gdk::RGBA("rgba(0,0,0,1)"));
    }
  });
  base->add_overlay(*surface_);
  passThrough(*surface_, *base);

  status_ = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  status_->set_halign(Gtk::ALIGN_CENTER);
  status_->set_valign(Gtk::ALIGN_CENTER);
  overlay_->add_overlay(*status_);
  passThrough(*status_, *overlay_);

  // Overlay children stack in the order they are added, so hearts fly above the picture and the
  // status but below the texts, the rail and the bar.
  hearts_area_ = make<Gtk::DrawingArea>();
  hearts_area_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    drawHearts(cr);
    return true;
  });
  overlay_->add_overlay(*hearts_area_);
  passThrough(*hearts_area_, *overlay_);

  // No pass-through for this layer: it holds buttons that must receive their own clicks. build()
  // replaces its content, the box itself stays.
  chrome_ = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  chrome_->set_valign(Gtk::ALIGN_END);
  overlay_->add_overlay(*chrome_);

  auto* bottom = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bottom->set_valign(Gtk::ALIGN_END);
  scrubLabel_ = make<KvLabel>("", [] {
    TextStyle t = shadowed(16, 600, 6);
    t.features = {"tnum"};
    return t;
  }());
  scrubLabel_->set_halign(Gtk::ALIGN_CENTER);
  // Keeps show_all() at the end of the constructor from revealing the label; build() alone decides
  // when it is visible.
  scrubLabel_->set_no_show_all(true);
  scrubLabel_->property_margin_bottom() = 8;
  bottom->pack_start(*scrubLabel_, false, false);
  auto* barBox = make<Gtk::EventBox>();
  barBox->get_style_context()->add_class("vertical-bar");
  bar_ = make<Gtk::DrawingArea>();
  // The strip is 22 px tall so that it can be grabbed easily, though drawBar paints just its
  // lowest few pixels.
  bar_->set_size_request(-1, 22);
  bar_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    drawBar(cr, bar_->get_allocated_width(), bar_->get_allocated_height());
    return true;
  });
  barBox->add(*bar_);
  barBox->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK);
  scrub_ = Gtk::GestureDrag::create(*barBox);
  // Button 0 accepts any button. The capture phase lets the bar see a press before it bubbles up
  // to the page's own tap, hold and swipe gestures.
  scrub_->set_button(0);
  scrub_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  scrub_->signal_drag_begin().connect([this](double, double) {
    scrub_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);  // a drag on the bar is no page swipe
    scrubStart();
  });
  scrub_->signal_drag_update().connect([this](double dx, double) {
    // GTK reports the offset from where the drag began, but scrubBy expects the step since the
    // last event, so scrubStartX_ keeps the previous offset. Offsets of 10 and then 25 become
    // steps of 10 and 15.
    scrubBy(dx - scrubStartX_);
    scrubStartX_ = dx;
  });
  scrub_->signal_drag_end().connect([this](double, double) { scrubEnd(); });
  bottom->pack_start(*barBox, false, false);
  overlay_->add_overlay(*bottom);

  // Tap, double tap (heart), long press and right click (sheet), a fast left swipe.
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(0);
  // The right button acts on the press itself. A second press cancels the pending single tap
  // before it shows the heart, so a double tap inside the wait does not also toggle playback.
  press_->signal_pressed().connect([this](int n, double x, double y) {
    const guint button = press_->get_current_button();
    if (button == 3) {
      if (actions_.longPress) actions_.longPress();
      return;
    }
    if (n == 2) {
      tapTimer_.cancel();
      heart(x, y);
    }
  });
  press_->signal_released().connect([this](int n, double, double) {
    // The second release of a double tap arrives with n = 2 and must not start a new wait; the
    // right button has already acted on its press.
    if (n != 1 || press_->get_current_button() == 3) return;
    // A tap waits to see whether a second one makes it a double tap.
    const WeakGuard alive = life_.guard();
    // alive is tested first because actions_ belongs to the page and must not be read once the
    // page is gone.
    tapTimer_ = timer::after(std::chrono::milliseconds(250), [this, alive] {
      if (alive && actions_.togglePlay) actions_.togglePlay();
    });
  });
  hold_ = Gtk::GestureLongPress::create(*this);
  hold_->signal_pressed().connect([this](double, double) {
    // Drops a tap still waiting from just before, so playback does not toggle under the sheet.
    tapTimer_.cancel();
    if (actions_.longPress) actions_.longPress();
  });
  swipe_ = Gtk::GestureSwipe::create(*this);
  swipe_->signal_swipe().connect([this](double vx, double vy) {
    // Velocities are in pixels per second, negative to the left. (-600, 200) opens the uploader;
    // (-300, 0) is too slow, and (-600, 900) is mainly vertical and is left alone.
    if (std::abs(vx) > std::abs(vy) && vx < -400 && actions_.openUp) actions_.openUp();
  });

  // Must come after all layers exist, since build() uses the surface, status box, chrome, label
  // and bar without checking them.
  build();
  show_all();
}

// The slot shares ownership of its player, which can therefore outlive this page; a listener left
// connected would call into a destroyed object. The same goes for a pending tap and for running
// hearts.
VerticalItem::~VerticalItem() {
  tapTimer_.cancel();
  playerConn_.disconnect();
  for (Heart& h : hearts_) h.tween.stop();
}

void VerticalItem::refresh() { redraw_.schedule(); }

// The position comes from the player but the length from the card. 15000 ms of 60000 ms gives
// 0.25; a page without a slot, or whose player is not ready, stays at 0.
double VerticalItem::progress() const {
  VSlot* s = state_->slot(index_);
  if (!s || !s->ready || !s->player) return 0;
  return vertical::progressOf(s->player->value().positionMs, s->shown().durationMs);
}

// Can run any number of times. The cover and the video source change just when their address or
// frame id does, while the status, texts and rail are made anew on each run. When the list has
// shrunk below this index, it returns and leaves the last content standing.
void VerticalItem::build() {
  if (index_ >= static_cast<int>(state_->items().size())) return;
  VSlot* s = state_->slot(index_);
  const VideoCard& shown = s ? s->shown() : state_->items()[static_cast<size_t>(index_)];

  // The cover, loaded once per address.
  const std::string url = shown.cover.empty() ? "" : nav::videoResolve(shown.cover);
  if (url != coverUrl_) {
    coverUrl_ = url;
    coverPix_.reset();
    if (!url.empty()) {
      const WeakGuard alive = life_.guard();
      // Everything the coroutine needs is passed as a parameter, because parameters are copied
      // into its frame. Captures would live in the temporary lambda, which is gone by the time the
      // load resumes.
      detach([](VerticalItem* self, WeakGuard alive, std::string url) -> Task<void> {
        KvPixbuf pix = co_await net_image::load(net_image::kvNetImage(url));
        // The page may have been destroyed during the load, so alive comes before any use of self.
        // The address check drops a late answer for a cover that has since been replaced.
        if (!alive || !pix || self->coverUrl_ != url) co_return;
        // Glib::wrap takes over one reference, so one is added here for coverPix_ to release
        // later.
        self->coverPix_ = Glib::wrap(GDK_PIXBUF(g_object_ref(pix.get())));
        self->cover_->queue_draw();
      }(this, alive, url));
    }
    // Redraws at once with no pixbuf, so the previous cover gives way to black instead of standing
    // in for the new one while it loads.
    cover_->queue_draw();
  }

  // Follow the slot's player: its ticks redraw the bar, its frames show the picture.
  const std::string frameId = s && s->player ? s->player->frameId() : "";
  // Comparing frame ids lets repeated builds leave a playing video untouched. On a change the old
  // listener goes first, and the surface turns clear again so the cover shows until the new
  // player's first frame.
  if (frameId != followedPlayer_) {
    followedPlayer_ = frameId;
    playerConn_.disconnect();
    showingVideo_ = false;
    surface_->setBackground(Gdk::RGBA("rgba(0,0,0,0)"));
    if (frameId.empty()) {
      surface_->clearSource();
    } else {
      surface_->setSource(frameId);
      playerConn_ = s->player->listen([this] {
        // During a drag the bar shows the dragged value, so the player's ticks have nothing to
        // redraw.
        if (!scrubbing_) bar_->queue_draw();
      });
    }
  }

  // Status: a spinner until the slot ends in an error, then the text.
  for (Gtk::Widget* c : status_->get_children()) {
    status_->remove(*c);
    delete c;
  }
  // The page shows one fixed sentence, whatever text the error holds. A page outside the window
  // has no slot and gets the spinner; a ready slot without an error gets neither.
  if (s && s->error) {
    TextStyle t;
    t.size = 14;
    t.color = white(0.7);
    auto* l = Gtk::manage(new KvLabel(vertical::kUnsupported, t));
    l->set_line_wrap(true);
    l->set_justify(Gtk::JUSTIFY_CENTER);
    l->set_max_width_chars(24);
    l->get_style_context()->add_class("vertical-status-text");
    status_->pack_start(*l, false, false);
  } else if (!s || !s->ready) {
    auto* sp = Gtk::manage(new Gtk::Spinner());
    sp->set_size_request(28, 28);
    kv_style::setLocalCss(*sp, "color: rgba(255,255,255,0.54);");
    sp->start();
    status_->pack_start(*sp, false, false);
  }
  status_->show_all();

  for (Gtk::Widget* c : chrome_->get_children()) {
    chrome_->remove(*c);
    delete c;
  }
  // The clean screen removes the texts and the rail; the progress bar and the hearts are separate
  // layers and remain.
  if (!state_->cleanScreen()) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    Gtk::Widget* text = texts(shown, s);
    text->set_valign(Gtk::ALIGN_END);
    text->property_margin_start() = 14;
    // Comes to 18, which with the rail's 56 px and its 10 px end margin keeps the text 84 px from
    // the edge. A change to the rail's width or margin has to be made here too.
    text->property_margin_end() = 84 - 10 - 56;  // the rail stands in the rest of the 84 px
    text->property_margin_bottom() = 30;
    row->pack_start(*text, true, true);
    Gtk::Widget* r = rail(shown, s);
    r->set_valign(Gtk::ALIGN_END);
    r->property_margin_end() = 10;
    r->property_margin_bottom() = 96;
    row->pack_end(*r, false, false);
    chrome_->pack_start(*row, false, false);
  }
  chrome_->show_all();
  // scrubBy calls build() on each step, which is how the label keeps up with the finger.
  scrubLabel_->set_visible(scrubbing_);
  if (scrubbing_) scrubLabel_->set_text(vertical::scrubText(shown.durationMs, scrubValue_));
  bar_->queue_draw();
}

// Counts come from the card and are there at once, but liked and favorited need the slot's detail;
// until it arrives, or without a slot, both icons stay white. Each button gets its own copy of its
// callback.
Gtk::Widget* VerticalItem::rail(const VideoCard& shown, VSlot* s) {
  auto* col = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  col->get_style_context()->add_class("vertical-rail");
  col->set_size_request(56, -1);
  auto* head = Gtk::manage(new Gtk::Overlay());
  auto* avatarTap = make<KvTap>(actions_.openUp);
  avatarTap->get_style_context()->add_class("vertical-avatar");
  auto* ring = make<Gtk::Overlay>();
  const std::string name = shown.uploader ? shown.uploader->name : "";
  ring->add(*make<chat::ChatAvatar>(name, shown.uploader ? nav::videoResolve(shown.uploader->avatar) : "", 46));
  auto* stroke = make<Gtk::DrawingArea>();
  stroke->signal_draw().connect([stroke](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double w = stroke->get_allocated_width(), h = stroke->get_allocated_height();
    // The stroke is centred on the path, so the radius gives up half of the 1.5 px line to keep it
    // from being cut off. In a 46 px square the radius is 22.25 and the outer edge reaches exactly
    // 23.
    cr->arc(w / 2, h / 2, std::min(w, h) / 2 - 0.75, 0, 2 * M_PI);
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(1.5);
    cr->stroke();
    return true;
  });
  ring->add_overlay(*stroke);
  ring->set_overlay_pass_through(*stroke, true);
  avatarTap->add(*ring);
  avatarTap->set_halign(Gtk::ALIGN_CENTER);
  // Room for the follow badge: it is 20 px tall and sits at the bottom of the overlay, so its
  // upper half covers the avatar and its lower half fills this margin.
  avatarTap->property_margin_bottom() = 10;
  head->add(*avatarTap);
  if (vertical::showsFollowBadge(shown, state_->viewerId())) {
    auto* badge = make<KvTap>(actions_.follow);
    badge->get_style_context()->add_class("vertical-follow-badge");
    kv_style::setLocalCss(*badge, "background: " + kv_style::paletteOf(*this).accent.css() +
                                      "; border-radius: 10px; min-width: 20px; min-height: 20px; padding: 0;");
    badge->add(*make<IconArea>("add", 14, kWhite));
    badge->set_halign(Gtk::ALIGN_CENTER);
    badge->set_valign(Gtk::ALIGN_END);
    head->add_overlay(*badge);
  }
  col->pack_start(*head, false, false);
  col->pack_start(*make<Gtk::Box>(), false, false, 10);  // the 20 px with the badge's overlap
  const KvColor accent = kv_style::paletteOf(*this).accent;
  const bool liked = s && s->liked(), fav = s && s->favorited();
  col->pack_start(*railButton("favorite", false, models::vCount(shown.likes), "点赞", liked ? accent : kWhite, false, actions_.like), false, false);
  col->pack_start(*railButton("chat_bubble", false, models::vCount(shown.commentCount), "评论", kWhite, false, actions_.comments),
                  false, false);
  // The favourite changes its icon as well as its colour, unlike the like button, which changes
  // colour alone.
  col->pack_start(*railButton(fav ? "star" : "star_border", false, models::vCount(shown.favorites), "收藏", fav ? kAmber : kWhite, false,
                              actions_.favorite),
                  false, false);
  // The reply arrow points left; mirrored, it serves as the share arrow.
  col->pack_start(*railButton("reply", false, models::vCount(shown.shares), "分享", kWhite, true, actions_.share), false, false);
  return col;
}

Gtk::Widget* VerticalItem::texts(const VideoCard& shown, VSlot* s) {
  auto* col = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  col->get_style_context()->add_class("vertical-texts");
  auto* nameTap = make<KvTap>(actions_.openUp);
  nameTap->set_halign(Gtk::ALIGN_START);
  nameTap->add(*make<KvLabel>("@" + (shown.uploader ? shown.uploader->name : std::string()), shadowed(16, 600)));
  nameTap->get_style_context()->add_class("vertical-name");
  col->pack_start(*nameTap, false, false);
  TextStyle titleStyle = shadowed(14);
  titleStyle.height = 1.45;
  auto* title = make<KvLabel>(shown.title, titleStyle);
  title->lines(2);
  title->get_style_context()->add_class("vertical-title");
  title->property_margin_top() = 6;
  col->pack_start(*title, false, false);
  if (!shown.tags.empty()) {
    auto* tags = make<KvWrapBox>(10);
    tags->get_style_context()->add_class("vertical-tags");
    tags->property_margin_top() = 6;
    // At most four tags are shown; with fewer, the loop ends at the last one.
    for (size_t i = 0; i < std::min<size_t>(4, shown.tags.size()); ++i) {
      const std::string tag = shown.tags[i];
      // The tag and the context are captured by value, since the card behind `shown` can be
      // replaced before the tap comes.
      auto* t = make<KvTap>([ctx = ctx_, tag] { detach(ctx.push(Gtk::make_managed<VerticalTagSearch>(ctx, tag))); });
      t->add(*make<KvLabel>("#" + tag, shadowed(14, 600)));
      tags->pack_start(*t, false, false);
    }
    col->pack_start(*tags, false, false);
  }
  // The checks run from the outside in, as each one makes the next access valid. The chip
  // therefore appears just on a build after the detail has loaded, and only if the shop value is a
  // JSON object.
  if (s && s->detail && s->detail->shop && s->detail->shop->is_object()) {
    auto* chip = make<VideoShopChip>(ctx_, *s->detail->shop, shop_card::collabOf(*s->detail));
    chip->set_halign(Gtk::ALIGN_START);
    chip->property_margin_top() = 8;
    col->pack_start(*chip, false, false);
  }
  return col;
}

void VerticalItem::drawCover(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
  // Black goes down first, so whatever the cover leaves free is black and a missing cover gives a
  // black page.
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  if (!coverPix_) return;
  const auto p = video_surface::place(video_surface::Fit::contain, coverPix_->get_width(), coverPix_->get_height(), w, h);
  // Cairo rejects a scale of zero as an invalid matrix, so a placement without a size stops here.
  if (p.scale <= 0) return;
  cr->save();
  cr->translate(p.dest.x, p.dest.y);
  cr->scale(p.scale, p.scale);
  Gdk::Cairo::set_source_pixbuf(cr, coverPix_, 0, 0);
  cr->paint();
  cr->restore();
}

void VerticalItem::drawBar(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
  // At rest the line is 2.5 px thick and follows the player; during a drag it is 6 px and follows
  // scrubValue_. In the 22 px strip it starts at y 19.5 or 16, so it hugs the bottom edge and
  // grows upwards.
  const double value = scrubbing_ ? scrubValue_ : progress();
  const double thick = scrubbing_ ? 6 : 2.5;
  const double y = h - thick;
  cr->set_source_rgba(1, 1, 1, 0.22);
  cr->rectangle(0, y, w, thick);
  cr->fill();
  cr->set_source_rgba(1, 1, 1, 1);
  cr->rectangle(0, y, w * value, thick);
  cr->fill();
}

void VerticalItem::drawHearts(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColor accent = kv_style::paletteOf(*this).accent;
  for (const Heart& h : hearts_) {
    const vertical::HeartFrame f = vertical::heartAt(h.t);
    cr->save();
    // The icon and its shadow are drawn into a group and then faded as one picture; faded
    // separately, the shadow would show through the heart.
    cr->push_group();
    const double cx = h.x, cy = h.y - f.rise;
    cr->translate(cx, cy);
    cr->scale(f.scale, f.scale);
    // Offsetting by half of 80 puts the heart's centre on the origin, so it grows around the
    // tapped point instead of away from its corner.
    paintIcon(cr, *hearts_area_, "favorite", 80, accent, false, false, -40, -40);
    cr->pop_group_to_source();
    cr->paint_with_alpha(f.opacity);
    cr->restore();
  }
}

// The callbacks keep a pointer to the new element. That works because hearts_ is a list whose
// elements stay put while others are added or removed; a container that moves its elements would
// leave the pointer dangling.
void VerticalItem::heart(double x, double y) {
  if (!KvMotion::off()) {
    Heart* h = &hearts_.emplace_back();
    h->x = x;
    h->y = y;
    const WeakGuard alive = life_.guard();
    h->tween.start(
        *hearts_area_, std::chrono::milliseconds(700),
        [this, h](double t) {
          h->t = t;
          hearts_area_->queue_draw();
        },
        [this, h, alive] {
          if (!alive) return;
          // Removed on a later turn: the tween is still inside its own callback here.
          Glib::signal_idle().connect_once([this, h, alive] {
            // Checked again, as the page can be destroyed between the end of the animation and
            // this idle turn.
            if (!alive) return;
            hearts_.remove_if([h](const Heart& x) { return &x == h; });
            hearts_area_->queue_draw();
          });
        });
  }
  // Called at once rather than after the animation, and also when motion is turned off.
  if (actions_.doubleLike) actions_.doubleLike();
}

void VerticalItem::scrubStart() {
  scrubbing_ = true;
  // The drag starts from the current position, not from where the bar was touched, so a press
  // without movement does not make the video jump.
  scrubValue_ = progress();
  scrubStartX_ = 0;
  build();
}

void VerticalItem::scrubBy(double dx) {
  const int w = get_allocated_width();
  // The full width stands for the whole video: from 0.25, a step of 100 px on a 400 px page gives
  // 0.5. Clamping each step means that dragging past the end and back moves the value at once. A
  // width of 1 or less counts as 1, which avoids dividing by zero.
  scrubValue_ = std::clamp(scrubValue_ + dx / (w > 1 ? w : 1), 0.0, 1.0);
  build();
}

void VerticalItem::scrubEnd() {
  // The one seek of a drag: the steps before it moved just the bar and the label, so the player is
  // not asked to seek on each pointer move.
  if (actions_.seek) actions_.seek(scrubValue_);
  scrubbing_ = false;
  build();
}

// ---- end card

VerticalEndCard::VerticalEndCard(bool personalized, std::function<void()> reload, std::function<void()> hot)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  // Built once from its arguments and not tied to the feed state, so a change in personalization
  // needs a new card.
  get_style_context()->add_class("vertical-end-card");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  property_margin() = 24;
  auto* icon = make<IconArea>("check_circle", 44, white(0.54));
  icon->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*icon, false, false);
  TextStyle big;
  big.size = 16;
  big.color = kWhite;
  auto* title = make<KvLabel>("竖屏视频暂时刷完了", big);
  title->set_halign(Gtk::ALIGN_CENTER);
  title->property_margin_top() = 12;
  pack_start(*title, false, false);
  // The note about the 7 days speaks of recommendations, so it is left out of a feed that is not
  // personalized.
  if (personalized) {
    TextStyle small;
    small.size = 12;
    small.color = white(0.54);
    auto* note = make<KvLabel>("看过一半以上的,7 天内不会再推给你", small);
    note->set_justify(Gtk::JUSTIFY_CENTER);
    note->set_halign(Gtk::ALIGN_CENTER);
    note->property_margin_top() = 6;
    pack_start(*note, false, false);
  }
  auto* row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->property_margin_top() = 16;
  auto* again = make<Gtk::Button>("刷新");
  again->get_style_context()->add_class("kv-outlined");
  kv_style::setLocalCss(*again, "border-color: rgba(255,255,255,0.38);");
  again->signal_clicked().connect(std::move(reload));
  auto* go = make<Gtk::Button>("去看热门");
  go->get_style_context()->add_class("kv-filled");
  go->signal_clicked().connect(std::move(hot));
  row->pack_start(*again, false, false);
  row->pack_start(*go, false, false);
  pack_start(*row, false, false);
  show_all();
}

// ---- a tag's videos

namespace {
KvPageOpts tagOpts(const std::string& tag) {
  KvPageOpts o;
  o.appBar = page_kit::backBar("#" + tag);
  o.maxWidth = 720;
  return o;
}

VideoFeedOpts tagFeed(const std::string& tag) {
  VideoFeedOpts o;
  // The loader outlives this function and runs again for later pages, so it owns a copy of the
  // tag. Paging goes by number; the second argument is ignored.
  o.loader = [tag](int64_t page, std::optional<std::string>) { return nav::videoApi().search(tag, page); };
  o.emptyText = "没有带这个标签的视频";
  return o;
}
}  // namespace

// Base classes are initialised before members, so the feed and the options both read t before it
// is moved into tag. Using tag in the base's arguments would read a string not yet constructed.
VerticalTagSearch::VerticalTagSearch(PageContext ctx, std::string t)
    : KvPageScaffold(*make<VideoFeed>(ctx, nav::videoApi(), tagFeed(t)), tagOpts(t)), tag(std::move(t)) {
  get_style_context()->add_class("vertical-tag-search");
  show_all();
}

}  // namespace video
