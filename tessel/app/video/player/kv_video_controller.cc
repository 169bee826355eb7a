/*
 * Plays a part through a chain of awaited steps that a later action may overtake. _startOpen wraps
 * each open so that others can wait for it, and _open publishes its player as player_ only once
 * setup is over. Each open takes a new openGen_, and an older one that finds the number changed,
 * or the controller disposed, drops its own player and leaves the shared state alone. Retry,
 * quality and part changes detach the old player before opening again. Player events then feed
 * _onPlayer, while the heartbeat counts played time for the reports.
 */
#include "app/video/player/kv_video_controller.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "app/video/api.h"
#include "app/video/player/player_logic.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/client/random_hex.h"

namespace video {
namespace {

using video_player::VideoPlayer;

// A static object, because part() returns a reference even for a video without parts.
const VideoPart& emptyPart() {
  static const VideoPart part;
  return part;
}

// Awaits a player call whose failure changes nothing for the viewer.
Task<void> quietly(Task<void> t, const char* what) {
  try {
    co_await t;
  } catch (const std::exception& e) {
    g_debug("video: %s failed: %s", what, e.what());
  }
}

void quietDispose(std::shared_ptr<VideoPlayer> p) {
  if (p) detach(quietly(p->dispose(), "dispose"));
}


std::optional<std::string>& runDeviceId() {
  static std::optional<std::string> id;
  return id;
}

// One progress report; sent once, whatever happens to it.
Task<void> sendView(VideoApi& api, std::string vid, bool signedIn, int64_t partId, int64_t playedMs,
                    int64_t positionMs) {
  try {
    std::optional<std::string> device;
    // Only signed-out viewers need the device id, so the store is left alone for the others.
    if (!signedIn) device = co_await kv_video_controller::videoDeviceId();
    co_await api.view(std::move(vid), std::move(device), partId, playedMs, positionMs);
  } catch (const std::exception& e) {
    g_debug("video: progress report dropped: %s", e.what());
  }
}

}  // namespace

namespace kv_video_controller {

Task<std::string> videoDeviceId() {
  // Reading and writing the store do not wait, so the run's one value is settled here.
  std::optional<std::string>& id = runDeviceId();
  if (!id) {
    std::optional<std::string> saved = prefs::instance().getString(KvVideoController::kDeviceIdKey);
    // An empty saved id counts as none. A new id that cannot be saved still serves for the rest of
    // the run.
    if (!saved || saved->empty()) {
      saved = random_hex::make(32);
      if (!saved->empty() && !prefs::instance().setString(KvVideoController::kDeviceIdKey, *saved))
        g_debug("video: device id not saved");
    }
    id = *saved;
  }
  co_return *id;
}

void resetForTests() { runDeviceId().reset(); }

}  // namespace kv_video_controller

// The open most recently started: `initialize` and others wait for its end.
struct KvVideoController::OpenRun {
  bool done = false;
  std::vector<Completer<void>> waiting;
  void finish() {
    done = true;
    // The list is emptied before anyone is woken, so a resumed waiter cannot change it during the
    // walk. With done already set, later callers return at once instead of queueing.
    for (auto& c : std::exchange(waiting, {})) c.complete();
  }
};

std::shared_ptr<KvVideoController> KvVideoController::create(VideoDetail detail, int64_t partIndex, VideoApi& api) {
  return std::shared_ptr<KvVideoController>(new KvVideoController(std::move(detail), partIndex, api));
}

KvVideoController::KvVideoController(VideoDetail detail, int64_t partIndex, VideoApi& api)
    : api_(api), detail_(std::move(detail)) {
  const auto parts = static_cast<int64_t>(detail_.parts.size());
  // Without parts the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  partIndex_ = parts == 0 ? 0 : std::clamp<int64_t>(partIndex, 0, parts - 1);
  danmaku_ = DanmakuController::create(detail_.allowDanmaku, detail_.isOwner, api_);
  danmakuConn_ = danmaku_->changed.connect([this] { _notify(); });
}

std::string KvVideoController::resolve(const std::string& path) const { return api_.client().resolveUrl(path); }

// Both connections call lambdas that hold a plain this, so they must not outlive the object.
// Disposing of the player is left to dispose().
KvVideoController::~KvVideoController() {
  danmakuConn_.disconnect();
  playerConn_.disconnect();
}

const VideoPart& KvVideoController::part() const {
  return detail_.parts.empty() ? emptyPart() : detail_.parts[static_cast<size_t>(partIndex_)];
}

bool KvVideoController::playing() const { return player_ && player_->value().isPlaying; }

// True for the whole of an open, even before there is a player; _tick counts no time meanwhile.
bool KvVideoController::buffering() const { return opening_ || (player_ && player_->value().isBuffering); }

bool KvVideoController::initialized() const { return player_ && player_->value().isInitialized; }

std::chrono::milliseconds KvVideoController::duration() const {
  if (player_ && player_->value().durationMs > 0) return std::chrono::milliseconds(player_->value().durationMs);
  return std::chrono::milliseconds(part().durationMs);
}

double KvVideoController::aspectRatio() const {
  const VideoPart& p = part();
  return p.w > 0 && p.h > 0 ? static_cast<double>(p.w) / static_cast<double>(p.h) : 16.0 / 9.0;
}

void KvVideoController::setFullscreen(bool on) {
  if (fullscreen_ == on) return;
  fullscreen_ = on;
  _notify();
}

void KvVideoController::_notify() {
  if (!disposed_) changed.emit();
}

void KvVideoController::_say(std::string text) {
  toast_ = std::move(text);
  // The number grows with each message, so listeners can tell a repeated text from one already
  // shown.
  ++toastSeq_;
  _notify();
}

Task<void> KvVideoController::initialize() {
  // openRun_ stays set after the first open, even a failed one, so later calls only wait; opening
  // again takes retry or a switch. A seek made before the first open supplies its start through
  // pendingStartMs_.
  if (!openRun_) return _startOpen(pendingStartMs_);
  auto run = openRun_;
  // The run is passed as an argument, not captured: the lambda object is gone once this statement
  // ends, while the coroutine keeps its parameters.
  return [](std::shared_ptr<OpenRun> r) -> Task<void> {
    if (r->done) co_return;
    Completer<void> c;
    r->waiting.push_back(c);
    co_await c;
  }(std::move(run));
}

Task<void> KvVideoController::_startOpen(std::optional<int64_t> startMs) {
  auto run = std::make_shared<OpenRun>();
  // The local copy matters: a later open may replace openRun_ during the wait, and this one must
  // still wake its own waiters. Catching the failure lets finish() run then too.
  openRun_ = run;
  auto self = shared_from_this();
  try {
    co_await _open(startMs);
  } catch (const std::exception& e) {
    g_warning("video: open failed: %s", e.what());
  }
  run->finish();
}

void KvVideoController::_loadPrefs() {
  if (prefsLoaded_) return;
  prefsLoaded_ = true;
  if (const auto q = prefs::instance().getInt(kQualityKey)) preferredQuality_ = *q;
}

void KvVideoController::_savePreferredQ() {
  if (!prefs::instance().setInt(kQualityKey, preferredQuality_)) g_debug("video: quality preference not saved");
}

std::optional<int64_t> KvVideoController::_resumePoint() {
  const int64_t idx = part().idx;
  if (resumeChecked_.contains(idx)) return std::nullopt;
  // Marked before the checks, so saved progress is considered once per part, and coming back to a
  // part later starts it at 0. For a saved length of 60000 ms, positions from 5000 to 55000 are
  // resumed.
  resumeChecked_.insert(idx);
  resumedFromMs_.reset();
  if (!detail_.me || !detail_.me->progress) return std::nullopt;
  const VProgress& saved = *detail_.me->progress;
  if (saved.partIdx != idx || saved.durationMs <= 0 || saved.positionMs < kResumeMarginMs ||
      saved.positionMs > saved.durationMs - kResumeMarginMs)
    return std::nullopt;
  resumedFromMs_ = saved.positionMs;
  return saved.positionMs;
}

Task<void> KvVideoController::_open(std::optional<int64_t> startMs) {
  auto self = shared_from_this();
  const uint64_t g = ++openGen_;
  const auto stale = [this, g] { return g != openGen_ || disposed_; };
  opening_ = true;
  error_.reset();
  ended_ = false;
  _notify();

  _loadPrefs();
  detach(DanmakuController::loadSettings());
  danmaku_->attachPart(part().id, part().durationMs);
  // Listeners run inside _notify and may already have disposed the controller or begun another
  // open.
  if (stale()) co_return;

  const bool canPlay = co_await video_player::supported();
  // A stale open returns without clearing opening_, since that flag now belongs to the newer open.
  if (stale()) co_return;
  if (!canPlay) {
    opening_ = false;
    error_ = kUnsupported;
    _notify();
    co_return;
  }

  const std::optional<Rendition> pick = player_logic::pickRendition(part().renditions, preferredQuality_);
  if (!pick) {
    opening_ = false;
    error_ = part().status == "ready" ? kNoRendition : kTranscoding;
    _notify();
    co_return;
  }

  // VideoPlayer refuses anything but http(s): a server's "file:" address fails here.
  auto p = VideoPlayer::network(api_.client().resolveUrl(pick->url));
  settingUp_ = p;  // a dispose meanwhile drops it at once, not when its calls come back
  const auto drop = [&] {
    // The slot may already be empty or hold a newer open's player, so it is cleared only if it is
    // still ours.
    if (settingUp_ == p) settingUp_.reset();
    quietDispose(p);
  };
  bool failed = false;
  try {
    co_await p->initialize();
  } catch (const std::exception& e) {
    g_debug("video: %s did not open: %s", p->url().c_str(), e.what());
    failed = true;
  }
  if (failed) {
    // Dropped before the stale check, so the failed player is disposed of either way.
    drop();
    if (stale()) co_return;
    opening_ = false;
    error_ = kLoadFailed;
    _notify();
    co_return;
  }
  if (stale()) {
    drop();
    co_return;
  }

  // A given start wins, and _resumePoint is then not asked, which leaves the part's saved progress
  // unmarked.
  const std::optional<int64_t> start = startMs ? startMs : _resumePoint();
  pendingStartMs_.reset();
  try {
    // The first failure skips the calls after it, but playback still goes ahead.
    if (start && *start > 0) co_await p->seekTo(*start);
    co_await p->setVolume(volume_);
    co_await p->setPlaybackSpeed(player_logic::effectiveSpeed(boosting_, speed_));
  } catch (const std::exception& e) {
    g_debug("video: player setup cut short: %s", e.what());
  }
  if (stale()) {
    drop();
    co_return;
  }

  positionMs_ = start.value_or(0);
  rendition_ = pick;
  if (settingUp_ == p) settingUp_.reset();
  // From here the other methods can act on the player. It is set before listen, because _onPlayer
  // ignores events while player_ is null.
  player_ = p;
  everStarted_ = true;
  playerConn_ = p->listen([this] { _onPlayer(); });
  opening_ = false;
  _startHeartbeat();
  _notify();
  detach(quietly(p->play(), "play"));
}

void KvVideoController::_onPlayer() {
  if (!player_ || disposed_) return;
  const video_player::VideoPlayerValue& v = player_->value();
  if (v.errorDescription && !error_) error_ = kLoadFailed;
  // Positions sent before a seek is done are from the old place.
  if (v.isInitialized && seeking_ == 0) positionMs_ = v.positionMs;
  // ended_ stays set until a seek, an open or a part change clears it, so repeated completion
  // events call onPartEnded once. The callback comes last because it may switch the part and
  // replace the player.
  const bool endNow = v.isCompleted && !ended_;
  if (v.isCompleted) ended_ = true;
  _notify();
  if (endNow && onPartEnded) onPartEnded(partIndex_);
}

Task<void> KvVideoController::play() {
  auto self = shared_from_this();
  if (!player_) {
    // No play call is needed after either branch, since a successful open starts playback itself.
    if (!error_) co_await initialize();
    else co_await retry();
    co_return;
  }
  co_await quietly(player_->play(), "play");
  _notify();
}

Task<void> KvVideoController::pause() {
  auto self = shared_from_this();
  // Counted even without a player, so that a pending _keepPlaying sees the pause and does not
  // start playback again.
  ++pauseGen_;
  if (player_) {
    auto p = player_;
    co_await p->pause();
  }
  _notify();
}

Task<void> KvVideoController::togglePlay() { return playing() ? pause() : play(); }

Task<void> KvVideoController::retry() {
  // The last position is kept, else a pending seek target; with neither, _open asks _resumePoint.
  const std::optional<int64_t> start = positionMs_ >= 1 ? std::optional<int64_t>(positionMs_) : pendingStartMs_;
  _detachPlayer();
  return _startOpen(start);
}

void KvVideoController::seekTo(std::chrono::milliseconds target) {
  int64_t ms = std::max<int64_t>(target.count(), 0);
  const int64_t length = duration().count();
  if (length > 0) ms = std::min(ms, length);
  // Moved at once, so the views show the target before the player answers. With a length of 60000
  // a target of 70000 becomes 60000; an unknown length leaves it as it is.
  positionMs_ = ms;
  resumedFromMs_.reset();
  // Leaving the end lets the part end again and onPartEnded be called anew; a seek to the very end
  // keeps the flag.
  if (length <= 0 || ms < length) ended_ = false;
  danmaku_->onPosition(ms);
  pendingStartMs_ = ms;
  if (player_) detach(_seek(player_, ms));
  _notify();
}

Task<void> KvVideoController::_seek(std::shared_ptr<video_player::VideoPlayer> p, int64_t ms) {
  auto self = shared_from_this();
  ++seeking_;
  co_await quietly(p->seekTo(ms), "seek");
  --seeking_;
  // With overlapping seeks only the last to be answered takes over the player's position: after
  // two requests the first answer still finds seeking_ at 1.
  if (disposed_ || p != player_ || seeking_ > 0) co_return;
  positionMs_ = p->value().positionMs;
  _notify();
}

void KvVideoController::restartFromBeginning() {
  resumedFromMs_.reset();
  seekTo(std::chrono::milliseconds(0));
}

void KvVideoController::dismissResumeHint() {
  if (!resumedFromMs_) return;
  resumedFromMs_.reset();
  _notify();
}

Task<void> KvVideoController::switchPart(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(detail_.parts.size())) co_return;
  // Choosing the current part again does nothing while it has a working player, but reopens it
  // after an error or without one.
  if (index == partIndex_ && player_ && !error_) co_return;
  auto self = shared_from_this();
  // Reported before partIndex_ and positionMs_ change, because _report reads both and would
  // otherwise credit the new part.
  if (everStarted_) _report();
  _stopHeartbeat();
  _detachPlayer();
  partIndex_ = index;
  rendition_.reset();
  error_.reset();
  resumedFromMs_.reset();
  ended_ = false;
  boosting_ = false;
  positionMs_ = 0;
  played_.reset();
  _notify();
  co_await _startOpen(std::nullopt);
}

void KvVideoController::setSpeed(double x) {
  // NaN would pass through std::clamp, so it becomes normal speed; 2.7 becomes 2.0.
  speed_ = std::isnan(x) ? 1.0 : std::clamp(x, 0.5, 2.0);
  _applySpeed();
  _notify();
}

void KvVideoController::_applySpeed() {
  if (player_) detach(quietly(player_->setPlaybackSpeed(player_logic::effectiveSpeed(boosting_, speed_)), "speed"));
}

void KvVideoController::startBoost() {
  if (boosting_ || !playing()) return;
  // speed_ is left alone, so endBoost returns to the chosen speed.
  boosting_ = true;
  _notify();
  _applySpeed();
}

void KvVideoController::endBoost() {
  if (!boosting_) return;
  boosting_ = false;
  _notify();
  _applySpeed();
}

Task<void> KvVideoController::setQuality(Rendition rendition) {
  preferredQuality_ = rendition.q;
  _savePreferredQ();
  return _switchTo();
}

Task<void> KvVideoController::setAutoQuality() {
  preferredQuality_ = 0;
  _savePreferredQ();
  const std::optional<Rendition> pick = player_logic::pickRendition(part().renditions);
  if (!pick) return []() -> Task<void> { co_return; }();
  // The automatic choice is already the current rendition, so a message replaces a needless
  // reopening.
  if (rendition_ && pick->q == rendition_->q) {
    _say("已切换到自动(" + player_logic::qualityShort(pick->q) + ")");
    return []() -> Task<void> { co_return; }();
  }
  return _switchTo();
}

Task<void> KvVideoController::_switchTo() {
  const std::optional<int64_t> start = positionMs_ >= 1 ? std::optional<int64_t>(positionMs_) : pendingStartMs_;
  _detachPlayer();
  return _startOpen(start);
}

void KvVideoController::setVolume(double x) {
  // NaN keeps the old volume. Without a player the value waits for _open to apply it.
  volume_ = std::isnan(x) ? volume_ : std::clamp(x, 0.0, 1.0);
  _notify();
  if (player_) detach(quietly(player_->setVolume(volume_), "volume"));
}

void KvVideoController::setBrightness(double x) {
  brightness_ = std::isnan(x) ? brightness_ : std::clamp(x, 0.0, 1.0);
  _notify();
}

void KvVideoController::keepPlayingAcrossViewChange() {
  if (!playing()) return;
  detach(_keepPlaying(pauseGen_));
}

Task<void> KvVideoController::_keepPlaying(int64_t pauseGen) {
  // Held weakly so that the sleeps do not keep a closed controller alive; each wake checks again
  // for a dispose, a pause or a lost player.
  std::weak_ptr<KvVideoController> weak = weak_from_this();
  for (const auto wait : {std::chrono::milliseconds(300), std::chrono::milliseconds(500)}) {
    co_await timer::sleep(wait);
    auto self = weak.lock();
    if (!self || disposed_ || pauseGen_ != pauseGen || !player_) co_return;
    if (!player_->value().isPlaying && !error_) detach(quietly(player_->play(), "play"));
  }
}

void KvVideoController::_startHeartbeat() {
  // A quality change or retry keeps the running timer and its count towards the next report;
  // switchPart stops it first.
  if (heartbeat_.active()) return;
  std::weak_ptr<KvVideoController> weak = weak_from_this();
  heartbeat_ = timer::every(kHeartbeat, [weak] {
    if (auto self = weak.lock()) self->_tick();
  });
}

void KvVideoController::_tick() {
  if (disposed_ || !playing() || buffering()) return;
  danmaku_->onPosition(positionMs_);
  // Each tick counts as one second whatever the speed, and seeks add nothing. The fifteenth
  // counted tick reaches 15000 and reports.
  sinceReportMs_ += 1000;
  played_.ms += 1000;
  if (sinceReportMs_ >= kReportEveryMs) {
    sinceReportMs_ = 0;
    _report();
  }
}

void KvVideoController::_stopHeartbeat() {
  heartbeat_.cancel();
  sinceReportMs_ = 0;
}

void KvVideoController::_report() {
  if (detail_.parts.empty() || part().id <= 0) return;
  // Taken and zeroed in one step, so no time is reported twice; a report that fails is not added
  // back.
  const int64_t played = std::exchange(played_.ms, 0);
  detach(sendView(api_, detail_.card.vid, api_.client().signedIn(), part().id, played, positionMs_));
}

void KvVideoController::_detachPlayer() {
  // Disconnected first, so events of the old player no longer reach _onPlayer.
  playerConn_.disconnect();
  quietDispose(std::exchange(settingUp_, nullptr));
  quietDispose(std::exchange(player_, nullptr));
}

void KvVideoController::dispose() {
  if (disposed_) return;
  // Set first: it silences _notify and makes a running open stale. The last report still goes out
  // if a part was ever opened.
  disposed_ = true;
  _stopHeartbeat();
  if (everStarted_) _report();
  _detachPlayer();
  danmakuConn_.disconnect();
  danmaku_->dispose();
}

}  // namespace video
