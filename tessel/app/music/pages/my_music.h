// The user's own music: liked and recent tracks, created and collected playlists and
// releases, the personalisation switch; signed out, the sign-in prompt. The view is the
// music home's "我的" tab; the page shows it alone.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/music/loader_state.h"
#include "app/music/pages/my_music_state.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

class KvSwitch;

namespace music {

class MusicPlayer;

class MyMusicView : public Gtk::Box {
 public:
  MyMusicView(const PageContext& ctx, MusicPlayer& player);
  // Looks at the sign-in again and builds the gate or the loader.
  void rebuild();
  // Null while signed out.
  MLoaderState<MyMusicData>* state() { return state_.get(); }
  Task<void> clearHistory();
  Task<void> create();
  Task<void> setPersonalize(bool on);

 private:
  Gtk::Widget* list(const MyMusicData& d);
  PageContext ctx_;
  MusicPlayer& player_;
  std::shared_ptr<MLoaderState<MyMusicData>> state_;
};

class MyMusicPage : public Gtk::Box {
 public:
  MyMusicPage(const PageContext& ctx, MusicPlayer& player);
  MyMusicView& view() { return *view_; }

 private:
  MyMusicView* view_;
};

}  // namespace music
