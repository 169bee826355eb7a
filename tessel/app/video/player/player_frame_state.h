// The player frame's decisions without its widgets: when the controls show and hide,
// what a tap, double tap, long press, drag or key does, the lock, the toast and the
// resume hint's timer. It reads and drives one KvVideoController; what only the view can
// do (full screen, the danmaku layer's hit test, sheets) it asks through its hooks.
#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/video/danmaku/settings.h"
#include "app/video/player/player_logic.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/weak_guard.h"

namespace video {

class KvVideoController;

enum class FramePanel { none, more, quality, speed, parts };
enum class PlayerKey { space, left, right, up, down, f, d, other };

// The last tap-up of a possible double tap.
class TapSequence {
 public:
  player_logic::PlayerGesture up(int64_t ms, double x, double y);
  void reset() { ms_.reset(), x_.reset(), y_.reset(); }
  const std::optional<int64_t>& lastMs() const { return ms_; }

 private:
  std::optional<int64_t> ms_;
  std::optional<double> x_, y_;
};

struct FrameHooks {
  std::function<void()> onFullscreen;
  // The comment under a point of the frame; none without a danmaku layer.
  std::function<std::optional<Danmaku>(double x, double y)> hitTest;
  std::function<void(const Danmaku&)> openActions;
  std::function<void()> precacheSprites;
};

class PlayerFrameState {
 public:
  static constexpr auto kHideAfter = std::chrono::seconds(3);
  static constexpr auto kTapWait = std::chrono::milliseconds(300);
  static constexpr auto kToastFor = std::chrono::seconds(2);
  static constexpr auto kResumeFor = std::chrono::seconds(6);
  static constexpr int64_t kArrowSeekMs = 5000;
  static constexpr int64_t kEndMarginMs = 500;

  PlayerFrameState(std::shared_ptr<KvVideoController> controller, bool fullscreen, FrameHooks hooks);
  ~PlayerFrameState();
  PlayerFrameState(const PlayerFrameState&) = delete;
  PlayerFrameState& operator=(const PlayerFrameState&) = delete;

  // Follows another controller (initialised when it needs it).
  void setController(std::shared_ptr<KvVideoController> controller);
  KvVideoController& controller() const { return *controller_; }
  bool fullscreen() const { return fullscreen_; }

  bool controlsShown() const { return controlsShown_; }
  bool locked() const { return locked_; }
  bool barsVisible() const { return controlsShown_ && !locked_; }
  bool scrubbing() const { return scrubbing_; }
  FramePanel panel() const { return panel_; }
  const std::optional<std::string>& toast() const { return toast_; }
  const std::optional<player_logic::PlayerGesture>& drag() const { return drag_; }
  const std::optional<int64_t>& dragTargetMs() const { return dragTargetMs_; }
  int64_t dragStartMs() const { return dragStartMs_; }
  bool resumeHintShown() const;
  bool canAutoHide() const;
  bool hideScheduled() const { return hideTimer_.active(); }
  // The pill over a seek drag: "01:05 / 10:00   +12 秒".
  std::string seekIndicatorText() const;
  // The distance of the toast and the resume hint from the bottom.
  double bottomInset(double safeBottom = 0) const;
  double toastBottom(double safeBottom = 0) const;

  // Input from the view.
  void tapUp(double x, double y, bool mouse);
  void longPressStart();
  void longPressEnd();
  void dragStart(bool horizontal, double x, double width, double height);
  void dragUpdate(double dx, double dy);
  void dragEnd();
  // A key that reached the frame; false when it is not one of the player's.
  bool key(PlayerKey k, bool repeat);
  void hover();
  void onScrub(bool active);
  // Whether a close of the full-screen page may go ahead; refused while locked, which
  // shows the lock button.
  bool mayClose();

  void showControls();
  void kickHide();
  void cancelHide();
  void toggleControls();
  void toggleLock();
  void openPanel(FramePanel p);
  void closePanel();
  void showToast(std::string text);
  Task<void> toggleDanmaku();
  void restartFromBeginning();

  // Every change the view draws.
  sigc::signal<void()> changed;

 private:
  void subscribe();
  void onController();
  void watchResume();
  void notify() { changed.emit(); }
  int64_t nowMs() const;
  void seekBy(int64_t deltaMs);
  void volumeBy(double delta);

  std::shared_ptr<KvVideoController> controller_;
  bool fullscreen_;
  FrameHooks hooks_;
  sigc::connection conn_;
  LifeToken life_;

  bool controlsShown_ = true;
  bool locked_ = false;
  bool wasPlaying_ = false;
  bool hadError_ = false;
  std::optional<Danmaku> pendingHit_;
  std::optional<player_logic::PlayerGesture> drag_;
  int64_t dragStartMs_ = 0;
  double dragStartValue_ = 0;
  double dragDx_ = 0, dragDy_ = 0;
  double dragWidth_ = 0, dragHeight_ = 0;
  std::optional<int64_t> dragTargetMs_;
  bool scrubbing_ = false;
  FramePanel panel_ = FramePanel::none;
  std::optional<std::string> toast_;
  int64_t seenToastSeq_ = 0;
  std::optional<int64_t> seenResume_;
  TapSequence taps_;
  int64_t started_ = 0;
  timer::Handle hideTimer_, tapTimer_, toastTimer_, resumeTimer_;
};

}  // namespace video
