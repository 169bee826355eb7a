// The video grid against the fake platform on loopback: from asking for a first page of 20
// to the frame that shows its cards (median of 20), then the frame time while scrolling
// through 1,000 cards, pages loading near the end.
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/video/api.h"
#include "app/video/video_feed.h"
#include "area_video.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "runtime/lazy_list.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"

using frame_stats::Clock;
using frame_stats::msSince;
using frame_stats::print;

// Fills the fake platform with 1,000 videos, shows one feed widget and measures it twice. The same
// paint recorder serves both parts: first it times repeated refreshes up to the next painted
// frame, then it collects the frames of one long scroll that loads the remaining pages. The first
// load must be over before the refreshes start, and the recorder is emptied between the parts.
int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  const int64_t up = fp.addUser({0, "13900000090", "UP 主", "customer"}).id;
  for (int i = 0; i < 1000; ++i) {
    const std::string vid = area_video::addVideo(fp, up, "视频 " + std::to_string(i + 1) + ":一碗面的十种做法", {65000});
    // Gives each card its own view count, from 1,000 for the first video to 137,863 for the last
    // (1000 + 999 * 137).
    fp.model<area_video::Model>().videos.at(vid).views = 1000 + i * 137;
  }
  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  Gtk::Window win;
  win.set_default_size(420, 900);
  win.get_style_context()->add_class("kv-window");
  video::VideoApi api(app.api());
  video::VideoFeedOpts o;
  // Pages are asked for by number, so the optional second argument is ignored. The lambda owns a
  // copy of api, and mutable lets it call recommend() on that copy.
  o.loader = [api](int64_t page, std::optional<std::string>) mutable { return api.recommend(page); };
  o.emptyText = "还没有视频";
  o.recommendActions = true;
  auto* view = Gtk::make_managed<video::VideoFeed>(app.pageContext(), api, o);
  win.add(*view);
  win.show_all();
  auto& state = view->state();

  frame_stats::Paints paints;
  paints.watch(*view);

  test_loop::runUntil([&] { return !state.loading() && !state.items().empty(); });
  std::vector<double> firstPage;
  for (int run = 0; run < 20; ++run) {
    // Taken before the refresh, so a sample spans the request, the reply and the paint.
    const auto t0 = Clock::now();
    detach(state.refresh());
    test_loop::runUntil([&] { return !state.loading() && !state.items().empty(); });
    firstPage.push_back(frame_stats::paintedSince(*view, paints, t0));
  }
  std::printf("cards: %zu, %d per row\n", state.items().size(), view->columns());
  print("reply to drawn cells (page of 20)", firstPage);

  // Drops the frames painted during the refreshes, which would otherwise count as scrolling
  // frames.
  paints.frames.clear();
  auto& list = view->list();
  const auto t0 = Clock::now();
  // Both conditions are needed: the list can stand at its current end while the next page is still
  // on its way, so the offset alone could stop the scroll early.
  const int frames = frame_stats::scrollThrough(
      list, [&] { return state.items().size() >= 1000 && list.scrollOffset() >= list.maxScrollOffset(); },
      std::chrono::seconds(180));
  std::printf("scrolled %zu cards in %d frames, %.0f ms\n", state.items().size(), frames, msSince(t0));
  print("frame (layout + paint) scrolling", paints.frames);
  return 0;
}
