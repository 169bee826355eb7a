/*
 * Derives what the player page shows from the player, a lyrics reply and the seek bar's thumb.
 * syncLyrics() starts a fetch, and fetchLyrics() stores the reply, emits changed and calls
 * syncLyrics() again, so a track change during a fetch is caught at its end. The coroutines hold a
 * shared pointer to the state across their awaits.
 */
#include "app/music/player_page_state.h"

#include <algorithm>
#include <cmath>

#include "app/music/api.h"

namespace music {

int lyricRowHeight(const LyricLine& line) { return line.text.empty() ? 17 : 34; }

double lyricsFollowOffset(double rowTop, double rowHeight, double viewport, double maxOffset) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. A 34 px row at 1000 in a 400 px viewport gives 1000 + 17 - 200 = 817.
  return std::clamp(rowTop + rowHeight / 2 - viewport / 2, 0.0, std::max(0.0, maxOffset));
}

std::string sleepLeftText(kv_clock::Duration left) {
  // The cast drops the seconds and the max turns an overdue timer into 0, so the lowest text is 1,
  // and exactly 60 s gives 2.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::max(left, kv_clock::Duration(0))).count();
  return "还有 " + std::to_string(minutes + 1) + " 分钟";
}

std::string sleepLabel(bool afterTrack, std::optional<kv_clock::Duration> left) {
  if (afterTrack) return "播完这首";
  if (!left) return "定时关闭";
  return sleepLeftText(*left);
}

const char* modeLabel(MusicMode m) {
  switch (m) {
    case MusicMode::single: return "单曲循环";
    case MusicMode::shuffle: return "随机播放";
    case MusicMode::listLoop: break;
  }
  return "列表循环";
}

const char* modeIcon(MusicMode m) {
  switch (m) {
    case MusicMode::single: return "repeat_one";
    case MusicMode::shuffle: return "shuffle";
    case MusicMode::listLoop: break;
  }
  return "repeat";
}

void PlayerPageState::syncLyrics() {
  const TrackRef t = player_.current();
  if (!t || t->tid == lyricsTrackId || lyricsLoading) return;
  // Set before the request goes out, so a failed fetch is not repeated while this track stays
  // current.
  lyricsTrackId = t->tid;
  shownLyrics = Lyrics{};
  followedLine = -1;
  lyricsLoading = true;
  detach(fetchLyrics(t->tid));
}

Task<void> PlayerPageState::fetchLyrics(std::string tid) {
  auto keep = shared_from_this();
  try {
    Task<MLyricsText> asking = api_.lyrics(tid);
    const MLyricsText reply = co_await std::move(asking);
    if (mounted() && lyricsTrackId == tid) {
      shownLyrics = lyrics::parseLyrics(reply.text, reply.kind);
      followedLine = -1;
    }
  } catch (...) {
    // Silent: the face says there are no lyrics.
  }
  // Must be cleared before syncLyrics() below, which returns at once while it is set.
  lyricsLoading = false;
  if (!mounted()) co_return;
  changed.emit();
  // A track that changed meanwhile gets its lyrics now.
  syncLyrics();
}

int PlayerPageState::currentLine() const { return shownLyrics.indexAt(player_.position().count()); }

std::optional<int> PlayerPageState::followStep(bool listOnScreen) {
  if (!showLyrics || shownLyrics.kind != "lrc" || !listOnScreen) return std::nullopt;
  const int i = currentLine();
  if (i < 0 || i == followedLine) return std::nullopt;
  // Remembered so that the same line is not returned twice in a row.
  followedLine = i;
  return i;
}

void PlayerPageState::flipFace() {
  showLyrics = !showLyrics;
  followedLine = -1;
  changed.emit();
}

double PlayerPageState::seekValue() const { return std::clamp(dragValue.value_or(player_.progress()), 0.0, 1.0); }

int64_t PlayerPageState::seekMs() const {
  return static_cast<int64_t>(std::llround(seekValue() * static_cast<double>(player_.duration().count())));
}

void PlayerPageState::dragTo(double v) {
  // No redraw: the page moves the label itself and keeps the slider being dragged.
  dragValue = std::clamp(v, 0.0, 1.0);
}

Task<void> PlayerPageState::release(double v) {
  auto keep = shared_from_this();
  // Dropped before the seek, so seekValue() reads the player's progress again.
  dragValue.reset();
  const double at = std::clamp(v, 0.0, 1.0) * static_cast<double>(player_.duration().count());
  Task<void> seeking = player_.seekTo(MusicPlayer::Ms(std::llround(at)));
  co_await std::move(seeking);
}

Task<void> PlayerPageState::like() {
  auto keep = shared_from_this();
  const TrackRef t = player_.current();
  if (!t) co_return;
  Task<MLiked> asking = api_.likeTrack(t->tid, !t->liked);
  const MLiked reply = co_await std::move(asking);
  if (!mounted()) co_return;
  // t was taken before the request, so the reply lands on the track it was asked for, even if
  // another one is current by now.
  t->liked = reply.liked;
  t->likes = reply.likes;
  changed.emit();
}

}  // namespace music
