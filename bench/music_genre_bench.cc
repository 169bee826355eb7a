// A music genre page of 2,000 loaded tracks scrolled from top to end while a track plays
// (the player's position ticks every 200 ms, as audio does): the layout-to-paint time of
// every frame, its median and 95th percentile (the target is 8 ms at the 95th).
#include <gtkmm.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/music/api.h"
#include "app/music/pages/genre_search_pages.h"
#include "app/music/player/music_player.h"
#include "app/session.h"
#include "area_music.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/common/paged_list_view.h"
#include "support/main_loop.h"

namespace {

// Plays at once and says nothing by itself; the bench ticks its position.
class SilentBackend : public music::AudioPlayersBackend {
 public:
  Task<void> play(std::string) override { co_return; }
  Task<void> pause() override { co_return; }
  Task<void> resume() override { co_return; }
  Task<void> stop() override { co_return; }
  Task<void> seek(Ms) override { co_return; }
  Task<void> dispose() override { co_return; }
};

// Searches depth first, testing a widget before its children, and returns the first whose dynamic
// type is W or derives from it. Only a Gtk::Container is descended into, so a widget of any other
// kind ends its branch. The result is nullptr when nothing matches, and the widget tree keeps
// ownership.
template <class W>
W* findIn(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children())
      if (W* found = findIn<W>(*child)) return found;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("听众");
  constexpr int kTracks = 2000;
  const std::string aid = area_music::addArtist(fp, "长卷");
  fp.model<area_music::Model>().artists.at(aid).genres = {"folk"};
  for (int i = 0; i < kTracks; ++i) {
    const std::string tid = area_music::addTrack(fp, aid, "民谣 " + std::to_string(i + 1), 30000);
    fp.model<area_music::Model>().tracks.at(tid).cover = area_music::coverPath(tid);
  }

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());
  music::MusicApi api(app.api());
  SilentBackend* backend = nullptr;
  // The factory keeps a raw pointer to the backend before handing over its ownership, as the bench
  // needs it to emit positions. It writes to the local `backend` by reference, which stays null
  // until the player calls the factory.
  auto player = music::MusicPlayer::make({api, prefs::instance(), [&] {
                                            auto b = std::make_unique<SilentBackend>();
                                            backend = b.get();
                                            return b;
                                          }});
  Gtk::Window win;
  win.set_default_size(1000, 760);
  auto* page = Gtk::make_managed<music::MusicGenrePage>(app.pageContext(), *player, "folk", "民谣");
  win.add(*page);
  win.show_all();
  // Every page loaded before the scroll: the list then holds all 2,000 tracks.
  test_loop::runUntil([&] { return page->pager().loaded(); }, std::chrono::seconds(30));
  while (!page->pager().done()) test_loop::await(page->pager().more(), std::chrono::seconds(30));
  // Frame times depend on the list's length, so a run with another number of tracks ends here
  // without printing figures.
  if (page->pager().count() != kTracks) return 1;
  test_loop::await(player->playContext(page->pager().items(), "genre:folk", 3), std::chrono::seconds(10));
  test_loop::settle(std::chrono::milliseconds(300));
  // The timer's lambda holds `at` by reference and adds 200 before each emit: the first tick
  // reports 200 ms, the second 400 ms, and so on.
  int64_t at = 0;
  sigc::connection ticks = Glib::signal_timeout().connect(
      [&] {
        if (backend) backend->onPosition.emit(std::chrono::milliseconds(at += 200));
        // Returning true keeps the GLib timeout installed; false would end it after one tick.
        return true;
      },
      200);

  PagedListView* list = findIn<PagedListView>(*page);
  if (!list) return 1;
  frame_stats::Paints paints;
  paints.watch(*page);
  lazy_list::LazyList& rows = list->list();
  // The scroll ends only when both hold: the offset is within 1 of its maximum and less than 1
  // remains beyond the view. The slack of 1 allows for fractional offsets that never equal the
  // maximum exactly.
  const int frames = frame_stats::scrollThrough(
      rows, [&] { return rows.scrollOffset() >= rows.maxScrollOffset() - 1 && rows.remainingBeyond() < 1; },
      std::chrono::seconds(120));
  // The ticks stop before the player is disposed of, because their lambda uses a raw pointer to a
  // backend that the player owns.
  ticks.disconnect();
  std::printf("scrolled %d tracks in %d frames\n", kTracks, frames);
  if (paints.frames.empty()) return 1;
  frame_stats::print("genre page scroll, playing", paints.frames);
  std::printf("target: p95 <= 8 ms\n");
  test_loop::await(player->dispose());
  // The session holds a pointer to the client inside `app`, a local of main, so it is cleared
  // before `app` is destroyed.
  session::setRootApi(nullptr);
  return 0;
}
