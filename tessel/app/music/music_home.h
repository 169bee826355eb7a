// The music service's entry page: tabs 发现 and 我的 under the app bar with search and the
// artist studio; 发现 is the server's browse list in its fixed order of blocks.
#pragma once

#include <gtkmm.h>

#include "app/music/models.h"
#include "shared/kit/page_context.h"

class KvTabBar;

namespace music {

class MusicPlayer;

// The discover list of a loaded home, built block by block under their conditions.
Gtk::Widget* discoverList(const PageContext& ctx, MusicPlayer& player, const MHome& home);

class MusicDiscoverView : public Gtk::Box {
 public:
  MusicDiscoverView(const PageContext& ctx, MusicPlayer& player);
};

class MusicHomePage : public Gtk::Box {
 public:
  MusicHomePage(const PageContext& ctx, MusicPlayer& player);

 private:
  void select(int tab);
  PageContext ctx_;
  MusicPlayer& player_;
  Gtk::Stack* tabs_ = nullptr;
  KvTabBar* bar_ = nullptr;
  bool mineBuilt_ = false;
};

}  // namespace music
