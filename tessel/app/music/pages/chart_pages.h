// The charts list, one chart, the daily picks and the published ranking formula: each a
// back bar over a loader of its one call; the client only shows what the server ranked.
#pragma once

#include <gtkmm.h>

#include <string>

#include "shared/kit/page_context.h"

namespace music {

class MusicPlayer;

class MusicChartsPage : public Gtk::Box {
 public:
  explicit MusicChartsPage(const PageContext& ctx);
};

class MusicChartPage : public Gtk::Box {
 public:
  MusicChartPage(const PageContext& ctx, MusicPlayer& player, std::string key, std::string name);
};

class MusicDailyPage : public Gtk::Box {
 public:
  MusicDailyPage(const PageContext& ctx, MusicPlayer& player);
};

class MusicFormulaPage : public Gtk::Box {
 public:
  explicit MusicFormulaPage(const PageContext& ctx);
};

}  // namespace music
