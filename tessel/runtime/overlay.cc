/*
 * Stacks sheets, dialogs, raised pages, one snackbar at a time and pinned pills over the host's
 * main child. A modal is a full-size layer holding a barrier and a card; closing it settles its
 * result at once, while a picture of the card fades or slides out. For that time it is gone from
 * modals_ but still in layers_, which is why topLayer() skips closing modals. layers_ gives the
 * stacking order, and restack() must follow each addition to the overlay. Snackbars take turns
 * through a queue, the next one starting when the last has faded.
 */
#include "runtime/overlay.h"

#include <algorithm>
#include <cmath>

#include "runtime/easing.h"
#include "runtime/navigator.h"

namespace overlay {

namespace {
// The host that of() falls back to. It is not owned, and the host's destructor clears it.
Host* g_root = nullptr;

constexpr double kScrimAlpha = 0.54;
constexpr int kHandleArea = 48;  // the drag handle's touch strip on top of a sheet
constexpr Ms kDialogFade{150};
constexpr Ms kSheetEnter{250};
constexpr Ms kSheetExit{200};
constexpr Ms kSnackFade{150};

// Plain defaults, above the GTK theme and below the brand theme.
void installDefaultCss() {
  static bool done = false;
  auto screen = Gdk::Screen::get_default();
  // `done` is set only once there is a screen, so a host built before that leaves the styles for a
  // later host to install.
  if (done || !screen) return;
  done = true;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      ".kv-dialog, .kv-sheet { background-color: #FFFFFF; color: #1B1A17; }\n"
      ".kv-snackbar { background-color: #1B1A17; color: #FBFAF6; border-radius: 999px;"
      " min-height: 40px; }\n"
      ".kv-snackbar label { color: #FBFAF6; }\n"
      ".kv-snackbar button { background: none; border: none; box-shadow: none; color: #FF7A45; }\n");
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_THEME + 50);
}

void roundedPath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r, bool bottomToo) {
  // With a zero radius the two bottom arcs shrink to points, which leaves square corners where a
  // sheet meets the window's edge.
  const double rb = bottomToo ? r : 0;
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->arc(w - rb, h - rb, rb, 0, M_PI / 2);
  cr->arc(rb, h - rb, rb, M_PI / 2, M_PI);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// Measures a child at a width before it is allocated (GTK wants both measures).
int heightFor(Gtk::Widget& w, int width) {
  int mn, nat;
  w.get_preferred_width(mn, nat);
  w.get_preferred_height_for_width(width, mn, nat);
  return nat;
}
}  // namespace

// The sheet's or dialog's surface: clips its content to the rounded shape (anti-aliased)
// and draws the optional drag handle.
class Card : public Gtk::Bin {
 public:
  Card(double radius, bool bottomCorners, bool handle, const char* cssClass)
      : Glib::ObjectBase(navigator::gtkmmReady("kv_card")), radius_(radius), bottom_(bottomCorners), handle_(handle) {
    set_has_window(false);
    get_style_context()->add_class(cssClass);
  }
  // Height taken from the content by the handle strip. Measuring and allocating must both use it,
  // or the content would be cut short by the strip.
  int top() const { return handle_ ? kHandleArea : 0; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& mn, int& nat) const override {
    mn = nat = 0;
    if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_width(mn, nat);
  }
  void get_preferred_height_for_width_vfunc(int width, int& mn, int& nat) const override {
    mn = nat = 0;
    if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_height_for_width(width, mn, nat);
    mn += top();
    nat += top();
  }
  void get_preferred_height_vfunc(int& mn, int& nat) const override {
    int w, wn;
    get_preferred_width_vfunc(w, wn);
    // The plain height is the height at the natural width, so both measures describe the same
    // layout.
    get_preferred_height_for_width_vfunc(wn, mn, nat);
  }
  void get_preferred_width_for_height_vfunc(int, int& mn, int& nat) const override { get_preferred_width_vfunc(mn, nat); }
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    if (auto* c = get_child(); c && c->get_visible()) {
      heightFor(*c, a.get_width());
      Gtk::Allocation ca(a.get_x(), a.get_y() + top(), a.get_width(), std::max(0, a.get_height() - top()));
      c->size_allocate(ca);
    }
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->save();
    // The radius is held to half the shorter side, so opposite corners never overlap on a very
    // small card.
    roundedPath(cr, w, h, std::min(radius_, std::min(w, h) / 2), bottom_);
    cr->clip();
    auto ctx = get_style_context();
    ctx->render_background(cr, 0, 0, w, h);
    if (handle_) {
      Gdk::RGBA ink = ctx->get_color(ctx->get_state());
      cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), 0.4);
      cr->save();
      // Centres a bar of 32 by 4 in the strip: it starts 16 left of the middle and (48 - 4) / 2 =
      // 22 down.
      cr->translate(w / 2 - 16, (kHandleArea - 4) / 2.0);
      roundedPath(cr, 32, 4, 2, true);
      cr->fill();
      cr->restore();
    }
    // The content is drawn while the clip is still set, so it is cut to the rounded shape too.
    Gtk::Bin::on_draw(cr);
    cr->restore();
    return true;
  }

 private:
  double radius_;
  bool bottom_;
  bool handle_;
};

// A barrier over the whole window with one card on it. Owned by the host.
class Modal : public Gtk::Container {
 public:
  // The barrier and the card are parented by hand, so forall_vfunc, on_remove and the destructor
  // have to account for both. The content becomes managed and belongs to the card.
  Modal(Host& host, Gtk::Widget* content, const ModalSpec& spec, Card* card, ResultSlot slot)
      : Glib::ObjectBase(navigator::gtkmmReady("kv_modal")), host_(host), spec_(spec), card_(card), slot_(std::move(slot)) {
    // Lets the holder of the result close this modal through the slot.
    slot_.bindCloser([this] { return close(); });
    set_has_window(false);
    get_style_context()->add_class("kv-modal");
    barrier_ = Gtk::make_managed<Gtk::EventBox>();
    barrier_->set_visible_window(false);
    barrier_->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
    barrier_->set_parent(*this);
    barrier_->show();
    card_->add(*Gtk::manage(content));
    content->show();
    card_->set_parent(*this);
    card_->show();
    barrier_->signal_button_press_event().connect([this](GdkEventButton* e) {
      // The card has no window of its own, so presses on its bare parts can arrive at the barrier
      // too and are told apart by position.
      pressedOutside_ = e->button == 1 && !inCard(e->x, e->y);
      return true;
    });
    barrier_->signal_button_release_event().connect([this](GdkEventButton* e) {
      // Both press and release must fall outside the card. A text selection that begins inside and
      // ends on the barrier therefore does not dismiss.
      const bool tap = pressedOutside_ && e->button == 1 && !inCard(e->x, e->y);
      pressedOutside_ = false;
      if (tap && spec_.barrierDismiss) dismiss();
      return true;
    });
    if (spec_.dragDismiss) setUpDrag();
  }
  ~Modal() override {
    // The tween's callbacks hold `this`, so it stops before the children go.
    tween_.stop();
    if (barrier_) barrier_->unparent();
    if (card_) card_->unparent();
  }

  void open() {
    const Ms d = spec_.sheet ? kSheetEnter : kDialogFade;
    tween_.start(*this, d, [this](double t) { setProgress(ease(t)); }, [this] { setProgress(1); });
  }
  // Completes the result at once; the barrier fades out and then leaves the host. While it
  // fades it takes no input: a click right after the close goes to what lies below.
  bool close() {
    // A second close reports false and changes nothing, so the result is settled once.
    if (closing_) return false;
    closing_ = true;
    tween_.finish();
    // The slot is moved to a local and completed last, when the modal is out of modals_ and takes
    // no input. Code that runs on the result can then treat the modal as closed.
    ResultSlot slot = std::move(slot_);
    host_.modalClosing(this);
    becomePicture();
    // The way out starts from the progress reached, not from a fixed 1. From 1, a quarter of the
    // way through, the layer stands at 0.75.
    const double from = progress_;
    Host* host = &host_;
    // Once the fade ends `this` is gone: nothing below may touch a member.
    tween_.start(*this, spec_.sheet ? kSheetExit : kDialogFade, [this, from](double t) { setProgress(from * (1 - t)); },
                 [this, host] { host->Gtk::Container::remove(*this); });
    slot.complete();
    return true;
  }
  void dismiss() { close(); }
  // The host is going away: end the result now, with no fade that could outlive it.
  void abandon() {
    closing_ = true;
    tween_.stop();
    std::exchange(slot_, {}).complete();
  }
  bool escapeCloses() const { return spec_.escapeDismiss; }
  bool closing() const { return closing_; }
  Gtk::Widget* content() const { return card_ ? card_->get_child() : nullptr; }

 protected:
  // Tells GTK that no further children can be added through the container interface.
  GType child_type_vfunc() const override { return G_TYPE_NONE; }
  void forall_vfunc(gboolean, GtkCallback cb, gpointer data) override {
    // The barrier comes first and the card second, so the card is drawn on top.
    Gtk::Widget* kids[] = {barrier_, card_};  // the callback may remove them
    for (auto* k : kids)
      if (k) cb(k->gobj(), data);
  }
  void on_remove(Gtk::Widget* w) override {
    // Forgetting the pointer keeps the destructor from unparenting the same child twice.
    if (w == barrier_) barrier_ = nullptr;
    if (w == card_) card_ = nullptr;
    w->unparent();
  }
  // The layer asks for no size of its own; the card's limits are worked out from whatever area it
  // is given.
  void get_preferred_width_vfunc(int& mn, int& nat) const override { mn = nat = 0; }
  void get_preferred_height_vfunc(int& mn, int& nat) const override { mn = nat = 0; }
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    int mn, nat;
    // GTK expects a widget to be measured before it is allocated, so the results are thrown away.
    barrier_->get_preferred_width(mn, nat);
    barrier_->get_preferred_height(mn, nat);
    barrier_->size_allocate(a);
    // Kept because hit tests, the closing picture and the drag threshold all read the same
    // rectangle.
    cardRect_ = cardRect(a);
    card_->size_allocate(cardRect_);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_source_rgba(0, 0, 0, kScrimAlpha * progress_);
    cr->paint();
    Gtk::Container::on_draw(cr);
    if (picture_) {
      const auto a = get_allocation();
      // The rectangle is in the parent's coordinates while drawing starts at the layer's own
      // corner, hence the subtraction. A sheet's picture stays opaque, as it leaves by sliding; a
      // dialog's fades.
      cr->set_source(picture_, cardRect_.get_x() - a.get_x(), cardRect_.get_y() - a.get_y());
      cr->paint_with_alpha(spec_.sheet ? 1.0 : progress_);
    }
    return true;
  }

 private:
  static double ease(double t) { return Cubic{0.2, 0.0, 0.0, 1.0}.at(t); }

  // Places the card for the current progress and drag. In a layer of 400 by 800 with inset 20,
  // maxWidth 560 and maxHeightFraction 0.9, the card may take at most 360 by 720. With minWidth
  // 280, a dialog whose natural width is 200 becomes 280 wide.
  Gtk::Allocation cardRect(const Gtk::Allocation& a) {
    const int aw = a.get_width(), ah = a.get_height();
    const int availW = std::max(0, aw - 2 * spec_.inset), availH = std::max(0, ah - 2 * spec_.inset);
    const int maxW = int(std::min<double>(spec_.maxWidth, availW));
    const int maxH = int(std::min<double>(spec_.maxHeightFraction * ah, availH));
    int mnW, natW;
    card_->get_preferred_width(mnW, natW);
    // The limits are hard: content wider than them is clipped by the card.
    const int w = spec_.sheet ? maxW : std::clamp(std::max(natW, mnW), std::min(int(spec_.minWidth), maxW), maxW);
    // Capped by maxH, because std::clamp needs its lower bound not to exceed the upper one.
    const int least = std::min(int(std::lround(spec_.minHeightFraction * ah)), maxH);
    const int h = spec_.height ? std::min(int(std::lround(fraction_ * ah)), availH)
                               : std::clamp(heightFor(*card_, w), least, maxH);
    const int x = a.get_x() + (aw - w) / 2;
    if (spec_.sheet) {
      // A sheet hangs from the bottom edge. With h 400 in a layer 800 high, progress 0 puts its
      // top at 800, just out of view, 0.25 at 700 and 1 at 400; a drag adds to that.
      const int y = a.get_y() + ah - int(std::lround(h * progress_)) + dragOffset_;
      return Gtk::Allocation(x, y, w, h);
    }
    return Gtk::Allocation(x, a.get_y() + (ah - h) / 2, w, h);
  }
  // x, y relative to this layer.
  bool inCard(double x, double y) const {
    const auto a = get_allocation();
    const double cx = cardRect_.get_x() - a.get_x(), cy = cardRect_.get_y() - a.get_y();
    // The right and bottom edges count as outside, and so does everything before the first
    // allocation if the rectangle is still empty.
    return x >= cx && x < cx + cardRect_.get_width() && y >= cy && y < cy + cardRect_.get_height();
  }
  void setProgress(double p) {
    progress_ = p;
    if (spec_.sheet) {
      queue_resize();  // the sheet slides by its allocation
    } else if (!picture_) {
      // Once there is a picture, on_draw applies the fade itself and the card's own opacity no
      // longer matters.
      card_->set_opacity(p);
    }
    // Needed in each case, since the barrier's shade follows the progress too.
    queue_draw();
  }
  // The card as it shows now, drawn by this layer from here on; the card and the barrier
  // leave the screen (their windows with them) and the layer lets input through.
  void becomePicture() {
    const bool shown =
        card_ != nullptr && card_->get_mapped() && cardRect_.get_width() > 0 && cardRect_.get_height() > 0;
    if (shown) {
      // Laid out now, as the next frame would: a change just made (a drag) may wait for it.
      Gtk::Allocation a = get_allocation();
      // This recomputes cardRect_, so its size is checked again before a surface is made from it.
      on_size_allocate(a);
    }
    if (shown && cardRect_.get_width() > 0 && cardRect_.get_height() > 0) {
      const int scale = get_scale_factor();
      auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, cardRect_.get_width() * scale,
                                                 cardRect_.get_height() * scale);
      // The surface is sized in device pixels but drawn in logical units: at scale 2, a card of
      // 300 by 200 fills 600 by 400.
      cairo_surface_set_device_scale(surface->cobj(), scale, scale);
      auto cr = Cairo::Context::create(surface);
      // Taken at full opacity, because on_draw fades the picture; a half-faded card would
      // otherwise be faded twice.
      card_->set_opacity(1);
      // GTK draws only allocated widgets: what the card asked for since the last frame (a
      // pressed button's look, a changed text) is measured and given at its place first.
      gtk_widget_get_preferred_size(GTK_WIDGET(card_->gobj()), nullptr, nullptr);
      card_->size_allocate(card_->get_allocation());
      gtk_widget_draw(GTK_WIDGET(card_->gobj()), cr->cobj());
      picture_ = surface;
    }
    // What had the keys inside the card has them no more.
    if (auto* win = dynamic_cast<Gtk::Window*>(get_toplevel()))
      if (Gtk::Widget* focus = win->get_focus(); focus != nullptr && focus->is_ancestor(*this)) win->unset_focus();
    // Hidden as a child but still parented, so cardRect() can go on measuring the card while a
    // sheet slides out.
    if (card_ != nullptr) card_->set_child_visible(false);
    if (barrier_ != nullptr) barrier_->set_child_visible(false);
    if (auto* layer = dynamic_cast<Gtk::Overlay*>(get_parent())) layer->set_overlay_pass_through(*this, true);
    queue_draw();
  }
  // Drags start on the barrier, which also receives presses on the card's bare parts. A sheet with
  // a height range is resized first and pushed down only below its minimum; any other sheet just
  // moves down.
  void setUpDrag() {
    drag_ = Gtk::GestureDrag::create(*barrier_);
    drag_->signal_drag_begin().connect([this](double x, double y) {
      // A press beside the card is left to the barrier's tap handling.
      if (closing_ || !inCard(x, y)) drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
      // Updates report the distance from the start of the drag, so each is applied to this fixed
      // fraction and not to the last result.
      dragFrom_ = fraction_;
    });
    drag_->signal_drag_update().connect([this](double, double dy) {
      if (const auto& range = spec_.height) {
        // Resized within the range; past its bottom the sheet slides away.
        const double ah = std::max(1, get_allocated_height());
        // With a window height of 800, a start at 0.5 and a minimum of 0.3, dragging down 200
        // gives f = 0.25. The height stays at 0.3 and the sheet moves down by 0.05 × 800 = 40.
        const double f = dragFrom_ - dy / ah;
        fraction_ = std::clamp(f, range->min, range->max);
        dragOffset_ = std::max(0, int(std::lround((range->min - f) * ah)));
      } else {
        dragOffset_ = std::max(0, int(dy));
      }
      queue_resize();
    });
    drag_->signal_drag_end().connect([this](double, double dy) {
      // For a sheet with a range only the part past its minimum counts, so shrinking it alone
      // never dismisses it. The limit is 30% of the card's height: more than 120 for a card of
      // 400.
      const double down = spec_.height ? dragOffset_ : dy;
      dragOffset_ = 0;
      if (down > cardRect_.get_height() * 0.3) {
        dismiss();
      } else {
        // The offset springs back to zero, but a resized sheet keeps the fraction it reached.
        queue_resize();
      }
    });
  }

  Host& host_;
  ModalSpec spec_;
  Gtk::EventBox* barrier_ = nullptr;
  Card* card_ = nullptr;
  ResultSlot slot_;
  Tween tween_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Cairo::RefPtr<Cairo::ImageSurface> picture_;  // the card, once closing
  Gtk::Allocation cardRect_;
  double progress_ = 0;
  int dragOffset_ = 0;
  // Reads spec_, so it must stay declared after it: members are initialised in declaration order.
  double fraction_ = spec_.height ? spec_.height->start : 0;  // of the window, when the sheet has its own height
  double dragFrom_ = 0;
  bool closing_ = false;
  bool pressedOutside_ = false;
};

// ---- Host ----

Host::Host() : Glib::ObjectBase(navigator::gtkmmReady("kv_overlay_host")) { installDefaultCss(); }

Host::~Host() {
  keyConn_.disconnect();
  // The timer and the tween call back into this host, so both end before anything else is taken
  // down.
  snackTimer_.cancel();
  snackTween_.stop();
  if (g_root == this) g_root = nullptr;
  // Open sheets and dialogs end without a result.
  auto open = std::exchange(modals_, {});
  for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->abandon();
  // Pages raised here go with this host.
  if (auto* nav = std::exchange(nav_, nullptr)) nav->setLift(nullptr);
  raised_.clear();
}

// GLib clears focusBefore if that widget goes away. It stores the address of this very field, so a
// Raised must not move; that is why raised_ holds them by unique_ptr.
Host::Raised::Raised(Gtk::Widget* layer, GtkWidget* focus) : layer(layer), focusBefore(focus) {
  if (focusBefore) g_object_add_weak_pointer(G_OBJECT(focusBefore), reinterpret_cast<gpointer*>(&focusBefore));
}

Host::Raised::~Raised() {
  // Without this GLib would later write into freed memory.
  if (focusBefore) g_object_remove_weak_pointer(G_OBJECT(focusBefore), reinterpret_cast<gpointer*>(&focusBefore));
}

ModalSpec Host::sheetSpec(const SheetOptions& o) {
  ModalSpec spec;
  spec.sheet = true;
  // One option rules all three ways a user can dismiss a sheet: barrier tap, Escape and drag.
  spec.barrierDismiss = spec.escapeDismiss = spec.dragDismiss = o.dismissible;
  spec.dragHandle = o.dragHandle;
  spec.maxWidth = o.maxWidth;
  spec.maxHeightFraction = o.maxHeightFraction;
  spec.height = o.height;
  spec.radius = o.radius;
  return spec;
}

ModalSpec Host::dialogSpec(const DialogOptions& o) {
  ModalSpec spec;
  spec.barrierDismiss = o.barrierDismissible;
  spec.escapeDismiss = o.escapeDismisses;
  spec.minWidth = o.minWidth;
  spec.maxWidth = o.maxWidth;
  spec.maxHeightFraction = o.maxHeightFraction;
  spec.minHeightFraction = o.minHeightFraction;
  spec.inset = o.inset;
  spec.radius = o.radius;
  return spec;
}

void Host::openModal(Gtk::Widget* content, const ModalSpec& spec, ResultSlot slot) {
  // With nothing to show the result is settled straight away, so a waiting caller is not left
  // hanging.
  if (!content) return slot.complete();
  auto* card = spec.sheet ? Gtk::make_managed<Card>(spec.radius, false, spec.dragHandle, "kv-sheet")
                          : Gtk::make_managed<Card>(spec.radius, true, false, "kv-dialog");
  addModal(Gtk::make_managed<Modal>(*this, content, spec, card, std::move(slot)));
}

void Host::addModal(Modal* m) {
  add_overlay(*m);
  m->show();
  // Entered in both lists: modals_ holds what can still be closed, layers_ what is on screen.
  modals_.push_back(m);
  layers_.push_back(m);
  restack();
  m->open();
  if (auto* c = m->content()) c->child_focus(Gtk::DIR_TAB_FORWARD);
}

// Only modals_ is updated here. The layer stays in layers_ until the fade ends and on_remove takes
// it out.
void Host::modalClosing(Modal* m) {
  auto it = std::find(modals_.begin(), modals_.end(), m);
  if (it != modals_.end()) modals_.erase(it);
}

bool Host::close(Gtk::Widget& inside) {
  // Climbs from any widget inside to the nearest modal. The result is false when there is none or
  // it is already closing.
  for (Gtk::Widget* p = &inside; p; p = p->get_parent())
    if (auto* m = dynamic_cast<Modal*>(p)) return m->close();
  return false;
}

// Closing modals have left the list, so its last entry is the newest one still open.
bool Host::closeTop() { return !modals_.empty() && modals_.back()->close(); }

Gtk::Widget* Host::topLayer() const {
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    auto* m = dynamic_cast<Modal*>(*it);
    // A modal that is fading out no longer counts, so Escape and the focus go to what lies below
    // it.
    if (!m || !m->closing()) return *it;
  }
  return nullptr;
}

void Host::restack() {
  // Sheets, dialogs and raised pages in the order they came, then the snackbar and the
  // pills above everything.
  int pos = 0;
  for (auto* l : layers_) reorder_overlay(*l, pos++);
  if (snackWidget_) reorder_overlay(*snackWidget_, pos++);
  for (auto* p : pills_) reorder_overlay(*p, pos++);
}

void Host::raise(Gtk::Widget& layer) {
  auto* win = dynamic_cast<Gtk::Window*>(get_toplevel());
  // Read before the page is added, because the page is about to take the focus itself.
  Gtk::Widget* focus = win ? win->get_focus() : nullptr;
  raised_.push_back(std::make_unique<Raised>(&layer, focus ? focus->gobj() : nullptr));
  add_overlay(layer);
  layer.show();
  layers_.push_back(&layer);
  restack();
  // The page takes the keys: nothing below it keeps the focus.
  if (!layer.child_focus(Gtk::DIR_TAB_FORWARD) && win) win->unset_focus();
}

void Host::drop(Gtk::Widget& layer) {
  auto it = std::find_if(raised_.begin(), raised_.end(), [&](const auto& r) { return r->layer == &layer; });
  // Focus and position are both looked up before the removal, since on_remove erases the entries
  // they come from.
  GtkWidget* focus = it != raised_.end() ? (*it)->focusBefore : nullptr;
  const bool wasTop = topLayer() == &layer;
  Gtk::Container::remove(layer);
  // Back to what had the focus below it, unless something newer is open above.
  if (focus && wasTop) gtk_widget_grab_focus(focus);
}

void Host::on_add(Gtk::Widget* w) {
  Gtk::Overlay::on_add(w);
  if (auto* nav = dynamic_cast<navigator::Navigator*>(w)) {
    nav_ = nav;
    // The navigator now points at this host, so nav_ is kept to take that pointer back when either
    // of them leaves.
    nav->setLift(this);
  }
}

void Host::on_remove(Gtk::Widget* w) {
  if (w == nav_) std::exchange(nav_, nullptr)->setLift(nullptr);
  // Clears the raw pointers to the child before the base class unparents it, which may destroy it.
  layers_.erase(std::remove(layers_.begin(), layers_.end(), w), layers_.end());
  std::erase_if(raised_, [&](const auto& r) { return r->layer == w; });
  Gtk::Overlay::on_remove(w);
}

bool Host::onKey(GdkEventKey* e) {
  if (e->keyval != GDK_KEY_Escape) return false;
  auto* top = dynamic_cast<Modal*>(topLayer());
  // Nothing open, or a page above the modals: the page and its navigator have the key.
  if (!top) return false;
  if (top->escapeCloses()) top->dismiss();
  return true;  // a modal is open: the page below never sees the back key
}

void Host::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Overlay::on_hierarchy_changed(previous);
  // The host may have moved to another window, so the old window's handler goes first.
  keyConn_.disconnect();
  // Connected ahead of the window's own handler, so an open modal gets Escape before the focused
  // widget does.
  if (auto* win = dynamic_cast<Gtk::Window*>(get_toplevel()))
    keyConn_ = win->signal_key_press_event().connect(sigc::mem_fun(*this, &Host::onKey), false);
}

// ---- snackbars ----

uint64_t Host::showSnackbar(std::string text, SnackOptions o) {
  const uint64_t id = ++lastSnackId_;
  snackQueue_.push_back(Snack{std::move(text), std::move(o), id});
  // snack_ is empty as soon as a bar ends, but snackWidget_ stays until it has faded. A bar shown
  // in between waits, and the end of the fade brings it up.
  if (!snack_ && !snackWidget_) showNextSnack();
  return id;
}

void Host::setSnackbarText(uint64_t id, const std::string& text) {
  // A visible bar changes its label as well; a waiting one only its stored text. An id that has
  // ended matches nothing and is ignored.
  if (snack_ && snack_->id == id) {
    snack_->text = text;
    if (snackLabel_) snackLabel_->set_text(text);
    return;
  }
  for (Snack& s : snackQueue_)
    if (s.id == id) s.text = text;
}

void Host::closeSnackbar(uint64_t id) {
  if (snack_ && snack_->id == id) {
    endSnack(SnackClosed::hidden);
    return;
  }
  // A bar still waiting is dropped without its onClosed being called.
  std::erase_if(snackQueue_, [id](const Snack& s) { return s.id == id; });
}

void Host::showNextSnack() {
  if (snackQueue_.empty()) return;
  snack_ = std::move(snackQueue_.front());
  snackQueue_.pop_front();
  // Refers into snack_, so it is taken only after the move out of the queue.
  const SnackOptions& o = snack_->options;

  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  box->get_style_context()->add_class("kv-snackbar");
  auto* label = Gtk::make_managed<Gtk::Label>(snack_->text);
  label->set_line_wrap(true);
  label->set_max_width_chars(48);
  label->set_xalign(0);
  // A box takes no CSS padding: the text keeps off the pill's rounded ends by its margins.
  label->set_margin_start(20);
  label->set_margin_end(12);
  box->pack_start(*label, true, true);
  snackLabel_ = label;
  if (!o.actionLabel.empty()) {
    auto* action = Gtk::make_managed<Gtk::Button>(o.actionLabel);
    action->get_style_context()->add_class("kv-snackbar-action");
    action->signal_clicked().connect([this] { triggerSnackbarAction(); });
    box->pack_start(*action, false, false);
  }
  // A persistent bar gets a close button and, further down, no timer.
  if (o.persist) {
    auto* closeBtn = Gtk::make_managed<Gtk::Button>("✕");
    closeBtn->signal_clicked().connect([this] { endSnack(SnackClosed::dismissed); });
    box->pack_start(*closeBtn, false, false);
  }
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_END);
  box->set_margin_bottom(24);
  box->set_margin_start(16);
  box->set_margin_end(16);
  box->show_all();
  // Set before restack(), which would otherwise not place the bar above the layers.
  snackWidget_ = box;
  add_overlay(*box);
  restack();
  // Starts invisible, so no frame shows it at full strength before the fade.
  box->set_opacity(0);
  snackTween_.start(*this, kSnackFade, [box](double t) { box->set_opacity(t); }, [box] { box->set_opacity(1); });
  if (!o.persist) snackTimer_ = timer::after(o.duration, [this] { endSnack(SnackClosed::timeout); });
}

void Host::endSnack(SnackClosed why) {
  // Timer, buttons and callers can all end a bar; the first one wins and later calls do nothing.
  if (!snack_) return;
  snackTween_.finish();
  snackTimer_.cancel();
  // Moved out because the reset on the next line destroys the options.
  auto onClosed = std::move(snack_->options.onClosed);
  snack_.reset();
  snackLabel_ = nullptr;
  Gtk::Widget* w = snackWidget_;
  // The fade holds the widget itself, as snack_ is already empty. Only when it ends does the
  // widget leave and the next bar start.
  snackTween_.start(*this, kSnackFade, [w](double t) { w->set_opacity(1 - t); }, [this, w] {
    Gtk::Container::remove(*w);
    if (snackWidget_ == w) snackWidget_ = nullptr;
    showNextSnack();
  });
  // Called last, with the bar's state already cleared. A bar shown from this callback joins the
  // queue while the old widget is fading.
  if (onClosed) onClosed(why);
}

bool Host::triggerSnackbarAction() {
  if (!snack_ || snack_->options.actionLabel.empty()) return false;
  // Copied before endSnack() destroys the options. onClosed therefore runs first, and the action
  // after it.
  auto action = snack_->options.onAction;
  endSnack(SnackClosed::action);
  if (action) action();
  return true;
}

void Host::hideCurrentSnackbar() { endSnack(SnackClosed::hidden); }

void Host::clearSnackbars() {
  // Emptied first, so the end of the fade finds no next bar to show.
  snackQueue_.clear();
  endSnack(SnackClosed::hidden);
}

std::optional<std::string> Host::currentSnackbarText() const {
  // A bar that is fading out no longer counts as current.
  if (!snack_) return std::nullopt;
  return snack_->text;
}

// ---- pills ----

void Host::pin(Gtk::Widget* w, Corner corner, int margin) {
  if (!w) return;
  // The overlay owns the pill from here on, and unpin() gives it up.
  Gtk::manage(w);
  const bool top = corner == Corner::topLeft || corner == Corner::topCenter || corner == Corner::topRight;
  const bool left = corner == Corner::topLeft || corner == Corner::bottomLeft;
  const bool centre = corner == Corner::topCenter || corner == Corner::bottomCenter;
  w->set_valign(top ? Gtk::ALIGN_START : Gtk::ALIGN_END);
  // Centre is tested first; what is neither centred nor left is right.
  w->set_halign(centre ? Gtk::ALIGN_CENTER : left ? Gtk::ALIGN_START : Gtk::ALIGN_END);
  w->set_margin_top(margin);
  w->set_margin_bottom(margin);
  w->set_margin_start(margin);
  w->set_margin_end(margin);
  add_overlay(*w);
  w->show();
  pills_.push_back(w);
  restack();
}

void Host::unpin(Gtk::Widget& w) {
  auto it = std::find(pills_.begin(), pills_.end(), &w);
  if (it == pills_.end()) return;
  // Forgotten before the removal, which may destroy the widget, so restack() never meets a dead
  // pointer.
  pills_.erase(it);
  Gtk::Container::remove(w);
}

Host* root() { return g_root; }
void setRoot(Host* host) { g_root = host; }

Host* of(Gtk::Widget& w) {
  // The nearest host above the widget wins. A widget outside any host, such as one not yet
  // parented, gets the root host, which may be null.
  for (Gtk::Widget* p = &w; p; p = p->get_parent())
    if (auto* h = dynamic_cast<Host*>(p)) return h;
  return g_root;
}

}  // namespace overlay
