// The vertical feed on the real video channel against the fake platform's portrait media:
// a wheel step (280 ms) to the first new frame of the prerolled next video (median of 20;
// the target is playing within 100 ms of the step's end) beside a cold open of the same
// media, and the resident memory with three players over the feed without players.
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app_context.h"
#include "app/session.h"
#include "app/video/vertical/vertical_feed.h"
#include "app/video/vertical/vertical_item.h"
#include "area_video_vertical.h"
#include "audio_player/video_player_channel.h"
#include "fake_bench.h"
#include "fake_media.h"
#include "runtime/channel.h"
#include "runtime/video_player.h"
#include "shared/client/api_client.h"
#include "shared/kit/video_surface.h"
#include "support/main_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts to fractional milliseconds, so steps below one millisecond are kept. The result is
// negative if b is earlier than a.
double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes the vector by value, so sorting leaves the caller's samples in run order. An even count
// gives the upper of the two middle values: 20 samples return sorted index 10, the 11th smallest.
// No samples give 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The second number in statm is the resident size in pages, hence the factor of the page size:
// 25,600 pages of 4,096 bytes are 100 MB. Both numbers start at 0, so an unreadable file gives 0.
double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A feed in the window; ready once its first window of slots has settled.
video::VerticalFeed* showFeed(Gtk::Window& win, AppContext& app) {
  // The removed feed is deleted here, so a pointer kept from an earlier call dangles afterwards.
  // Callers must take the returned one in its place.
  if (win.get_child()) {
    auto* old = win.get_child();
    win.remove();
    delete old;
  }
  auto* feed = Gtk::manage(new video::VerticalFeed(app.pageContext(), true, [] {}));
  win.add(*feed);
  feed->show();
  return feed;
}

// A slot that ended in an error counts as settled, so one failed clip does not hold the wait until
// its timeout. An empty slot map also passes, which is why the second wait in main asks for at
// least two slots as well.
bool settled(video::VerticalFeed& f) {
  if (f.state().loading() || f.state().items().empty()) return false;
  for (const auto& [i, s] : f.state().slots())
    if (!s->ready && !s->error) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("看客");
  const int64_t up = fp.addUser({0, "13900000079", "竖屏小剧场", "customer"}).id;
  for (int i = 0; i < 30; ++i) area_video_vertical::addUpright(fp, up, "竖屏 " + std::to_string(i + 1), 20);
  const fake_media::Clip clip = area_video_vertical::portraitClips(20)[0];
  fake_media::path(clip);  // made ahead: no run waits on the encoder
  prefs::instance().setInt(video::vertical::kQualityKey, 360);

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());
  Gtk::Window win;
  win.set_default_size(405, 720);
  win.show_all();

  // The feed without players: no video channel answers.
  kvembed::Messenger silent;
  // The baseline is read before any player has been made in this process, so memory a player's
  // pipeline may leave behind cannot raise it.
  channel::setMessenger(&silent);
  auto* feed = showFeed(win, app);
  test_loop::runUntil([&] { return settled(*feed); }, std::chrono::seconds(30));
  test_loop::settle(std::chrono::milliseconds(500));
  const double bare = residentMb();

  kvembed::Messenger plugins;
  kvembed::FrameRegistry frames;
  channel::setMessenger(&plugins);
  channel::setFrames(&frames);
  // The fakesink takes the audio without a sound device, and sync=true makes it consume buffers at
  // clock speed, so playback keeps its real pace.
  auto attached = video_player_channel::attach(plugins, &frames, {.audioSink = "fakesink sync=true"});
  feed = showFeed(win, app);
  test_loop::runUntil([&] { return settled(*feed) && feed->state().slots().size() >= 2; }, std::chrono::seconds(30));

  // Steps: from the step's start to the next page's first new frame.
  std::vector<double> step, afterEnd;
  double withThree = 0;
  for (int run = 0; run < 20; ++run) {
    auto& st = feed->state();
    const int next = st.index() + 1;
    // The step is timed only after the next slot reports ready, so the sample covers the step and
    // the switch, not the loading.
    test_loop::runUntil([&] { return st.slot(next) && st.slot(next)->ready; }, std::chrono::seconds(20));
    auto* page = feed->item(next);
    if (!page) break;
    Clock::time_point drawn{};
    // A default time_point means "nothing drawn yet", so only the first matching frame is kept.
    // The index check drops frames that the prerolled page emits before it is the current one.
    sigc::connection conn = page->surface().signalFrame().connect([&] {
      if (drawn == Clock::time_point{} && st.index() == next) drawn = Clock::now();
    });
    const auto t0 = Clock::now();
    st.step(1);
    test_loop::runUntil([&] { return drawn != Clock::time_point{}; }, std::chrono::seconds(10));
    // The handler holds references to drawn and next, which end with this pass of the loop, so it
    // must be disconnected before every way out below.
    conn.disconnect();
    // A step without a frame in 10 s adds no sample. The next pass reads the index afresh, so it
    // goes on from wherever the feed stands.
    if (drawn == Clock::time_point{}) continue;
    step.push_back(msBetween(t0, drawn));
    // Takes off the 280 ms of the step and stops at 0: a frame after 250 ms counts as 0, one after
    // 330 ms as 50.
    afterEnd.push_back(std::max(0.0, msBetween(t0, drawn) - 280));
    // Memory is read only while exactly three slots are held, and the highest reading is kept.
    // Fewer slots would understate the cost of three players.
    if (st.slots().size() == 3) withThree = std::max(withThree, residentMb());
    test_loop::settle(std::chrono::milliseconds(400));
  }
  std::printf("step to next first frame (prerolled)  median %.1f ms (after the step's end %.1f ms; target <= 100)\n",
              median(step), median(afterEnd));

  // The same media opened cold.
  std::vector<double> cold;
  for (int run = 0; run < 5; ++run) {
    video_surface::VideoSurface surface(&frames);
    auto p = video_player::VideoPlayer::network(fake_media::address(fp, clip));
    Clock::time_point first{};
    surface.setSource(p->frameId());
    // Connected before initialize(), so that a frame arriving during the open is not missed. The
    // clock starts after the player object is made and covers initialize() and play().
    sigc::connection conn = surface.signalFrame().connect([&] {
      if (first == Clock::time_point{}) first = Clock::now();
    });
    const auto t0 = Clock::now();
    test_loop::await(p->initialize(), std::chrono::seconds(30));
    test_loop::await(p->play(), std::chrono::seconds(30));
    test_loop::runUntil([&] { return first != Clock::time_point{} && p->value().positionMs > 0; }, std::chrono::seconds(10));
    cold.push_back(msBetween(t0, first));
    conn.disconnect();
    // Waiting for the dispose keeps one run's player from overlapping the next run's open.
    test_loop::await(p->dispose(), std::chrono::seconds(10));
  }
  std::printf("cold open to first frame              median %.1f ms (%zu runs)\n", median(cold), cold.size());
  std::printf("resident with three players            %.1f MB above the feed without players (%.1f MB; target <= 250)\n",
              withThree - bare, bare);

  // The order matters: the feed goes first, while its channel is still attached, and the loop then
  // runs for 300 ms so that pending work can finish. Only then is the channel released. The global
  // pointers are cleared last, before the local messenger and frame registry they point to are
  // destroyed.
  win.remove();
  delete feed;
  test_loop::settle(std::chrono::milliseconds(300));
  attached.reset();
  channel::setFrames(nullptr);
  channel::setMessenger(nullptr);
  session::setRootApi(nullptr);
  return 0;
}
