/*
 * Holds the feed's list and runs its playback, reports and viewer actions, with no widgets.
 * loadMore() and onPage() lead to ensureWindow(), which keeps slots for the current index and its
 * neighbours; prepare() gives each a detail and a player, and syncPlayback() decides which one
 * plays. Players tick into onTick(), which adds up played time for report(). Tasks hold the state
 * by shared_ptr, and after each wait they check whether the state or slot they began with still
 * counts. The view supplies the animateTo, jumpTo, login and toast hooks and redraws on changed.
 */
#include "app/video/vertical/vertical_feed_state.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/video/player/player_logic.h"
#include "runtime/lifecycle.h"
#include "runtime/prefs.h"
#include "runtime/video_player.h"
#include "shared/client/api_errors.h"
#include "shared/client/random_hex.h"
#include "shared/kit/motion_math.h"
#include "shared/models/chat_lenient.h"
#include "shared/models/lenient.h"

namespace video {

using video_player::VideoPlayer;

namespace vertical {

// 1.0 gives "1x" and 0.75 gives "0.75x". The text also serves as the value of a speed row and is
// matched against later, so two speeds must never share one.
std::string sx(double speed) {
  char buf[32];
  if (std::isfinite(speed) && speed == std::trunc(speed)) {
    std::snprintf(buf, sizeof buf, "%.0fx", speed);
    return buf;
  }
  // The shortest text that reads back as the same value.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, speed);
    if (std::strtod(buf, nullptr) == speed) break;
  }
  return std::string(buf) + "x";
}

const std::vector<double>& speeds() {
  static const std::vector<double> all{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
  return all;
}

// A signed-out viewer has no id, which differs from any uploader's id, so the badge shows for them
// as well.
bool showsFollowBadge(const VideoCard& shown, std::optional<int64_t> viewerId) {
  return shown.uploader && !shown.uploader->followed && shown.uploader->id != viewerId;
}

double progressOf(int64_t positionMs, int64_t durationMs) {
  // An unknown duration shows as no progress and avoids a division by zero.
  if (durationMs < 1) return 0;
  return std::clamp(static_cast<double>(positionMs) / static_cast<double>(durationMs), 0.0, 1.0);
}

std::string scrubText(int64_t durationMs, double fraction) {
  // A fraction of 0.25 in a 60000 ms video gives 15000 ms before formatting.
  const auto elapsed = static_cast<int64_t>(std::llround(static_cast<double>(durationMs) * fraction));
  return models::vDuration(elapsed) + " / " + models::vDuration(durationMs);
}

namespace {
std::optional<std::string>& cachedDeviceId() {
  static std::optional<std::string> id;
  return id;
}
}  // namespace

// Looks in the process cache, then in the store, and makes a new id last. If saving fails, the new
// id still serves for this run.
std::string deviceId(prefs::Store& store) {
  std::optional<std::string>& id = cachedDeviceId();
  if (id) return *id;
  std::optional<std::string> saved = store.getString(kDeviceIdKey);
  if (!saved || saved->empty()) {
    const std::string made = random_hex::make(24);
    // The empty result is not cached, so a later call tries again.
    if (made.empty()) return "";
    if (!store.setString(kDeviceIdKey, made)) g_debug("vertical feed: device id not saved");
    saved = made;
  }
  id = *saved;
  return *id;
}

void resetDeviceIdForTests() { cachedDeviceId().reset(); }

// The first value falls from 1 to 0 and the third grows evenly to 60, while the second is eased
// from 0.8 to 1.4 over t from 0 to 1.
HeartFrame heartAt(double t) {
  return {std::clamp(1 - t, 0.0, 1.0), 0.8 + 0.6 * curves::easeOutCubic(t), 60 * t};
}

}  // namespace vertical

// The methods use shared_from_this() and weak_from_this(), so the object has to be owned by a
// shared_ptr from the start.
std::shared_ptr<VerticalFeedState> VerticalFeedState::create(VideoApi& api, prefs::Store& store) {
  return std::shared_ptr<VerticalFeedState>(new VerticalFeedState(api, store));
}

// Loads go through a client bound to this state's cancel scope. Likes, follows and view reports go
// through writes_, outside that scope, so a report sent while closing is not tied to it.
VerticalFeedState::VerticalFeedState(VideoApi& api, prefs::Store& store)
    : writes_(api), store_(store), scoped_(api.client().within(cancelScope())), loads_(scoped_) {}

// close() also runs from here, so it must not call shared_from_this(), which would throw during
// destruction.
VerticalFeedState::~VerticalFeedState() { close(); }

// The pointer is good until the slot leaves the window. Code that waits must hold the shared_ptr
// instead, as gated() does.
VSlot* VerticalFeedState::slot(int i) const {
  auto it = slots_.find(i);
  return it == slots_.end() ? nullptr : it->second.get();
}

std::optional<int64_t> VerticalFeedState::viewerId() const { return writes_.client().userId(); }

void VerticalFeedState::say(const std::string& text) const {
  if (toast && mounted()) toast(text);
}

// ---- life

void VerticalFeedState::start() {
  // Works once: a second call, or one after close(), would otherwise set up another listener and
  // timer.
  if (started_ || closed_) return;
  started_ = true;
  lifecycleConn_ = lifecycle::state().listen([this] { lifecycleChanged(); });
  std::weak_ptr<ScreenState> weak = weak_from_this();
  heartbeatTimer_ = timer::every(vertical::kHeartbeat, [this, weak] {
    if (weak.lock()) heartbeat();
  });
  detach(loadMore());
}

void VerticalFeedState::close() {
  if (closed_) return;
  // Set first, so that tasks resuming later and calls made during the teardown turn back at their
  // own checks.
  closed_ = true;
  lifecycleConn_.disconnect();
  heartbeatTimer_.cancel();
  wheelTimer_.cancel();
  heartbeat();
  // The map is emptied before the slots are dropped, so nothing can find a slot that is half torn
  // down.
  for (auto& [i, s] : std::exchange(slots_, {})) drop(*s);
  unmount();
}

// ---- paging

Task<void> VerticalFeedState::loadMore() {
  auto self = shared_from_this();
  // One load at a time, so callers such as ensureWindow() may ask freely without checking first.
  if (loading_ || !hasMore_ || closed_) co_return;
  loading_ = true;
  const uint64_t gen = ++loadGen_;
  changed.emit();
  const int64_t asked = page_;
  try {
    VPage<VideoCard> reply = co_await loads_.vertical(asked);
    // reload() raises loadGen_, so a reply to an older request is thrown away instead of being
    // added to the new list.
    if (closed_ || gen != loadGen_) co_return;
    for (VideoCard& c : reply.items)
      if (seenVids_.insert(c.vid).second) items_.push_back(std::move(c));
    // An empty page ends the feed even if the reply promises more, or it would be asked for again
    // and again.
    hasMore_ = reply.hasMore && !reply.items.empty();
    personalized_ = lenient::flag(reply.raw, "personalized");
    ++page_;
    error_.reset();
    changed.emit();
    ensureWindow();
  } catch (const Cancelled&) {
    co_return;
  } catch (const ApiException& e) {
    if (closed_ || gen != loadGen_) co_return;
    error_ = e.message;
    // Status 503 means that the feature is switched off rather than that the load failed; the view
    // then offers no retry.
    unavailable_ = e.status == 503;
    changed.emit();
  } catch (const std::exception& e) {
    if (closed_ || gen != loadGen_) co_return;
    g_debug("vertical feed: page %lld failed: %s", static_cast<long long>(asked), e.what());
    error_ = api_errors::messageOf(std::current_exception(), "没加载出来");
    changed.emit();
  }
  // After a reload loading_ belongs to the newer load, and an old one must not clear it.
  if (closed_ || gen != loadGen_) co_return;
  loading_ = false;
  changed.emit();
}

// Starts again from page 0. The slots are dropped while they still hold their played time, so it
// is reported before the list goes. The index is 0 before jumpTo runs, because the jump itself
// does not report a page.
Task<void> VerticalFeedState::reload() {
  auto self = shared_from_this();
  if (closed_) co_return;
  for (auto& [i, s] : std::exchange(slots_, {})) drop(*s);
  items_.clear();
  seenVids_.clear();
  page_ = 0;
  hasMore_ = true;
  index_ = 0;
  error_.reset();
  userPaused_ = false;
  // A load still in flight belongs to the old list.
  ++loadGen_;
  // Without this loadMore() would refuse, taking the abandoned load for a running one.
  loading_ = false;
  changed.emit();
  if (jumpTo) jumpTo(0);
  co_await loadMore();
}

// The pager may call this at every step of a slide; an unchanged index costs nothing. A pause by
// the viewer holds for one page, so the next video starts by itself.
void VerticalFeedState::onPage(int i) {
  if (closed_ || i == index_) return;
  index_ = i;
  userPaused_ = false;
  changed.emit();
  ensureWindow();
}

void VerticalFeedState::step(int d) {
  const int target = index_ + d;
  if (target < 0 || target >= pageCount()) return;
  // With a view attached the index is not changed here: it follows when the slide reports its
  // position through onPage().
  if (animateTo) animateTo(target, vertical::kStep);
  else onPage(target);
}

// Adds up small deltas until they make a notch, so two events of half a notch give one step. The
// lock then ignores further movement until the pause timer clears both lock and sum, which keeps
// one spin from racing through several pages.
void VerticalFeedState::onWheel(double dy) {
  std::weak_ptr<ScreenState> weak = weak_from_this();
  wheelTimer_ = timer::after(vertical::kWheelPause, [this, weak] {
    if (!weak.lock()) return;
    wheelLocked_ = false;
    wheelSum_ = 0;
  });
  if (wheelLocked_) return;
  wheelSum_ += dy;
  if (std::abs(wheelSum_) >= vertical::kWheelNotch) {
    wheelLocked_ = true;
    step(wheelSum_ > 0 ? 1 : -1);
  }
}

bool VerticalFeedState::onKey(Key k, bool repeat) {
  switch (k) {
    case Key::down:
    case Key::pageDown: step(1); return true;
    case Key::up:
    case Key::pageUp: step(-1); return true;
    case Key::space:
      // A held space bar is still consumed but toggles once; held arrows do go on paging.
      if (!repeat) togglePlay();
      return true;
    case Key::other: return false;
  }
  return false;
}

// Keeps slots for the index and one on either side. Moving from 4 to 5 drops slot 3, keeps 4 and 5
// and prepares 6.
void VerticalFeedState::ensureWindow() {
  if (closed_) return;
  const int n = static_cast<int>(items_.size());
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (std::abs(it->first - index_) > 1 || it->first >= n) {
      // The copy keeps the slot alive past the erase, and drop() then works on one that slot() no
      // longer finds.
      auto s = it->second;
      it = slots_.erase(it);
      drop(*s);
    } else {
      ++it;
    }
  }
  for (int i = index_ - 1; i <= index_ + 1; ++i) {
    if (i < 0 || i >= n || slots_.contains(i)) continue;
    auto s = std::make_shared<VSlot>();
    s->card = items_[static_cast<size_t>(i)];
    slots_[i] = s;
    detach(prepare(s));
  }
  syncPlayback();
  // With 10 videos the next page is asked for from index 7 on, so it can arrive before the viewer
  // reaches the end.
  if (index_ >= n - 3) detach(loadMore());
}

// Leaves the window: reported, its player released.
void VerticalFeedState::drop(VSlot& s) {
  // Tells a prepare() still waiting on this slot to stop. The report comes before the player is
  // released, because it reads the position from the player.
  s.disposed = true;
  report(s);
  s.listening.disconnect();
  if (auto p = std::exchange(s.player, nullptr)) detach(p->dispose());
  s.ready = false;
}

// Takes a slot from its card to a ready player: detail, platform check, rendition, player, speed
// and volume. The slot can be dropped during a wait, so the checks after the waits keep a late
// result from reviving it. Failures are thrown to the handler at the end, which puts a message on
// the slot.
Task<void> VerticalFeedState::prepare(std::shared_ptr<VSlot> slot) {
  auto self = shared_from_this();
  try {
    VideoDetail d = co_await loads_.detail(slot->card.vid);
    if (slot->disposed || closed_) co_return;
    slot->detail = std::move(d);
    changed.emit();
    const auto& parts = slot->detail->parts;
    if (parts.empty() || parts[0].renditions.empty()) throw std::runtime_error("no playable rendition");
    const bool canPlay = co_await video_player::supported();
    if (slot->disposed || closed_) co_return;
    if (!canPlay) throw std::runtime_error("unsupported platform");
    const int64_t preferred = store_.getInt(vertical::kQualityKey).value_or(0);
    // Holds a value, since an empty rendition list was refused above.
    const auto rendition = player_logic::pickRendition(slot->detail->parts[0].renditions, preferred);
    // A server path ("/vod/…") is on the API origin, as on the detail page.
    auto player = VideoPlayer::network(writes_.client().resolveUrl(rendition->url));
    slot->player = player;
    // The slot owns the player and the player holds this listener; a strong pointer here would
    // keep both alive through each other.
    std::weak_ptr<VSlot> weak = slot;
    slot->listening = player->listen([this, weak] {
      if (auto s = weak.lock()) onTick(s);
    });
    co_await player->initialize();
    if (slot->disposed || closed_ || slot->player != player) co_return;
    if (speed_ != 1.0) co_await player->setPlaybackSpeed(speed_);
    if (muted_) co_await player->setVolume(0);
    if (slot->disposed || closed_ || slot->player != player) co_return;
    // Set last, because syncPlayback() passes over slots that are not ready, and the video must
    // not start at the wrong speed or volume.
    slot->ready = true;
    changed.emit();
    syncPlayback();
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (slot->disposed || closed_) co_return;
    g_debug("vertical feed: %s not prepared: %s", slot->card.vid.c_str(), e.what());
    // What the page may show: never the exception's own (English) text.
    slot->error = api_errors::messageOf(std::current_exception(), vertical::kUnsupported);
    slot->ready = false;
    changed.emit();
  }
}

// Adds up the time really played from changes of position. From 4000 to 4250 adds 250 ms.
void VerticalFeedState::onTick(const std::shared_ptr<VSlot>& s) {
  if (!s->player || s->disposed) return;
  const auto& v = s->player->value();
  if (v.errorDescription && !s->error) {
    s->error = *v.errorDescription;
    s->ready = false;
    changed.emit();
    return;
  }
  // While a seek is under way the position jumps, and the jump must not count as played time.
  if (s->seeking > 0) return;
  const int64_t pos = v.positionMs;
  // The player may not know its duration yet; the card's value stands in.
  const int64_t duration = v.durationMs > 0 ? v.durationMs : s->shown().durationMs;
  if (v.isCompleted) {
    // The completed state can be reported more than once. The flag counts the tail and starts the
    // loop a single time; restart() clears it.
    if (!s->looped) {
      s->looped = true;
      s->playedMs += std::max<int64_t>(0, duration - s->lastPosition);
      s->lastPosition = 0;
      detach(restart(s));
    }
    return;
  }
  if (pos >= s->lastPosition) {
    if (v.isPlaying || s->asked) s->playedMs += pos - s->lastPosition;
  } else if (s->asked) {
    // Went back without a seek of ours: the player wrapped round.
    s->playedMs += std::max<int64_t>(0, duration - s->lastPosition) + pos;
  }
  s->lastPosition = pos;
}

// Videos loop: back to the start, playing again when it should.
Task<void> VerticalFeedState::restart(std::shared_ptr<VSlot> s) {
  auto self = shared_from_this();
  auto p = s->player;
  if (!p) co_return;
  // A counter, not a flag: a loop, a rewind and a seek by the viewer may overlap, and ticks count
  // again when the last of them is done.
  ++s->seeking;
  try {
    co_await p->seekTo(0);
  } catch (const std::exception& e) {
    g_debug("vertical feed: loop seek failed: %s", e.what());
  }
  --s->seeking;
  s->lastPosition = 0;
  s->looped = false;
  // The slot may have been dropped during the seek, and its player with it.
  if (s->disposed || closed_ || s->player != p) co_return;
  if (s->asked) {
    s->asked = false;  // the end stopped it: ask again
    syncPlayback();
  }
}

// asked is the last command given, not what the player is doing, so repeated calls send nothing.
// The caller makes sure that there is a player.
void VerticalFeedState::apply(VSlot& s, bool play) {
  if (s.asked == play) return;
  s.asked = play;
  auto p = s.player;
  if (play) {
    detach(p->play());
    return;
  }
  detach(p->pause());
}

bool VerticalFeedState::foreground() const { return lifecycle::foreground(); }

// The one place that decides what plays: the current slot, if the feed is active, visible, in the
// foreground and not paused by the viewer. Other ready slots are paused. It can be called after
// any change, since apply() sends only differences.
void VerticalFeedState::syncPlayback() {
  if (closed_) return;
  const bool may = active_ && visible_ && foreground();
  for (auto& [i, s] : slots_) {
    if (!s->ready || !s->player) continue;
    const bool current = i == index_;
    apply(*s, current && may && !userPaused_);
    // A neighbour waits at its start for the page to come back.
    if (!current && s->player->value().positionMs > 0 && s->seeking == 0) {
      s->lastPosition = 0;
      ++s->seeking;
      // The slot is passed as a parameter, not captured: parameters live in the coroutine's frame,
      // while captures would die with the temporary lambda at the first wait.
      detach([](std::shared_ptr<VSlot> s) -> Task<void> {
        auto p = s->player;
        try {
          co_await p->seekTo(0);
        } catch (const std::exception& e) {
          g_debug("vertical feed: rewind failed: %s", e.what());
        }
        --s->seeking;
        s->lastPosition = 0;
      }(s));
    }
  }
}

void VerticalFeedState::lifecycleChanged() {
  if (closed_) return;
  if (foreground()) {
    syncPlayback();
    return;
  }
  // In the background every ready player is paused, but userPaused_ is left alone, so coming back
  // resumes just what the viewer had not paused.
  for (auto& [i, s] : slots_)
    if (s->ready && s->player) apply(*s, false);
}

void VerticalFeedState::setActive(bool on) {
  if (on == active_) return;
  active_ = on;
  syncPlayback();
}

void VerticalFeedState::setVisible(bool on) {
  if (on == visible_) return;
  visible_ = on;
  syncPlayback();
}

void VerticalFeedState::togglePlay() {
  VSlot* s = slot(index_);
  if (!s || !s->ready || !s->player) return;
  // If play was asked for, this is a pause; otherwise it lifts one. syncPlayback() still holds the
  // video back when the feed is hidden or inactive.
  userPaused_ = s->asked;
  syncPlayback();
  changed.emit();
}

void VerticalFeedState::unmute() {
  if (!muted_) return;
  muted_ = false;
  changed.emit();
  // The neighbours get sound too, so the next page is not silent; players made later see muted_
  // cleared and are left at their own volume.
  for (auto& [i, s] : slots_)
    if (s->player) detach(s->player->setVolume(1.0));
}

void VerticalFeedState::setSpeed(double x) {
  speed_ = x;
  changed.emit();
  // Slots that are not ready are skipped, as prepare() applies speed_ after initialising.
  for (auto& [i, s] : slots_)
    if (s->player && s->ready) detach(s->player->setPlaybackSpeed(x));
}

void VerticalFeedState::toggleCleanScreen() {
  cleanScreen_ = !cleanScreen_;
  changed.emit();
}

void VerticalFeedState::seek(int i, double fraction) {
  VSlot* s = slot(i);
  if (!s || !s->ready || !s->player) return;
  // Half of a 20000 ms video gives 10000.
  const auto target = static_cast<int64_t>(std::llround(static_cast<double>(s->shown().durationMs) * fraction));
  auto held = slots_.at(i);
  ++held->seeking;
  detach([](std::shared_ptr<VerticalFeedState> self, std::shared_ptr<VSlot> s, int64_t ms) -> Task<void> {
    auto p = s->player;
    try {
      co_await p->seekTo(ms);
    } catch (const std::exception& e) {
      g_debug("vertical feed: seek failed: %s", e.what());
    }
    --s->seeking;
    // Counting goes on from the target, so the skipped stretch is not added to the played time.
    s->lastPosition = ms;
    s->looped = false;
    if (self->mounted()) self->changed.emit();
  }(std::static_pointer_cast<VerticalFeedState>(shared_from_this()), held, target));
}

// ---- reports

void VerticalFeedState::report(VSlot& s) {
  if (!s.detail || !s.player || s.detail->parts.empty() || s.playedMs <= 0) return;
  const std::string vid = s.detail->card.vid;
  const int64_t partId = s.detail->parts[0].id;
  const int64_t played = s.playedMs;
  const int64_t position = s.player->value().positionMs;
  const bool signedIn = writes_.client().signedIn();
  std::optional<std::string> device;
  // The device id stands in for an account, so it is read or made just for signed-out viewers.
  if (!signedIn) device = vertical::deviceId(store_);
  // Everything is passed by value except the API, so the report can finish after the slot and its
  // player are gone.
  detach([](VideoApi& api, std::string vid, std::optional<std::string> device, int64_t partId, int64_t played,
            int64_t position) -> Task<void> {
    try {
      co_await api.view(std::move(vid), std::move(device), partId, played, position);
    } catch (const std::exception& e) {
      g_debug("vertical feed: report dropped: %s", e.what());
    }
  }(writes_, vid, std::move(device), partId, played, position));
}

void VerticalFeedState::heartbeat() {
  VSlot* s = slot(index_);
  // Asks the player itself, so a paused or stalled video sends no heartbeat.
  if (s && s->player && s->player->value().isPlaying) report(*s);
}

// ---- actions

VideoMe& VerticalFeedState::me(VSlot& s) {
  if (!s.detail->me) {
    VideoMe m;
    m.coinMax = 2;
    s.detail->me = m;
  }
  return *s.detail->me;
}

// Gives the slot if it has a detail and the viewer is signed in, otherwise null. The slot found
// before the login is the one returned, so the action hits the video that was tapped even if the
// index now means another.
Task<std::shared_ptr<VSlot>> VerticalFeedState::gated(int i) {
  auto self = shared_from_this();
  auto it = slots_.find(i);
  if (it == slots_.end() || !it->second->detail) co_return nullptr;
  auto s = it->second;
  const bool in = login ? co_await login() : writes_.client().signedIn();
  if (!in || !mounted() || s->disposed) co_return nullptr;
  co_return s;
}

// onlyLike is the double tap: it likes but never takes a like back. The change shows at once, 10
// likes becoming 11, and the reply's own flag and count then replace it.
Task<void> VerticalFeedState::like(int i, bool onlyLike) {
  auto self = shared_from_this();
  auto s = co_await gated(i);
  if (!s) co_return;
  VideoMe& m = me(*s);
  if (onlyLike && m.liked) co_return;
  const bool target = onlyLike || !m.liked;
  m.liked = target;
  s->detail->card.likes += target ? 1 : -1;
  changed.emit();
  try {
    const Json reply = co_await writes_.like(s->detail->card.vid, target);
    if (!mounted()) co_return;
    me(*s).liked = lenient::flag(reply, "liked");
    s->detail->card.likes = lenient::integerOr(reply, "likes");
    changed.emit();
  } catch (const ApiException& e) {
    say(e.message);
  }
}

Task<void> VerticalFeedState::favorite(int i) {
  auto self = shared_from_this();
  auto s = co_await gated(i);
  if (!s) co_return;
  std::optional<std::vector<int64_t>> folders;
  // For a favourite an empty folder list is sent; otherwise no list at all. The message afterwards
  // follows the reply, not the request.
  if (me(*s).favorited) folders = std::vector<int64_t>{};
  try {
    const Json reply = co_await writes_.favorite(s->detail->card.vid, std::move(folders));
    if (!mounted()) co_return;
    VideoMe& m = me(*s);
    m.favorited = lenient::flag(reply, "favorited");
    m.folderIds = chat::lenient::intList(chat::lenient::at(reply, "folder_ids"));
    s->detail->card.favorites = lenient::integerOr(reply, "favorites");
    changed.emit();
    say(m.favorited ? "已收藏到默认收藏夹" : "已取消收藏");
  } catch (const ApiException& e) {
    say(e.message);
  }
}

Task<void> VerticalFeedState::follow(int i) {
  auto self = shared_from_this();
  {
    VSlot* s = slot(i);
    if (!s || !s->detail || !s->detail->card.uploader) co_return;
  }
  auto s = co_await gated(i);
  if (!s || !s->detail->card.uploader) co_return;
  try {
    const Json reply = co_await writes_.follow(s->detail->card.uploader->id, true);
    if (!mounted() || !s->detail->card.uploader) co_return;
    s->detail->card.uploader = s->detail->card.uploader->copyWith(lenient::flag(reply, "followed"),
                                                                   lenient::integerOr(reply, "fans"));
    changed.emit();
  } catch (const ApiException& e) {
    say(e.message);
  }
}

Task<void> VerticalFeedState::notInterested(int i) {
  auto self = shared_from_this();
  auto it = slots_.find(i);
  if (it == slots_.end()) co_return;
  // Copied before the wait, as the slot may be dropped during the login. The card is enough here,
  // so this works before the detail has loaded, unlike the gated actions.
  const std::string vid = it->second->card.vid;
  const bool in = login ? co_await login() : writes_.client().signedIn();
  if (!in || !mounted()) co_return;
  try {
    co_await writes_.notInterested(vid);
    if (!mounted()) co_return;
    say("好的,以后少推这类");
    // Moves on from the page shown now, and stays put on the last video rather than sliding to the
    // end card.
    if (index_ + 1 < static_cast<int>(items_.size())) {
      if (animateTo) animateTo(index_ + 1, vertical::kNotInterestedMove);
      else onPage(index_ + 1);
    }
  } catch (const ApiException& e) {
    say(e.message);
  }
}

void VerticalFeedState::setCommentCount(int i, int64_t n) {
  VSlot* s = slot(i);
  // An unchanged count emits nothing, which spares a redraw.
  if (!s || !s->detail || s->detail->card.commentCount == n) return;
  s->detail->card.commentCount = n;
  changed.emit();
}

namespace vertical {

// The first field of each row is what VerticalFeed::longPress() compares with, so the two must
// change together. The "why" row appears only if the video carries a reason.
std::vector<SheetRow> longPressRows(const VerticalFeedState& s, int i) {
  std::vector<SheetRow> rows{{"no", "not_interested", "不感兴趣"},
                             {"report", "flag", "举报"},
                             {"speed", "speed", "倍速(现在 " + sx(s.speed()) + ")"},
                             {"clear", s.cleanScreen() ? "visibility" : "visibility_off",
                              s.cleanScreen() ? "显示按钮和文字" : "清屏"}};
  if (i >= 0 && i < static_cast<int>(s.items().size()) && !s.items()[static_cast<size_t>(i)].why.empty())
    rows.push_back({"why", "help", "为什么推荐给我"});
  return rows;
}

std::vector<SheetRow> speedRows(double current) {
  std::vector<SheetRow> rows;
  // Value and label are the same text; the small tolerance marks the current speed without relying
  // on exact equality.
  for (double x : speeds()) rows.push_back({sx(x), std::abs(x - current) < 1e-9 ? "check" : "", sx(x)});
  return rows;
}

}  // namespace vertical

}  // namespace video
