// Video search against the fake platform on loopback: from the first page's reply reaching
// the results to the frame that shows its rows (median and 95th percentile of 20 terms;
// the target is 50 ms).
#include <gtkmm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/session.h"
#include "app/video/pages/video_search_page.h"
#include "app/video/pages/video_search_state.h"
#include "area_video.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"
#include "support/window.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("看客");
  const int64_t up = fp.addUser({0, "13900000078", "慢慢做饭", "customer"}).id;
  constexpr int kTerms = 20;
  for (int t = 0; t < kTerms; ++t)
    for (int i = 0; i < 20; ++i)
      area_video::addVideo(fp, up, "家常菜" + std::to_string(t) + " 第 " + std::to_string(i + 1) + " 期", {300000});

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());
  Gtk::Window win;
  win.set_default_size(1000, 720);
  auto* page = Gtk::make_managed<video::VideoSearchPage>(app.pageContext());
  win.add(*page);
  win.show_all();
  test_loop::settle(std::chrono::milliseconds(300));

  frame_stats::Paints paints;
  paints.watch(*page);
  std::vector<double> drawn;
  for (int t = 0; t < kTerms; ++t) {
    video::_Results* old = page->results();
    page->submit("家常菜" + std::to_string(t));
    // The results view comes with the page's next redraw, and asks for its first page.
    test_loop::runUntil([&] { return page->results() && page->results() != old; }, std::chrono::seconds(10));
    auto* results = page->results();
    if (!results || results == old || !results->state().items().empty()) return 1;
    frame_stats::Clock::time_point replied{};
    sigc::connection conn = results->state().changed.connect([&] {
      if (replied == frame_stats::Clock::time_point{} && !results->state().items().empty())
        replied = frame_stats::Clock::now();
    });
    test_loop::runUntil([&] { return replied != frame_stats::Clock::time_point{}; }, std::chrono::seconds(10));
    conn.disconnect();
    if (replied == frame_stats::Clock::time_point{}) return 1;
    // The first frame painted with a row on screen.
    const int before = paints.count;
    test_loop::runUntil([&] {
      if (paints.count == before) return false;
      Gtk::Widget* row = test_window::findClass(results->list(), "video-search-row");
      return row && row->get_mapped();
    }, std::chrono::seconds(10));
    drawn.push_back(frame_stats::msSince(replied));
    test_loop::settle(std::chrono::milliseconds(100));
  }
  frame_stats::print("search reply to drawn results", drawn);
  std::printf("target: p50 <= 50 ms\n");
  session::setRootApi(nullptr);
  return 0;
}
