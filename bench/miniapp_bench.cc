// Mini-apps against the fake platform on loopback: the panel's 320 ms slide with 40 icons
// (every frame of it: median, worst, how many over 16 ms), and 100 catalogue rows from
// the reply to the drawn page (goal: at most 100 ms).
#include <gtkmm.h>

#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/miniapp/mini_apps_panel.h"
#include "app/miniapp/miniapp_pages.h"
#include "app/session.h"
#include "area_mini_apps.h"
#include "area_miniapps_service.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"
#include "support/window.h"

namespace {

// "kv" and 16 zero-padded hex digits make 18 characters, and the array's 19th holds the
// terminator: 10 becomes kv000000000000000a.
std::string idOf(int i) {
  char id[19];
  std::snprintf(id, sizeof id, "kv%016x", i);
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("测量用户");
  auto& m = fp.model<area_miniapps_service::Model>();
  std::vector<models::MiniAppCard> opener;
  for (int i = 0; i < 100; ++i) {
    const std::string id = idOf(i);
    m.miniApps[id] = area_mini_apps::app(id, "小程序" + std::to_string(i), i % 2 ? "应" : "", i % 5 ? "app" : "game");
    // The three ranges don't overlap, so the panel gets 8 + 24 + 8 = 40 different apps. The usage
    // counts fall from 10 for app 0 to 3 for app 7, which gives the recent ones distinct values.
    if (i < 8) m.miniAppData[user.id][id] = {{"appid", id}, {"usage", {{"keys", 10 - i}}}};
    if (i >= 8 && i < 32) m.miniAppStars[user.id].insert(id);
    if (i >= 32 && i < 40) opener.push_back(models::MiniAppCard::fromJson(m.miniApps[id]));
  }

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  // The pointer refers to the client held by app, so it is cleared at the end of main while app
  // still exists.
  session::setRootApi(&app.api());
  test_window::Window win(720, 720);
  const PageContext ctx = app.pageContextOn(win.nav, win.host);
  detach(win.nav.push(test_window::page("首页")));
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 720, 720);
  // One frame is drawn before measuring, so the window's first drawing doesn't count towards the
  // slide.
  frame_stats::drawFrame(win.win, surface);

  // The slide: 8 recent, 24 starred (expanded after the first run) and the opener's 8.
  std::vector<double> frames;
  for (int run = 0; run < 5; ++run) {
    detach(mini_apps_panel::showMiniAppsPanel(ctx, opener));
    while (win.nav.transitioning()) frames.push_back(frame_stats::drawFrame(win.win, surface));
    // The condition never holds, so the loop simply runs for the 400 ms limit before the panel is
    // looked up.
    test_loop::runUntil([] { return false; }, std::chrono::milliseconds(400));
    if (auto* panel = dynamic_cast<mini_apps_panel::PanelPage*>(win.nav.currentPage())) {
      // Toggled in the first run alone, as a second toggle would undo it. The closing slide below
      // is drawn to its end but not recorded.
      if (run == 0) panel->state().toggleStarred();
      panel->state().close();
    }
    while (win.nav.transitioning()) frame_stats::drawFrame(win.win, surface);
  }
  frame_stats::print("panel slide, per frame", frames);
  int over = 0;
  // The comparison is strict: a frame of exactly 16 ms is not over.
  for (double f : frames) over += f > 16 ? 1 : 0;
  std::printf("%-34s %d of %zu\n", "panel frames over 16 ms", over, frames.size());

  // 100 rows: from the reply's arrival to the drawn page.
  std::vector<double> rows;
  for (int run = 0; run < 10; ++run) {
    auto* page = Gtk::make_managed<MiniAppCatalogPage>(ctx);
    detach(win.nav.push(page));
    // The page's first load is waited for and drawn untimed. The sample comes from the second
    // load() below, on a page that already shows rows.
    test_loop::runUntil([&] { return page->state().body() == miniapp::CatalogState::Body::rows; });
    frame_stats::drawFrame(win.win, surface);
    frame_stats::Clock::time_point replied;
    // Notifications sent while loading are skipped, so the clock starts when the state reports the
    // load finished. The handler writes to a local of this run, hence the disconnect before the
    // page is popped.
    sigc::connection conn = page->state().changed.connect([&] {
      if (!page->state().loading()) replied = frame_stats::Clock::now();
    });
    detach(page->state().load());
    test_loop::runUntil([&] { return !page->state().loading(); });
    frame_stats::drawFrame(win.win, surface);
    rows.push_back(frame_stats::msSince(replied));
    conn.disconnect();
    win.nav.pop();
    // Waiting out the pop keeps its transition from running into the next run's push.
    test_loop::runUntil([&] { return !win.nav.transitioning(); });
  }
  frame_stats::print("100 catalogue rows, reply to drawn", rows);
  session::setRootApi(nullptr);
  return 0;
}
