// The full-screen page of the one player: the blurred cover behind everything, a face
// that is the cover or the lyrics following playback, like / comments / playlist /
// share, the seek bar, the transport, quality and the sleep timer. It keeps no playback
// state. It is built once per kind (nothing playing, a track) and a change rewrites only
// what it touched: a pressed seek bar or a scrolled lyrics list lives through track
// ends, duration events and pauses.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/music/cover_blur.h"
#include "app/music/player_page_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "runtime/tween.h"
#include "shared/kit/page_context.h"

class KvIcon;
class KvIconButton;
class KvLabel;
class KvTap;

namespace music {

class MusicPlayerPage : public Gtk::Box, public navigator::RouteAware {
 public:
  MusicPlayerPage(const PageContext& ctx, MusicPlayer& player);
  ~MusicPlayerPage() override;

  PlayerPageState& state() { return *state_; }
  // Tests: the face, the lyrics list, its rows and their labels (none for a blank row;
  // empty on the cover face), the seek bar.
  Gtk::Widget* face() const { return face_; }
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

 protected:
  // Back from a page above (the comments): the counts there may have changed.
  void routeUncovered() override;

 private:
  enum class Shown { nothing, empty, full };
  void redraw();
  void buildEmpty();
  void buildFull();
  void refresh(const TrackRef& t);
  void refreshFace(const TrackRef& t);
  void tick();
  void restyleLines();
  void followAfterFrame();
  void updateSeek();
  Gtk::Widget* coverFace(const TrackRef& t);
  Gtk::Widget* lyricsFace();
  Gtk::Widget* actions();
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
  Shown shown_ = Shown::nothing;
  // The full page's parts that changes rewrite in place.
  KvLabel* title_ = nullptr;
  KvLabel* artist_ = nullptr;
  Gtk::EventBox* face_ = nullptr;
  std::string faceKey_;  // what the face shows: a new key builds a new face
  KvTap* likeTap_ = nullptr;
  KvIcon* likeIcon_ = nullptr;
  KvLabel* likes_ = nullptr;
  KvLabel* comments_ = nullptr;
  KvIconButton* mode_ = nullptr;
  Gtk::Stack* centre_ = nullptr;
  KvIconButton* play_ = nullptr;
  KvLabel* quality_ = nullptr;
  KvIcon* sleepIcon_ = nullptr;
  KvLabel* sleepLabel_ = nullptr;
  Gtk::ScrolledWindow* lyricsScroll_ = nullptr;
  Gtk::Box* lyricsBox_ = nullptr;
  std::vector<Gtk::Widget*> lyricRows_;
  std::vector<KvLabel*> lyricLabels_;
  int styledLine_ = -1;
  Gtk::Scale* seek_ = nullptr;
  KvLabel* seekLeft_ = nullptr;
  KvLabel* seekRight_ = nullptr;
  Tween follow_;
  bool jumpNext_ = false;
  std::string blurUrl_;
  cover_blur::Surface blur_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<int> built_;  // one per face: work queued for an older face is dropped
  sigc::connection changed_, ticked_, stateChanged_, afterPaint_;
};

}  // namespace music
