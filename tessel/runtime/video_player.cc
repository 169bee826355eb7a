/*
 * Drives video playback over a method channel: commands go out as invoked methods, and events come
 * back to be folded into one observable value. initialize() has to come first, since call() throws
 * until the player is opened and again once it is disposed. The public commands hold the player
 * through shared_from_this() while they wait, whereas the event listener holds it only weakly.
 * supported() stands apart and keeps one shared probe result for each messenger generation.
 */
#include "runtime/video_player.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace video_player {

namespace {

using json = channel::json;

// `answer` and `running` count only for the messenger named by `generation`; supported() starts
// afresh when that number has moved on.
struct Probe {
  uint64_t generation = 0;
  std::optional<bool> answer;
  bool running = false;
  std::vector<Completer<bool>> waiting;
};

Probe& probeState() {
  static Probe probe;
  return probe;
}

// A number of the event, or `fallback` when it carries none.
int64_t integer(const json& e, const char* key, int64_t fallback) {
  if (!e.is_object()) return fallback;
  auto it = e.find(key);
  // Read as a double so that whole and fractional JSON numbers are both accepted; the fraction is
  // cut off, so 1500.9 gives 1500.
  return it != e.end() && it->is_number() ? static_cast<int64_t>(it->get<double>()) : fallback;
}

// A text of the event, empty when it carries none.
std::string text(const json& e, const char* key) {
  auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The dispose of a player nobody awaits any more (its owner went).
Task<void> releaseQuietly(std::string playerId) {
  try {
    const channel::MethodChannel plugin(kChannel);
    json args = {{"playerId", std::move(playerId)}};
    co_await plugin.invoke("dispose", std::move(args));
  } catch (const channel::PlatformError& e) {
    g_debug("video_player: release failed: %s", e.what());
  }
}

}  // namespace

Task<bool> supported() {
  Probe& probe = probeState();
  const uint64_t generation = channel::messengerGeneration();
  if (probe.generation == generation && probe.answer) co_return *probe.answer;
  // A probe is already out for this messenger: wait for its result and do not send a second one.
  if (probe.generation == generation && probe.running) {
    Completer<bool> answer;
    probe.waiting.push_back(answer);
    co_return co_await answer;
  }
  // Callers waiting on an earlier messenger's probe get no.
  for (auto& c : std::exchange(probe.waiting, {})) c.complete(false);
  probe.generation = generation;
  probe.answer.reset();
  probe.running = true;
  bool playable = false;
  try {
    const channel::MethodChannel plugin(kChannel);
    const json answer = co_await plugin.invoke("probe", json::object());
    auto it = answer.is_object() ? answer.find("playable") : answer.end();
    playable = it != answer.end() && it->is_boolean() && it->get<bool>();
    if (!playable) g_debug("video_player: this machine cannot play video: %s", answer.dump().c_str());
  } catch (const channel::PlatformError& e) {
    g_debug("video_player: no video channel: %s", e.what());
  }
  // A later call may have restarted the probe for a newer messenger during the wait. The shared
  // state then belongs to that one, and this call just returns its own result.
  if (probe.generation == generation) {
    probe.answer = playable;
    probe.running = false;
    // The answer is stored and the list emptied before anyone is woken, so a waiter that calls
    // supported() again finds the answer and cannot change the list being walked.
    for (auto& c : std::exchange(probe.waiting, {})) c.complete(playable);
  }
  co_return playable;
}

bool isNetworkUrl(std::string_view url) {
  // Copied because GLib needs a terminated string, which a string_view does not promise.
  const std::string text(url);
  const char* scheme = g_uri_peek_scheme(text.c_str());  // interned, lower case; null when none
  return scheme != nullptr && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

std::shared_ptr<VideoPlayer> VideoPlayer::network(std::string url) {
  // Owned by a shared_ptr from the start, because the methods call shared_from_this().
  return std::shared_ptr<VideoPlayer>(new VideoPlayer(std::move(url)));
}

VideoPlayer::VideoPlayer(std::string url) : url_(std::move(url)) {
  static uint64_t serial = 0;
  // The number is unique within the process: the first player is "video-1" and its frame
  // "video/video-1".
  playerId_ = "video-" + std::to_string(++serial);
  frameId_ = "video/" + playerId_;
}

VideoPlayer::~VideoPlayer() {
  // The detached task gets its own copy of the id, as this object is gone before the task ends.
  if (opened_ && !disposed_) detach(releaseQuietly(playerId_));
}

void VideoPlayer::update(const std::function<void(VideoPlayerValue&)>& change) {
  // The change is made on a copy and set once, so listeners see all the fields of one event change
  // together.
  VideoPlayerValue v = value_.value();
  change(v);
  value_.set(std::move(v));
}

void VideoPlayer::onEvent(const json& e) {
  // Players share one channel, so events meant for another player arrive here too and are dropped
  // by id.
  if (!e.is_object() || text(e, "playerId") != playerId_ || disposed_) return;
  const std::string event = text(e, "event");
  if (event == "state") {
    auto it = e.find("playing");
    const bool playing = it != e.end() && it->is_boolean() && it->get<bool>();
    update([&](VideoPlayerValue& v) {
      v.isPlaying = playing;
      if (playing) v.isCompleted = false;
    });
  } else if (event == "buffering") {
    // An event without a percentage counts as 100 and so ends buffering; 40 would turn it on.
    const bool short_ = integer(e, "percent", 100) < 100;
    update([&](VideoPlayerValue& v) { v.isBuffering = short_; });
  } else if (event == "position") {
    update([&](VideoPlayerValue& v) {
      v.positionMs = integer(e, "positionMs", v.positionMs);
      // Only a positive duration is taken, so a position event without one keeps the length
      // already known.
      if (const int64_t d = integer(e, "durationMs", 0); d > 0) v.durationMs = d;
    });
  } else if (event == "ended") {
    update([](VideoPlayerValue& v) {
      v.isCompleted = true;
      v.isPlaying = false;
      v.isBuffering = false;
    });
  } else if (event == "error") {
    const std::string message = text(e, "message");
    update([&](VideoPlayerValue& v) {
      v.errorDescription = message.empty() ? "playback failed" : message;
      v.isPlaying = false;
      v.isBuffering = false;
    });
  } else if (event == "size") {
    update([&](VideoPlayerValue& v) {
      v.width = static_cast<int>(integer(e, "width", v.width));
      v.height = static_cast<int>(integer(e, "height", v.height));
    });
  }
}

Task<json> VideoPlayer::call(std::string method, json args) {
  if (disposed_) throw channel::PlatformError("disposed", "The player was disposed");
  if (!opened_) throw channel::PlatformError("not_ready", "The player is not initialised");
  args["playerId"] = playerId_;
  const channel::MethodChannel plugin(kChannel);
  co_return co_await plugin.invoke(std::move(method), std::move(args));
}

Task<void> VideoPlayer::initialize() {
  auto self = shared_from_this();
  if (disposed_) throw channel::PlatformError("disposed", "The player was disposed");
  if (!isNetworkUrl(url_)) throw channel::PlatformError(kRefusedUrl, "Only http and https addresses are played");
  const channel::MethodChannel plugin(kChannel);
  std::weak_ptr<VideoPlayer> weak = self;
  // Listening starts before "open" is sent, so events that arrive while it opens are not missed. A
  // strong pointer here would let the player's own subscription keep it alive.
  events_ = plugin.listen([weak](const json& e) {
    if (auto p = weak.lock()) p->onEvent(e);
  });
  json args = {{"playerId", playerId_}, {"url", url_}, {"frameId", frameId_}};
  // Set before the wait, so a dispose() that comes while the plugin is still opening also sends
  // "dispose" to it.
  opened_ = true;
  const json answer = co_await plugin.invoke("open", std::move(args));
  // dispose() may have run during the wait; the value is then left as it was.
  if (disposed_) co_return;
  update([&](VideoPlayerValue& v) {
    v.isInitialized = true;
    v.errorDescription.reset();
    if (const int64_t d = integer(answer, "durationMs", 0); d > 0) v.durationMs = d;
    v.width = static_cast<int>(integer(answer, "width", v.width));
    v.height = static_cast<int>(integer(answer, "height", v.height));
  });
}

Task<void> VideoPlayer::play() {
  auto self = shared_from_this();
  co_await call("play", json::object());
}

Task<void> VideoPlayer::pause() {
  auto self = shared_from_this();
  co_await call("pause", json::object());
}

Task<void> VideoPlayer::seekTo(int64_t positionMs) {
  auto self = shared_from_this();
  json args = {{"positionMs", std::max<int64_t>(positionMs, 0)}};
  const json answer = co_await call("seek", std::move(args));
  if (disposed_) co_return;
  update([&](VideoPlayerValue& v) {
    v.positionMs = integer(answer, "positionMs", positionMs);
    // Seeking to the very end keeps the completed mark: with a length of 10000, a seek to 4000
    // clears it and one to 10000 does not. With no known length it is cleared.
    if (v.durationMs <= 0 || v.positionMs < v.durationMs) v.isCompleted = false;
  });
}

Task<void> VideoPlayer::setVolume(double volume) {
  auto self = shared_from_this();
  // Limited to 0..1 before it is sent, so 1.5 goes out as 1.0.
  json args = {{"volume", std::clamp(volume, 0.0, 1.0)}};
  co_await call("setVolume", std::move(args));
}

Task<void> VideoPlayer::setPlaybackSpeed(double speed) {
  auto self = shared_from_this();
  json args = {{"rate", speed}};
  co_await call("setRate", std::move(args));
}

Task<void> VideoPlayer::dispose() {
  auto self = shared_from_this();
  if (disposed_) co_return;
  // Set before the wait, so a second dispose() returns at once, call() refuses further commands
  // and the destructor does not release the player again.
  disposed_ = true;
  events_.cancel();
  // The plugin was never asked to open this player, so it has nothing to release.
  if (!opened_) co_return;
  json args = {{"playerId", playerId_}};
  const channel::MethodChannel plugin(kChannel);
  co_await plugin.invoke("dispose", std::move(args));
}

}  // namespace video_player
