/*
 * Turns microphone levels into a waveform and a voice attachment, and drives the single player of
 * clips. A recording goes from start() to stop() or cancel(): readings gather in samples_ while a
 * timer advances the elapsed time. startedUs_ tells whether a recording runs, and path_ names the
 * temporary file that still has to be removed. Playback state changes ahead of the platform calls,
 * is corrected by player events and failures, and is announced through one signal.
 */
#include "app/chat/ui/voice.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "runtime/num_format.h"
#include "runtime/temp_folder.h"

namespace voice {

// Linear in decibels: −30 gives 0.5 and −15 gives 0.75.
double levelOf(double dbfs) { return std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0); }

// Cuts the samples into 64 even stretches and keeps the loudest of each, so short peaks survive.
std::vector<int64_t> waveformOf(const std::vector<double>& samples) {
  if (samples.empty()) return {};
  const size_t n = samples.size();
  std::vector<int64_t> out;
  out.reserve(64);
  for (size_t i = 0; i < 64; ++i) {
    const size_t a = i * n / 64;
    // Each stretch holds at least one sample. With 10 samples, stretches 0 to 6 all start at index
    // 0 and would otherwise be partly empty, so short recordings repeat readings.
    const size_t b = std::min(std::max((i + 1) * n / 64, a + 1), n);
    double peak = 0.0;
    for (size_t k = a; k < b; ++k) peak = std::max(peak, samples[k]);
    out.push_back(static_cast<int64_t>(std::round(peak * 31)));  // halves away from zero
  }
  return out;
}

std::vector<int64_t> barsOf(const std::vector<int64_t>& waveform) {
  if (waveform.empty()) return std::vector<int64_t>(40, 6);
  const size_t m = waveform.size();
  const size_t n = std::min<size_t>(m, 48);
  std::vector<int64_t> bars;
  bars.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Picks values at even steps rather than merging them: from 64 values for 48 bars, bar 2 takes
    // index 2 and bar 4 takes index 5.
    const auto at = static_cast<size_t>(std::floor(double(m) / double(n) * double(i)));
    bars.push_back(std::clamp<int64_t>(waveform[std::min(at, m - 1)], 0, 31));
  }
  return bars;
}

std::string rateLabel(double rate) { return (rate == 1.0 ? std::string("1") : num_format::shortest(rate)) + "×"; }

}  // namespace voice

namespace chat {

namespace {

// A recording of 999,999 µs is dropped, one of exactly 1,000,000 is kept.
constexpr int64_t kShortestUs = 1'000'000;

}  // namespace

VoiceRecorder::VoiceRecorder(kvembed::Messenger* own) : recorder_(own) {}

VoiceRecorder::~VoiceRecorder() {
  // A recording still running when the composer goes leaves no file behind.
  if (!path_.empty()) temp_folder::remove(path_);
}

Task<bool> VoiceRecorder::start() {
  // startedUs_ is set only once the platform has started, so starting_ covers the awaits before
  // that and keeps a second call from starting another recording.
  if (startedUs_ || starting_) co_return true;
  starting_ = true;
  // Clears the flag on every way out, exceptions included; otherwise one failure would block later
  // starts.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{starting_};
  if (!co_await recorder_.hasPermission()) co_return false;
  const bool aac = co_await recorder_.isEncoderSupported("aacLc");
  ext_ = aac ? "m4a" : "wav";
  // A fresh private file: the recorder never writes into a name someone else chose.
  std::string path = temp_folder::createFile("voice_", ext_);
  audio_recorder::Config config;
  config.encoder = aac ? "aacLc" : "wav";
  config.bitRate = 48000;
  config.sampleRate = 44100;
  config.numChannels = 1;
  config.levelIntervalMs = 100;
  try {
    co_await recorder_.start(config, path);
  } catch (...) {
    // path_ is not set yet, so neither the destructor nor cancel() would find this file.
    temp_folder::remove(path);
    throw;
  }
  path_ = path;
  samples_.clear();
  startedUs_ = kv_clock::monotonicUs();
  levels_ = recorder_.onLevel([this](double dbfs) {
    const double v = voice::levelOf(dbfs);
    samples_.push_back(v);
    level.set(v);
  });
  ticker_ = timer::every(std::chrono::milliseconds(200), [this] {
    if (startedUs_) elapsed.set(kv_clock::Duration(kv_clock::monotonicUs() - *startedUs_));
  });
  co_return true;
}

// Leaves samples_ and path_ alone: stop() still reads the samples afterwards, and the callers take
// the path themselves to delete the file.
void VoiceRecorder::cleanUp() {
  levels_.cancel();
  ticker_.cancel();
  startedUs_.reset();
  level.set(0.0);
  elapsed.set(kv_clock::Duration::zero());
}

Task<std::optional<LocalAttachment>> VoiceRecorder::stop() {
  if (!startedUs_) co_return std::nullopt;
  // Measured before the await, so the time the platform takes to finish is not counted.
  const int64_t durationUs = kv_clock::monotonicUs() - *startedUs_;
  std::optional<std::string> written;
  try {
    written = co_await recorder_.stop();
  } catch (...) {
    cleanUp();
    // Emptying path_ in the same step keeps the destructor from removing the file a second time.
    temp_folder::remove(std::exchange(path_, {}));
    throw;
  }
  cleanUp();
  const std::string ours = std::exchange(path_, {});
  LocalAttachment a;
  std::optional<ApiClient::Bytes> bytes;
  if (written && durationUs >= kShortestUs) bytes = temp_folder::readFile(*written);
  const bool keep = bytes.has_value();
  // Read or too short, the file has served: nothing of it stays on disk.
  temp_folder::remove(ours);
  // The recorder may report another path than the one it was given; then both files go.
  if (written && *written != ours) temp_folder::remove(*written);
  if (!keep) co_return std::nullopt;
  a.kind = "voice";
  a.name = "voice." + ext_;
  a.size = static_cast<int64_t>(bytes->size());
  a.bytes = std::move(bytes);
  a.durationMs = durationUs / 1000;
  a.waveform = voice::waveformOf(samples_);
  co_return a;
}

Task<void> VoiceRecorder::cancel() {
  if (!startedUs_) co_return;
  try {
    // A platform failure is only logged, so the state is still reset and the file removed.
    co_await recorder_.cancel();
  } catch (const channel::PlatformError& e) {
    g_debug("voice: cancel failed: %s", e.what());
  }
  cleanUp();
  temp_folder::remove(std::exchange(path_, {}));
}

Task<void> VoiceRecorder::dispose() {
  co_await cancel();
  co_await recorder_.dispose();
}

// ---------------------------------------------------------------- playback

namespace {
// A local static is built at first use, which avoids depending on the initialisation order of
// other files.
std::unique_ptr<VoicePlayback>& slot() {
  static std::unique_ptr<VoicePlayback> one;
  return one;
}
}  // namespace

VoicePlayback& VoicePlayback::instance() {
  if (!slot()) slot().reset(new VoicePlayback());
  return *slot();
}

void VoicePlayback::resetForTests() { slot().reset(new VoicePlayback()); }

void VoicePlayback::wire() {
  // A second listener would handle each event twice and double the signals to the views.
  if (wired_) return;
  wired_ = true;
  player_->listen([this](const audio_player::Event& e) {
    if (e.kind == "position") {
      positionMs_ = e.ms;
    } else if (e.kind == "duration") {
      durationMs_ = e.ms;
    } else if (e.kind == "complete") {
      playing_ = false;
      positionMs_ = 0;
    } else if (e.kind == "error") {
      // A clip that broke off is not playing any more; the button must say so.
      playing_ = false;
    } else {
      return;
    }
    changed.emit();
  });
}

// The current clip flips between pause and resume; another id stops the old clip and plays the new
// address from the start.
Task<void> VoicePlayback::toggle(int64_t mediaId, std::string url, int64_t durationMs) {
  wire();
  if (mediaId_ == mediaId) {
    const bool pause = playing_;
    // Flipped before the await so that views react at once. If either call fails, the clip counts
    // as not playing.
    playing_ = !pause;
    changed.emit();
    try {
      if (pause) co_await player_->pause();
      else co_await player_->resume();
    } catch (const channel::PlatformError& e) {
      g_debug("voice: %s failed: %s", pause ? "pause" : "resume", e.what());
      playing_ = false;
      changed.emit();
    }
    co_return;
  }
  try {
    co_await player_->stop();
  } catch (const channel::PlatformError& e) {
    g_debug("voice: stop failed: %s", e.what());
  }
  mediaId_ = mediaId;
  played_.insert(mediaId);
  positionMs_ = 0;
  durationMs_ = durationMs;
  playing_ = true;
  changed.emit();
  try {
    // The rate goes first so that a new clip begins at the speed chosen for earlier ones.
    co_await player_->setRate(rate_);
    co_await player_->play(std::move(url));
  } catch (const channel::PlatformError& e) {
    g_debug("voice: play failed: %s", e.what());
    // Another clip may have been chosen during the awaits; a late failure of this one must not
    // mark that clip as stopped.
    if (mediaId_ == mediaId) {
      playing_ = false;
      changed.emit();
    }
  }
}

Task<void> VoicePlayback::seek(int64_t mediaId, double fraction) {
  if (mediaId_ != mediaId) co_return;
  // A fraction of 0.25 in a clip of 8,000 ms seeks to 2,000. The shown position follows with the
  // player's next position event.
  const auto to = static_cast<int64_t>(std::llround(double(durationMs_) * std::clamp(fraction, 0.0, 1.0)));
  co_await player_->seek(to);
}

Task<void> VoicePlayback::cycleRate() {
  // Comparing doubles exactly works here because 1.0, 1.5 and 2.0 have exact binary forms and
  // rate_ takes no other values.
  rate_ = rate_ == 1.0 ? 1.5 : rate_ == 1.5 ? 2.0 : 1.0;
  changed.emit();
  try {
    co_await player_->setRate(rate_);
  } catch (const channel::PlatformError& e) {
    g_debug("voice: rate not taken: %s", e.what());
  }
}

}  // namespace chat
