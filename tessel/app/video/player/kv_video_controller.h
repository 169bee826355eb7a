// Plays one video part by part: owns the player of the current part and the video's
// danmaku, picks the rendition, resumes where the viewer stopped, keeps speed, boost,
// volume and brightness, remembers the preferred quality and reports watching progress
// every 15 played seconds. A change notifier: the player views listen to `changed`.
// Made shared (create): its opens and timers hold it while they run.
#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/models.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/video_player.h"

namespace video {

class VideoApi;

// Milliseconds played since the last progress report.
struct PlayAccumulator {
  int64_t ms = 0;
  void reset() { ms = 0; }
};

namespace kv_video_controller {
// The anonymous viewer id of signed-out progress reports: read from, or made once into,
// "video_device_id"; one per run.
Task<std::string> videoDeviceId();
// Every later call reads the store again (tests start runs of their own).
void resetForTests();
}  // namespace kv_video_controller

class KvVideoController : public std::enable_shared_from_this<KvVideoController> {
 public:
  static constexpr const char* kUnsupported = "这个平台暂不支持播放,请在手机或网页版上看";
  static constexpr const char* kLoadFailed = "加载失败,点击重试";
  static constexpr const char* kNoRendition = "这一 P 暂时放不了";
  static constexpr const char* kTranscoding = "这一 P 还在转码,稍后再来";
  static constexpr const char* kQualityKey = "video_quality";
  static constexpr const char* kDeviceIdKey = "video_device_id";
  static constexpr auto kHeartbeat = std::chrono::seconds(1);
  static constexpr int64_t kReportEveryMs = 15000;
  static constexpr int64_t kResumeMarginMs = 5000;

  // `api` outlives the controller (the run's one client in the app).
  static std::shared_ptr<KvVideoController> create(VideoDetail detail, int64_t partIndex, VideoApi& api);
  ~KvVideoController();
  KvVideoController(const KvVideoController&) = delete;
  KvVideoController& operator=(const KvVideoController&) = delete;

  const std::shared_ptr<DanmakuController>& danmaku() const { return danmaku_; }
  // A server path made absolute against the API origin (covers, sprite sheets).
  std::string resolve(const std::string& path) const;
  // Set by the owner; called once per end of a part with its index.
  std::function<void(int64_t)> onPartEnded;

  const VideoDetail& detail() const { return detail_; }
  int64_t partIndex() const { return partIndex_; }
  const VideoPart& part() const;
  const std::vector<Rendition>& qualities() const { return part().renditions; }
  const std::shared_ptr<video_player::VideoPlayer>& player() const { return player_; }
  bool opening() const { return opening_; }
  bool playing() const;
  bool buffering() const;
  bool initialized() const;
  bool ended() const { return ended_; }
  std::chrono::milliseconds position() const { return std::chrono::milliseconds(positionMs_); }
  int64_t positionMs() const { return positionMs_; }
  // The player's length once it knows it, else the part's.
  std::chrono::milliseconds duration() const;
  double aspectRatio() const;
  bool isVertical() const { return aspectRatio() < 1; }
  const std::optional<Rendition>& rendition() const { return rendition_; }
  int64_t preferredQuality() const { return preferredQuality_; }
  double speed() const { return speed_; }
  bool boosting() const { return boosting_; }
  double volume() const { return volume_; }
  double brightness() const { return brightness_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<int64_t>& resumedFromMs() const { return resumedFromMs_; }
  const std::optional<std::string>& toast() const { return toast_; }
  int64_t toastSeq() const { return toastSeq_; }
  bool fullscreen() const { return fullscreen_; }
  void setFullscreen(bool on);

  // The first call opens the current part; later calls wait for the last open.
  Task<void> initialize();
  Task<void> play();
  // A failure of the player reaches the caller.
  Task<void> pause();
  Task<void> togglePlay();
  Task<void> retry();
  void seekTo(std::chrono::milliseconds target);
  void restartFromBeginning();
  void dismissResumeHint();
  Task<void> switchPart(int64_t index);
  void setSpeed(double x);
  void startBoost();
  void endBoost();
  Task<void> setQuality(Rendition rendition);
  Task<void> setAutoQuality();
  void setVolume(double x);
  void setBrightness(double x);
  // The picture moves into or out of the full-screen page, where the player may stop:
  // it is started again after 300 ms and after a further 500 ms unless paused meanwhile.
  void keepPlayingAcrossViewChange();
  void dispose();
  bool disposed() const { return disposed_; }

  sigc::signal<void()> changed;

 private:
  struct OpenRun;
  KvVideoController(VideoDetail detail, int64_t partIndex, VideoApi& api);

  Task<void> _open(std::optional<int64_t> startMs);
  // Starts an open; `initialize` and later callers wait for it.
  Task<void> _startOpen(std::optional<int64_t> startMs);
  Task<void> _switchTo();
  Task<void> _seek(std::shared_ptr<video_player::VideoPlayer> p, int64_t ms);
  void _applySpeed();
  void _loadPrefs();
  void _savePreferredQ();
  void _report();
  void _startHeartbeat();
  void _stopHeartbeat();
  void _tick();
  void _detachPlayer();
  void _say(std::string text);
  void _notify();
  void _onPlayer();
  std::optional<int64_t> _resumePoint();
  Task<void> _keepPlaying(int64_t pauseGen);

  VideoApi& api_;
  std::shared_ptr<DanmakuController> danmaku_;
  sigc::connection danmakuConn_;
  VideoDetail detail_;
  int64_t partIndex_ = 0;
  std::optional<int64_t> pendingStartMs_;
  std::shared_ptr<video_player::VideoPlayer> player_;
  std::shared_ptr<video_player::VideoPlayer> settingUp_;  // an open's player before it becomes player_
  sigc::connection playerConn_;
  std::shared_ptr<OpenRun> openRun_;
  uint64_t openGen_ = 0;
  bool opening_ = false;
  bool everStarted_ = false;
  bool disposed_ = false;
  std::optional<Rendition> rendition_;
  int64_t preferredQuality_ = 0;
  bool prefsLoaded_ = false;
  double speed_ = 1.0;
  bool boosting_ = false;
  int64_t pauseGen_ = 0;
  double volume_ = 1.0;
  double brightness_ = 1.0;
  std::optional<std::string> error_;
  bool ended_ = false;
  std::optional<int64_t> resumedFromMs_;
  std::set<int64_t> resumeChecked_;
  std::optional<std::string> toast_;
  int64_t toastSeq_ = 0;
  int64_t positionMs_ = 0;
  int seeking_ = 0;  // seeks asked of the player and not yet answered
  PlayAccumulator played_;
  timer::Handle heartbeat_;
  int64_t sinceReportMs_ = 0;
  bool fullscreen_ = false;
};

}  // namespace video
