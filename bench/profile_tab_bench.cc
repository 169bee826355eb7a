// The 我的 tab against the fake platform on loopback: from a bump of the sign-in counter
// to the fully drawn signed-in tab (median of 20), and the redraw of one applied step of
// the load (rebuild, layout and paint).
#include <gtkmm.h>

#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/profile/profile_view.h"
#include "app/session.h"
#include "area_orders.h"
#include "area_shops.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("测量用户");
  auto& shops = fp.model<area_shops::Model>();
  shops.merchants[101] = area_shops::makeMerchant(101, "川味小馆", 30.66, 104.06);
  shops.dishes[101] = {area_shops::makeDish(1011, 101, "宫保鸡丁", 1500)};
  for (const char* s : {"pending_payment", "paid", "completed", "paid"}) area_orders::addOrder(fp, user.id, 101, {{1011, 1}}, s);

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());
  Gtk::Window win;
  win.set_default_size(480, 900);
  ProfileArgs args{app.pageContext(), app.api(), [](const KvChannel&) {}, [](OrderFilter, std::optional<std::string>) {}};
  auto* view = Gtk::make_managed<ProfileView>(args);
  win.add(*view);
  win.show_all();
  test_loop::runUntil([&] { return view->state().appliedSteps() == 7; });
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 480, 900);
  frame_stats::drawFrame(win, surface);

  std::vector<double> tick;
  for (int run = 0; run < 20; ++run) {
    const auto t0 = frame_stats::Clock::now();
    session::bumpAuthTick();
    test_loop::runUntil([&] { return view->state().appliedSteps() == 7; });
    frame_stats::drawFrame(win, surface);
    tick.push_back(frame_stats::msSince(t0));
  }
  frame_stats::print("authTick to drawn signed-in tab", tick);

  // Each reply of a load as it is applied: its redraw, layout and paint, drawn at once.
  std::vector<double> step;
  for (int run = 0; run < 10; ++run) {
    session::bumpAuthTick();
    int seen = 0;
    while (seen < 7) {
      gtk_main_iteration_do(false);
      if (view->state().appliedSteps() > seen) {
        seen = view->state().appliedSteps();
        step.push_back(frame_stats::drawFrame(win, surface));
      }
    }
  }
  frame_stats::print("redraw per applied step", step);
  session::setRootApi(nullptr);
  return 0;
}
