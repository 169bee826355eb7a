// Music figures: the change of track through MusicPlayer on the real audio plugin, the
// fake platform on loopback and its play report included, from the "complete" of one
// track to the next one playing, with and without the standby player; LRC parsing of
// 2,000 and 20,000 lines; a page of 1,000 tracks read into records; a position tick with
// the home list, the mini bar and the player page (lyrics face) built; the cover blur.
#include <kvembed/channel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/music/api.h"
#include "app/music/cover_blur.h"
#include "app/music/lyrics.h"
#include "app/music/mini_bar.h"
#include "app/music/music_home.h"
#include "app/music/player_page.h"
#include "app/music/player/music_player.h"
#include "area_music.h"
#include "audio_player/audio_player_plugin.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "runtime/prefs.h"
#include "app/session.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/window.h"

namespace {

using frame_stats::Clock;
using frame_stats::msSince;
using Ms = std::chrono::milliseconds;

// The plugin's backend with the moment of each completion taken, and the standby
// preparation passed on or not.
class TimedBackend : public music::AudioPlayersBackend {
 public:
  // Wraps the plugin's backend and passes its four signals on, so the player sees an ordinary
  // backend. completed is held by reference and must outlive this object.
  TimedBackend(kvembed::Messenger& m, bool standby, Clock::time_point& completed)
      : inner_(music::pluginBackend(&m)), standby_(standby) {
    inner_->onPosition.connect([this](Ms p) { onPosition.emit(p); });
    inner_->onDuration.connect([this](Ms d) { onDuration.emit(d); });
    inner_->onError.connect([this](std::string e) { onError.emit(std::move(e)); });
    inner_->onComplete.connect([this, &completed] {
      // Stamped before the signal is passed on, so all the player does in response counts towards
      // the switch.
      completed = Clock::now();
      onComplete.emit();
    });
  }
  Task<void> play(std::string url) override { return inner_->play(std::move(url)); }
  Task<void> pause() override { return inner_->pause(); }
  Task<void> resume() override { return inner_->resume(); }
  Task<void> stop() override { return inner_->stop(); }
  Task<void> seek(Ms p) override { return inner_->seek(p); }
  Task<void> dispose() override { return inner_->dispose(); }
  void prepare(const std::string& url) override {
    // Without standby the request is dropped here and the player isn't told, so the next track
    // starts with nothing prepared.
    if (standby_) inner_->prepare(url);
  }

 private:
  std::unique_ptr<music::AudioPlayersBackend> inner_;
  bool standby_;
};

// Queues one track more than there are switches, 21 for 20, because the first start follows no
// completion. The tracks then run out by themselves, and each sample is the time from the
// backend's completion stamp to the player reporting the next track as playing.
void trackSwitches(fake::FakePlatform& fp, music::MusicApi& api, bool standby) {
  constexpr int kSwitches = 20;
  kvembed::Messenger messenger;
  // GStreamer's fakesink needs no sound device, and sync=true makes it consume audio at clock
  // speed, so a track takes its real length to complete.
  auto plugin = audio_player_plugin::attach(messenger, nullptr, {"fakesink sync=true", 50});
  const std::string aid = area_music::addArtist(fp, standby ? "有备" : "无备");
  music::Tracks q;
  for (int i = 0; i <= kSwitches; ++i) {
    const std::string tid = area_music::addTrack(fp, aid, "曲" + std::to_string(i), 1000);
    q.push_back(std::make_shared<music::MTrack>(
        music::MTrack::fromJson(area_music::trackJson(fp, fp.model<area_music::Model>().tracks.at(tid), 0))));
  }
  // Declared before the player, whose backends write to it. Any backend the factory makes shares
  // this one stamp.
  Clock::time_point completed{};
  auto player = music::MusicPlayer::make(
      {api, prefs::instance(), [&] { return std::make_unique<TimedBackend>(messenger, standby, completed); }});
  std::vector<double> took;
  std::string waitingFor;
  player->changed.connect([&] {
    auto cur = player->current();
    // The player may notify several times during a switch. Only the state where the awaited track
    // is current, playing and no longer loading counts, and clearing waitingFor below stops later
    // notifications from adding a second sample.
    if (!cur || cur->tid != waitingFor || !player->playing() || player->loading()) return;
    took.push_back(msSince(completed));
    waitingFor.clear();
  });
  detach(player->playContext(q, "bench"));
  for (int i = 1; i <= kSwitches; ++i) {
    // Set while the previous track is still to finish, so the handler knows the target before the
    // completion arrives. The first track's own start never matches, as the wait begins at q[1].
    waitingFor = q[static_cast<size_t>(i)]->tid;
    // The handler empties waitingFor, which ends the wait. After 30 seconds without that the loop
    // gives up, and the figures cover just the switches made so far.
    if (!test_loop::runUntil([&] { return waitingFor.empty(); }, std::chrono::seconds(30))) {
      std::printf("track %d did not start\n", i);
      break;
    }
  }
  // The player is emptied and disposed of while the messenger, the plugin and the captured locals
  // are still alive.
  test_loop::await(player->clearQueue());
  test_loop::await(player->dispose());
  test_loop::settle(Ms(200));
  if (!took.empty()) frame_stats::print(standby ? "switch, standby" : "switch, no standby", took);
}

// Plays nothing: the bench moves the position itself.
class QuietBackend : public music::AudioPlayersBackend {
 public:
  // These coroutines finish without suspending, so the player's commands complete at once and no
  // audio work enters the tick figures.
  Task<void> play(std::string) override { co_return; }
  Task<void> pause() override { co_return; }
  Task<void> resume() override { co_return; }
  Task<void> stop() override { co_return; }
  Task<void> seek(Ms) override { co_return; }
  Task<void> dispose() override { co_return; }
  void prepare(const std::string&) override {}
};

// Goal: 0.5 ms or less a tick, the frame it asks for not counted.
void positionTicks(fake::FakePlatform& fp, ApiClient& client, music::MusicApi& api) {
  session::setRootApi(&client);
  const std::string aid = area_music::addArtist(fp, "刻度");
  std::string text;
  // One line a second for two minutes: i = 75 gives [1:15.00].
  for (int i = 0; i < 120; ++i) text += "[" + std::to_string(i / 60) + ":" + std::to_string(i % 60) + ".00]第" + std::to_string(i) + "句\n";
  music::Tracks q;
  for (int i = 0; i < 40; ++i) {
    const std::string tid = area_music::addTrack(fp, aid, "刻" + std::to_string(i), 120000);
    auto& t = fp.model<area_music::Model>().tracks.at(tid);
    t.lyricsKind = "lrc";
    t.lyrics = text;
    q.push_back(std::make_shared<music::MTrack>(music::MTrack::fromJson(area_music::trackJson(fp, t, 0))));
  }
  // Borrowed from the player, which owns the backend. It is set when the factory runs and must not
  // be used once the player has let the backend go.
  QuietBackend* be = nullptr;
  auto player = music::MusicPlayer::make({api, prefs::instance(), [&be] {
                                            auto b = std::make_unique<QuietBackend>();
                                            be = b.get();
                                            return b;
                                          }});
  test_loop::await(player->playContext(q, "bench"));
  test_window::Window win(420, 900);
  test_pages::Context c(client, win);
  const music::MHome home = test_loop::await(api.home());
  auto* homePage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->add(*music::discoverList(c, *player, home));
  homePage->pack_start(*scroll, true, true);
  homePage->pack_end(*Gtk::make_managed<music::MusicMiniBar>(*player, [&c] { return std::optional<PageContext>(c.ctx); }),
                     false, false);
  homePage->show_all();
  detach(win.nav.push(homePage));
  // Ends the page transition at once, here and after the next push, so no slide is under way
  // during the ticks.
  win.nav.finishTransition();
  auto* page = Gtk::make_managed<music::MusicPlayerPage>(c.ctx, *player);
  detach(win.nav.push(page));
  win.nav.finishTransition();
  // The lyrics have to be there before the flip, otherwise the ticks would run against a face
  // without lines.
  test_loop::runUntil([&] { return !page->state().lyricsLoading && !page->state().shownLyrics.empty(); });
  page->state().flipFace();
  test_loop::settle(Ms(100));
  std::vector<double> took;
  // Steps of 200 ms take the position from 0 to 119,800 ms, just inside the 120 seconds of lyrics.
  // Each line gets five ticks, so about one tick in five moves to a new line and the rest stay on
  // the same one.
  for (int i = 0; i < 600; ++i) {
    const auto t0 = Clock::now();
    be->onPosition.emit(Ms(i * 200));
    took.push_back(msSince(t0));
    // Every tenth tick the loop gets a moment to handle queued redraws, outside the timed span.
    if (i % 10 == 0) test_loop::settle(Ms(1));
  }
  frame_stats::print("position tick, home + mini bar + player page", took);
  test_loop::await(player->clearQueue());
  test_loop::await(player->dispose());
}

// Goal: 15 ms or less a cover.
void coverBlur() {
  for (int side : {240, 1000}) {
    GdkPixbuf* pic = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
    guint8* px = gdk_pixbuf_get_pixels(pic);
    // Rows may be padded, so they are addressed by the stride and not by side * 3.
    const int stride = gdk_pixbuf_get_rowstride(pic);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        guint8* p = px + y * stride + x * 3;
        // Red rises to the right, green rises downwards and blue is an x-y pattern, so the blur
        // has varied pixels to work on. At side 240, x = 120 gives red 127.
        p[0] = guint8(x * 255 / side), p[1] = guint8(y * 255 / side), p[2] = guint8((x ^ y) & 0xff);
      }
    std::vector<double> took;
    for (int i = 0; i < 20; ++i) {
      const auto t0 = Clock::now();
      const cover_blur::Surface s = cover_blur::blurred(pic);
      // Taken while s is still alive, so freeing the surface is not part of the sample.
      took.push_back(msSince(t0));
    }
    g_object_unref(pic);
    frame_stats::print(side == 240 ? "cover blur, 240 px cover" : "cover blur, 1000 px cover", took);
  }
}

// Each text line carries two time tags, for seconds 2i and 2i + 1, so 2,000 lines hold 4,000 tags.
std::string lrc(int lines) {
  std::string out = "[ti:基准]\n[offset:+100]\n";
  char buf[64];
  for (int i = 0; i < lines; ++i) {
    const int a = i * 2, b = i * 2 + 1;
    std::snprintf(buf, sizeof buf, "[%02d:%02d.%02d][%02d:%02d.%02d]", a / 60, a % 60, i % 100, b / 60 % 1000, b % 60,
                  (i * 7) % 100);
    out += buf;
    out += "第" + std::to_string(i) + "行歌词 lyric line\n";
  }
  return out;
}

// Times each call of f separately. The callers add their results to counters outside, which main
// prints, so the work has a visible use and can't be optimised away.
template <class F>
void timed(const char* what, int runs, F&& f) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    v.push_back(msSince(t0));
  }
  frame_stats::print(what, v);
}

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  auto [user, token] = setup.fp.signedInUser();
  ApiClient client(setup.fp.origin());
  client.testSession({.token = token, .userId = user.id, .role = "customer"});
  music::MusicApi api(client);

  // Goal: median 30 ms or less with the standby.
  trackSwitches(setup.fp, api, true);
  trackSwitches(setup.fp, api, false);

  // Goal: 8 ms or less for 2,000 lines; 20,000 about ten times that.
  const std::string small = lrc(2000), large = lrc(20000);
  size_t lines = 0;
  timed("LRC 2,000 lines x 2 tags", 20, [&] { lines += lyrics::parseLyrics(small, "lrc").lines.size(); });
  timed("LRC 20,000 lines x 2 tags", 5, [&] { lines += lyrics::parseLyrics(large, "lrc").lines.size(); });

  // Goal: 20 ms or less.
  nlohmann::ordered_json page = {{"items", nlohmann::ordered_json::array()}, {"has_more", true}, {"next_cursor", "1"}};
  for (int i = 0; i < 1000; ++i)
    page["items"].push_back({{"tid", "mt" + std::to_string(1000000000 + i)}, {"title", "第" + std::to_string(i) + "首"},
                             {"duration_ms", 180000 + i}, {"cover", "/covers/" + std::to_string(i) + ".jpg"},
                             {"explicit", false}, {"plays", i * 31}, {"likes", i}, {"comments", i % 17}, {"liked", i % 3 == 0},
                             {"artist", {{"aid", "ma1234567890"}, {"name", "青柠"}}},
                             {"release", {{"rid", "mr1234567890"}, {"title", "夏"}, {"kind", "album"}}},
                             {"rank", {{"why", "本周播放上升"}}}, {"lyrics_kind", "lrc"},
                             {"credits", {{"composer", {"甲"}}, {"lyricist", {"乙"}}}}, {"track_no", i % 12 + 1}});
  // The same page as text: the second figure below adds JSON parsing to the conversion that the
  // first one measures alone.
  const std::string text = page.dump();
  size_t items = 0;
  timed("1,000-track page to records", 20, [&] { items += music::trackPage(page).items.size(); });
  timed("1,000-track page, text to records", 20,
        [&] { items += music::trackPage(nlohmann::ordered_json::parse(text)).items.size(); });
  std::printf("(%zu lyric lines, %zu tracks read)\n", lines, items);

  positionTicks(setup.fp, client, api);
  coverBlur();
  return 0;
}
