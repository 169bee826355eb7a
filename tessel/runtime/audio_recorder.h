// Recording through the audio-recorder plugin ("corvane/audio_recorder"): one recorder
// of the plugin per object, named by this object's id, made there on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/channel.h"
#include "runtime/task.h"

namespace audio_recorder {

inline constexpr const char* kChannel = "corvane/audio_recorder";

struct Config {
  std::string encoder = "aacLc";  // "aacLc" or "wav"
  int bitRate = 128000;
  int sampleRate = 44100;
  int numChannels = 1;
  int levelIntervalMs = 100;
};

class AudioRecorder {
 public:
  // `own`: a messenger of the caller's in place of the global one.
  explicit AudioRecorder(kvembed::Messenger* own = nullptr);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  const std::string& id() const { return id_; }

  // Each throws channel::PlatformError when the plugin refuses (or is missing); a missing
  // microphone is the code "no_device".
  Task<bool> hasPermission();
  Task<bool> isEncoderSupported(std::string encoder);
  // Answers once the microphone delivers into `path`.
  Task<void> start(Config config, std::string path);
  // The finished file's path, or none when nothing was recording.
  Task<std::optional<std::string>> stop();
  // Stops and deletes the file.
  Task<void> cancel();
  Task<void> dispose();

  // This recorder's level readings (dBFS), from the main loop, until the subscription goes.
  [[nodiscard]] channel::Subscription onLevel(std::function<void(double dbfs)> fn) const;

 private:
  Task<channel::json> call(std::string method, channel::json args);

  std::string id_;
  channel::MethodChannel channel_;
  bool used_ = false;
  bool disposed_ = false;
};

}  // namespace audio_recorder
