// The app's one music player: a queue of shared track records, a play mode, a stream
// quality and a play context. It turns a track into a playable link (fetching a fresh
// one when the stored one is missing or about to expire), drives an AudioPlayersBackend,
// skips tracks that cannot play, counts what was really listened to and reports it
// before every change of track, and runs a sleep timer. GTK-free; redraws follow
// `changed` (track, queue and state) and `ticked` (position).
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "app/music/player/audio_backend.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace prefs {
class Store;
}

namespace music {

class MusicApi;

enum class MusicMode { listLoop, single, shuffle };
// "listLoop", "single", "shuffle".
const char* modeName(MusicMode m);

inline constexpr const char* kQualityKey = "music_quality";
inline constexpr const char* kModeKey = "music_mode";
inline constexpr const char* kDeviceIdKey = "music_device_id";

class MusicPlayer : public std::enable_shared_from_this<MusicPlayer> {
 public:
  using Ms = std::chrono::milliseconds;
  using BackendFactory = std::function<std::unique_ptr<AudioPlayersBackend>()>;

  struct Deps {
    MusicApi& api;
    prefs::Store& store;
    BackendFactory backend;
    uint32_t seed = std::random_device{}();  // of the shuffle generator
  };

  // The one player of the run: it reads the run's current client and preference store on
  // each use, so a store or client made after it (a new sign-in, a test's own) is the one
  // it talks to.
  static MusicPlayer& instance();
  // Tests: a player of their own over a client and store that outlive it.
  static std::shared_ptr<MusicPlayer> make(Deps deps);
  ~MusicPlayer();

  // ---- what readers show
  const Tracks& queue() const { return queue_; }
  int index() const { return index_; }
  TrackRef current() const;
  MusicMode mode() const { return mode_; }
  const std::vector<int>& order() const { return order_; }
  int orderPos() const { return orderPos_; }
  const std::string& quality() const { return quality_; }
  const std::string& context() const { return context_; }
  bool playing() const { return playing_; }
  bool loading() const { return loading_; }
  Ms position() const { return position_; }
  Ms duration() const { return duration_; }
  const std::optional<std::string>& notice() const { return notice_; }
  const std::string& deviceId() const { return deviceId_; }
  bool sleepAfterTrack() const { return sleepAfterTrack_; }
  std::optional<kv_clock::WallTime> sleepAt() const { return sleepAt_; }
  int64_t listenedMs() const { return listenedMs_; }
  double progress() const;
  std::optional<kv_clock::Duration> sleepRemaining() const;

  // The notice hook (the home's snackbar); none when cleared.
  std::function<void(const std::string&)> onNotice;
  // While playing, the host keeps the session from suspending (the app's inhibit hook).
  std::function<void(bool playing)> onPlayingChanged;

  sigc::signal<void()> changed;  // track, queue or state
  sigc::signal<void()> ticked;   // position

  // ---- operations
  Task<void> load();
  Task<void> playContext(Tracks tracks, std::string context, int start = 0);
  Task<void> playTrack(TrackRef track);
  Task<void> playAt(int i);
  void insertNext(TrackRef track);
  Task<void> removeAt(int i);
  void reorder(int from, int to);
  Task<void> clearQueue();
  Task<void> next(bool automatic = false);
  Task<void> prev();
  Task<void> toggle();
  Task<void> seekTo(Ms d);
  void setMode(MusicMode m);
  void cycleMode();
  Task<void> setQuality(std::string q);
  void setSleepTimer(std::optional<kv_clock::Duration> d);
  void setSleepAfterTrack();
  Task<void> dispose();

  // The position of a step from the current track (+1 or -1); moves the shuffle place.
  int _stepIndex(int step);

 private:
  struct Sources {
    std::function<MusicApi&()> api;
    std::function<prefs::Store&()> store;
  };
  MusicPlayer(Sources sources, BackendFactory backend, uint32_t seed);

  MusicApi& api() const { return sources_.api(); }
  prefs::Store& store() const { return sources_.store(); }
  AudioPlayersBackend& _be();
  void _wire();
  void _notify();
  void _notice(const std::string& text);
  std::string _playable(const std::string& url) const;
  Task<void> _sleepStop();
  void _setPlaying(bool on);
  void _reshuffle(bool keepCurrentFirst = true);
  void _syncOrderToIndex();
  Task<void> _start(std::optional<Ms> at = std::nullopt, bool keepListen = false);
  Task<std::string> _urlFor(TrackRef track);
  Task<void> _skipBroken(TrackRef track);
  Task<void> _recover();
  Task<void> _hardStop();
  Task<void> _flushListen();
  Task<void> _prepareNext();
  void _onPosition(Ms p);
  void _onComplete();
  std::optional<int> _nextAutoIndex() const;

  Sources sources_;
  BackendFactory makeBackend_;
  std::unique_ptr<AudioPlayersBackend> be_;
  std::mt19937 rng_;

  Tracks queue_;
  int index_ = -1;
  MusicMode mode_ = MusicMode::listLoop;
  std::vector<int> order_;
  int orderPos_ = 0;
  std::string quality_ = "std";
  std::string context_;
  bool playing_ = false;
  bool loading_ = false;
  bool reportedPlaying_ = false;
  Ms position_{0};
  Ms duration_{0};
  std::optional<std::string> notice_;
  std::string deviceId_;
  std::optional<kv_clock::WallTime> sleepAt_;
  timer::Handle sleepTimer_;
  bool sleepAfterTrack_ = false;
  std::optional<std::string> listenTrackId_;
  int64_t listenedMs_ = 0;
  int64_t lastPosMs_ = 0;
  int failures_ = 0;
  bool wired_ = false;
  bool loaded_ = false;
  bool disposed_ = false;
  // Each start or recovery takes a ticket; one that finds a newer ticket after a wait
  // stops without a word.
  uint64_t startTicket_ = 0;
  // The recovery being counted: a second error before 2 s past this point is a failed start.
  std::optional<int64_t> recoverFromMs_;
  // The track whose successor was handed to the backend ahead.
  std::string preparedAfter_;
  std::vector<sigc::connection> wires_;
  bool everStarted_ = false;  // the current queue's track was ever started
};

// A resolved link the backend may open: only http and https (a path would open a local
// file). Throws ApiException for anything else.
std::string playableUrl(const std::string& resolved);

}  // namespace music
