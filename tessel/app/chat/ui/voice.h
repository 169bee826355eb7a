// Voice messages without GTK: the recorder behind the composer's hold-to-talk (one per
// composer) and the one app-wide player of voice clips, with the waveform arithmetic
// both sides share.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/chat/outbox.h"
#include "runtime/audio_player.h"
#include "runtime/audio_recorder.h"
#include "runtime/kv_clock.h"
#include "runtime/notifier.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace voice {

// A level reading (dBFS) as 0..1: −60 and below are 0, 0 and above are 1.
double levelOf(double dbfs);
// 64 peaks (0..31) of the level samples; none without samples.
std::vector<int64_t> waveformOf(const std::vector<double>& samples);
// The bars a waveform is drawn with: at most 48 values taken from it, or 40 of 6 for none.
std::vector<int64_t> barsOf(const std::vector<int64_t>& waveform);
// The rate chip's text: "1×", "1.5×", "2.0×".
std::string rateLabel(double rate);

}  // namespace voice

namespace chat {

class VoiceRecorder {
 public:
  // `own`: a messenger of the caller's in place of the global one.
  explicit VoiceRecorder(kvembed::Messenger* own = nullptr);
  ~VoiceRecorder();
  VoiceRecorder(const VoiceRecorder&) = delete;
  VoiceRecorder& operator=(const VoiceRecorder&) = delete;

  // True when a recording runs (also one already running); false without the microphone
  // permission. A recorder that cannot start throws its channel::PlatformError.
  Task<bool> start();
  // The recording as a "voice" attachment; none when idle, without a file, or under a second.
  Task<std::optional<LocalAttachment>> stop();
  // Stops and discards a running recording.
  Task<void> cancel();
  // Cancels, then releases the platform recorder.
  Task<void> dispose();

  bool recording() const { return startedUs_.has_value(); }
  const std::vector<double>& samples() const { return samples_; }
  const std::string& ext() const { return ext_; }

  Notifier<double> level{0.0};
  Notifier<kv_clock::Duration> elapsed{kv_clock::Duration::zero()};

 private:
  void cleanUp();

  audio_recorder::AudioRecorder recorder_;
  std::vector<double> samples_;
  std::optional<int64_t> startedUs_;
  bool starting_ = false;
  std::string ext_ = "m4a";
  std::string path_;
  channel::Subscription levels_;
  timer::Handle ticker_;
};

// The one player of voice clips: one clip at a time, keyed by media id.
class VoicePlayback {
 public:
  static VoicePlayback& instance();
  // Tests: a fresh player (the old one is dropped), speaking to the current messenger.
  static void resetForTests();

  // Starts, pauses or resumes the clip.
  Task<void> toggle(int64_t mediaId, std::string url, int64_t durationMs);
  // Jumps within the current clip; other clips are ignored.
  Task<void> seek(int64_t mediaId, double fraction);
  // 1 → 1.5 → 2 → 1.
  Task<void> cycleRate();

  std::optional<int64_t> mediaId() const { return mediaId_; }
  bool playing() const { return playing_; }
  int64_t positionMs() const { return positionMs_; }
  int64_t durationMs() const { return durationMs_; }
  double rate() const { return rate_; }
  bool played(int64_t mediaId) const { return played_.contains(mediaId); }

  sigc::signal<void()> changed;

 private:
  VoicePlayback() = default;
  void wire();

  std::unique_ptr<audio_player::AudioPlayer> player_ = std::make_unique<audio_player::AudioPlayer>();
  bool wired_ = false;
  std::optional<int64_t> mediaId_;
  bool playing_ = false;
  int64_t positionMs_ = 0, durationMs_ = 0;
  double rate_ = 1.0;
  std::set<int64_t> played_;
};

}  // namespace chat
