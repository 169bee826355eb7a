/*
 * Plays one camera stream in a widget that moves between four states: opening, picture, notice and
 * failed. open() drops the old player, checks that video is supported, then creates and starts a
 * new one in a detached coroutine; show() is the one place that turns a state into visible parts.
 * After a successful start onPlayer() follows the player's changes, restarting a clip that ended
 * and giving up on an error. Each attempt has its own life guard, and the Controller owns what
 * must be torn down with it.
 */
#include "shared/service/kitchen_cam_player.h"

#include <pangomm.h>

#include "runtime/channel.h"
#include "runtime/task.h"
#include "runtime/video_player.h"
#include "shared/kit/video_surface.h"

using video_player::VideoPlayer;

// Ties the player to its change subscription, so that resetting the one pointer ends both.
struct KitchenCamPlayer::Controller {
  std::shared_ptr<VideoPlayer> player;
  sigc::connection changes;
  // Shared, because loop() may finish after the controller is gone and still writes the flag.
  std::shared_ptr<bool> restarting = std::make_shared<bool>(false);  // a loop back to the start is on its way

  // Disconnects first so that no change reaches the widget during teardown. Disposal is
  // asynchronous and a destructor cannot wait for it, so the detached task holds its own reference
  // to the player.
  ~Controller() {
    changes.disconnect();
    detach(release(player));
  }

  static Task<void> release(std::shared_ptr<VideoPlayer> p) {
    try {
      co_await p->dispose();
    } catch (const channel::PlatformError& e) {
      g_debug("kitchen cam: release failed: %s", e.what());
    }
  }
};

namespace {

// The clip plays on from its start when it ends: a camera never stops by itself.
Task<void> loop(std::shared_ptr<VideoPlayer> p, std::shared_ptr<bool> restarting) {
  // A platform failure is only logged, and the flag is cleared after it too; otherwise one failed
  // restart would block later ones.
  try {
    co_await p->seekTo(0);
    co_await p->play();
  } catch (const channel::PlatformError& e) {
    g_debug("kitchen cam: restart failed: %s", e.what());
  }
  *restarting = false;
}

}  // namespace

KitchenCamPlayer::KitchenCamPlayer(std::string url) : url_(std::move(url)) {
  get_style_context()->add_class("kitchen-cam-player");
  set_hexpand(true);
  surface_ = Gtk::make_managed<video_surface::VideoSurface>(channel::frames());
  surface_->setFit(video_surface::Fit::contain);
  surface_->setBackground(Gdk::RGBA("#000000"));
  overlay_.add(*surface_);
  spinner_.override_color(Gdk::RGBA("#ffffff"));
  spinner_.set_size_request(28, 28);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  overlay_.add_overlay(spinner_);
  overlay_.add_overlay(message_);
  // Decoration only: taps reach this box.
  overlay_.set_overlay_pass_through(spinner_, true);
  overlay_.set_overlay_pass_through(message_, true);
  // Draws icon and text as one block centred in height, with 16 px side margins. At 320×180 with a
  // 36 px icon and 20 px of text, top is (180-36-10-20)/2 = 57 and the text starts at 57+36+10 =
  // 103, leaving 57 below.
  message_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const bool failed = shown_ == Shown::failed;
    const double w = message_.get_allocated_width(), h = message_.get_allocated_height();
    cr->set_source_rgb(1, 1, 1);
    // The Material Icons font turns these words into glyphs by ligature.
    auto icon = message_.create_pango_layout(failed ? "refresh" : "videocam_off");
    icon->set_font_description(Pango::FontDescription("Material Icons 36px"));
    auto text = message_.create_pango_layout(failed ? kFailed : kNotice);
    text->set_width(static_cast<int>((w - 32) * PANGO_SCALE));
    text->set_alignment(Pango::ALIGN_CENTER);
    text->set_wrap(Pango::WRAP_WORD_CHAR);
    text->set_font_description(Pango::FontDescription("Noto Sans CJK SC 13px"));
    int iw, ih, tw, th;
    icon->get_pixel_size(iw, ih);
    text->get_pixel_size(tw, th);
    const double top = (h - ih - 10 - th) / 2;
    cr->move_to((w - iw) / 2, top);
    icon->show_in_cairo_context(cr);
    cr->move_to(16, top + ih + 10);
    text->show_in_cairo_context(cr);
    return true;
  });
  add(overlay_);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  signal_button_release_event().connect([this](GdkEventButton* e) {
    // Returning false leaves the event to other handlers; only a left click in the failed state is
    // consumed.
    if (e->button != 1 || shown_ != Shown::failed) return false;
    open();
    return true;
  });
  show_all();
  open();
}

KitchenCamPlayer::~KitchenCamPlayer() { release(); }

void KitchenCamPlayer::setUrl(const std::string& url) {
  // An unchanged URL does nothing, in the failed state as well.
  if (url == url_) return;
  release();
  ready_ = false;
  url_ = url;
  open();
}

std::string KitchenCamPlayer::frameId() const { return controller_ ? controller_->player->frameId() : std::string(); }

void KitchenCamPlayer::show(Shown s) {
  shown_ = s;
  spinner_.set_visible(s == Shown::opening);
  if (s == Shown::opening)
    spinner_.start();
  else
    spinner_.stop();
  message_.set_visible(s == Shown::notice || s == Shown::failed);
  message_.queue_draw();
  if (s == Shown::picture && controller_)
    surface_->setSource(controller_->player->frameId());
  else
    surface_->clearSource();
}

void KitchenCamPlayer::open() {
  release();
  ready_ = false;
  // Renewed before the guard is taken below, so this attempt's guard is valid while those of
  // earlier attempts are not.
  life_.renew();
  show(Shown::opening);
  detach([](KitchenCamPlayer* self, WeakGuard alive, std::string url) -> Task<void> {
    const bool playable = co_await video_player::supported();
    if (!alive) co_return;
    if (!playable) {
      self->show(Shown::notice);
      co_return;
    }
    auto player = VideoPlayer::network(url);
    // Stored before initialize() is awaited, so a release() in the meantime already disposes this
    // player; the local reference keeps the object alive for the coroutine.
    self->controller_ = std::make_unique<Controller>();
    self->controller_->player = player;
    bool opened = true;
    try {
      co_await player->initialize();
      co_await player->play();
    } catch (const channel::PlatformError& e) {
      g_debug("kitchen cam: cannot play %s: %s", url.c_str(), e.what());
      // Only noted here: the widget may be gone by now, so the guard is checked before `self` is
      // touched.
      opened = false;
    }
    if (!alive) co_return;  // released already, with the controller
    if (!opened) {
      self->release();
      self->show(Shown::failed);
      co_return;
    }
    self->ready_ = true;
    // Subscribed only after a successful start; failures while opening come as exceptions instead.
    // Capturing `self` bare relies on the controller disconnecting when released.
    self->controller_->changes = player->listen([self] { self->onPlayer(); });
    self->show(Shown::picture);
  }(this, life_.guard(), url_));
}

void KitchenCamPlayer::onPlayer() {
  if (!controller_) return;
  const auto& v = controller_->player->value();
  if (v.errorDescription) {
    release();
    show(Shown::failed);
    return;
  }
  // The player can report completion again before the seek takes effect; the flag lets one restart
  // run at a time.
  if (v.isCompleted && !*controller_->restarting) {
    *controller_->restarting = true;
    detach(loop(controller_->player, controller_->restarting));
  }
}

void KitchenCamPlayer::release() { controller_.reset(); }

void KitchenCamPlayer::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  // Integer arithmetic: 320 wide gives 180 high, 100 gives 56.
  min = nat = width * 9 / 16;
}
