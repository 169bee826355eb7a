// What the player page keeps beside the player: which face shows, the seek bar's value
// while it is dragged, the lyrics of the current track (fetched once per change of track,
// a reply for an older track dropped) and the line the lyrics list last followed. Also
// the page's texts that are arithmetic: the sleep label, the mode's name, the follow
// offset over the lyric rows' real places. GTK-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/music/lyrics.h"
#include "app/music/player/music_player.h"
#include "runtime/kv_clock.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace music {

class MusicApi;

// A lyric row's height: 34 px, 17 for a blank (instrumental) line.
int lyricRowHeight(const LyricLine& line);
// The scroll offset that puts the row at `rowTop` of `rowHeight` in the middle of a
// viewport of `viewport` px, clamped to 0..`maxOffset`.
double lyricsFollowOffset(double rowTop, double rowHeight, double viewport, double maxOffset);

// "还有 N 分钟" with the whole minutes left plus one (61 s: 2, 59 s: 1).
std::string sleepLeftText(kv_clock::Duration left);
// "播完这首" after the track, "定时关闭" with no timer, else the time left.
std::string sleepLabel(bool afterTrack, std::optional<kv_clock::Duration> left);
// "列表循环", "单曲循环", "随机播放"; and the mode's icon.
const char* modeLabel(MusicMode m);
const char* modeIcon(MusicMode m);

class PlayerPageState : public ScreenState {
 public:
  PlayerPageState(MusicPlayer& player, MusicApi& api) : player_(player), api_(api) {}

  bool showLyrics = false;
  std::optional<double> dragValue;
  std::string lyricsTrackId;
  Lyrics shownLyrics;
  bool lyricsLoading = false;
  int followedLine = -1;

  MusicPlayer& player() const { return player_; }

  // Starts fetching the current track's lyrics unless they are fetched or being fetched.
  void syncLyrics();
  // The highlighted line now: only timed lyrics have one.
  int currentLine() const;
  // The line the list should move to now (and takes it as followed); none when the face
  // shows the cover, the lyrics are untimed, the list is not on screen, no line has begun
  // or the line is already followed.
  std::optional<int> followStep(bool listOnScreen);
  // Cover ⇄ lyrics; the follow starts over.
  void flipFace();

  // The seek bar's value (the drag's while dragging) and the time it stands for.
  double seekValue() const;
  int64_t seekMs() const;
  // The thumb moves: the label follows, the player is not told.
  void dragTo(double v);
  // Let go: the player seeks to the value.
  Task<void> release(double v);

  // Likes or unlikes the current track and writes the reply into its record while the
  // page is open; a failure is thrown and leaves the record.
  Task<void> like();

 private:
  Task<void> fetchLyrics(std::string tid);
  MusicPlayer& player_;
  MusicApi& api_;
};

}  // namespace music
