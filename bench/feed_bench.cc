// The merchant feed against the fake platform on loopback: from asking for a first page
// of 50 to the frame that shows its cards (median of 20), then the frame time while
// scrolling through 1,000 cards, pages loading as the last card is built.
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/feed/feed_view.h"
#include "area_shops.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "fake_platform.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

using frame_stats::Clock;
using frame_stats::msSince;
using frame_stats::print;

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto& m = fp.model<area_shops::Model>();
  for (int i = 0; i < 1000; ++i) {
    nlohmann::json extra = {{"promo_rules", {{{"threshold_cents", 3000}, {"off_cents", 500}}}}, {"food_seal", i % 2 == 0}};
    m.merchants[i + 1] = area_shops::makeMerchant(i + 1, "商家 " + std::to_string(i + 1), 30.6612 + i * 0.00003, 104.0823, extra);
  }
  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  ApiClient& api = app.api();
  Gtk::Window win;
  win.set_default_size(420, 900);
  win.get_style_context()->add_class("kv-window");
  auto state = std::make_shared<feed::FeedState>(api, prefs::instance(), "food", std::nullopt);
  auto* view = Gtk::make_managed<feed::MerchantListView>(state, app.pageContext());
  win.add(*view);
  win.show_all();

  frame_stats::Paints paints;
  paints.watch(*view);

  // First pages: from the request to the first painted frame with its cards.
  std::vector<double> firstPage;
  state->start();
  test_loop::runUntil([&] { return state->hasResult() && !state->reloading(); });
  for (int run = 0; run < 20; ++run) {
    const auto t0 = Clock::now();
    state->reload();
    test_loop::runUntil([&] { return !state->reloading(); });
    firstPage.push_back(frame_stats::paintedSince(*view, paints, t0));
  }
  std::printf("cards: %zu\n", state->count());
  print("reply to drawn cards (page of 50)", firstPage);

  // Scrolling through 1,000 cards, a frame tick each step.
  paints.frames.clear();
  auto& list = view->list();
  const auto t0 = Clock::now();
  const int frames = frame_stats::scrollThrough(
      list, [&] { return state->count() >= 1000 && list.scrollOffset() >= list.maxScrollOffset(); },
      std::chrono::seconds(120));
  std::printf("scrolled %zu cards in %d frames, %.0f ms\n", state->count(), frames, msSince(t0));
  print("frame (layout + paint) scrolling", paints.frames);
  return 0;
}
