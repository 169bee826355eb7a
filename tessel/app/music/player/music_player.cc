/*
 * Turns queue operations and backend events into playback. Operations that change track, such as
 * next and playAt, settle the listening count through _flushListen, move index_ and go to _start,
 * which finds a link, opens it and hands a broken track to _skipBroken. Backend signals come back
 * through _wire: position feeds the count and the early opening of the next track, completion
 * calls next(true), and an error calls _recover. Coroutines can overlap at a co_await, so
 * startTicket_ decides which start or recovery still owns the player. Queue edits must keep index_
 * and order_ in step with queue_.
 */
#include "app/music/player/music_player.h"

#include <glib.h>

#include <algorithm>
#include <set>

#include "app/music/api.h"
#include "app/music/nav.h"
#include "runtime/kv_clock.h"
#include "runtime/prefs.h"
#include "shared/client/api_errors.h"
#include "shared/client/random_hex.h"

namespace music {
namespace {

// Client calls go through plain function pointers inside coroutines (GCC 12 and
// pointers-to-member: ASan stack-buffer-underflow).
Task<MStream> fetchStream(MusicApi& api, std::string tid) { return api.stream(std::move(tid)); }
Task<bool> sendReport(MusicApi& api, std::string tid, std::string context, std::string device, int64_t ms) {
  return api.reportPlay(std::move(tid), std::move(context), std::move(device), ms);
}
using StreamFn = Task<MStream> (*)(MusicApi&, std::string);
using ReportFn = Task<bool> (*)(MusicApi&, std::string, std::string, std::string, int64_t);
constexpr StreamFn kStream = &fetchStream;
constexpr ReportFn kReport = &sendReport;

constexpr int64_t kCountStepMs = 2000;  // larger steps are jumps, not listening
constexpr auto kPrepareAhead = std::chrono::seconds(10);

bool usable(const std::optional<MStream>& s) { return s && (!s->std.empty() || (s->hq && !s->hq->empty())); }

}  // namespace

// setMode stores these strings and load compares against them, so renaming one makes a saved
// setting unreadable and leaves the default mode.
const char* modeName(MusicMode m) {
  switch (m) {
    case MusicMode::single: return "single";
    case MusicMode::shuffle: return "shuffle";
    case MusicMode::listLoop: break;
  }
  return "listLoop";
}

std::string playableUrl(const std::string& resolved) {
  gchar* l = g_ascii_strdown(resolved.c_str(), -1);
  const std::string lower(l);
  g_free(l);
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return resolved;
  // _start, _recover and _prepareNext resolve links inside their try blocks, so a refused link is
  // handled like a failed open.
  throw ApiException(0, "这首歌暂时放不了");
}

MusicPlayer& MusicPlayer::instance() {
  // Lives for the run and is never torn down: its plugin players would otherwise be
  // released through a messenger that static destruction may have ended first.
  static auto* one = new std::shared_ptr<MusicPlayer>(new MusicPlayer(
      {[]() -> MusicApi& { return nav::musicApi(); }, []() -> prefs::Store& { return prefs::instance(); }},
      [] { return pluginBackend(); }, std::random_device{}()));
  return **one;
}

std::shared_ptr<MusicPlayer> MusicPlayer::make(Deps deps) {
  // The accessors keep raw pointers, so client and store must outlive the player. It is created
  // under a shared_ptr because its coroutines and callbacks use shared_from_this and
  // weak_from_this.
  MusicApi* api = &deps.api;
  prefs::Store* store = &deps.store;
  return std::shared_ptr<MusicPlayer>(new MusicPlayer(
      {[api]() -> MusicApi& { return *api; }, [store]() -> prefs::Store& { return *store; }}, std::move(deps.backend), deps.seed));
}

MusicPlayer::MusicPlayer(Sources sources, BackendFactory backend, uint32_t seed)
    : sources_(std::move(sources)), makeBackend_(std::move(backend)), rng_(seed) {}

MusicPlayer::~MusicPlayer() {
  for (auto& c : wires_) c.disconnect();
}

TrackRef MusicPlayer::current() const {
  // An empty queue has index_ -1 and gives null, so callers test the result instead of the index.
  if (index_ < 0 || index_ >= static_cast<int>(queue_.size())) return nullptr;
  return queue_[static_cast<size_t>(index_)];
}

double MusicPlayer::progress() const {
  // Avoids dividing by an unknown duration of 0. The clamp covers positions past the end: 181000
  // of 180000 ms gives 1.0.
  if (duration_.count() < 1) return 0.0;
  return std::clamp(static_cast<double>(position_.count()) / static_cast<double>(duration_.count()), 0.0, 1.0);
}

std::optional<kv_clock::Duration> MusicPlayer::sleepRemaining() const {
  if (!sleepAt_) return std::nullopt;
  const auto left = std::chrono::duration_cast<kv_clock::Duration>(*sleepAt_ - kv_clock::now());
  return std::max(left, kv_clock::Duration(0));
}

AudioPlayersBackend& MusicPlayer::_be() {
  // Built at first need, so loading the settings or putting a track into an empty queue creates no
  // audio player.
  if (!be_) be_ = makeBackend_();
  return *be_;
}

void MusicPlayer::_wire() {
  // _start calls this on each run; a second set of handlers would call next(true) twice at the end
  // of a track.
  if (wired_) return;
  wired_ = true;
  AudioPlayersBackend& be = _be();
  // The player owns the backend, so a shared pointer held in the backend's signals would form a
  // cycle and keep both alive.
  std::weak_ptr<MusicPlayer> w = weak_from_this();
  wires_.push_back(be.onPosition.connect([w](Ms p) {
    if (auto s = w.lock()) s->_onPosition(p);
  }));
  wires_.push_back(be.onDuration.connect([w](Ms d) {
    auto s = w.lock();
    if (!s || d.count() <= 0) return;
    s->duration_ = d;
    s->_notify();
  }));
  wires_.push_back(be.onComplete.connect([w] {
    if (auto s = w.lock()) s->_onComplete();
  }));
  wires_.push_back(be.onError.connect([w](const std::string& message) {
    auto s = w.lock();
    if (!s) return;
    g_debug("music player: %s", message.c_str());
    detach(s->_recover());
  }));
}

void MusicPlayer::_notify() {
  if (!disposed_) changed.emit();
}

void MusicPlayer::_notice(const std::string& text) {
  notice_ = text;
  _notify();
  if (onNotice) onNotice(text);
}

void MusicPlayer::_setPlaying(bool on) {
  playing_ = on;
  // _start sets the same value before and after opening; the hook hears real changes alone.
  if (on == reportedPlaying_) return;
  reportedPlaying_ = on;
  if (onPlayingChanged) onPlayingChanged(on);
}

std::string MusicPlayer::_playable(const std::string& url) const { return playableUrl(api().client().resolveUrl(url)); }

// ---------------------------------------------------------------- settings

Task<void> MusicPlayer::load() {
  if (loaded_) co_return;
  // Set before the work, so the later calls from playContext, playTrack and playAt cannot
  // overwrite a mode or quality chosen since.
  loaded_ = true;
  try {
    if (auto q = store().getString(kQualityKey); q && (*q == "hq" || *q == "std")) quality_ = *q;
    if (auto m = store().getString(kModeKey)) {
      for (MusicMode mode : {MusicMode::listLoop, MusicMode::single, MusicMode::shuffle})
        if (*m == modeName(mode)) mode_ = mode;
    }
    std::optional<std::string> id = store().getString(kDeviceIdKey);
    if (!id || id->empty()) {
      std::string made = random_hex::make(16);
      if (!made.empty()) {
        // A new id serves this run even if saving fails. If none could be made, deviceId_ stays
        // empty.
        if (!store().setString(kDeviceIdKey, made)) g_debug("music player: device id not saved");
        id = made;
      }
    }
    deviceId_ = id.value_or("");
  } catch (const std::exception& e) {
    g_debug("music player: settings not read: %s", e.what());
  }
  _notify();
}

// ---------------------------------------------------------------- order

int MusicPlayer::_stepIndex(int step) {
  const int n = static_cast<int>(queue_.size());
  // Also covers the empty queue, where the modulo below would divide by zero.
  if (n < 2) return 0;
  if (mode_ == MusicMode::shuffle) {
    if (static_cast<int>(order_.size()) != n) _reshuffle(true);
    if (step > 0) {
      // Past the last place a new order is drawn and its first entry taken: with 4 tracks,
      // stepping on from place 3 reaches 4 and lands on place 0 of the new order. Stepping back
      // from place 0 wraps to the end of the same order instead.
      if (++orderPos_ >= static_cast<int>(order_.size())) {
        _reshuffle(false);
        orderPos_ = 0;
      }
    } else {
      orderPos_ = orderPos_ == 0 ? static_cast<int>(order_.size()) - 1 : orderPos_ - 1;
    }
    return order_[static_cast<size_t>(orderPos_)];
  }
  // The remainder keeps the sign in C++, hence the added n: from 0 by -1 in a queue of 5, (-1 % 5
  // + 5) % 5 gives 4.
  return ((index_ + step) % n + n) % n;
}

void MusicPlayer::_reshuffle(bool keepCurrentFirst) {
  // order_ holds each queue position once. With keepCurrentFirst the current one moves to the
  // front, so the rest of the queue is still to come: index_ 3 turns [2, 0, 3, 1] into [3, 2, 0,
  // 1].
  order_.resize(queue_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
  std::shuffle(order_.begin(), order_.end(), rng_);
  orderPos_ = 0;
  if (keepCurrentFirst && index_ >= 0 && index_ < static_cast<int>(order_.size()) && order_[0] != index_) {
    order_.erase(std::find(order_.begin(), order_.end(), index_));
    order_.insert(order_.begin(), index_);
  }
}

void MusicPlayer::_syncOrderToIndex() {
  if (order_.size() != queue_.size()) {
    _reshuffle(true);
    return;
  }
  // A track picked by hand is looked up in the existing order, so what follows it there is kept.
  // index_ must be a valid queue position for the search to find it.
  orderPos_ = static_cast<int>(std::find(order_.begin(), order_.end(), index_) - order_.begin());
}

std::optional<int> MusicPlayer::_nextAutoIndex() const {
  // Predicts what next(true) will pick without moving the shuffle place, so it must stay in line
  // with _stepIndex. No value means there is nothing to open ahead: the queue is empty, playback
  // stops after this track, or the shuffle order ends here.
  const int n = static_cast<int>(queue_.size());
  if (n == 0 || sleepAfterTrack_) return std::nullopt;
  if (mode_ == MusicMode::single || n < 2) return mode_ == MusicMode::single ? index_ : 0;
  if (mode_ == MusicMode::shuffle) {
    // Only inside the current order: past its end a new one is drawn.
    if (static_cast<int>(order_.size()) != n || orderPos_ + 1 >= n) return std::nullopt;
    return order_[static_cast<size_t>(orderPos_ + 1)];
  }
  return (index_ + 1) % n;
}

// ---------------------------------------------------------------- starting

Task<std::string> MusicPlayer::_urlFor(TrackRef track) {
  // Keeps the player alive across the wait, since a detached coroutine may outlast the last
  // outside reference. Other coroutines here do the same.
  auto self = shared_from_this();
  if (usable(track->stream) && !track->stream->expiredBy(kv_clock::now())) co_return track->stream->urlFor(quality_);
  MStream fresh = co_await kStream(api(), track->tid);
  // Kept on the shared track record, so a later start or preparation reuses the link until it
  // expires.
  track->stream = fresh;
  co_return fresh.urlFor(quality_);
}

Task<void> MusicPlayer::_start(std::optional<Ms> at, bool keepListen) {
  auto self = shared_from_this();
  TrackRef track = current();
  if (!track) co_return;
  // Makes older starts and recoveries stale. Without the checks after each wait, a slow fetch for
  // one track could still open it after the user had moved on to another.
  const uint64_t ticket = ++startTicket_;
  recoverFromMs_.reset();
  preparedAfter_.clear();
  everStarted_ = true;
  _wire();
  notice_.reset();
  loading_ = true;
  // A restart of the same track, as after a change of quality, keeps its listening count and known
  // duration.
  if (!keepListen) {
    listenedMs_ = 0;
    listenTrackId_ = track->tid;
    duration_ = Ms(track->durationMs);
    position_ = Ms(0);
  }
  // Position steps are measured from the starting point: restarting at 60000, an event at 60300
  // adds 300 instead of being dropped as a jump from 0.
  lastPosMs_ = at ? at->count() : 0;
  if (at) position_ = *at;
  // Set before the link arrives, with loading_ marking the wait; _recover ignores errors while
  // playing_ is false.
  _setPlaying(true);
  _notify();

  bool ok = false;
  try {
    std::string url = co_await _urlFor(track);
    if (ticket != startTicket_) co_return;
    co_await _be().play(_playable(url));
    ok = true;
  } catch (const std::exception& e) {
    g_debug("music player: start failed: %s", e.what());
  }
  if (ticket != startTicket_) co_return;
  // A stored link can fail before its expiry, so one more try uses a freshly fetched one. _urlFor
  // would hand back the same stored link.
  if (!ok) {
    try {
      MStream fresh = co_await kStream(api(), track->tid);
      if (ticket != startTicket_) co_return;
      track->stream = fresh;
      co_await _be().play(_playable(fresh.urlFor(quality_)));
      ok = true;
    } catch (const std::exception& e) {
      g_debug("music player: second start failed: %s", e.what());
    }
    if (ticket != startTicket_) co_return;
    if (!ok) {
      co_await _skipBroken(track);
      co_return;
    }
  }
  // play opens at the beginning, so a given position needs its own seek. If that fails, the track
  // plays on from where it is rather than being skipped.
  if (at && at->count() > 0) {
    try {
      co_await _be().seek(*at);
    } catch (const std::exception&) {
    }
    if (ticket != startTicket_) co_return;
  }
  _setPlaying(true);
  loading_ = false;
  failures_ = 0;
  _notify();
}

Task<void> MusicPlayer::_skipBroken(TrackRef track) {
  auto self = shared_from_this();
  _setPlaying(false);
  loading_ = false;
  ++failures_;
  _notify();
  // failures_ counts failed starts in a row, and a start that works resets it. A queue of 3 with
  // nothing playable skips twice and stops at the third failure instead of circling for ever.
  if (queue_.size() > 1 && failures_ < static_cast<int>(queue_.size())) {
    _notice("「" + track->title + "」暂时放不了,已跳到下一首");
    index_ = _stepIndex(+1);
    co_await _start();
    co_return;
  }
  failures_ = 0;
  co_await _hardStop();
  _notice("「" + track->title + "」暂时放不了");
}

Task<void> MusicPlayer::_recover() {
  auto self = shared_from_this();
  TrackRef track = current();
  // Errors while paused or stopped are left alone, so a recovery cannot bring back sound the user
  // turned off.
  if (!track || !playing_) co_return;
  const uint64_t ticket = ++startTicket_;
  // Copied before the waits, because position events can change position_ while the new link is
  // being opened.
  const Ms remembered = position_;
  // The same failure again before playback got 2 s past the last recovery point: a
  // refetch would replay it for ever, so it counts as a failed start.
  if (recoverFromMs_ && remembered.count() < *recoverFromMs_ + kCountStepMs) {
    recoverFromMs_.reset();
    co_await _skipBroken(track);
    co_return;
  }
  // With 30000 stored here, another error at 31500 skips the track, while one at 32000 or later
  // counts as a new failure.
  recoverFromMs_ = remembered.count();
  bool ok = false;
  try {
    MStream fresh = co_await kStream(api(), track->tid);
    if (ticket != startTicket_) co_return;
    track->stream = fresh;
    co_await _be().play(_playable(fresh.urlFor(quality_)));
    if (ticket != startTicket_) co_return;
    if (remembered.count() > 0) co_await _be().seek(remembered);
    ok = true;
  } catch (const std::exception& e) {
    g_debug("music player: recovery failed: %s", e.what());
  }
  if (ticket != startTicket_) co_return;
  if (!ok) {
    co_await _skipBroken(track);
    co_return;
  }
  lastPosMs_ = remembered.count();
  _setPlaying(true);
  _notify();
}

Task<void> MusicPlayer::_hardStop() {
  auto self = shared_from_this();
  ++startTicket_;  // a start still waiting ends silently
  _setPlaying(false);
  loading_ = false;
  position_ = Ms(0);
  _notify();
  // Without this, stopping a player that was not started could build a backend just to stop it.
  if (!wired_) co_return;
  try {
    co_await _be().stop();
  } catch (const std::exception&) {
  }
}

Task<void> MusicPlayer::_flushListen() {
  auto self = shared_from_this();
  // Both values are taken out before the wait, so an overlapping flush finds nothing and the same
  // listening is not reported twice. A failed report is not retried.
  std::optional<std::string> tid = std::exchange(listenTrackId_, std::nullopt);
  const int64_t ms = std::exchange(listenedMs_, 0);
  lastPosMs_ = 0;
  if (!tid || ms < 1) co_return;
  try {
    co_await kReport(api(), *tid, context_, deviceId_, ms);
  } catch (const std::exception& e) {
    g_debug("music player: play report lost: %s", e.what());
  }
}

Task<void> MusicPlayer::_prepareNext() {
  auto self = shared_from_this();
  TrackRef cur = current();
  const std::optional<int> n = _nextAutoIndex();
  if (!cur || !n) co_return;
  // Marked before the wait, since further position events would otherwise launch another
  // preparation while the link is being fetched.
  preparedAfter_ = cur->tid;
  TrackRef nextTrack = queue_[static_cast<size_t>(*n)];
  try {
    std::string url = co_await _urlFor(nextTrack);
    // The track may have changed or been restarted during the fetch; the link then no longer
    // belongs to the track that follows.
    if (current() != cur || preparedAfter_ != cur->tid) co_return;
    _be().prepare(_playable(url));
  } catch (const std::exception& e) {
    g_debug("music player: next track not prepared: %s", e.what());
  }
}

// ---------------------------------------------------------------- events

void MusicPlayer::_onPosition(Ms p) {
  const int64_t v = p.count();
  const int64_t step = v - lastPosMs_;
  // From 41000 to 41200 adds 200; a jump to 90000 or a step back adds nothing. The baseline moves
  // either way, so counting goes on from the new place.
  if (playing_ && step > 0 && step <= kCountStepMs) listenedMs_ += step;
  lastPosMs_ = v;
  position_ = p;
  if (recoverFromMs_ && v >= *recoverFromMs_ + kCountStepMs) recoverFromMs_.reset();
  ticked.emit();
  // For a track of 180000 ms this opens at 170000. While loading_ is set, events may still come
  // from the previous source and say nothing about the new track's end.
  if (TrackRef cur = current(); cur && playing_ && !loading_ && duration_.count() > 0 && preparedAfter_ != cur->tid &&
                                duration_ - p <= kPrepareAhead)
    detach(_prepareNext());
}

void MusicPlayer::_onComplete() {
  // The last position event can come shortly before the end, so the tail is added here: 179400 of
  // 180000 adds 600. A gap above 2 s is not counted.
  if (duration_.count() >= 1 && lastPosMs_ < duration_.count()) {
    const int64_t rest = duration_.count() - lastPosMs_;
    if (rest <= kCountStepMs) listenedMs_ += rest;
    lastPosMs_ = duration_.count();
  }
  _setPlaying(false);
  detach(next(true));
}

// ---------------------------------------------------------------- queue

Task<void> MusicPlayer::playContext(Tracks tracks, std::string context, int start) {
  auto self = shared_from_this();
  Tracks kept;
  // Other operations look tracks up by tid, so duplicates and empty ids are kept out of the queue.
  std::set<std::string> seen;
  for (auto& t : tracks)
    if (t && !t->tid.empty() && seen.insert(t->tid).second) kept.push_back(t);
  if (kept.empty()) co_return;
  co_await load();
  // Must run before context_ is replaced, because the report carries the context the old track was
  // played from.
  co_await _flushListen();
  queue_ = std::move(kept);
  context_ = std::move(context);
  index_ = std::clamp(start, 0, static_cast<int>(queue_.size()) - 1);
  failures_ = 0;
  _reshuffle(true);
  co_await _start();
}

Task<void> MusicPlayer::playTrack(TrackRef track) {
  auto self = shared_from_this();
  if (!track) co_return;
  for (size_t i = 0; i < queue_.size(); ++i)
    if (queue_[i]->tid == track->tid) {
      co_await playAt(static_cast<int>(i));
      co_return;
    }
  if (queue_.empty()) {
    Tracks one{track};
    std::string link = "link";
    co_await playContext(std::move(one), std::move(link));
    co_return;
  }
  co_await load();
  co_await _flushListen();
  // The queue can be emptied during the waits above, which puts index_ back to -1, so the test is
  // repeated.
  if (queue_.empty()) {
    Tracks one{track};
    std::string link = "link";
    co_await playContext(std::move(one), std::move(link));
    co_return;
  }
  // The track goes right behind the current one and becomes current: [A, B, C] at 0 turns into [A,
  // X, B, C] at 1.
  queue_.insert(queue_.begin() + index_ + 1, track);
  index_ += 1;
  context_ = "link";
  failures_ = 0;
  _reshuffle(true);
  co_await _start();
}

Task<void> MusicPlayer::playAt(int i) {
  auto self = shared_from_this();
  if (i < 0 || i >= static_cast<int>(queue_.size())) co_return;
  co_await load();
  co_await _flushListen();
  // The queue may have shrunk while the report was being sent.
  if (i >= static_cast<int>(queue_.size())) co_return;
  index_ = i;
  failures_ = 0;
  if (mode_ == MusicMode::shuffle) _syncOrderToIndex();
  co_await _start();
}

void MusicPlayer::insertNext(TrackRef track) {
  if (!track) return;
  if (!queue_.empty()) {
    int a = -1;
    for (size_t i = 0; i < queue_.size(); ++i)
      if (queue_[i]->tid == track->tid) a = static_cast<int>(i);
    if (a == index_) return;
    if (a >= 0) {
      // Taking out an earlier track shifts the current one: with [A, B, C, D] at 2, inserting A
      // leaves [B, C, D] at 1 and then gives [B, C, A, D].
      queue_.erase(queue_.begin() + a);
      if (a < index_) --index_;
    }
    queue_.insert(queue_.begin() + index_ + 1, track);
  } else {
    queue_ = {track};
    index_ = 0;
    everStarted_ = false;
  }
  _reshuffle(true);
  _notify();
}

Task<void> MusicPlayer::removeAt(int i) {
  auto self = shared_from_this();
  if (i < 0 || i >= static_cast<int>(queue_.size())) co_return;
  if (i != index_) {
    queue_.erase(queue_.begin() + i);
    if (i < index_) --index_;
    _reshuffle(true);
    _notify();
    co_return;
  }
  co_await _flushListen();
  if (i >= static_cast<int>(queue_.size())) co_return;
  queue_.erase(queue_.begin() + i);
  if (!queue_.empty()) {
    // The following track has slid into the same index; after removing the last one there is none,
    // so play wraps to 0.
    index_ = i < static_cast<int>(queue_.size()) ? i : 0;
    failures_ = 0;
    _reshuffle(true);
    co_await _start();
    co_return;
  }
  index_ = -1;
  order_.clear();
  everStarted_ = false;
  co_await _hardStop();
}

void MusicPlayer::reorder(int from, int to) {
  const int n = static_cast<int>(queue_.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  TrackRef moved = queue_[static_cast<size_t>(from)];
  queue_.erase(queue_.begin() + from);
  queue_.insert(queue_.begin() + to, moved);
  // `to` is the place after the removal: moving 0 to 2 in [A, B, C] gives [B, C, A]. index_
  // follows the playing track, so B at 1 becomes 0 and playback is not touched.
  if (from == index_) index_ = to;
  else if (from < index_ && index_ <= to) index_ -= 1;
  else if (to <= index_ && index_ < from) index_ += 1;
  _reshuffle(true);
  _notify();
}

Task<void> MusicPlayer::clearQueue() {
  auto self = shared_from_this();
  co_await _flushListen();
  queue_.clear();
  index_ = -1;
  order_.clear();
  context_.clear();
  everStarted_ = false;
  co_await _hardStop();
}

Task<void> MusicPlayer::next(bool automatic) {
  auto self = shared_from_this();
  if (queue_.empty()) co_return;
  co_await _flushListen();
  if (queue_.empty()) co_return;
  // Works once, at a track's own end. A next by hand leaves the setting in place for the following
  // track.
  if (automatic && sleepAfterTrack_) {
    sleepAfterTrack_ = false;
    co_await _hardStop();
    _notice("已按设置停下");
    co_return;
  }
  // Single mode repeats a track at its own end, while a next by hand still moves on.
  if (!(automatic && mode_ == MusicMode::single)) index_ = _stepIndex(+1);
  co_await _start();
}

Task<void> MusicPlayer::prev() {
  auto self = shared_from_this();
  if (queue_.empty()) co_return;
  co_await _flushListen();
  if (queue_.empty()) co_return;
  index_ = _stepIndex(-1);
  failures_ = 0;
  co_await _start();
}

// ---------------------------------------------------------------- controls

Task<void> MusicPlayer::toggle() {
  auto self = shared_from_this();
  if (!current()) co_return;
  if (playing_) {
    // Changed before the backend answers, so readers see the pause at once and late position
    // events are not counted as listening.
    _setPlaying(false);
    _notify();
    try {
      co_await _be().pause();
    } catch (const std::exception&) {
    }
    co_return;
  }
  // A track put into an empty queue was never opened: there is nothing to resume.
  if (!everStarted_) {
    co_await _start();
    co_return;
  }
  _setPlaying(true);
  _notify();
  try {
    co_await _be().resume();
  } catch (const std::exception&) {
  }
}

Task<void> MusicPlayer::seekTo(Ms d) {
  auto self = shared_from_this();
  const int64_t target = duration_.count() >= 1 ? std::clamp<int64_t>(d.count(), 0, duration_.count())
                                                : std::max<int64_t>(0, d.count());
  // Moving the baseline keeps short seeks out of the count: 10000 to 11500 would otherwise pass
  // for 1500 ms heard.
  lastPosMs_ = target;
  position_ = Ms(target);
  _notify();
  ticked.emit();
  try {
    co_await _be().seek(Ms(target));
  } catch (const std::exception&) {
  }
}

void MusicPlayer::setMode(MusicMode m) {
  if (m == mode_) return;
  mode_ = m;
  if (m == MusicMode::shuffle) _reshuffle(true);
  _notify();
  if (!store().setString(kModeKey, modeName(m))) g_debug("music player: mode not saved");
}

void MusicPlayer::cycleMode() {
  setMode(mode_ == MusicMode::listLoop ? MusicMode::single
          : mode_ == MusicMode::single ? MusicMode::shuffle
                                       : MusicMode::listLoop);
}

Task<void> MusicPlayer::setQuality(std::string q) {
  auto self = shared_from_this();
  if ((q != "std" && q != "hq") || q == quality_) co_return;
  quality_ = q;
  _notify();
  if (!store().setString(kQualityKey, q)) g_debug("music player: quality not saved");
  // Reopens the track where it was and keeps its count. A paused track is not reopened; a plain
  // resume goes on with the source already open.
  if (current() && playing_) co_await _start(position_, true);
}

void MusicPlayer::setSleepTimer(std::optional<kv_clock::Duration> d) {
  // The timer and the stop after this track replace each other; no value turns both off.
  sleepTimer_.cancel();
  sleepAfterTrack_ = false;
  if (!d) {
    sleepAt_.reset();
  } else {
    sleepAt_ = kv_clock::now() + *d;
    std::weak_ptr<MusicPlayer> w = weak_from_this();
    sleepTimer_ = timer::after(*d, [w] {
      if (auto s = w.lock()) detach(s->_sleepStop());
    });
  }
  _notify();
}

Task<void> MusicPlayer::_sleepStop() {
  auto self = shared_from_this();
  sleepAt_.reset();
  co_await _hardStop();
  _notice("已按设置停下");
}

void MusicPlayer::setSleepAfterTrack() {
  sleepTimer_.cancel();
  sleepAt_.reset();
  sleepAfterTrack_ = true;
  _notify();
}

Task<void> MusicPlayer::dispose() {
  auto self = shared_from_this();
  sleepTimer_.cancel();
  // Starts still waiting find a newer ticket and end without opening anything on the disposed
  // backend.
  ++startTicket_;
  if (wired_ && be_) {
    try {
      co_await be_->dispose();
    } catch (const std::exception&) {
    }
  }
  for (auto& c : wires_) c.disconnect();
  wires_.clear();
  wired_ = false;
  disposed_ = true;
  changed.clear();
  ticked.clear();
}

}  // namespace music
