/*
 * Keeps one player's bullet comments by segment and derives from them the lists and levels the
 * layer reads. A position report passes through _ensure to _fetch, which files the reply under its
 * segment; _bump then drops the derived lists, raises the revision and emits `changed`, and
 * items() and visible() rebuild on their next read. attachPart comes first: without a part,
 * position reports do nothing and sends fail. Settings sit in one static value, so an update made
 * through one controller reaches the others through _onShared.
 */
#include "app/video/danmaku/danmaku_controller.h"

#include <glib.h>

#include <algorithm>

#include "app/video/api.h"
#include "app/video/danmaku/engine.h"
#include "runtime/prefs.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"

namespace video {
namespace {

using chat::lenient::at;

// The client's calls the coroutines below make, as plain functions (GCC 12 miscompiles
// calls through pointers-to-member inside coroutines).
Task<Json> segmentCall(VideoApi& api, int64_t partId, int64_t n) { return api.danmakuSegment(partId, n); }
Task<Json> densityCall(VideoApi& api, int64_t partId) { return api.danmakuDensity(partId); }
Task<Danmaku> sendCall(VideoApi& api, int64_t partId, int64_t color, int64_t mode, int64_t size, std::string text,
                       int64_t timeMs) {
  return api.sendDanmaku(partId, color, mode, size, std::move(text), timeMs);
}
Task<Json> deleteCall(VideoApi& api, int64_t id) { return api.deleteDanmaku(id); }
Task<Json> reportCall(VideoApi& api, int64_t id, std::string reason, std::string note) {
  return api.report("danmaku", id, std::nullopt, std::move(reason), std::move(note));
}

bool& settingsLoaded() {
  static bool loaded = false;
  return loaded;
}

// `d` placed after the last comment not later than it.
void insertByTime(std::vector<Danmaku>& list, Danmaku d) {
  // Needs a sorted list. Equal times keep their order of arrival: into 1000, 2000, 2000, 3000 a
  // new 2000 goes in at index 3.
  auto at = std::upper_bound(list.begin(), list.end(), d.timeMs,
                             [](int64_t t, const Danmaku& x) { return t < x.timeMs; });
  list.insert(at, std::move(d));
}

// A copy of `list` without its first entry equal to `value`.
std::vector<std::string> withoutFirst(std::vector<std::string> list, const std::string& value) {
  if (auto it = std::find(list.begin(), list.end(), value); it != list.end()) list.erase(it);
  return list;
}

}  // namespace

std::shared_ptr<DanmakuController> DanmakuController::create(bool allowed, bool isOwner, VideoApi& api) {
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<DanmakuController>(new DanmakuController(allowed, isOwner, api));
}

DanmakuController::DanmakuController(bool allowed, bool isOwner, VideoApi& api)
    : api_(api), allowed_(allowed), isOwner_(isOwner) {
  // The slot holds a bare `this`, so the connection has to be cut before the object goes;
  // dispose() and the destructor both do so.
  sharedConn_ = shared().listen([this] { _onShared(); });
}

DanmakuController::~DanmakuController() { sharedConn_.disconnect(); }

Notifier<DanmakuSettings>& DanmakuController::shared() {
  static Notifier<DanmakuSettings> value;
  return value;
}

Task<void> DanmakuController::loadSettings() {
  if (settingsLoaded()) co_return;
  // Set before the read, so saved text that fails to parse is not tried again until resetForTests.
  settingsLoaded() = true;
  try {
    const std::optional<std::string> saved = prefs::instance().getString(kSettingsKey);
    if (saved && !saved->empty()) shared().set(DanmakuSettings::fromJson(Json::parse(*saved)));
  } catch (const std::exception& e) {
    // Unreadable settings leave the defaults in force.
    g_debug("danmaku settings not read: %s", e.what());
  }
}

void DanmakuController::resetForTests() {
  settingsLoaded() = false;
  shared().set(DanmakuSettings());
}

Task<void> DanmakuController::updateSettings(DanmakuSettings next, bool persist) {
  shared().set(next);
  if (persist) {
    // A failed write keeps the value in force for this run.
    if (!prefs::instance().setString(kSettingsKey, next.toJson().dump())) g_debug("danmaku settings not saved");
  }
  co_return;
}

// Positions below 0 count as 0. 359999 is in segment 0, 360000 in 1 and 725000 in 2.
int64_t DanmakuController::segmentOf(int64_t timeMs) { return std::max<int64_t>(timeMs, 0) / kSegmentMs; }

void DanmakuController::attachPart(int64_t partId, int64_t durationMs) {
  if (partId_ == partId) return;
  // Requests still running hold the old number and are turned away by _current, which is why
  // inFlight_ can be emptied under them.
  ++generation_;
  partId_ = partId;
  segments_.clear();
  ownUnloaded_.clear();
  inFlight_.clear();
  failedAt_.clear();
  // sentCount_ is not reset with it: readers keep their place in the count, and sentSince finds
  // nothing of the old part to return.
  sent_.clear();
  density_.clear();
  levels_.reset();
  // Rounded up and at least 1: 725000 ms gives 3 segments, 720000 gives 2 and 0 gives 1. A count
  // in a segment reply replaces it.
  segmentCount_ = std::max<int64_t>(1, durationMs / kSegmentMs + (durationMs % kSegmentMs > 0 ? 1 : 0));
  _bump();
  if (allowed_ && partId > 0) {
    detach(_loadDensity());
    onPosition(0);
  }
}

void DanmakuController::onPosition(int64_t ms) {
  if (!allowed_ || !partId_ || *partId_ <= 0) return;
  const int64_t n = segmentOf(ms);
  _ensure(n);
  // The look-ahead stops at the last segment: with 3 segments, a position in segment 2 asks for no
  // segment 3.
  if (n + 1 < segmentCount_) _ensure(n + 1);
}

void DanmakuController::_ensure(int64_t n) {
  // A segment whose reply held no comments is stored too, so it counts as loaded and is not asked
  // for again.
  if (segments_.contains(n) || inFlight_.contains(n)) return;
  // After a failure at 100 s, a report at 110 s is ignored and one at 115 s asks again.
  if (auto failed = failedAt_.find(n); failed != failedAt_.end() && kv_clock::now() - failed->second < kRetryAfter) return;
  detach(_fetch(n));
}

Task<void> DanmakuController::_fetch(int64_t n) {
  // The coroutine is detached, so this reference keeps the controller alive over the wait. The
  // generation and part are copied now because attachPart may change the members meanwhile.
  auto self = shared_from_this();
  const uint64_t gen = generation_;
  const int64_t partId = *partId_;
  inFlight_.insert(n);
  Json reply;
  try {
    auto call = &segmentCall;
    Task<Json> request = call(api_, partId, n);
    reply = co_await request;
  } catch (const std::exception&) {
    // Checked before touching the maps: after a change of part, inFlight_ may hold the same index
    // for the new part, and erasing it would let a second request start.
    if (!_current(gen)) co_return;
    inFlight_.erase(n);
    failedAt_[n] = kv_clock::now();  // silent; the next position report 15 s on asks again
    co_return;
  }
  if (!_current(gen)) co_return;
  inFlight_.erase(n);
  failedAt_.erase(n);
  if (const int64_t segments = chat::lenient::_int(at(reply, "segments")); segments > 0) segmentCount_ = segments;
  // An explicit false is needed to close danmaku. Nothing sets allowed_ back to true, so from then
  // on this controller stops fetching, shows nothing and refuses sends.
  if (at(reply, "allow_danmaku") == Json(false)) allowed_ = false;
  std::vector<Danmaku> list = chat::lenient::recordsOf<Danmaku>(at(reply, "items"));
  // The viewer's comments sent before the segment came: kept unless the reply has them.
  if (auto own = ownUnloaded_.find(n); own != ownUnloaded_.end()) {
    // The reply's copy wins; without the id check a comment the server already includes would show
    // twice.
    std::set<int64_t> ids;
    for (const Danmaku& d : list) ids.insert(d.id);
    for (Danmaku& d : own->second)
      if (!ids.contains(d.id)) insertByTime(list, std::move(d));
    ownUnloaded_.erase(own);
  }
  segments_[n] = std::move(list);
  _bump();
}

Task<void> DanmakuController::_loadDensity() {
  auto self = shared_from_this();
  const uint64_t gen = generation_;
  const int64_t partId = *partId_;
  Json reply;
  try {
    auto call = &densityCall;
    Task<Json> request = call(api_, partId);
    reply = co_await request;
  } catch (const std::exception&) {
    co_return;  // the previous counts stay
  }
  if (!_current(gen)) co_return;
  density_ = chat::lenient::intList(at(reply, "counts"));
  const int64_t bucket = chat::lenient::_int(at(reply, "bucket_ms"));
  // send() divides by this value, so it must stay above 0.
  bucketMs_ = bucket < 1 ? 5000 : bucket;
  levels_.reset();
  // Emitted without _bump: the counts do not touch the comments, so the revision stays and the
  // layer keeps the items it has.
  changed.emit();
}

void DanmakuController::_bump() {
  if (disposed_) return;
  // Both lists are dropped before the signal, since a listener may read visible() from inside it.
  items_.reset();
  visible_.reset();
  ++revision_;
  changed.emit();
}

void DanmakuController::_onShared() {
  if (disposed_) return;
  // items_ stays: settings decide which comments show, not which are loaded.
  visible_.reset();
  ++revision_;
  changed.emit();
}

const std::vector<Danmaku>& DanmakuController::items() {
  if (!items_) {
    std::vector<Danmaku> all;
    // The ordered set joins the keys of both maps, so segments follow each other in time. Each
    // index came from one of the maps, so the at() below finds its entry.
    std::set<int64_t> indices;
    for (const auto& [n, list] : segments_) indices.insert(n);
    for (const auto& [n, list] : ownUnloaded_) indices.insert(n);
    for (int64_t n : indices) {
      auto loaded = segments_.find(n);
      const auto& list = loaded != segments_.end() ? loaded->second : ownUnloaded_.at(n);
      all.insert(all.end(), list.begin(), list.end());
    }
    items_ = std::move(all);
  }
  return *items_;
}

const std::vector<Danmaku>& DanmakuController::visible() {
  if (!visible_) {
    std::vector<Danmaku> out;
    if (showing()) {
      const DanmakuSettings& s = settings();
      for (const Danmaku& d : items())
        if (s.allows(d)) out.push_back(d);
    }
    visible_ = std::move(out);
  }
  return *visible_;
}

bool DanmakuController::showing() const { return allowed_ && settings().enabled(); }

const std::vector<double>& DanmakuController::densityLevels() {
  if (!levels_) levels_ = engine::danmakuDensityLevels(density_);
  return *levels_;
}

std::vector<Danmaku> DanmakuController::sentSince(int64_t count) const {
  // With 25 sent, a reader at 22 gets the last 3, and a reader at 0 gets the 20 still kept. A
  // reader that is up to date gets none.
  const int64_t k = std::min<int64_t>(sentCount_ - count, static_cast<int64_t>(sent_.size()));
  if (k <= 0) return {};
  return std::vector<Danmaku>(sent_.end() - k, sent_.end());
}

Task<Danmaku> DanmakuController::send(int64_t color, int64_t mode, int64_t size, std::string text, int64_t timeMs) {
  if (!partId_ || *partId_ <= 0) throw ApiException(0, "视频还没加载好,稍等一下再发");
  if (!allowed_) throw ApiException(403, "UP 主关闭了弹幕");
  auto self = shared_from_this();
  const int64_t partId = *partId_;
  auto call = &sendCall;
  Task<Danmaku> request = call(api_, partId, color, mode, size, std::move(text), timeMs);
  Danmaku d = co_await request;
  d.mine = true;
  // A comment sent to a part since left is still returned to the caller but filed nowhere, as the
  // maps now belong to another part.
  if (disposed_ || partId_ != partId) co_return d;
  const int64_t n = segmentOf(d.timeMs);
  // Into its segment when loaded; else kept beside it until the segment's reply comes.
  if (auto loaded = segments_.find(n); loaded != segments_.end()) insertByTime(loaded->second, d);
  else insertByTime(ownUnloaded_[n], d);
  sent_.push_back(d);
  if (sent_.size() > kSentKept) sent_.pop_front();
  // Raised together with the push, because sentSince counts back from the end of sent_.
  ++sentCount_;
  const int64_t bucket = d.timeMs / bucketMs_;
  // With 5000 ms buckets, a comment at 12300 adds to bucket 2. One past the last bucket is not
  // counted, so an empty density stays empty.
  if (bucket >= 0 && bucket < static_cast<int64_t>(density_.size())) {
    std::vector<int64_t> next = density_;
    ++next[static_cast<size_t>(bucket)];
    density_ = std::move(next);
    levels_.reset();
  }
  // Sending while danmaku are off turns them on, for every controller and in the saved settings;
  // otherwise the viewer's own comment would stay hidden.
  if (!settings().enabled()) co_await setEnabled(true);
  _bump();
  co_return d;
}

Task<void> DanmakuController::remove(Danmaku danmaku) {
  auto self = shared_from_this();
  auto call = &deleteCall;
  Task<Json> request = call(api_, danmaku.id);
  // A failed request throws here, before the lists are touched, so the comment stays.
  co_await request;
  if (disposed_) co_return;
  const auto same = [id = danmaku.id](const Danmaku& d) { return d.id == id; };
  for (auto& [n, list] : segments_) std::erase_if(list, same);
  for (auto& [n, list] : ownUnloaded_) std::erase_if(list, same);
  _bump();
}

Task<Json> DanmakuController::report(Danmaku danmaku, std::string reasonCode, std::string note) {
  auto call = &reportCall;
  Task<Json> request = call(api_, danmaku.id, std::move(reasonCode), std::move(note));
  co_return co_await request;
}

Task<void> DanmakuController::blockUser(std::string userHash) {
  const auto& users = settings().blockUsers();
  if (userHash.empty() || std::find(users.begin(), users.end(), userHash) != users.end()) co_return;
  std::vector<std::string> next = users;
  next.push_back(std::move(userHash));
  // A full list makes room by dropping its oldest user, unlike the block words, where a full list
  // refuses the new one.
  if (next.size() > DanmakuSettings::kMaxBlockUsers) next.erase(next.begin());
  DanmakuSettings updated = settings().copyWith({.blockUsers = std::move(next)});
  co_await updateSettings(std::move(updated));
}

Task<void> DanmakuController::unblockUser(std::string userHash) {
  DanmakuSettings updated = settings().copyWith({.blockUsers = withoutFirst(settings().blockUsers(), userHash)});
  co_await updateSettings(std::move(updated));
}

Task<bool> DanmakuController::addBlockWord(std::string word) {
  const std::string trimmed = text::trim(word);
  if (trimmed.empty()) co_return false;
  // Compared in lower case but stored as typed, less the outer spaces: with "Foo" listed, " foo "
  // is refused.
  const std::string lowered = text::lower(trimmed);
  const auto& words = settings().blockWords();
  for (const std::string& w : words)
    if (text::lower(w) == lowered) co_return false;
  if (words.size() >= DanmakuSettings::kMaxBlockWords) co_return false;
  std::vector<std::string> next = words;
  next.push_back(trimmed);
  DanmakuSettings updated = settings().copyWith({.blockWords = std::move(next)});
  co_await updateSettings(std::move(updated));
  co_return true;
}

Task<void> DanmakuController::removeBlockWord(std::string word) {
  // The match is exact, so the word must be given as it is stored, case included.
  DanmakuSettings updated = settings().copyWith({.blockWords = withoutFirst(settings().blockWords(), word)});
  co_await updateSettings(std::move(updated));
}

Task<void> DanmakuController::setEnabled(bool on) {
  DanmakuSettings updated = settings().copyWith({.enabled = on});
  co_await updateSettings(std::move(updated));
}

void DanmakuController::dispose() {
  // Requests that are still running can keep the object alive after this, so the flag is what
  // makes them drop their replies.
  disposed_ = true;
  sharedConn_.disconnect();
  changed.clear();
}

}  // namespace video
