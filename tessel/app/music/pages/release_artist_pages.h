// One release (cover, facts, tracks numbered, collect, menu) and one artist (banner,
// follow, hot tracks, releases, and the full track list paged only by "加载更多").
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/music/loader_state.h"
#include "app/music/models.h"
#include "runtime/task.h"
#include "shared/common/cursor_pager.h"
#include "shared/kit/page_context.h"

namespace music {

class MusicPlayer;

class MusicReleasePage : public Gtk::Box {
 public:
  MusicReleasePage(const PageContext& ctx, MusicPlayer& player, std::string rid);
  MLoaderState<MRelease>& state() { return *state_; }
  // The collect toggle: sign-in first, then the opposite of the shown state.
  Task<void> collect();
  Task<void> menu();

 private:
  Gtk::Widget* body(const MRelease& r);
  PageContext ctx_;
  MusicPlayer& player_;
  std::string rid_;
  std::shared_ptr<MLoaderState<MRelease>> state_;
};

class MusicArtistPage : public Gtk::Box {
 public:
  MusicArtistPage(const PageContext& ctx, MusicPlayer& player, std::string aid);
  ~MusicArtistPage() override;
  MLoaderState<MArtist>& state() { return *state_; }
  // The all-tracks list's model once it was made.
  CursorPager<TrackRef>* allTracks() { return all_.get(); }
  bool followBusy() const { return busy_; }
  Task<void> follow(bool on);
  Task<void> menu();

 private:
  Gtk::Widget* body(const MArtist& a);
  Gtk::Widget* allTracksView();
  PageContext ctx_;
  MusicPlayer& player_;
  std::string aid_;
  std::shared_ptr<MLoaderState<MArtist>> state_;
  std::shared_ptr<CursorPager<TrackRef>> all_;
  bool busy_ = false;
};

}  // namespace music
