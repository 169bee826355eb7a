// The full-screen page of the one player: the blurred cover behind everything, a face
// that is the cover or the lyrics following playback, like / comments / playlist /
// share, the seek bar, the transport, quality and the sleep timer. It keeps no playback
// state: track changes rebuild it, position ticks move only the bar and the lyric line.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/music/cover_blur.h"
#include "app/music/player_page_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/tween.h"
#include "shared/kit/page_context.h"

class KvLabel;

namespace music {

class MusicPlayerPage : public Gtk::Box {
 public:
  MusicPlayerPage(const PageContext& ctx, MusicPlayer& player);
  ~MusicPlayerPage() override;

  PlayerPageState& state() { return *state_; }
  // Tests: the lyrics list, its rows and their labels (none for a blank row; empty on the
  // cover face), the seek bar.
  Gtk::ScrolledWindow* lyricsScroller() const { return lyricsScroll_; }
  const std::vector<Gtk::Widget*>& lyricRows() const { return lyricRows_; }
  const std::vector<KvLabel*>& lyricLabels() const { return lyricLabels_; }
  Gtk::Scale* seekBar() const { return seek_; }
  bool coverBlurred() const { return bool(blur_); }
  // Runs the lyrics follow now (what a tick or a flip does).
  void followLyrics();
  // The quality and sleep pickers.
  Task<void> pickQuality();
  Task<void> pickSleep();

 private:
  void rebuild();
  void tick();
  void restyleLines();
  void followAfterFrame();
  void updateSeek();
  Gtk::Widget* face();
  Gtk::Widget* coverFace(const TrackRef& t);
  Gtk::Widget* lyricsFace();
  Gtk::Widget* actions(const TrackRef& t);
  Gtk::Widget* progress();
  Gtk::Widget* controls();
  Gtk::Widget* bottomRow();
  Task<void> like();
  Task<void> loadBlur(std::string url);

  PageContext ctx_;
  MusicPlayer& player_;
  std::shared_ptr<PlayerPageState> state_;
  IdleRedraw redraw_;
  Gtk::Box* root_ = nullptr;
  Gtk::ScrolledWindow* lyricsScroll_ = nullptr;
  Gtk::Box* lyricsBox_ = nullptr;
  std::vector<Gtk::Widget*> lyricRows_;
  std::vector<KvLabel*> lyricLabels_;
  int styledLine_ = -1;
  Gtk::Scale* seek_ = nullptr;
  KvLabel* seekLeft_ = nullptr;
  KvLabel* seekRight_ = nullptr;
  KvLabel* sleepLabel_ = nullptr;
  Tween follow_;
  bool jumpNext_ = false;
  std::string blurUrl_;
  cover_blur::Surface blur_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<int> built_;  // one per rebuild: work queued for older widgets is dropped
  sigc::connection changed_, ticked_, stateChanged_, afterPaint_;
};

}  // namespace music
