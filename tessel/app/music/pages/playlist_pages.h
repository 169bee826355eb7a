// One playlist (header, play all, collect, the owner's menu and reorder mode) and the
// plain page over a list of tracks the caller holds.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/music/loader_state.h"
#include "app/music/models.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace music {

class MusicPlayer;

class MusicPlaylistPage : public Gtk::Box {
 public:
  MusicPlaylistPage(const PageContext& ctx, MusicPlayer& player, std::string pid);
  ~MusicPlaylistPage() override;
  MLoaderState<MPlaylist>& state() { return *state_; }
  bool mine() const;
  bool reordering() const { return reordering_; }
  void toggleReorder();
  // A drag ended: the track at `from` now stands at `to`.
  Task<void> reorder(int from, int to);
  Task<void> remove(TrackRef track);
  Task<void> collect();
  Task<void> menu();
  Task<void> edit();
  Task<void> patch(std::optional<std::string> title, std::optional<std::string> description, std::optional<bool> isPublic);

 private:
  Gtk::Widget* body(const MPlaylist& p);
  void drawBar();
  PageContext ctx_;
  MusicPlayer& player_;
  std::string pid_;
  std::shared_ptr<MLoaderState<MPlaylist>> state_;
  bool reordering_ = false;
  Gtk::Box* actions_ = nullptr;
  sigc::connection changed_;
};

class MusicTrackListPage : public Gtk::Box {
 public:
  MusicTrackListPage(const PageContext& ctx, MusicPlayer& player, std::string title, Tracks tracks, std::string context);
};

}  // namespace music
