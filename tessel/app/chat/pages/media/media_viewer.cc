/*
 * Shows a chat's photos and videos one at a time on black and turns between them by drag, swipe,
 * sideways scroll or key. A turn goes through showPage, which moves the index in ViewerState; the
 * state's changed signal runs rebuild, which keeps the current page and its neighbours in the
 * PageStrip, and slideFrom then animates the strip from where it stood. One input area above the
 * strip reads the gestures and passes pans and zooms to the current photo. PhotoPage goes from a
 * spinner, through a thumbnail if there is one, to the zoomable picture or a broken-image icon,
 * while VideoPage swaps its single child to match VideoPageState.
 */
#include "app/chat/pages/media/media_viewer.h"

#include <gdk/gdk.h>

#include <cmath>

#include "app/chat/ui/media_save.h"
#include "app/chat/ui/media_views.h"
#include "runtime/channel.h"
#include "runtime/easing.h"
#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "runtime/video_player.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion.h"
#include "shared/kit/net_image.h"
#include "shared/kit/video_surface.h"
#include "shared/kit/zoom_view.h"

namespace media_viewer {

namespace {
constexpr double kMaxZoom = 5;
constexpr tween::Ms kSlide{240};
constexpr tween::Ms kFade{220};
// A press that moves less than this is a click.
constexpr double kClickSlop = 8;
// A drag past this share of the width, or a swipe this fast past half of that, turns the page.
constexpr double kTurnShare = 0.2;
// In pixels per second, the unit GtkGestureSwipe reports.
constexpr double kSwipeSpeed = 600;
// Horizontal touchpad travel that turns one page; a pause this long starts a new turn.
constexpr double kScrollTurn = 40;
// In milliseconds, like the event times it is compared with.
constexpr guint32 kScrollPause = 250;
// One wheel notch zooms by this factor.
constexpr double kNotch = 1.2;
const char* const kUnsupported = "这个平台暂不支持播放,请在手机或网页版上看";

KvColor white(double alpha = 1) { return KvColor::hex(0xFFFFFF).withAlpha(alpha); }

Gtk::Widget* whiteSpinner() {
  auto* s = Gtk::make_managed<Gtk::Spinner>();
  s->set_size_request(28, 28);
  s->set_halign(Gtk::ALIGN_CENTER);
  s->set_valign(Gtk::ALIGN_CENTER);
  kv_style::setLocalCss(*s, "color: #ffffff;");
  s->start();
  s->show();
  return s;
}

// Black at 45 % under its child; takes the clicks on it.
class ShadeBar : public Gtk::EventBox {
 public:
  // A visible event box has a window of its own, so a press on the bar arrives here and not at the
  // input area below it.
  ShadeBar() {
    set_app_paintable(true);
    set_visible_window(true);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The shade is laid down first, and the base class then draws the child over it.
    cr->set_source_rgba(0, 0, 0, 0.45);
    cr->paint();
    return Gtk::EventBox::on_draw(cr);
  }
};

// A decoded picture drawn whole and centred, scaled by Cairo.
class FitPicture : public Gtk::DrawingArea {
 public:
  explicit FitPicture(KvPixbuf pb) : pb_(std::move(pb)) {
    set_hexpand(true);
    set_vexpand(true);
  }
  void set(KvPixbuf pb) {
    pb_ = std::move(pb);
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!pb_) return false;
    const double pw = gdk_pixbuf_get_width(pb_.get()), ph = gdk_pixbuf_get_height(pb_.get());
    const zoom_math::Rect r = zoom_math::placed({pw, ph}, {double(get_allocated_width()), double(get_allocated_height())}, {});
    // An empty area would give a scale of zero, which cairo treats as an invalid matrix and
    // answers by putting the context into an error state.
    if (r.w <= 0 || r.h <= 0) return false;
    // After these two steps one unit is one pixel of the picture, so painting it at 0, 0 fills the
    // rectangle. A picture of 1000 by 500 placed in 500 by 250 is scaled by 0.5 both ways.
    cr->translate(r.x, r.y);
    cr->scale(r.w / pw, r.h / ph);
    gdk_cairo_set_source_pixbuf(cr->cobj(), pb_.get(), 0, 0);
    // The filter belongs to the source pattern, so it is set after the pixbuf has become the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    cr->paint();
    return false;
  }

 private:
  KvPixbuf pb_;
};
}  // namespace

// ---- PageStrip: the built pages side by side, the current one in view ----

class PageStrip : public Gtk::Container {
 public:
  // A window of its own: the pages' own windows sit inside it, below the input area's.
  PageStrip() : Glib::ObjectBase(navigator::gtkmmReady("kv_media_strip")) {
    // ObjectBase is a virtual base, so the most derived class has to initialise it. The name
    // registers a GType of the strip's own.
    set_has_window(true);
    // A slide reallocates the strip on each step; this keeps GTK from redrawing the whole strip
    // for every one.
    set_redraw_on_allocate(false);
  }
  ~PageStrip() override {
    // The map is emptied before the first unparent, so a call back into the container during
    // destruction finds no half-removed pages.
    for (auto& [i, w] : std::exchange(pages_, {})) w->unparent();
  }
  Gtk::Widget* at(size_t i) const {
    auto it = pages_.find(i);
    return it == pages_.end() ? nullptr : it->second;
  }
  const std::map<size_t, Gtk::Widget*>& pages() const { return pages_; }
  // The slot must be free, since a page already there would be overwritten without being
  // unparented; rebuild puts a page just where at() gave null. The strip takes ownership through
  // manage and set_parent.
  void put(size_t i, Gtk::Widget* w) {
    Gtk::manage(w);
    pages_[i] = w;
    w->set_parent(*this);
    w->show();
    queue_resize();
  }
  void drop(size_t i) {
    auto it = pages_.find(i);
    if (it == pages_.end()) return;
    Gtk::Widget* w = it->second;
    // The entry goes first, because unparenting destroys the widget and the map would be left with
    // a dangling pointer.
    pages_.erase(it);
    w->unparent();  // managed: destroyed
    queue_resize();
  }
  void setIndex(size_t i) {
    index_ = i;
    // Moving the pages changes no sizes, so a new allocation is enough and no resize is asked of
    // the parents.
    queue_allocate();
  }
  // Pixels the pages are moved right of their places.
  void setShift(double px) {
    shift_ = px;
    queue_allocate();
  }
  double shift() const { return shift_; }

 protected:
  // This tells GTK that no children are accepted through add(); pages come in through put().
  GType child_type_vfunc() const override { return G_TYPE_NONE; }
  void forall_vfunc(gboolean, GtkCallback callback, gpointer data) override {
    // The callback may remove the child it is given, as it does on destruction, so the walk uses a
    // copy and not the map itself.
    std::vector<Gtk::Widget*> kids;
    for (auto& [i, w] : pages_) kids.push_back(w);
    for (auto* w : kids) callback(w->gobj(), data);
  }
  void on_add(Gtk::Widget*) override {}
  // Covers pages taken out through the container interface and not through drop. The erase
  // invalidates the iterator, hence the return straight after it.
  void on_remove(Gtk::Widget* w) override {
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
      if (it->second == w) {
        pages_.erase(it);
        w->unparent();
        return;
      }
  }
  // Asking for one pixel keeps the pages' own sizes from pushing the window larger; the strip
  // fills whatever it is allocated.
  void get_preferred_width_vfunc(int& mn, int& nat) const override { mn = nat = 1; }
  void get_preferred_height_vfunc(int& mn, int& nat) const override { mn = nat = 1; }
  void on_realize() override {
    // A widget with its own window must create it here, and registering it ties the window's
    // events and drawing to the strip. The flags passed to create name the optional fields of attr
    // that are filled in.
    set_realized(true);
    const Gtk::Allocation a = get_allocation();
    GdkWindowAttr attr{};
    attr.window_type = GDK_WINDOW_CHILD;
    attr.wclass = GDK_INPUT_OUTPUT;
    attr.x = a.get_x();
    attr.y = a.get_y();
    attr.width = a.get_width();
    attr.height = a.get_height();
    attr.visual = gtk_widget_get_visual(GTK_WIDGET(gobj()));
    attr.event_mask = gtk_widget_get_events(GTK_WIDGET(gobj())) | GDK_EXPOSURE_MASK;
    auto win = Gdk::Window::create(get_parent_window(), &attr, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    set_window(win);
    register_window(win);
  }
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    if (get_realized()) get_window()->move_resize(a.get_x(), a.get_y(), a.get_width(), a.get_height());
    for (auto& [i, w] : pages_) {
      // GTK 3 expects a child to be measured before it is allocated and warns otherwise. The
      // results are not used, as every page gets the strip's full size.
      int mn, nat;
      w->get_preferred_width(mn, nat);
      w->get_preferred_height_for_width(a.get_width(), mn, nat);
      // Positions are relative to the strip's window. With width 800, index 2 and shift 100, pages
      // 1, 2 and 3 start at -700, 100 and 900. The indices become doubles before the subtraction,
      // since unsigned 1 - 2 would wrap round.
      Gtk::Allocation c(int(std::lround((double(i) - double(index_)) * a.get_width() + shift_)), 0, a.get_width(),
                        a.get_height());
      w->size_allocate(c);
    }
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    return Gtk::Container::on_draw(cr);
  }

 private:
  std::map<size_t, Gtk::Widget*> pages_;
  size_t index_ = 0;
  double shift_ = 0;
};

// ---- opening ----

Task<void> openMediaViewer(PageContext ctx, chat::MessagePtr tapped, std::vector<chat::MessagePtr> messages,
                           bool allowSave) {
  std::vector<chat::MessagePtr> kept = keptMessages(std::move(messages));
  if (kept.empty()) co_return;
  // The start is looked up in the filtered list, because dropped messages shift the positions, and
  // before that list is moved into the state.
  const size_t start = startIndex(kept, tapped);
  auto* viewer = Gtk::make_managed<Viewer>(ctx, ViewerState::create(std::move(kept), start, allowSave));
  navigator::RouteOptions o = navigator::RouteOptions::named("/media-viewer");
  o.transition = kFade;
  o.fullscreenDialog = true;
  o.opaque = false;
  Task<void> shown = ctx.navigator().push(viewer, std::move(o));
  co_await shown;
}

// ---- Viewer ----

Viewer::Viewer(const PageContext& ctx, std::shared_ptr<ViewerState> state)
    : ctx_(ctx), state_(std::move(state)), keys_(*this, [this](const key_handlers::Key& k) { return onKey(k); }) {
  set_app_paintable(true);
  set_visible_window(true);
  set_hexpand(true);
  set_vexpand(true);
  get_style_context()->add_class("kv-media-viewer");

  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  add(*overlay);

  // The pages take no input themselves: one area above them reads every pointer gesture.
  strip_ = Gtk::make_managed<PageStrip>();
  input_ = Gtk::make_managed<Gtk::EventBox>();
  input_->set_visible_window(false);
  input_->set_above_child(true);
  // GDK delivers just the kinds of event a window has asked for. Smooth scrolling brings the
  // fractional deltas that onScroll adds up.
  input_->add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
                     Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK | Gdk::TOUCHPAD_GESTURE_MASK);
  input_->add(*strip_);
  overlay->add(*input_);

  swipe_ = Gtk::GestureSwipe::create(*input_);
  // This handler merely notes the horizontal speed, which settleDrag weighs later.
  swipe_->signal_swipe().connect([this](double vx, double) { swipeVx_ = vx; });
  drag_ = Gtk::GestureDrag::create(*input_);
  drag_->signal_drag_begin().connect([this](double, double) {
    // Whether a drag pans the photo or turns the page is settled at the press and holds until
    // release. The margin over 1 absorbs rounding in the zoom. A slide still running is finished
    // first, so that it and the drag do not both move the strip.
    KvZoomView* z = currentZoom();
    dragZoomed_ = z && z->view().zoom > 1.001;
    dragMoved_ = pinched_ = false;
    panX_ = panY_ = 0;
    swipeVx_ = 0;
    slide_.finish();
  });
  drag_->signal_drag_update().connect([this](double x, double y) { dragUpdate(x, y); });
  drag_->signal_drag_end().connect([this](double x, double y) { dragEnd(x, y); });
  pinch_ = Gtk::GestureZoom::create(*input_);
  pinch_->signal_begin().connect([this](GdkEventSequence*) {
    // pinching_ ends with the gesture, while pinched_ stays set until the next drag begins, so a
    // finger still on the screen after a pinch neither pans nor turns the page.
    pinching_ = pinched_ = true;
    KvZoomView* z = currentZoom();
    pinchStart_ = z ? z->view().zoom : 1;
  });
  pinch_->signal_scale_changed().connect([this](double scale) {
    KvZoomView* z = currentZoom();
    if (!z) return;
    double cx = 0, cy = 0;
    pinch_->get_bounding_box_center(cx, cy);
    // The gesture's scale is counted from its start, so it multiplies the zoom noted then and not
    // the current one: from 2, a scale of 1.5 gives 3 however many updates came between.
    z->zoomTo(pinchStart_ * scale, cx, cy);
  });
  pinch_->signal_end().connect([this](GdkEventSequence*) { pinching_ = false; });
  // Connected ahead of the default handler, so returning true ends the event here.
  input_->signal_scroll_event().connect(sigc::mem_fun(*this, &Viewer::onScroll), false);

  // The top bar: close, sender over time, counter, save.
  auto* top = Gtk::make_managed<ShadeBar>();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_start(4);
  row->set_margin_end(8);
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  row->pack_start(*Gtk::make_managed<KvIconButton>("close", [this] { close(); },
                                                    KvIconButtonOpts{.tooltip = "关闭", .color = white(), .size = 24}),
                  false, false);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  who->set_valign(Gtk::ALIGN_CENTER);
  sender_ = Gtk::make_managed<KvLabel>("", brand::kvSans(15, {.color = white(), .fontWeight = 600}));
  time_ = Gtk::make_managed<KvLabel>("", brand::kvSans(12, {.color = white(0.7)}));
  sender_->set_halign(Gtk::ALIGN_START);
  time_->set_halign(Gtk::ALIGN_START);
  who->pack_start(*sender_, false, false);
  who->pack_start(*time_, false, false);
  row->pack_start(*who, true, true);
  counter_ = Gtk::make_managed<KvLabel>("", brand::kvSans(14, {.color = white(0.7)}));
  row->pack_start(*counter_, false, false);
  auto* saveBtn = Gtk::make_managed<KvIconButton>("download", [this] { save(); },
                                                  KvIconButtonOpts{.tooltip = "保存", .color = white(), .size = 24});
  saveButton_ = saveBtn;
  row->pack_start(*saveBtn, false, false);
  top->add(*row);
  top->set_valign(Gtk::ALIGN_START);
  topBar_ = top;
  overlay->add_overlay(*top);

  auto* bottom = Gtk::make_managed<ShadeBar>();
  caption_ = Gtk::make_managed<KvLabel>("", brand::kvSans(15, {.color = white()}));
  caption_->set_line_wrap(true);
  caption_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  caption_->set_xalign(0);
  caption_->set_margin_start(16);
  caption_->set_margin_end(16);
  caption_->set_margin_top(12);
  caption_->set_margin_bottom(12);
  bottom->add(*caption_);
  bottom->set_valign(Gtk::ALIGN_END);
  captionBar_ = bottom;
  overlay->add_overlay(*bottom);

  // The bars span the width, as tall as their content is at that width (wrapped text).
  overlay->signal_get_child_position().connect(
      [overlay](Gtk::Widget* child, Gdk::Rectangle& r) {
        // In an overlay of 800 by 600, a caption 60 high gets y 540 and height 60, while the top
        // bar stays at y 0. Content taller than the overlay starts at 0 and is cut to its height.
        const int w = overlay->get_allocated_width(), h = overlay->get_allocated_height();
        int mn = 0, nat = 0;
        child->get_preferred_width(mn, nat);
        child->get_preferred_height_for_width(w, mn, nat);
        r = Gdk::Rectangle(0, child->get_valign() == Gtk::ALIGN_END ? std::max(0, h - nat) : 0, w, std::min(nat, h));
        return true;
      },
      false);
  // The order matters: rebuild hides the bars, counter and save button that do not apply, and a
  // show_all after it would bring them back.
  overlay->show_all();
  state_->changed.connect([this] { rebuild(); });
  rebuild();
}

Viewer::~Viewer() {
  // The slide's callbacks move the strip, so they are stopped before the widgets are torn down.
  slide_.stop();
  state_->unmount();
}

bool Viewer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

Gtk::Widget* Viewer::pageAt(size_t i) const { return strip_->at(i); }
// Null when no page is built there, and also when the page is of the other kind.
PhotoPage* Viewer::photoAt(size_t i) const { return dynamic_cast<PhotoPage*>(strip_->at(i)); }
VideoPage* Viewer::videoAt(size_t i) const { return dynamic_cast<VideoPage*>(strip_->at(i)); }

// Null on a video and on a photo that has no full picture yet, so callers test it.
KvZoomView* Viewer::currentZoom() const {
  PhotoPage* p = photoAt(state_->index());
  return p ? p->zoom() : nullptr;
}

// The index must be in range and the message must carry media, as neither is checked here. A video
// is told at once whether it is the page in view or a neighbour built ahead.
Gtk::Widget* Viewer::buildPage(size_t i) {
  const chat::ChatMessage& m = *state_->messages()[i];
  const chat::MediaInfo& media = m.media.front();
  if (playsAsVideo(media)) return Gtk::make_managed<VideoPage>(media, i == state_->index());
  return Gtk::make_managed<PhotoPage>(media);
}

// Only the current page and its neighbours exist; a page change leaves every photo whole.
void Viewer::rebuild() {
  // With five messages, index 0 keeps pages 0 to 1, index 2 keeps 1 to 3 and index 4 keeps 3 to 4.
  // The list must not be empty, or count - 1 would wrap; openMediaViewer returns before it builds
  // a viewer for none.
  const size_t index = state_->index(), count = state_->messages().size();
  const size_t from = index == 0 ? 0 : index - 1, to = std::min(count - 1, index + 1);
  // The indices are collected first, since drop erases from the map being walked.
  std::vector<size_t> gone;
  for (auto& [i, w] : strip_->pages())
    if (i < from || i > to) gone.push_back(i);
  for (size_t i : gone) strip_->drop(i);
  for (size_t i = from; i <= to; ++i) {
    if (Gtk::Widget* w = strip_->at(i)) {
      if (auto* v = dynamic_cast<VideoPage*>(w)) v->setActive(i == index);
      if (auto* p = dynamic_cast<PhotoPage*>(w)) {
        // A photo that had no address when it was built gets another try here. The current photo
        // keeps its zoom, because this method also runs when the bars are merely shown or hidden.
        p->refresh();
        if (i != index && p->zoom()) p->zoom()->reset();
      }
    } else {
      strip_->put(i, buildPage(i));
    }
  }
  strip_->setIndex(index);

  const Bars b = state_->bars();
  sender_->set_text(b.sender);
  time_->set_text(b.time);
  counter_->set_text(b.counter.value_or(""));
  counter_->set_visible(b.counter.has_value());
  saveButton_->set_visible(b.save);
  caption_->set_text(b.caption.value_or(""));
  topBar_->set_visible(state_->controls());
  // The caption needs both the controls switched on and a text; the top bar needs the controls
  // alone.
  captionBar_->set_visible(state_->controls() && b.caption.has_value());
}

void Viewer::close() {
  // Once the route has gone, a second close finds nothing to remove.
  if (ctx_.navigator().contains(*this)) ctx_.navigator().removeRoute(*this);
}

void Viewer::save() {
  const chat::ChatMessage& m = state_->current();
  detach(media_save::saveChatMedia(ctx_, life_.guard(), state_->saveTarget(), media_save::metaOf(m.chatId)));
}

void Viewer::showPage(size_t i) {
  const size_t before = state_->index();
  // The shift is read before the index changes, while it still describes what the user sees.
  const double shift = strip_->shift();
  if (!state_->setIndex(i)) {
    // A refused index, such as one past the last page, lets a displaced strip glide back to its
    // place.
    if (shift != 0) slideFrom(shift);
    return;
  }
  const double width = strip_->get_allocated_width();
  // The new page keeps the place it had on screen, then slides in.
  slideFrom((double(i) - double(before)) * width + shift);
}

void Viewer::slideFrom(double shift) {
  // A slide under way is replaced, not queued. With motion off, or nothing to cover, the strip
  // goes straight to rest.
  slide_.stop();
  if (motion::off(*this) || shift == 0) {
    strip_->setShift(0);
    return;
  }
  slideFrom_ = shift;
  // Set before the animation starts, so no frame shows the page already at rest. The shift then
  // eases from this value to 0, and the end handler sets 0 exactly.
  strip_->setShift(shift);
  slide_.start(*this, kSlide,
               [this](double t) { strip_->setShift(slideFrom_ * (1 - Cubic{0.2, 0.8, 0.2, 1.0}.at(t))); },
               [this] { strip_->setShift(0); });
}

bool Viewer::onKey(const key_handlers::Key& k) {
  if (!get_mapped()) return false;
  const size_t i = state_->index();
  switch (k.keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      if (k.state & GDK_MOD1_MASK) return false;  // Alt+Left is back
      // On the first page the key does nothing but is still taken, so it goes no further.
      if (i > 0) showPage(i - 1);
      return true;
    case GDK_KEY_Right:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      // There is no bound check here: on the last page setIndex refuses the number and showPage
      // lets the strip settle.
      showPage(i + 1);
      return true;
    default:
      return false;
  }
}

bool Viewer::onScroll(GdkEventScroll* e) {
  if (e->state & GDK_CONTROL_MASK) {
    KvZoomView* z = currentZoom();
    // Taken even without a zoomable photo, so that Ctrl with the wheel does not fall through to
    // page turning on a video.
    if (!z) return true;
    double steps = 0;
    if (e->direction == GDK_SCROLL_UP) steps = 1;
    else if (e->direction == GDK_SCROLL_DOWN) steps = -1;
    else if (e->direction == GDK_SCROLL_SMOOTH) steps = -e->delta_y;
    // Steps are exponents: one notch up multiplies the zoom by 1.2 and two by 1.44, and going down
    // undoes them exactly. The smooth delta is negated because it grows downwards. The pointer's
    // position is passed as the point to zoom about.
    if (steps != 0) z->zoomTo(z->view().zoom * std::pow(kNotch, steps), e->x, e->y);
    return true;
  }
  // A sideways wheel click counts as a full turn. Touchpad deltas are multiplied by 10, so they
  // turn a page once they add up to 4, and they count just when the movement is more horizontal
  // than vertical.
  double dx = 0;
  if (e->direction == GDK_SCROLL_LEFT) dx = -kScrollTurn;
  else if (e->direction == GDK_SCROLL_RIGHT) dx = kScrollTurn;
  else if (e->direction == GDK_SCROLL_SMOOTH && std::abs(e->delta_x) > std::abs(e->delta_y)) dx = e->delta_x * 10;
  if (dx == 0) return false;
  // The times are unsigned, so the difference stays right when the event clock wraps round.
  if (e->time - scrollAt_ > kScrollPause) {
    scrollX_ = 0;
    scrollPaged_ = false;
  }
  scrollAt_ = e->time;
  scrollX_ += dx;
  // One movement turns one page: the flag stays set until a pause of more than 250 ms, so the
  // trailing events of a long swipe do not run through several.
  if (!scrollPaged_ && std::abs(scrollX_) >= kScrollTurn) {
    scrollPaged_ = true;
    const size_t i = state_->index();
    if (scrollX_ > 0) showPage(i + 1);
    else if (i > 0) showPage(i - 1);
  }
  return true;
}

void Viewer::dragUpdate(double x, double y) {
  // Once set this holds until the next press, so a drag that returns to where it started is not
  // taken for a click.
  if (std::abs(x) > kClickSlop || std::abs(y) > kClickSlop) dragMoved_ = true;
  if (pinching_ || pinched_) return;
  if (dragZoomed_) {
    // The gesture reports the offset from the press, while panBy wants the step since the last
    // call: offsets of 30 and then 50 pan by 30 and by 20.
    if (KvZoomView* z = currentZoom()) z->panBy(x - panX_, y - panY_);
    panX_ = x;
    panY_ = y;
    return;
  }
  if (!dragMoved_) return;
  // Beyond the first and last page the strip follows at a third.
  const size_t i = state_->index();
  // Dragging right on the first page or left on the last moves the strip a third of the way, 30
  // pixels for 90, to show that nothing follows.
  const bool edge = (x > 0 && i == 0) || (x < 0 && i + 1 == state_->messages().size());
  strip_->setShift(edge ? x / 3 : x);
}

void Viewer::dragEnd(double x, double y) {
  // A press that neither moved nor became a pinch is a click and shows or hides the bars.
  if (!dragMoved_ && !pinched_) {
    state_->toggleControls();
    return;
  }
  if (dragZoomed_ && !pinched_) {
    // The release may lie beyond the last update, so the remaining step is panned here.
    if (KvZoomView* z = currentZoom()) z->panBy(x - panX_, y - panY_);
    return;
  }
  if (pinched_) return;
  // The swipe's speed arrives with the same release: decide on the next turn.
  idle::once(life_.guard(), [this, x] { settleDrag(x); });
}

void Viewer::settleDrag(double x) {
  // At width 1000, a drag of more than 200 pixels turns the page by itself, and one between 100
  // and 200 needs a swipe faster than 600 in the same direction. Negative x is a pull to the left
  // and goes forward. At either end, and for anything shorter or slower, the strip slides back.
  const double width = std::max(1, strip_->get_allocated_width());
  const size_t i = state_->index();
  const bool flick = std::abs(x) > width * kTurnShare / 2;
  const bool forward = x < -width * kTurnShare || (flick && x < 0 && swipeVx_ < -kSwipeSpeed);
  const bool back = x > width * kTurnShare || (flick && x > 0 && swipeVx_ > kSwipeSpeed);
  if (forward && i + 1 < state_->messages().size()) showPage(i + 1);
  else if (back && i > 0) showPage(i - 1);
  else slideFrom(strip_->shift());
}

// ---- PhotoPage ----

PhotoPage::PhotoPage(chat::MediaInfo media) : media_(std::move(media)) {
  spinner_ = whiteSpinner();
  // The spinner lies over the main child, so it keeps turning above the thumbnail until the full
  // picture or the broken icon hides it.
  add_overlay(*spinner_);
  set_overlay_pass_through(*spinner_, true);
  start();
}

bool PhotoPage::spinning() const { return spinner_ && spinner_->get_visible(); }

void PhotoPage::refresh() {
  // A load begun once is not begun again; this has an effect just while the address was missing at
  // the earlier tries.
  if (!started_) start();
}

void PhotoPage::start() {
  const auto resolved = media_views::resolvedMedia(media_);
  if (!resolved) return;  // the spinner stays until a rebuild finds it signed
  started_ = true;
  // The cache key is made from the media id and the variant, not from the address, so a picture
  // already loaded is found again under a newly signed address.
  const auto full = net_image::kvNetImageKeyed(resolved->url, media_views::imageKey(media_.id, media_views::ImageVariant::original));
  // From best to slowest: a full picture in the cache ends the work here, a cached thumbnail is
  // shown at once, and otherwise thumbnail and full picture are loaded side by side.
  if (KvPixbuf pb = net_image::peek(full.cacheKey)) {
    showFull(std::move(pb));
    return;
  }
  if (resolved->thumb) {
    const auto thumb = net_image::kvNetImageKeyed(*resolved->thumb, media_views::imageKey(media_.id, media_views::ImageVariant::thumb));
    if (KvPixbuf pb = net_image::peek(thumb.cacheKey)) {
      auto* pic = Gtk::make_managed<FitPicture>(std::move(pb));
      preview_ = pic;
      setMain(pic);
    } else {
      detach(loadPreview(*resolved->thumb));
    }
  }
  detach(loadFull(resolved->url));
}

Task<void> PhotoPage::loadPreview(std::string url) {
  // The guard is taken before the wait because the page can be dropped during it; the members may
  // be read afterwards just when the guard still holds.
  const WeakGuard alive = life_.guard();
  const net_image::ImageSource src = net_image::kvNetImageKeyed(url, media_views::imageKey(media_.id, media_views::ImageVariant::thumb));
  Task<KvPixbuf> loading = net_image::load(src);
  KvPixbuf pb = co_await loading;
  // The full load may have ended first. A late thumbnail must then replace neither the zoomable
  // picture nor the broken icon. The guard is tested first, since the other two are members.
  if (!alive || !pb || zoom_ || broken_) co_return;
  auto* pic = Gtk::make_managed<FitPicture>(std::move(pb));
  preview_ = pic;
  setMain(pic);
}

Task<void> PhotoPage::loadFull(std::string url) {
  const WeakGuard alive = life_.guard();
  const net_image::ImageSource src = net_image::kvNetImageKeyed(url, media_views::imageKey(media_.id, media_views::ImageVariant::original));
  Task<KvPixbuf> loading = net_image::load(src);
  KvPixbuf pb = co_await loading;
  if (!alive) co_return;
  if (pb) showFull(std::move(pb));
  else showBroken();
}

void PhotoPage::showFull(KvPixbuf picture) {
  auto* z = Gtk::make_managed<KvZoomView>(std::move(picture), KvZoomOpts{.maxZoom = kMaxZoom});
  // zoom_ is set before the child is swapped and serves two ends: it makes the photo zoomable for
  // the viewer and turns away a late thumbnail.
  zoom_ = z;
  preview_ = nullptr;
  setMain(z);
  spinner_->hide();
}

void PhotoPage::showBroken() {
  broken_ = true;
  preview_ = nullptr;
  auto* icon = Gtk::make_managed<KvIcon>("broken_image", 48, white(0.54));
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  setMain(icon);
  spinner_->hide();
}

void PhotoPage::setMain(Gtk::Widget* w) {
  // An overlay has one main child, so the old one has to go before add. It is managed, so removal
  // destroys it; callers therefore clear or replace preview_ before they come here.
  if (main_) remove();
  main_ = w;
  add(*w);
  w->show();
}

// ---- VideoPage ----

namespace {

// The video's signed address: at once when the store holds it, else asked for now.
Task<std::optional<std::string>> addressOf(chat::MediaInfo media) {
  // The media is a value, since the task goes on after the constructor that passed it has
  // returned. An exception is logged and ends in nullopt like a missing answer, so the caller has
  // one kind of failure to handle.
  if (auto r = media_views::resolvedMedia(media)) co_return r->url;
  try {
    Task<std::optional<media_views::ResolvedMedia>> asking = media_views::resolveMediaNow(std::move(media));
    const std::optional<media_views::ResolvedMedia> r = co_await asking;
    if (r) co_return r->url;
  } catch (const std::exception& e) {
    g_warning("media viewer: the video's address was not given: %s", e.what());
  }
  co_return std::nullopt;
}

}  // namespace

VideoPage::VideoPage(const chat::MediaInfo& media, bool active) {
  state_ = VideoPageState::create(active);
  // The signal is connected and the first spinner drawn before init starts, so a change it reports
  // straight away reaches a finished page.
  changed_ = state_->changed.connect([this] { redraw(); });
  redraw();
  detach(state_->init(addressOf(media)));
}

VideoPage::~VideoPage() {
  // Disconnected before the release, so that a change it reports does not redraw a page being
  // destroyed.
  changed_.disconnect();
  state_->release();
}

void VideoPage::setActive(bool active) { state_->setActive(active); }

bool VideoPage::saysUnsupported() const { return state_->unsupported(); }

void VideoPage::redraw() {
  if (shown_) {
    remove();
    shown_ = nullptr;
  }
  // Trouble outranks readiness, and a failed load outranks an unsupported platform in the choice
  // of text.
  if (state_->unsupported() || state_->failed()) {
    auto* text = Gtk::make_managed<KvLabel>(state_->failed() ? "加载失败" : kUnsupported, brand::kvSans(15, {.color = white(0.7)}));
    text->set_line_wrap(true);
    text->set_justify(Gtk::JUSTIFY_CENTER);
    text->set_halign(Gtk::ALIGN_CENTER);
    text->set_valign(Gtk::ALIGN_CENTER);
    text->set_margin_start(32);
    text->set_margin_end(32);
    shown_ = text;
  } else if (state_->ready() && state_->player()) {
    auto* surface = Gtk::make_managed<video_surface::VideoSurface>(channel::frames());
    surface->setSource(state_->player()->frameId());
    surface->set_hexpand(true);
    surface->set_vexpand(true);
    shown_ = surface;
  } else {
    shown_ = whiteSpinner();
  }
  add(*shown_);
  // The child changes with every redraw and new widgets start hidden, so it is shown each time.
  shown_->show();
}

}  // namespace media_viewer
