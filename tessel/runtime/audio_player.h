// Sound through the audio-player plugin ("corvane/audio_player"): one player of the
// plugin per object, made there on first use under this object's id. Ringtones, voice
// messages and music each hold their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/channel.h"
#include "runtime/task.h"

namespace audio_player {

inline constexpr const char* kChannel = "corvane/audio_player";

// One event of a player: "position" (positionMs), "duration" (durationMs), "complete"
// or "error" (message).
struct Event {
  std::string kind;
  int64_t ms = 0;
  std::string message;
};

class AudioPlayer {
 public:
  // `own`: a messenger of the caller's in place of the global one.
  explicit AudioPlayer(kvembed::Messenger* own = nullptr);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  const std::string& id() const { return id_; }

  // Each throws channel::PlatformError when the plugin refuses (or is missing).
  Task<void> play(std::string url);
  // In-memory bytes of the given type ("audio/wav"); they go to the plugin as base64.
  Task<void> playBytes(std::vector<uint8_t> bytes, std::string mimeType);
  Task<void> pause();
  Task<void> resume();
  Task<void> stop();
  Task<void> seek(int64_t positionMs);
  Task<void> setRate(double rate);
  Task<void> setLoop(bool loop);
  // Releases the plugin's player; a player dropped without it is released quietly.
  Task<void> dispose();
  bool disposed() const { return disposed_; }

  // This player's events, from the main loop.
  void listen(std::function<void(const Event&)> fn);

 private:
  Task<void> call(std::string method, channel::json args);

  std::string id_;
  channel::MethodChannel channel_;
  channel::Subscription events_;
  bool used_ = false;
  bool disposed_ = false;
};

}  // namespace audio_player
