// Video through the video-player plugin ("corvane/video_player"): whether this machine
// plays video at all, and one network player per opened stream whose pictures go into
// channel::frames() under the player's frame id (a VideoSurface draws them).
//
// Only http and https addresses are ever opened: a server's "file:" or "smb:" URI ends
// as a failed initialisation, and the plugin refuses it again on its side.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/channel.h"
#include "runtime/notifier.h"
#include "runtime/task.h"

namespace video_player {

inline constexpr const char* kChannel = "corvane/video_player";
// Code of the error an address of another scheme fails with.
inline constexpr const char* kRefusedUrl = "refused_url";

// True where the channel answers its probe with every element and decoder present.
// Asked once per messenger; no handler, or a failed probe, is false.
Task<bool> supported();

// True for the addresses a player opens: http and https.
bool isNetworkUrl(std::string_view url);

// What a player reports; listeners hear every change.
struct VideoPlayerValue {
  bool isInitialized = false;
  bool isPlaying = false;
  bool isBuffering = false;
  bool isCompleted = false;  // reached the end; a seek back or play clears it
  std::optional<std::string> errorDescription;
  int64_t positionMs = 0;
  int64_t durationMs = 0;
  int width = 0, height = 0;
  bool operator==(const VideoPlayerValue&) const = default;
};

class VideoPlayer : public std::enable_shared_from_this<VideoPlayer> {
 public:
  // A player of a network address. Nothing is opened before initialize.
  static std::shared_ptr<VideoPlayer> network(std::string url);
  // Releases the plugin's player when dispose was not called.
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  const std::string& url() const { return url_; }
  // The id its pictures are published under.
  const std::string& frameId() const { return frameId_; }
  const VideoPlayerValue& value() const { return value_.value(); }
  sigc::connection listen(std::function<void()> fn) { return value_.listen(std::move(fn)); }

  // Opens the stream and holds its first picture; throws channel::PlatformError when it
  // cannot (kRefusedUrl for an address of another scheme, without asking the plugin).
  Task<void> initialize();
  Task<void> play();
  Task<void> pause();
  // Answers once the picture at the target holds.
  Task<void> seekTo(int64_t positionMs);
  Task<void> setVolume(double volume);
  Task<void> setPlaybackSpeed(double speed);
  // Releases the plugin's player; later calls fail with "disposed".
  Task<void> dispose();
  bool disposed() const { return disposed_; }

 private:
  explicit VideoPlayer(std::string url);
  void onEvent(const channel::json& e);
  void update(const std::function<void(VideoPlayerValue&)>& change);
  Task<channel::json> call(std::string method, channel::json args);

  std::string url_;
  std::string playerId_;
  std::string frameId_;
  Notifier<VideoPlayerValue> value_;
  channel::Subscription events_;
  bool opened_ = false;  // the plugin was asked to open
  bool disposed_ = false;
};

}  // namespace video_player
