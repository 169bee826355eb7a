/*
 * Decides, without widgets, what the player frame shows and what taps, drags and keys do. Input
 * changes the state here or sends a command to the controller; the controller's changed signal
 * comes back through onController, which works out toasts, the resume hint and whether the
 * controls pop up. notify() reports changes to the frame, and the hooks do what needs the frame
 * itself; an unset hook is skipped. canAutoHide is the one test for hiding the controls, so the
 * members it reads must be updated before kickHide is called.
 */
#include "app/video/player/player_frame_state.h"

#include <algorithm>
#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "runtime/kv_clock.h"

namespace video {

using player_logic::PlayerGesture;
using std::chrono::milliseconds;

PlayerGesture TapSequence::up(int64_t ms, double x, double y) {
  const PlayerGesture g = player_logic::classifyTapUp(ms_, x_, y_, ms, x, y);
  // A completed double tap clears the memory, so a third quick tap starts a new sequence instead
  // of pairing with the second.
  if (g == PlayerGesture::doubleTap) {
    reset();
  } else {
    ms_ = ms;
    x_ = x;
    y_ = y;
  }
  return g;
}

PlayerFrameState::PlayerFrameState(std::shared_ptr<KvVideoController> controller, bool fullscreen, FrameHooks hooks)
    : controller_(std::move(controller)), fullscreen_(fullscreen), hooks_(std::move(hooks)) {
  started_ = kv_clock::monotonicUs() / 1000;
  subscribe();
  // Called directly because a resume position set before the subscription would raise no signal
  // here.
  watchResume();
  kickHide();
}

PlayerFrameState::~PlayerFrameState() {
  // Disconnected first, so that a change raised by endBoost does not come back into an object
  // being destroyed.
  conn_.disconnect();
  // A long press held while the frame goes must not leave the player at 3×.
  if (controller_ && controller_->boosting()) controller_->endBoost();
}

void PlayerFrameState::setController(std::shared_ptr<KvVideoController> controller) {
  if (controller == controller_) return;
  controller_ = std::move(controller);
  subscribe();
  notify();
}

void PlayerFrameState::subscribe() {
  conn_.disconnect();
  // Taking over the current sequence number keeps a toast raised before the subscription from
  // being shown now.
  seenToastSeq_ = controller_->toastSeq();
  // What it was doing before it was followed: a pause right after still shows the controls.
  wasPlaying_ = controller_->playing();
  hadError_ = controller_->error().has_value();
  // Connected before initialize is started, so that its first changes are not missed.
  conn_ = controller_->changed.connect([this] { onController(); });
  if (!controller_->initialized() && !controller_->error()) detach(controller_->initialize());
}

// Milliseconds since this object was made, on the monotonic clock, so setting the system time
// cannot disturb the spacing of taps.
int64_t PlayerFrameState::nowMs() const { return kv_clock::monotonicUs() / 1000 - started_; }

bool PlayerFrameState::canAutoHide() const {
  // While locked, the controls may hide even when paused or after an error.
  if (locked_) return true;
  return controller_->playing() && !controller_->error() && panel_ == FramePanel::none && !scrubbing_ && !drag_;
}

bool PlayerFrameState::resumeHintShown() const {
  return controller_->resumedFromMs() && !locked_ && !scrubbing_ && !drag_;
}

void PlayerFrameState::onController() {
  const auto& c = *controller_;
  // The sequence number is compared and not the text, so the same message raised twice is shown
  // twice.
  if (c.toastSeq() != seenToastSeq_) {
    seenToastSeq_ = c.toastSeq();
    if (c.toast()) showToast(*c.toast());
  }
  watchResume();
  // Must be worked out before the remembered flags are overwritten below. A stop caused by
  // buffering does not count as a pause, and an error counts only when it first appears.
  const bool popUp = (wasPlaying_ && !c.playing() && !c.buffering()) || (c.error() && !hadError_);
  wasPlaying_ = c.playing();
  hadError_ = c.error().has_value();
  if (popUp && !controlsShown_ && !locked_) showControls();
  // The countdown is started only if none is running; restarting it on each controller change
  // could put the hiding off for as long as changes keep coming.
  if (!canAutoHide()) cancelHide();
  else if (controlsShown_ && !hideTimer_.active()) kickHide();
  notify();
}

void PlayerFrameState::watchResume() {
  const auto& r = controller_->resumedFromMs();
  // onController calls this on each change; the comparison keeps the countdown from starting again
  // for a position already seen.
  if (!r || r == seenResume_) return;
  seenResume_ = r;
  resumeTimer_ = timer::after(kResumeFor, life_.wrap(std::function<void()>([this] { controller_->dismissResumeHint(); })));
}

void PlayerFrameState::kickHide() {
  hideTimer_.cancel();
  if (!canAutoHide()) return;
  hideTimer_ = timer::after(kHideAfter, life_.wrap(std::function<void()>([this] {
                              // Tested again on firing, because playback or the panel may have
                              // changed since the timer was set.
                              if (!canAutoHide()) return;
                              controlsShown_ = false;
                              notify();
                            })));
}

void PlayerFrameState::cancelHide() { hideTimer_.cancel(); }

void PlayerFrameState::showControls() {
  if (!controlsShown_) {
    controlsShown_ = true;
    notify();
  }
  // Runs even if the controls were already up, which gives them the full time again.
  kickHide();
}

void PlayerFrameState::toggleControls() {
  controlsShown_ = !controlsShown_;
  if (controlsShown_) kickHide();
  notify();
}

void PlayerFrameState::hover() {
  if (controlsShown_) kickHide();
  else showControls();
}

void PlayerFrameState::onScrub(bool active) {
  scrubbing_ = active;
  // The bar preloads the sprites itself when its drag starts.
  if (active) {
    cancelHide();
  } else {
    kickHide();
  }
  notify();
}

// While locked a tap only toggles the controls, and with a panel open it only closes the panel;
// neither enters the tap sequence. Otherwise a second tap in time makes a double tap: full screen
// for a mouse, play or pause for touch. A first tap waits kTapWait before it acts, since it may
// still become a double.
void PlayerFrameState::tapUp(double x, double y, bool mouse) {
  if (locked_) return toggleControls();
  if (panel_ != FramePanel::none) return closePanel();
  const int64_t at = nowMs();
  if (taps_.up(at, x, y) == PlayerGesture::doubleTap) {
    tapTimer_.cancel();
    pendingHit_.reset();
    if (mouse) {
      if (hooks_.onFullscreen) hooks_.onFullscreen();
    } else {
      detach(controller_->togglePlay());
      showControls();
    }
    return;
  }
  const auto& d = controller_->danmaku();
  pendingHit_.reset();
  // The hit is looked up at the moment of the tap, because moving danmaku would have left the
  // point by the time the timer fires.
  if (d && d->allowed() && d->settings().enabled() && hooks_.hitTest) pendingHit_ = hooks_.hitTest(x, y);
  tapTimer_ = timer::after(kTapWait, life_.wrap(std::function<void()>([this, at, mouse] {
                             if (taps_.lastMs() != at) return;  // a newer tap took over
                             taps_.reset();
                             auto hit = std::move(pendingHit_);
                             pendingHit_.reset();
                             if (hit) {
                               if (hooks_.openActions) hooks_.openActions(*hit);
                             } else if (mouse) {
                               detach(controller_->togglePlay());
                               showControls();
                             } else {
                               toggleControls();
                             }
                           })));
}

void PlayerFrameState::longPressStart() {
  if (!locked_) controller_->startBoost();
}

// Not held back by the lock: a boost begun before locking still has to end.
void PlayerFrameState::longPressEnd() { controller_->endBoost(); }

void PlayerFrameState::dragStart(bool horizontal, double x, double width, double height) {
  if (locked_) return;
  // Drops a tap still waiting, so that it does not act in the middle of the drag.
  tapTimer_.cancel();
  taps_.reset();
  // A vertical drag is split at the middle: in a frame 800 wide, x = 300 sets brightness and x =
  // 400 already sets volume.
  drag_ = horizontal ? PlayerGesture::seek : x < width / 2 ? PlayerGesture::brightness : PlayerGesture::volume;
  dragDx_ = dragDy_ = 0;
  dragWidth_ = width;
  dragHeight_ = height;
  if (*drag_ == PlayerGesture::seek) {
    dragStartMs_ = controller_->positionMs();
    dragTargetMs_ = dragStartMs_;
    if (hooks_.precacheSprites) hooks_.precacheSprites();
  } else {
    dragStartValue_ = *drag_ == PlayerGesture::brightness ? controller_->brightness() : controller_->volume();
  }
  cancelHide();
  notify();
}

void PlayerFrameState::dragUpdate(double dx, double dy) {
  if (!drag_) return;
  // dx and dy are steps since the last call. Values are worked out from the drag's start and these
  // sums, so rounding and clamping do not add up over many steps.
  dragDx_ += dx;
  dragDy_ += dy;
  if (*drag_ == PlayerGesture::seek) {
    // Only the target moves during the drag; the seek itself is made once, in dragEnd.
    dragTargetMs_ = player_logic::seekTargetMs(controller_->duration().count(), dragStartMs_, dragDx_, dragWidth_);
  } else {
    // y grows downwards, so dragging up raises the value: from 0.5, moving 100 up in a frame 400
    // high gives 0.5 + 0.25 = 0.75.
    const double v =
        dragHeight_ > 0 ? std::clamp(dragStartValue_ - dragDy_ / dragHeight_, 0.0, 1.0) : dragStartValue_;
    if (*drag_ == PlayerGesture::brightness) controller_->setBrightness(v);
    else controller_->setVolume(v);
  }
  notify();
}

void PlayerFrameState::dragEnd() {
  // Copied and cleared before seekTo, so that a change it raises already finds the drag over. If
  // dragStart was refused by the lock, both are empty and nothing is sought.
  const auto kind = drag_;
  const auto target = dragTargetMs_;
  drag_.reset();
  dragTargetMs_.reset();
  if (kind == PlayerGesture::seek && target) controller_->seekTo(milliseconds(*target));
  notify();
  kickHide();
}

std::string PlayerFrameState::seekIndicatorText() const {
  if (!dragTargetMs_) return "";
  // Rounded to whole seconds: from 60000 to 45400 ms is -14.6 s and shows as 15 with a minus. The
  // sign is written separately, hence the absolute value.
  const int64_t change = std::llround(static_cast<double>(*dragTargetMs_ - dragStartMs_) / 1000.0);
  return player_logic::playerClock(*dragTargetMs_) + " / " + player_logic::playerClock(controller_->duration().count()) +
         "   " + (change < 0 ? "\u2212" : "+") + std::to_string(std::llabs(change)) + " 秒";
}

double PlayerFrameState::bottomInset(double safeBottom) const {
  const double base = barsVisible() ? (fullscreen_ ? 100 : 58) : 10;
  return base + (fullscreen_ ? safeBottom : 0);
}

double PlayerFrameState::toastBottom(double safeBottom) const {
  // The extra 38 lifts the toast above the resume hint: in full screen with bars visible and a
  // safe area of 20, 100 + 20 + 38 = 158.
  return bottomInset(safeBottom) + (controller_->resumedFromMs() ? 38 : 0);
}

void PlayerFrameState::seekBy(int64_t deltaMs) {
  const int64_t dur = controller_->duration().count();
  // Stops kEndMarginMs short of the end. The inner max keeps the upper bound at 0 or more when the
  // duration is 0 or shorter than the margin, as std::clamp needs its bounds in order.
  const int64_t target = std::clamp<int64_t>(controller_->positionMs() + deltaMs, 0, std::max<int64_t>(dur - kEndMarginMs, 0));
  controller_->seekTo(milliseconds(target));
}

void PlayerFrameState::volumeBy(double delta) {
  const double v = std::clamp(controller_->volume() + delta, 0.0, 1.0);
  controller_->setVolume(v);
  showToast("音量 " + std::to_string(std::lround(v * 100)) + "%");
}

// Returns whether the key was used. Held arrows go on seeking or changing the volume, while space,
// f and d answer only the first press.
bool PlayerFrameState::key(PlayerKey k, bool repeat) {
  const auto& d = controller_->danmaku();
  switch (k) {
    case PlayerKey::space:
      if (repeat) return false;
      detach(controller_->togglePlay());
      showControls();
      return true;
    case PlayerKey::right:
    case PlayerKey::left:
      seekBy(k == PlayerKey::right ? kArrowSeekMs : -kArrowSeekMs);
      showControls();
      return true;
    case PlayerKey::up:
    case PlayerKey::down:
      volumeBy(k == PlayerKey::up ? 0.1 : -0.1);
      return true;
    case PlayerKey::f:
      if (repeat) return false;
      if (hooks_.onFullscreen) hooks_.onFullscreen();
      return true;
    case PlayerKey::d:
      if (repeat || !d || !d->allowed()) return false;
      detach(toggleDanmaku());
      return true;
    case PlayerKey::other:
      return false;
  }
  return false;
}

// A locked frame refuses to close and brings up its controls instead.
bool PlayerFrameState::mayClose() {
  if (!locked_) return true;
  showControls();
  return false;
}

void PlayerFrameState::toggleLock() {
  locked_ = !locked_;
  panel_ = FramePanel::none;
  controlsShown_ = true;
  notify();
  kickHide();
}

void PlayerFrameState::openPanel(FramePanel p) {
  panel_ = p;
  cancelHide();
  notify();
}

void PlayerFrameState::closePanel() {
  panel_ = FramePanel::none;
  notify();
  kickHide();
}

void PlayerFrameState::showToast(std::string text) {
  // One toast is held at a time: a new text replaces the current one and does not queue behind it.
  toast_ = std::move(text);
  toastTimer_ = timer::after(kToastFor, life_.wrap(std::function<void()>([this] {
                               toast_.reset();
                               notify();
                             })));
  notify();
}

Task<void> PlayerFrameState::toggleDanmaku() {
  auto d = controller_->danmaku();
  if (!d) co_return;
  // The guard is taken before the wait because this object may be gone when the coroutine resumes;
  // no member may be touched until it has been tested.
  const WeakGuard alive = life_.guard();
  const bool on = !d->settings().enabled();
  Task<void> set = d->setEnabled(on);
  co_await set;
  if (!alive) co_return;
  showToast(on ? "弹幕已打开" : "弹幕已关闭");
  kickHide();
}

void PlayerFrameState::restartFromBeginning() {
  controller_->restartFromBeginning();
  showToast("从头开始播放");
}

}  // namespace video
