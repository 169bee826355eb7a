/*
 * Draws the video player as a stack of layers in one Gtk overlay and moves the same playback
 * between an inline view and a full-screen page. Taps, drags and keys go to PlayerFrameState,
 * while the changed signals of that state and of the shared controller schedule a redraw, which
 * copies the current values into the widgets. A redraw starts with buildBars, because the later
 * steps use the button and label pointers it sets. KvVideoView owns the inline frame and pushes a
 * second frame, in a FullscreenPage, over the same controller. When that page closes, the view
 * gives its inline frame a new video key, which makes redrawSurface build a fresh surface.
 */
#include "app/video/player/kv_video_view.h"

#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/danmaku/danmaku_layer.h"
#include "app/video/danmaku/sheets.h"
#include "app/video/player/browser_fullscreen_stub.h"
#include "app/video/player/controls.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/player_bars.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/video_surface.h"

namespace video {

using player_logic::PlayerGesture;
using player_logic::playerClock;

namespace {


// Layers whose own window passes input to what lies below; windows inside them (buttons,
// the progress bar) still take theirs, so only drawing parts go windowless.
void passThrough(Gtk::Overlay& o, Gtk::Widget& w) {
  // The widget has to be an overlay child before the next call, since Gtk keeps the pass-through
  // flag per child of the overlay.
  o.add_overlay(w);
  o.set_overlay_pass_through(w, true);
}

// A height of -1 leaves that side to the natural size. A spacer of width 0 packed with expand
// takes up the free room and pushes what follows to the far end of the row.
Gtk::Widget* spacer(int w, int h = -1) {
  auto* b = Gtk::make_managed<Gtk::Box>();
  b->set_size_request(w, h);
  return b;
}

// Maps a key press to a player action, or to nothing. Presses with Ctrl, Alt or Super held are
// refused so that shortcuts stay free for others. Shift is not tested, and the lower-casing makes
// F and f the same key, so Caps Lock does not disable the letters.
std::optional<PlayerKey> keyOf(const key_handlers::Key& k) {
  if (k.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return std::nullopt;
  switch (gdk_keyval_to_lower(k.keyval)) {
    case GDK_KEY_space: return PlayerKey::space;
    case GDK_KEY_Right: return PlayerKey::right;
    case GDK_KEY_Left: return PlayerKey::left;
    case GDK_KEY_Up: return PlayerKey::up;
    case GDK_KEY_Down: return PlayerKey::down;
    case GDK_KEY_f: return PlayerKey::f;
    case GDK_KEY_d: return PlayerKey::d;
    default: return std::nullopt;
  }
}

// Looks at the device behind the gesture's last event. With no event or no source device the
// answer is false, so an unknown source is handled like a mouse.
bool isTouch(GtkGesture* g) {
  const GdkEvent* e = gtk_gesture_get_last_event(g, gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(g)));
  GdkDevice* d = e ? gdk_event_get_source_device(e) : nullptr;
  return d && gdk_device_get_source(d) == GDK_SOURCE_TOUCHSCREEN;
}

}  // namespace

// Builds the layers from bottom to top, since a later overlay child is drawn above an earlier one.
// The state object is made first because the handlers below call it, and the signals are connected
// near the end, when the widgets that redraw touches exist.
PlayerFrame::PlayerFrame(PageContext ctx, PlayerFrameInputs in) : ctx_(std::move(ctx)), in_(std::move(in)) {
  get_style_context()->add_class("player-frame");
  kv_style::setLocalCss(*this, "background-color: black");
  set_hexpand(true);
  set_vexpand(true);
  add_events(Gdk::POINTER_MOTION_MASK);
  add(overlay_);
  auto c = in_.controller;
  // The hooks let the state reach the frame without knowing its widgets. The danmaku layer comes
  // and goes during playback, so hitTest looks it up on each call and reports no hit while there
  // is none.
  FrameHooks hooks{
      .onFullscreen = [this] { if (in_.onFullscreen) in_.onFullscreen(); },
      .hitTest = [this](double x, double y) { return layer_ ? layer_->hitTest(x, y) : std::nullopt; },
      .openActions = [this](const Danmaku& d) { detach(sheets::showDanmakuActions(*this, ctx_, in_.controller, d)); },
      .precacheSprites = [c] { controls::precacheSprites(*c); },
  };
  state_ = std::make_unique<PlayerFrameState>(c, in_.fullscreen, std::move(hooks));

  // 1. The picture: black, the cover fitted, the video surface over it.
  picture_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    // Black is painted first, so the bands beside a fitted cover are black, as is the whole area
    // until a cover has loaded.
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    if (!cover_) return true;
    GdkPixbuf* pb = cover_.get();
    const auto place = video_surface::place(video_surface::Fit::contain, gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb),
                                            picture_.get_allocated_width(), picture_.get_allocated_height());
    // The offset is in widget pixels, so it is applied before the scale. The other way round, the
    // scale would shrink or stretch the offset as well.
    cr->translate(place.dest.x, place.dest.y);
    cr->scale(place.scale, place.scale);
    gdk_cairo_set_source_pixbuf(cr->cobj(), pb, 0, 0);
    cr->paint();
    return true;
  });
  overlay_.add(picture_);
  if (const std::string& cover = c->detail().card.cover; !cover.empty()) {
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's own frame, while captures would live in the temporary lambda object, which
    // is gone by the time the load resumes.
    detach([](PlayerFrame* self, WeakGuard alive, net_image::ImageSource src) -> Task<void> {
      Task<KvPixbuf> load = net_image::load(std::move(src));
      KvPixbuf got = co_await load;
      // The frame may have been destroyed during the load, so the guard is tested before self is
      // used. A failed load gives an empty image and leaves the picture black.
      if (!alive || !got) co_return;
      self->cover_ = std::move(got);
      self->picture_.queue_draw();
    }(this, life_.guard(), net_image::kvNetImage(c->resolve(cover))));
  }
  passThrough(overlay_, surfaceHolder_);
  // 2. Dimming: brightness belongs to this picture only.
  kv_style::setLocalCss(dim_, "background-color: black");
  // Keeps the overlay's show_all at the end of construction from revealing this layer. Its
  // visibility is set in redraw from the brightness.
  dim_.set_no_show_all(true);
  passThrough(overlay_, dim_);
  // 3. The danmaku layer.
  passThrough(overlay_, layerHolder_);
  // 4. Gestures.
  gestures_.get_style_context()->add_class("player-gestures");
  // Added without pass-through, so this layer takes the taps and drags that no layer above it has
  // taken. The drawing layers above it let input through to here.
  overlay_.add_overlay(gestures_);
  buildGestures();
  // 5. Centre indicators.
  indicators_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  passThrough(overlay_, indicators_);
  // 6. The error view.
  {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    col->set_halign(Gtk::ALIGN_CENTER);
    col->set_valign(Gtk::ALIGN_CENTER);
    col->pack_start(*Gtk::make_managed<KvIcon>("error_outline", 32, kPlayerWhite.withAlpha(0.7)), false, false);
    errorText_.get_style_context()->add_class("player-error-text");
    errorText_.set_justify(Gtk::JUSTIFY_CENTER);
    errorText_.set_line_wrap(true);
    kv_style::setLocalCss(errorText_, "color: white; font-size: 13px");
    col->pack_start(errorText_, false, false);
    error_.add(*col);
    // Without a visible window the box paints no background of its own but still receives the
    // button release that starts the retry.
    error_.set_visible_window(false);
    error_.get_style_context()->add_class("player-error");
    error_.signal_button_release_event().connect([this](GdkEventButton*) {
      detach(in_.controller->retry());
      return true;
    });
    // The children are shown now, and only afterwards is the box shut off from show_all. Later a
    // plain set_visible on the box is enough to bring up the icon and the text together.
    error_.show_all();
    error_.set_no_show_all(true);
    overlay_.add_overlay(error_);
  }
  // 7, 8. Bars and the lock button.
  buildBars();
  // 9, 10. The resume hint and the toast.
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    resumeLabel_ = playerLabel("", 12);
    row->pack_start(*resumeLabel_, false, false);
    auto* link = Gtk::make_managed<Gtk::Button>();
    link->set_relief(Gtk::RELIEF_NONE);
    link->get_style_context()->add_class("player-restart");
    kv_style::setLocalCss(*link, "padding: 0; min-height: 0; min-width: 0; background: none; border: none");
    auto* linkText = playerLabel("从头看", 12, 600);
    linkText->setStyle(linkText->style().withColor(kPlayerAccentColor));
    link->add(*linkText);
    link->signal_clicked().connect([this] { state_->restartFromBeginning(); });
    row->pack_start(*link, false, false);
    auto* pill = Gtk::make_managed<PlayerPill>(*row);
    resumeBox_.pack_start(*pill, false, false);
    resumeBox_.set_halign(Gtk::ALIGN_START);
    resumeBox_.set_valign(Gtk::ALIGN_END);
    resumeBox_.get_style_context()->add_class("player-resume");
    resumeBox_.show_all();
    resumeBox_.set_no_show_all(true);
    passThrough(overlay_, resumeBox_);

    toastLabel_ = playerLabel("", 12);
    toastBox_.pack_start(*Gtk::make_managed<PlayerPill>(*toastLabel_), false, false);
    toastBox_.set_halign(Gtk::ALIGN_START);
    toastBox_.set_valign(Gtk::ALIGN_END);
    toastBox_.get_style_context()->add_class("player-toast");
    toastBox_.show_all();
    toastBox_.set_no_show_all(true);
    passThrough(overlay_, toastBox_);
  }
  // The scrub preview floats over the bar.
  {
    previewBox_.set_orientation(Gtk::ORIENTATION_VERTICAL);
    previewBox_.set_spacing(4);
    previewBox_.set_halign(Gtk::ALIGN_START);
    previewBox_.set_valign(Gtk::ALIGN_END);
    previewThumb_ = Gtk::make_managed<SpriteThumb>(c, 160, 90);
    previewThumb_->set_halign(Gtk::ALIGN_CENTER);
    previewBox_.pack_start(*previewThumb_, false, false);
    previewLabel_ = playerLabel("", 12);
    previewLabel_->set_halign(Gtk::ALIGN_CENTER);
    kv_style::setLocalCss(*previewLabel_, "background-color: rgba(0,0,0,0.6); border-radius: 8px; padding: 2px 8px");
    previewBox_.pack_start(*previewLabel_, false, false);
    previewBox_.get_style_context()->add_class("player-scrub-preview");
    previewBox_.show_all();
    previewBox_.set_no_show_all(true);
    // Unlike the error, resume and toast boxes, this one is not set by redraw, so it needs its own
    // hide here. After that only placePreview shows or hides it.
    previewBox_.hide();
    passThrough(overlay_, previewBox_);
    // Needs the progress bar, which the buildBars call above has created. The bar survives later
    // rebuilds of the bars, so connecting once is enough.
    bar_->dragged.connect([this] { placePreview(); });
  }
  // 11. The side panel, over a layer that closes it.
  panelLayer_.set_visible_window(false);
  panelLayer_.get_style_context()->add_class("player-panel-layer");
  // A release on the layer outside the panel closes the panel. Releases inside it are stopped by
  // the handler that redrawPanel puts on the panel itself.
  panelLayer_.signal_button_release_event().connect([this](GdkEventButton*) {
    state_->closePanel();
    return true;
  });
  panelLayer_.set_no_show_all(true);
  overlay_.add_overlay(panelLayer_);

  // Pointer movement is reported to the state, and false is returned so that the event carries on
  // to other handlers.
  signal_motion_notify_event().connect([this](GdkEventMotion*) {
    state_->hover();
    return false;
  });
  controllerConn_ = c->changed.connect([this] { redraw_.schedule(); });
  stateConn_ = state_->changed.connect([this] { redraw_.schedule(); });
  keys_ = std::make_unique<key_handlers::Registration>(*this, [this](const key_handlers::Key& k) { return onKey(k); });
  // Only the full-screen frame listens for this exit. It then runs the same callback as the
  // full-screen button, which for that frame leaves the page.
  if (in_.fullscreen)
    exitHookCancel_ = browser_fullscreen_stub::onBrowserFullscreenExit([this] {
      if (in_.onFullscreen) in_.onFullscreen();
    });
  overlay_.show_all();
  // Gives the widgets their first values directly, without waiting for the controller or the state
  // to report a change.
  redraw();
}

// The controller is shared and can outlive this frame, and the connections, the key registration
// and the exit hook all hold callbacks that use this pointer. They are cut before the members go
// away.
PlayerFrame::~PlayerFrame() {
  controllerConn_.disconnect();
  stateConn_.disconnect();
  keys_.reset();
  if (exitHookCancel_) exitHookCancel_();
}

// Three recognizers share one layer and see the same presses, so a single press can be a tap, a
// hold and a drag at once. The flags held_ and moved_ decide which of them counts.
void PlayerFrame::buildGestures() {
  gestures_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK);
  taps_ = Gtk::GestureMultiPress::create(gestures_);
  taps_->set_touch_only(false);
  taps_->signal_released().connect([this](int, double x, double y) {
    // The release that ends a long press must not also count as a tap. The flag is used up here,
    // so the next press starts fresh.
    if (held_) {
      held_ = false;
      return;
    }
    // The multi-press gesture still reports the release that ends a drag.
    if (moved_) return;
    // The last argument is true for a mouse and false for a finger, which lets the state treat the
    // two differently.
    state_->tapUp(x, y, !isTouch(GTK_GESTURE(taps_->gobj())));
  });
  hold_ = Gtk::GestureLongPress::create(gestures_);
  hold_->set_touch_only(false);
  hold_->signal_pressed().connect([this](double, double) {
    held_ = true;
    state_->longPressStart();
  });
  hold_->signal_end().connect([this](GdkEventSequence*) {
    if (held_) state_->longPressEnd();
  });
  drag_ = Gtk::GestureDrag::create(gestures_);
  drag_->set_touch_only(false);
  drag_->signal_drag_begin().connect([this](double x, double y) {
    dragX_ = x;
    dragY_ = y;
    lastDx_ = lastDy_ = 0;
    // moved_ is reset only here, at the start of the next press, while dragging_ is cleared when
    // the drag ends. The tap handler can therefore still tell that the press moved, whichever of
    // the two signals comes first.
    dragging_ = moved_ = false;
  });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    if (!dragging_) {
      // Movement under 8 pixels in a straight line is still a tap. An offset of (5, 6) has length
      // 7.8 and is ignored, while (6, 6) has length 8.5 and starts a drag.
      if (std::hypot(dx, dy) < 8) return;
      dragging_ = moved_ = true;
      // The direction is fixed once, at the moment the drag starts, and an exact diagonal counts
      // as vertical. The x passed on is where the press began, not where the pointer is now.
      state_->dragStart(std::abs(dx) > std::abs(dy), dragX_, get_allocated_width(), get_allocated_height());
    }
    // Gtk reports offsets from the start of the drag, but the state is given steps. Offsets of 10
    // and then 14 become steps of 10 and 4. The first step includes the distance covered before
    // the threshold was reached.
    state_->dragUpdate(dx - lastDx_, dy - lastDy_);
    lastDx_ = dx;
    lastDy_ = dy;
  });
  // Shared by the normal end and by cancellation. The test on dragging_ keeps dragEnd from running
  // for a press that never became a drag, and from running twice if both signals arrive.
  auto end = [this] {
    if (dragging_) state_->dragEnd();
    dragging_ = false;
  };
  drag_->signal_drag_end().connect([end](double, double) { end(); });
  drag_->signal_cancel().connect([end](GdkEventSequence*) { end(); });
}

// Rebuilds the bars and the lock button, but only when something that changes their layout has
// changed. It runs on every redraw, so the usual call ends at the shape comparison. Values such as
// times, icons and speed are not part of the shape and are filled in by redraw.
void PlayerFrame::buildBars() {
  auto& c = *in_.controller;
  const bool full = in_.fullscreen;
  const auto& d = c.danmaku();
  const bool allowed = d && d->allowed();
  const bool narrow = get_allocated_width() < player_bars::kNarrowBelow;
  // Index 1 of 3 parts gives 2 < 3, so there is a next part; index 2 gives 3 < 3, so there is
  // none. The size is cast to a signed type to match the index.
  const bool hasNext = c.partIndex() + 1 < static_cast<int64_t>(c.detail().parts.size());
  const bool manyParts = c.detail().parts.size() >= 2;
  // One letter per layout choice, such as FAnXP for a wide full-screen frame with danmaku allowed,
  // a next part and several parts. The order matters: on_size_allocate reads the narrow flag at
  // position 2.
  const std::string shape = std::string(full ? "F" : "I") + (allowed ? "A" : "a") + (narrow ? "N" : "n") +
                            (hasNext ? "X" : "x") + (manyParts ? "P" : "p");
  if (shape == barsShape_) return;
  barsShape_ = shape;
  if (!bar_) bar_ = Gtk::make_managed<PlayerProgressBar>(in_.controller, [this](bool on) { state_->onScrub(on); });
  // The bar moves to the new bars alive (a drag on it may be running).
  const bool moving = bar_->get_parent() != nullptr;
  // The extra reference keeps the bar alive while it has no parent. It has to leave its old row
  // before the old bars are deleted, or it would be destroyed with them.
  if (moving) {
    bar_->reference();
    bar_->get_parent()->remove(*bar_);
  }
  for (PlayerFade* old : {top_, bottom_, lock_}) delete old;

  // The top bar.
  top_ = Gtk::make_managed<PlayerFade>();
  {
    auto* bg = Gtk::make_managed<BarBackground>(true);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->set_size_request(-1, 44);
    row->pack_start(*Gtk::make_managed<PlayerIconButton>("arrow_back", full ? "退出全屏" : "返回", in_.onBack, 20), false, false);
    if (full && !in_.title.empty()) {
      auto* title = playerLabel(in_.title, 14, 600);
      title->set_xalign(0);
      row->pack_start(*title, true, true);
    } else {
      row->pack_start(*spacer(0), true, true);
    }
    row->pack_start(*Gtk::make_managed<PlayerIconButton>("more_vert", "更多", [this] { state_->openPanel(FramePanel::more); }),
                    false, false);
    bg->pack_start(*row, false, false);
    bg->pack_start(*spacer(-1, 12), false, false);
    top_->add(*bg);
    top_->set_valign(Gtk::ALIGN_START);
    top_->get_style_context()->add_class("player-top-bar");
  }
  passThrough(overlay_, *top_);

  playButton_ = Gtk::make_managed<PlayerIconButton>("play_arrow", "播放", [this] { detach(in_.controller->togglePlay()); }, 28);
  // Null when danmaku is not allowed. Since redraw calls buildBars first, a non-null toggle there
  // also means that the controller has a danmaku object to read.
  danmakuToggle_ = allowed ? Gtk::make_managed<PlayerIconButton>("subtitles", "关闭弹幕", [this] { detach(state_->toggleDanmaku()); })
                           : nullptr;
  bottom_ = Gtk::make_managed<PlayerFade>();
  auto* bg = Gtk::make_managed<BarBackground>(false);
  bg->pack_start(*spacer(-1, 18), false, false);
  // The old labels and buttons were destroyed with the old bottom bar. Clearing the pointers
  // matters because redraw updates whichever of them are set, and each of the two layouts creates
  // only some.
  timeLabel_ = positionLabel_ = durationLabel_ = nullptr;
  speedButton_ = qualityButton_ = nullptr;
  if (!full) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->pack_start(*playButton_, false, false);
    row->pack_start(*bar_, true, true);
    row->pack_start(*spacer(8), false, false);
    timeLabel_ = playerLabel("", 11);
    row->pack_start(*timeLabel_, false, false);
    if (danmakuToggle_) row->pack_start(*danmakuToggle_, false, false);
    row->pack_start(*Gtk::make_managed<PlayerIconButton>("fullscreen", "全屏", in_.onFullscreen, 26), false, false);
    bg->pack_start(*row, false, false);
  } else {
    auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    first->set_margin_start(12);
    first->set_margin_end(12);
    positionLabel_ = playerLabel("", 12);
    durationLabel_ = playerLabel("", 12);
    first->pack_start(*positionLabel_, false, false);
    first->pack_start(*bar_, true, true);
    first->pack_start(*durationLabel_, false, false);
    bg->pack_start(*first, false, false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->pack_start(*spacer(4), false, false);
    row->pack_start(*playButton_, false, false);
    if (hasNext)
      row->pack_start(*Gtk::make_managed<PlayerIconButton>(
                          "skip_next", "下一 P", [this] { detach(in_.controller->switchPart(in_.controller->partIndex() + 1)); }, 26),
                      false, false);
    if (allowed) {
      row->pack_start(*danmakuToggle_, false, false);
      row->pack_start(*Gtk::make_managed<PlayerIconButton>(
                          "tune", "弹幕设置", [this] { detach(sheets::showDanmakuSettings(*this, in_.controller->danmaku())); }),
                      false, false);
    }
    // There are three outcomes. Without danmaku there is only empty space, a narrow frame gets a
    // small icon, and a wide frame gets the long input pill. In each case the expanding child
    // pushes the speed and quality buttons to the right.
    if (!allowed || narrow) {
      if (allowed)
        row->pack_start(*Gtk::make_managed<PlayerIconButton>("edit", "发弹幕", [this] { detach(openSender()); }), false, false);
      row->pack_start(*spacer(0), true, true);
    } else {
      auto* pill = Gtk::make_managed<Gtk::Button>();
      pill->set_relief(Gtk::RELIEF_NONE);
      pill->get_style_context()->add_class("player-send-pill");
      kv_style::setLocalCss(*pill, "background-color: rgba(255,255,255,0.16); border-radius: 16px; min-height: 32px; "
                                   "padding: 0 12px; border: none");
      auto* hint = playerLabel("发个友善的弹幕见证当下", 12, 400, 0.7);
      hint->set_xalign(0);
      pill->add(*hint);
      pill->set_valign(Gtk::ALIGN_CENTER);
      pill->set_margin_start(8);
      pill->set_margin_end(8);
      pill->signal_clicked().connect([this] { detach(openSender()); });
      row->pack_start(*pill, true, true);
    }
    speedButton_ = Gtk::make_managed<PlayerTextButton>("", [this] { state_->openPanel(FramePanel::speed); });
    qualityButton_ = Gtk::make_managed<PlayerTextButton>("", [this] { state_->openPanel(FramePanel::quality); });
    row->pack_start(*speedButton_, false, false);
    row->pack_start(*qualityButton_, false, false);
    if (manyParts)
      row->pack_start(*Gtk::make_managed<PlayerTextButton>("选集", [this] { state_->openPanel(FramePanel::parts); }), false,
                      false);
    row->pack_start(*spacer(4), false, false);
    bg->pack_start(*row, false, false);
  }
  // The new row holds its own reference by now, so the temporary one can be dropped.
  if (moving) bar_->unreference();
  bottom_->add(*bg);
  bottom_->set_valign(Gtk::ALIGN_END);
  bottom_->get_style_context()->add_class("player-bottom-bar");
  passThrough(overlay_, *bottom_);

  lock_ = nullptr;
  lockButton_ = nullptr;
  if (full) {
    lock_ = Gtk::make_managed<PlayerFade>();
    lockButton_ = Gtk::make_managed<PlayerIconButton>("lock_open", "锁定", [this] { state_->toggleLock(); });
    kv_style::setLocalCss(*lockButton_, "background-color: rgba(0,0,0,0.38); border-radius: 20px; border: none");
    lock_->add(*lockButton_);
    lock_->set_halign(Gtk::ALIGN_START);
    lock_->set_valign(Gtk::ALIGN_CENTER);
    lock_->set_margin_start(12);
    lock_->get_style_context()->add_class("player-lock");
    passThrough(overlay_, *lock_);
  }
  // Keep the later layers above the bars.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&resumeBox_, &toastBox_, &previewBox_, &panelLayer_})
    if (w->get_parent() == &overlay_) overlay_.reorder_overlay(*w, -1);
  // The show_all in the constructor runs only once, so bars built later have to be shown here.
  top_->show_all();
  bottom_->show_all();
  if (lock_) lock_->show_all();
}

// Decides whether a key press is meant for this frame. It must be on screen, the focus must not be
// in a text field, and it must be inside the current page of every navigator around it. The last
// test keeps an inline frame from reacting while another page covers it.
bool PlayerFrame::keysReach() const {
  auto* self = const_cast<PlayerFrame*>(this);
  if (!get_mapped()) return false;
  auto* win = dynamic_cast<const Gtk::Window*>(get_toplevel());
  if (!win) return false;
  if (const Gtk::Widget* f = win->get_focus(); f && (GTK_IS_EDITABLE(f->gobj()) || GTK_IS_TEXT_VIEW(f->gobj()))) return false;
  for (const Gtk::Widget* w = get_parent(); w; w = w->get_parent()) {
    if (auto* nav = dynamic_cast<const navigator::Navigator*>(w)) {
      Gtk::Widget* page = nav->currentPage();
      if (!page || !(page == self || self->is_ancestor(*page))) return false;
    }
  }
  return true;
}

// Returning false reports the key as not handled. That covers unmapped keys, keys that belong
// elsewhere and keys the state declines.
bool PlayerFrame::onKey(const key_handlers::Key& k) {
  const auto key = keyOf(k);
  if (!key || !keysReach()) return false;
  return state_->key(*key, k.repeat);
}

// Keeps the bars from hiding while the sheet is open and restarts the hide timer afterwards. The
// frame can be destroyed while the sheet is up, so the guard is taken before the wait and tested
// after it.
Task<void> PlayerFrame::openSender() {
  const WeakGuard alive = life_.guard();
  state_->cancelHide();
  Task<void> sheet = sheets::showDanmakuSender(*this, ctx_, in_.controller);
  co_await sheet;
  if (alive) state_->kickHide();
}

// Only stores the key. The surface is replaced in the next redraw, when redrawSurface finds that
// its key differs.
void PlayerFrame::setVideoKey(std::string key) {
  in_.videoKey = std::move(key);
  redraw_.schedule();
}

// Schedules a redraw when the new width changes the layout, and leaves the rebuild itself until
// after the allocation. The narrow flag is checked only in full screen, because the inline bar has
// the same layout at both widths. An open panel is checked as well, since its width follows the
// frame.
void PlayerFrame::on_size_allocate(Gtk::Allocation& a) {
  Gtk::EventBox::on_size_allocate(a);
  const bool narrow = a.get_width() < player_bars::kNarrowBelow;
  if (in_.fullscreen && (barsShape_.size() > 2 && (barsShape_[2] == 'N') != narrow)) redraw_.schedule();
  if (state_->panel() != FramePanel::none &&
      std::abs(player_bars::panelWidth(a.get_width(), in_.fullscreen) - shownPanelWidth_) > 0.5)
    redraw_.schedule();
}

// Keeps one surface for each pair of video key and frame source. It stays as it is while both
// match and is replaced when either changes. Without a player it is removed and the key is
// cleared.
void PlayerFrame::redrawSurface() {
  const auto& player = in_.controller->player();
  if (!player) {
    delete surface_;
    surface_ = nullptr;
    surfaceKey_.clear();
    return;
  }
  if (surface_ && surfaceKey_ == in_.videoKey && surface_->source() == player->frameId()) return;
  delete surface_;
  surface_ = Gtk::make_managed<video_surface::VideoSurface>(channel::frames());
  surface_->setFit(video_surface::Fit::contain);
  surface_->setBackground(Gdk::RGBA("rgba(0,0,0,0)"));
  surface_->setSource(player->frameId());
  surface_->set_hexpand(true);
  surface_->set_vexpand(true);
  surfaceHolder_.pack_start(*surface_, true, true);
  surface_->show();
  surfaceKey_ = in_.videoKey;
}

// Works in two steps. A short shape string names what should be visible, and the widgets are
// rebuilt only when it changes; the text, thumbnail and level are then updated on each call. This
// way a drag does not recreate its widgets at every step.
void PlayerFrame::redrawIndicators() {
  auto& c = *in_.controller;
  const auto& drag = state_->drag();
  std::string shape;
  // A drag takes precedence over the waiting spinner, and an error suppresses the spinner. The
  // seek shape requires a target time, which is why the code further down can read that target
  // without testing it.
  if (drag == PlayerGesture::seek && state_->dragTargetMs()) shape = "seek";
  else if (drag == PlayerGesture::brightness || drag == PlayerGesture::volume) shape = drag == PlayerGesture::brightness ? "light" : "volume";
  else if (c.buffering() && !c.error()) shape = "wait";
  // Boosting can accompany any of the shapes or stand alone, giving strings such as wait+boost or
  // just +boost. The tests below therefore compare only the start of the string.
  shape += c.boosting() ? "+boost" : "";
  if (shape != indicatorShape_) {
    indicatorShape_ = shape;
    kvClear(indicators_);
    seekThumb_ = nullptr;
    indicatorText_ = nullptr;
    auto* centre = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    centre->set_halign(Gtk::ALIGN_CENTER);
    centre->set_valign(Gtk::ALIGN_CENTER);
    centre->set_vexpand(true);
    if (shape.starts_with("seek")) {
      if (c.part().sprite) {
        seekThumb_ = Gtk::make_managed<SpriteThumb>(in_.controller, in_.fullscreen ? 200 : 144, in_.fullscreen ? 113 : 81);
        seekThumb_->set_halign(Gtk::ALIGN_CENTER);
        centre->pack_start(*seekThumb_, false, false);
      }
      indicatorText_ = playerLabel("", 14);
      centre->pack_start(*Gtk::make_managed<PlayerPill>(*indicatorText_), false, false);
    } else if (shape.starts_with("light") || shape.starts_with("volume")) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->set_size_request(150 - 24, -1);
      const bool light = shape.starts_with("light");
      const double v = light ? c.brightness() : c.volume();
      row->pack_start(*Gtk::make_managed<KvIcon>(light ? "brightness_6" : v <= 0 ? "volume_off" : "volume_up", 20, kPlayerWhite), false,
                      false);
      auto* level = Gtk::make_managed<Gtk::DrawingArea>();
      gtk_widget_set_has_window(GTK_WIDGET(level->gobj()), false);  // drawing only: no input window
      level->set_size_request(-1, 4);
      level->set_valign(Gtk::ALIGN_CENTER);
      // The level is read from the controller at each paint, so changing it needs only a redraw of
      // the widget. Clamping keeps the filled part within the track.
      level->signal_draw().connect([this, light, level](const Cairo::RefPtr<Cairo::Context>& cr) {
        const double w = level->get_allocated_width();
        const double value = std::clamp(light ? in_.controller->brightness() : in_.controller->volume(), 0.0, 1.0);
        cr->set_source_rgba(1, 1, 1, 0.25);
        cr->rectangle(0, 0, w, 4);
        cr->fill();
        cr->set_source_rgb(kPlayerAccentColor.red(), kPlayerAccentColor.green(), kPlayerAccentColor.blue());
        cr->rectangle(0, 0, w * value, 4);
        cr->fill();
        return true;
      });
      row->pack_start(*level, true, true);
      indicatorText_ = playerLabel("", 12);
      indicatorText_->set_size_request(34, -1);
      indicatorText_->set_xalign(1);
      row->pack_start(*indicatorText_, false, false);
      centre->pack_start(*Gtk::make_managed<PlayerPill>(*row), false, false);
    } else if (shape.starts_with("wait")) {
      auto* spin = Gtk::make_managed<Gtk::Spinner>();
      spin->set_size_request(34, 34);
      kv_style::setLocalCss(*spin, "color: white");
      spin->start();
      centre->pack_start(*spin, false, false);
    }
    if (c.boosting()) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      row->pack_start(*Gtk::make_managed<KvIcon>("fast_forward", 18, kPlayerWhite), false, false);
      row->pack_start(*playerLabel("3 倍速播放中", 12), false, false);
      auto* boost = Gtk::make_managed<PlayerPill>(*row);
      boost->set_halign(Gtk::ALIGN_CENTER);
      boost->set_margin_top(in_.fullscreen ? 24 : 12);
      indicators_.pack_start(*boost, false, false);
    }
    indicators_.pack_start(*centre, true, true);
    indicators_.show_all();
  }
  if (shape.starts_with("seek")) {
    if (seekThumb_) seekThumb_->setMs(*state_->dragTargetMs());
    // The text is set as markup, so it is escaped first; a stray & or < would otherwise break the
    // parsing.
    indicatorText_->set_markup(Glib::Markup::escape_text(state_->seekIndicatorText()));
  } else if (indicatorText_) {
    // Reached only for brightness and volume, because the spinner and the boost pill leave
    // indicatorText_ null. A value of 0.456 is shown as 46%. The redraw below repaints the level
    // next to the text.
    const double v = shape.starts_with("light") ? c.brightness() : c.volume();
    indicatorText_->set_text(std::to_string(std::lround(std::clamp(v, 0.0, 1.0) * 100)) + "%");
    for (Gtk::Widget* w : indicators_.get_children()) w->queue_draw();
  }
}

// Rebuilds the side panel when its kind changes or its width moves by half a pixel or more.
// Otherwise the existing content stays, so ordinary redraws during playback do not recreate it.
void PlayerFrame::redrawPanel() {
  const FramePanel p = state_->panel();
  const double width = player_bars::panelWidth(get_allocated_width(), in_.fullscreen);
  // Set before the early return so that the layer's visibility is right even when the content is
  // kept.
  panelLayer_.set_visible(p != FramePanel::none);
  if (p == shownPanel_ && std::abs(width - shownPanelWidth_) < 0.5) return;
  shownPanel_ = p;
  shownPanelWidth_ = width;
  kvClear(panelLayer_);
  if (p == FramePanel::none) return;
  auto* panel = Gtk::make_managed<Gtk::EventBox>();
  panel->get_style_context()->add_class("player-panel");
  kv_style::setLocalCss(*panel, "background-color: rgba(0,0,0,0.86)");
  panel->set_halign(Gtk::ALIGN_END);
  panel->set_size_request(static_cast<int>(width), -1);
  // Taps inside the panel stay there.
  panel->signal_button_release_event().connect([](GdkEventButton*) { return true; });
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto sections = player_bars::panelBody(
      p, *in_.controller, [this] { state_->openPanel(FramePanel::parts); },
      [this] { detach(sheets::showDanmakuSettings(*this, in_.controller->danmaku())); });
  scroller->add(*player_bars::panelContent(sections, [this] { state_->closePanel(); }));
  panel->add(*scroller);
  panelLayer_.add(*panel);
  panel->show_all();  // the layer itself is shown and hidden by hand
}

// Places the scrub preview above the progress bar while it is dragged. When the drag is over there
// is no preview: the box is hidden and the state's changed signal is sent so that the rest of the
// frame is redrawn.
void PlayerFrame::placePreview() {
  const auto p = bar_->preview();
  if (!p) {
    previewBox_.hide();
    state_->changed.emit();
    return;
  }
  int bx = 0, by = 0;
  // The preview's left edge is relative to the bar, while the box's margins are relative to the
  // frame, so the bar's origin is first converted to frame coordinates.
  bar_->translate_coordinates(*this, 0, 0, bx, by);
  const int barBottom = by + bar_->get_allocated_height();
  previewBox_.set_size_request(static_cast<int>(p->width), -1);
  previewBox_.set_margin_start(bx + static_cast<int>(std::lround(p->left)));
  // The box is aligned to the bottom, so its height is set as a distance from the lower edge. In a
  // frame 360 high with the bar's bottom at 340, the margin is 20 plus the lift.
  previewBox_.set_margin_bottom(std::max(0, get_allocated_height() - barBottom) + static_cast<int>(controls::kPreviewLift));
  previewThumb_->set_visible(p->thumb.has_value());
  if (p->thumb) previewThumb_->setMs(p->targetMs);
  previewLabel_->set_text(playerClock(p->targetMs) + " / " + playerClock(in_.controller->duration().count()));
  previewBox_.show();
}

// Brings every widget in line with the controller and the state. It can run at any time and any
// number of times, because each step either sets a value or first checks whether a rebuild is
// needed.
void PlayerFrame::redraw() {
  auto& c = *in_.controller;
  const auto& s = *state_;
  buildBars();
  redrawSurface();
  const double b = std::clamp(c.brightness(), 0.0, 1.0);
  dim_.set_visible(c.brightness() < 0.999);
  // Dimming stops at 70% black, so the picture stays visible at the lowest brightness. A
  // brightness of 0.5 gives an opacity of 0.35, and 0 gives 0.7. At full brightness the layer is
  // hidden altogether.
  dim_.set_opacity((1 - b) * 0.7);
  const auto& d = c.danmaku();
  // The danmaku layer exists only while danmaku is showing. The pointer is cleared along with the
  // widget because the hit test relies on it being null.
  if (d && d->showing() && !layer_) {
    layer_ = Gtk::make_managed<DanmakuLayer>(in_.controller);
    layerHolder_.pack_start(*layer_, true, true);
    layer_->show();
  } else if (!(d && d->showing()) && layer_) {
    delete layer_;
    layer_ = nullptr;
  }
  redrawIndicators();
  error_.set_visible(c.error().has_value());
  if (c.error()) errorText_.set_text(*c.error());
  top_->setShown(s.barsVisible());
  bottom_->setShown(s.barsVisible());
  if (lock_) {
    // The lock button follows controlsShown and the bars follow barsVisible, so the two can
    // differ.
    lock_->setShown(s.controlsShown());
    lockButton_->setIcon(s.locked() ? "lock" : "lock_open", s.locked() ? "解锁" : "锁定");
  }
  playButton_->setIcon(c.playing() ? "pause" : "play_arrow", c.playing() ? "暂停" : "播放");
  if (danmakuToggle_) {
    const bool on = d->settings().enabled();
    danmakuToggle_->setIcon(on ? "subtitles" : "subtitles_off", on ? "关闭弹幕" : "打开弹幕");
  }
  const std::string pos = playerClock(c.positionMs()), dur = playerClock(c.duration().count());
  if (timeLabel_) timeLabel_->set_text(pos + " / " + dur);
  if (positionLabel_) positionLabel_->set_text(pos);
  if (durationLabel_) durationLabel_->set_text(dur);
  if (speedButton_) speedButton_->setLabel(player_logic::speedLabel(c.speed()));
  if (qualityButton_) qualityButton_->setLabel(player_bars::qualityButton(c));
  bar_->refresh();

  const double inset = s.bottomInset();
  resumeBox_.set_visible(s.resumeHintShown());
  if (c.resumedFromMs()) resumeLabel_->set_text("上次看到 " + playerClock(*c.resumedFromMs()));
  resumeBox_.set_margin_start(12);
  resumeBox_.set_margin_bottom(static_cast<int>(inset));
  // A toast is held back while the controls are locked, even if the state has one.
  toastBox_.set_visible(s.toast().has_value() && !s.locked());
  if (s.toast()) toastLabel_->set_text(*s.toast());
  toastBox_.set_margin_start(12);
  toastBox_.set_margin_bottom(static_cast<int>(s.toastBottom()));
  redrawPanel();
}

// ---- the full-screen page and the view ----

namespace {

// A page that holds nothing but a full-screen PlayerFrame. The back button and the full-screen
// button both ask the navigator to pop the page, and mayPop lets the frame's state decide whether
// it may close.
class FullscreenPage : public Gtk::EventBox, public navigator::RouteAware {
 public:
  FullscreenPage(PageContext ctx, std::shared_ptr<KvVideoController> controller, std::string title) {
    get_style_context()->add_class("video-fullscreen");
    kv_style::setLocalCss(*this, "background-color: black");
    // The navigator's address is captured rather than ctx, which is a parameter and is gone once
    // the constructor returns.
    auto back = [nav = &ctx.navigator()] { detach(nav->maybePop()); };
    frame_ = Gtk::make_managed<PlayerFrame>(ctx, PlayerFrameInputs{.controller = std::move(controller),
                                                                   .fullscreen = true,
                                                                   .videoKey = "fullscreen",
                                                                   .onFullscreen = back,
                                                                   .onBack = back,
                                                                   .title = std::move(title)});
    add(*frame_);
    show_all();
  }
  Task<bool> mayPop() override { co_return frame_->state().mayClose(); }

 private:
  PlayerFrame* frame_;
};

}  // namespace

// Returns one shared table of window calls by reference, so replacing an entry affects every later
// caller.
WindowFullscreen& windowFullscreen() {
  static WindowFullscreen calls{
      .isFullscreen =
          [](GtkWindow* w) {
            // A window that has not been realized has no GdkWindow yet and counts as not full
            // screen.
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
            return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
          },
      .set = [](GtkWindow* w, bool on) { on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w); },
  };
  return calls;
}

KvVideoView::KvVideoView(PageContext ctx, std::shared_ptr<KvVideoController> controller, std::function<void()> onBack,
                         std::string title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      ctx_(std::move(ctx)),
      controller_(std::move(controller)),
      title_(std::move(title)) {
  get_style_context()->add_class("kv-video-view");
  kv_style::setLocalCss(*this, "background-color: black");
  // The title is copied, not moved, because fullscreenRun passes it to the full-screen page later.
  frame_ = Gtk::make_managed<PlayerFrame>(ctx_, PlayerFrameInputs{.controller = controller_,
                                                                  .fullscreen = false,
                                                                  .videoKey = "inline-0",
                                                                  .onFullscreen = [this] { enterFullscreen(); },
                                                                  .onBack = std::move(onBack),
                                                                  .title = title_});
  pack_start(*Gtk::make_managed<KvRatio>(*frame_, 9.0 / 16.0), true, true);
  // The frame expands to fill a full-screen page; inline, that expand would reach the
  // page's column and stretch this view past 16:9 of its width, the picture centred in it.
  set_vexpand(false);
  show_all();
}

KvVideoView::~KvVideoView() = default;

// Ignores further requests while the full-screen page is open. The flag is cleared at the end of
// fullscreenRun.
void KvVideoView::enterFullscreen() {
  if (inFullscreen_) return;
  detach(fullscreenRun());
}

// Covers the whole full-screen visit: enter, wait until the page closes, then restore. The view
// may be destroyed during the wait, so the controller, page context and window are kept in locals,
// and members are used again only after the guard has been tested.
Task<void> KvVideoView::fullscreenRun() {
  const WeakGuard alive = life_.guard();
  auto c = controller_;
  const PageContext top = ctx_.top();
  inFullscreen_ = true;
  c->setFullscreen(true);
  // Orientation and system-bar requests have no counterpart on this desktop; the window
  // itself goes full screen and comes back to the state it had.
  detach(browser_fullscreen_stub::requestBrowserFullscreen());
  // Held across the page's life: the window must outlive this turn to be restored.
  GtkWindow* win = GTK_IS_WINDOW(get_toplevel()->gobj()) ? GTK_WINDOW(g_object_ref(get_toplevel()->gobj())) : nullptr;
  // Remembered so that a window that was already full screen before the visit stays that way
  // afterwards.
  const bool wasFullscreen = win && windowFullscreen().isFullscreen(win);
  if (win) windowFullscreen().set(win, true);
  c->keepPlayingAcrossViewChange();
  auto* page = Gtk::make_managed<FullscreenPage>(top, c, title_);
  navigator::RouteOptions options = navigator::RouteOptions::named("video-fullscreen");
  options.transition = navigator::Ms(180);
  Task<void> shown = top.navigator().push(page, options);
  co_await shown;
  detach(browser_fullscreen_stub::exitBrowserFullscreen());
  if (win) {
    if (!wasFullscreen) windowFullscreen().set(win, false);
    g_object_unref(win);
  }
  // The window and the controller are restored before the guard is tested, so this happens even if
  // the view has gone in the meantime.
  c->setFullscreen(false);
  c->keepPlayingAcrossViewChange();
  if (!alive) co_return;
  inFullscreen_ = false;
  // Each return produces a key not used before, inline-1 after the first visit and inline-2 after
  // the second, so the inline frame always replaces its surface.
  ++generation_;
  frame_->setVideoKey("inline-" + std::to_string(generation_));
}

}  // namespace video
