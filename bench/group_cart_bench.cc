// The group cart screen over a cart of 20 members and 300 lines, against the fake
// platform on loopback: a read of the same cart (nothing to draw), a read with one
// member's line changed up to its drawn frame (50 of each), and the owner's merge of
// every line into checkout lines.
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/group_cart/group_cart_page.h"
#include "area_shops.h"
#include "fake_bench.h"
#include "fake_platform.h"
#include "kit_bench_page.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace {
using kit_bench::Clock;

void drain() {
  while (gtk_events_pending()) gtk_main_iteration_do(false);
}
}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [owner, token] = fp.signedInUser("发起人");
  auto& shops = fp.model<area_shops::Model>();
  shops.merchants[101] = area_shops::makeMerchant(101, "川味小馆", 30.66, 104.06);
  const nlohmann::json spicy = {{{"name", "辣度"}, {"required", true}, {"choices", {{{"name", "微辣"}}, {{"name", "特辣"}}}}}};
  for (int d = 0; d < 40; ++d)
    shops.dishes[101].push_back(area_shops::makeDish(2000 + d, 101, "菜品 " + std::to_string(d), 800 + d * 50,
                                                     {{"stock", 10000}, {"options", d % 4 == 0 ? spicy : nlohmann::json::array()}}));
  ApiClient api(fp.origin());
  api.testSession({.token = token, .userId = owner.id, .name = owner.name, .role = "customer"});
  const std::string code = test_loop::await(api.openGroupCart(101))["code"];

  // 20 members (the owner among them), 15 lines each: dishes, choice sets and notes mixed.
  std::vector<int64_t> members{owner.id};
  for (int i = 1; i < 20; ++i) members.push_back(fp.addUser(fake::User{0, "1390000" + std::to_string(1000 + i), "同伴" + std::to_string(i)}).id);
  for (size_t m = 0; m < members.size(); ++m)
    for (int k = 0; k < 15; ++k) {
      const int d = static_cast<int>((m * 7 + k) % 40);
      std::vector<std::string> choices;
      if (d % 4 == 0) choices = {k % 2 ? "微辣" : "特辣"};
      area_shops::setGroupLineAs(fp, code, members[m], 2000 + d, 1 + k % 3, choices, k % 5 == 0 ? "不要香菜" : "");
    }

  test_window::Window win(800, 1000);
  test_pages::Context ctx(api, win);
  auto* page = Gtk::make_managed<GroupCartPage>(ctx, models::Merchant::fromJson(ApiClient::Json(shops.merchants[101])), code);
  detach(win.nav.push(page));
  test_window::settle();
  test_loop::runUntil([&] { return page->state().cart().has_value(); });
  drain();

  // Frames painted by the window: a changed read ends at the first one after it.
  int painted = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(win.win.gobj()));
  g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &painted);
  // Each sample starts after a pause, as a poll does: the frame clock's pacing after the
  // previous frame is not the read's work.
  auto restFirst = [] { test_loop::settle(std::chrono::milliseconds(40)); };

  std::vector<double> same;
  int framesOfSame = 0;
  for (int i = 0; i < 50; ++i) {
    restFirst();
    const int before = painted;
    const auto t = Clock::now();
    test_loop::await(page->state().sync());
    drain();
    same.push_back(kit_bench::msSince(t));
    restFirst();
    framesOfSame += painted - before;
  }
  kit_bench::printPercentiles("read of the same cart, applied (20 × 15 lines)", same);
  std::printf("  frames drawn after those reads: %d   (before: every read ~188 ms p50, redrawn whole)\n", framesOfSame);
  // The same read without the screen: what the loopback and the decoding take of it.
  std::vector<double> transport;
  for (int i = 0; i < 50; ++i) {
    restFirst();
    const auto t = Clock::now();
    test_loop::await(api.getGroupCart(code));
    transport.push_back(kit_bench::msSince(t));
  }
  kit_bench::printPercentiles("  of which the read alone (loopback, decoding)", transport);
  // The screen's own share: the same reply handed to the page once it has arrived.
  std::vector<double> sameApplied;
  int framesApplied = 0;
  const ApiClient::Json shownCart = test_loop::await(api.getGroupCart(code));
  for (int i = 0; i < 50; ++i) {
    restFirst();
    ApiClient::Json reply = shownCart;
    const int before = painted;
    const auto t = Clock::now();
    page->state().take(std::move(reply));
    drain();
    sameApplied.push_back(kit_bench::msSince(t));
    restFirst();
    framesApplied += painted - before;
  }
  kit_bench::printPercentiles("  the same cart's reply applied, read excluded", sameApplied);
  std::printf("  frames drawn after those: %d\n", framesApplied);

  std::vector<double> changed;
  for (int i = 0; i < 50; ++i) {
    // Another member changes a line, so the read brings a new cart (after the rest: the
    // page's own 3 s poll may fall in it).
    restFirst();
    area_shops::setGroupLineAs(fp, code, members[1 + i % 19], 2001, 5 + i / 19);
    const int before = painted;
    const auto t = Clock::now();
    test_loop::await(page->state().sync());
    test_loop::runUntil([&] { return painted > before; });
    changed.push_back(kit_bench::msSince(t));
  }
  kit_bench::printPercentiles("read with one line changed, to drawn", changed);
  std::vector<double> changedApplied;
  for (int i = 0; i < 50; ++i) {
    restFirst();
    area_shops::setGroupLineAs(fp, code, members[1 + i % 19], 2002, 5 + i / 19);
    ApiClient::Json reply = test_loop::await(api.getGroupCart(code));
    const int before = painted;
    const auto t = Clock::now();
    page->state().take(std::move(reply));
    test_loop::runUntil([&] { return painted > before; });
    changedApplied.push_back(kit_bench::msSince(t));
  }
  kit_bench::printPercentiles("  its reply applied to drawn, read excluded", changedApplied);
  std::printf("  (before: ~188 ms p50 for the same read, the screen rebuilt whole)\n");

  std::vector<double> merge;
  const auto items = page->state()._items();
  size_t merged = 0;
  for (int i = 0; i < 200; ++i) {
    const auto t = Clock::now();
    merged = group_cart::mergeForCheckout(items, page->state().menu()).lines.size();
    merge.push_back(kit_bench::usSince(t));
  }
  kit_bench::printPercentiles("checkout merge (300 lines)", merge, "us");
  std::printf("  %zu lines → %zu checkout lines\n", items.size(), merged);
  return 0;
}
