// The shop page against the fake platform on loopback, in a 1280 × 720 window: a shop of
// 500 dishes in 30 categories from opening to the drawn menu and from a category tap to
// its drawn dishes (medians of 20), the frame time while scrolling its largest category,
// the work of one cart change with 200 lines in the cart, and the frame time while
// scrolling 1,000 reviews, with the frames that follow a page of them arriving. A tap's
// sample starts after a pause, as a user's does: the frame clock's pacing after the
// previous frame is not the tap's work.
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/destinations.h"
#include "app/shop/menu_page.h"
#include "app/shop/reviews_page.h"
#include "area_shops.h"
#include "fake_bench.h"
#include "fake_platform.h"
#include "kit_bench_page.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_context.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {
using kit_bench::Clock;
using kit_bench::msSince;

void restFirst() { test_loop::settle(std::chrono::milliseconds(40)); }

// Frame times (layout to the end of paint) of the window's frame clock.
struct Paints {
  Clock::time_point layoutStart;
  std::vector<double> frames;
  std::vector<Clock::time_point> ends;  // of each frame in `frames`
  int count = 0;
  void clear() {
    frames.clear();
    ends.clear();
  }
  void watch(Gtk::Window& win) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(win.gobj()));
    g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](Paints* p) { p->layoutStart = Clock::now(); }), this);
    g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Paints* p) {
                               p->frames.push_back(msSince(p->layoutStart));
                               p->ends.push_back(Clock::now());
                               ++p->count;
                             }), this);
  }
  // Waits for the next painted frame of `w`.
  void next(Gtk::Widget& w) {
    const int before = count;
    w.queue_draw();
    test_loop::runUntil([&] { return count > before; });
  }
};

// Scrolls `list` to its end, 60 px a frame; returns the frames' times.
std::vector<double> scrollThrough(Paints& paints, lazy_list::LazyList& list) {
  paints.clear();
  list.scrollToOffset(0);
  auto id = list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    list.scrollBy(60);
    return true;
  });
  test_loop::runUntil([&] { return list.scrollOffset() >= list.maxScrollOffset() && paints.frames.size() > 10; },
                      std::chrono::seconds(120));
  list.remove_tick_callback(id);
  return paints.frames;
}
}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto& m = fp.model<area_shops::Model>();
  constexpr int64_t kShop = 101;
  m.merchants[kShop] = area_shops::makeMerchant(kShop, "川味小馆", 30.66, 104.06);
  // 30 categories; the first holds 62 dishes, the rest 15 or 16: 500 in all.
  for (int i = 0; i < 500; ++i) {
    const int cat = i < 62 ? 0 : 1 + (i - 62) % 29;
    m.dishes[kShop].push_back(area_shops::makeDish(10000 + i, kShop, "菜品 " + std::to_string(i), 1200 + i,
                                                   {{"category", "分类 " + std::to_string(cat)}, {"stock", 999}}));
  }
  // Newest first, newer reviews holding higher ids: the server pages on "before" an id.
  for (int i = 0; i < 1000; ++i)
    m.shopReviews[kShop].push_back({{"id", 51000 - i},
                                    {"merchant_rating", 1 + i % 5},
                                    {"comment", "第 " + std::to_string(i) + " 条评价:味道不错,送得也快,包装完好。"},
                                    {"image_urls", nlohmann::json::array()},
                                    {"tags", {"味道好", "分量足"}},
                                    {"customer_name", "匿名用户"},
                                    {"created_at", fake::stamp(-60 - i)}});
  auto [user, token] = fp.signedInUser();
  ApiClient api(fp.origin());
  api.testSession({.token = token, .userId = user.id, .name = user.name, .role = "customer"});
  Task<models::Merchant> shopCall = api.merchantDetail(kShop);
  const models::Merchant shop = test_loop::await(std::move(shopCall));

  Gtk::Window win;
  win.set_default_size(1280, 720);
  win.get_style_context()->add_class("kv-window");
  win.show_all();
  Paints paints;
  paints.watch(win);

  // The page on the app's roots with the installed table, as the app opens it.
  Destinations table = destinations::installed();
  const PageContext::Roots roots{navigator::root(), overlay::root()};
  const PageContext ctx(api, prefs::instance(), table, roots, roots);

  // Opening: from building the page to the frame with the menu drawn.
  std::vector<double> open;
  MenuPage* page = nullptr;
  for (int run = 0; run < 20; ++run) {
    if (page != nullptr) win.remove();
    const auto t0 = Clock::now();
    page = Gtk::make_managed<MenuPage>(ctx, shop);
    win.add(*page);
    page->show_all();
    test_loop::runUntil([&] { return page->dishList() != nullptr && !page->state().dishes().empty(); });
    paints.next(*page);
    open.push_back(msSince(t0));
  }
  std::printf("dishes: %zu in %zu categories\n", page->state().dishes().size(), page->state().categories().size());
  kit_bench::printPercentiles("open to drawn menu (500 dishes, 30 categories)", open);

  // A category tap: its dishes drawn.
  std::vector<double> switches;
  const auto cats = page->state().categories();
  for (int run = 0; run < 20; ++run) {
    const auto& name = cats[size_t(run + 1) % cats.size()];
    restFirst();
    const auto t0 = Clock::now();
    page->state().selectCategory(name);
    paints.next(*page);
    switches.push_back(msSince(t0));
  }
  kit_bench::printPercentiles("category tap to drawn dishes", switches);
  std::printf("  (before: 29.4 ms p50, the header, the rail and the rows rebuilt)\n");

  page->state().selectCategory(cats[0]);
  paints.next(*page);
  kit_bench::printPercentiles("frame scrolling the largest category (62)", scrollThrough(paints, *page->dishList()));

  // 200 lines in the cart, then one change: the work up to its drawn frame.
  for (int i = 0; i < 200; ++i) page->state().addPick(page->state().dishes()[size_t(i)], {}, 1);
  paints.next(*page);
  std::vector<double> cart;
  for (int run = 0; run < 20; ++run) {
    restFirst();
    const auto t0 = Clock::now();
    page->state().changeLine(size_t(run), run % 2 == 0 ? 1 : -1);
    paints.next(*page);
    cart.push_back(msSince(t0));
  }
  kit_bench::printPercentiles("one cart change with 200 lines, to drawn", cart);
  std::printf("  (before: 25.2 ms p50, the header, the rail and the rows in view rebuilt)\n");
  page->state().clearCart();

  win.remove();
  auto* reviews = Gtk::make_managed<ReviewsList>(api, kShop);
  win.add(*reviews);
  reviews->show_all();
  test_loop::runUntil([&] { return reviews->list() != nullptr && reviews->list()->maxScrollOffset() > 0; });
  // The list loads pages of 20 as it nears its end; run through all 1,000. A page taken
  // marks the frame after it, and the time from taking it to that frame's end.
  paints.clear();
  auto& list = *reviews->list();
  size_t shownItems = reviews->state().items().size();
  std::optional<Clock::time_point> arrived;
  std::vector<size_t> afterPage;
  std::vector<double> arrivalToPaint;
  sigc::connection pages = reviews->state().changed.connect([&] {
    if (reviews->state().items().size() > shownItems) {
      shownItems = reviews->state().items().size();
      arrived = Clock::now();
    }
  });
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(win.gobj()));
  struct Marks {
    std::optional<Clock::time_point>* arrived;
    std::vector<size_t>* afterPage;
    std::vector<double>* arrivalToPaint;
    Paints* paints;
  } marks{&arrived, &afterPage, &arrivalToPaint, &paints};
  const gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Marks* m) {
                                                    if (!*m->arrived) return;
                                                    m->afterPage->push_back(m->paints->frames.size() - 1);
                                                    m->arrivalToPaint->push_back(msSince(**m->arrived));
                                                    m->arrived->reset();
                                                  }), &marks);
  auto id = list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    list.scrollBy(60);
    return true;
  });
  const auto t0 = Clock::now();
  test_loop::runUntil([&] { return list.rowCount() >= 1000 && list.scrollOffset() >= list.maxScrollOffset(); },
                      std::chrono::seconds(180));
  list.remove_tick_callback(id);
  g_signal_handler_disconnect(clock, painted);
  pages.disconnect();
  std::printf("scrolled %zu reviews in %.0f ms\n", list.rowCount(), msSince(t0));
  kit_bench::printPercentiles("frame scrolling 1,000 reviews", paints.frames);
  std::vector<double> pageFrames, pageGaps, gaps;
  for (size_t i : afterPage) {
    pageFrames.push_back(paints.frames.at(i));
    if (i > 0) pageGaps.push_back(std::chrono::duration<double, std::milli>(paints.ends[i] - paints.ends[i - 1]).count());
  }
  for (size_t i = 1; i < paints.ends.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(paints.ends[i] - paints.ends[i - 1]).count());
  kit_bench::printPercentiles("time between two frames while scrolling", gaps);
  if (!pageFrames.empty()) {
    kit_bench::printPercentiles("frame right after a reviews page arrived", pageFrames);
    kit_bench::printPercentiles("  its time since the frame before", pageGaps);
    kit_bench::printPercentiles("a reviews page taken, to its frame painted", arrivalToPaint);
    std::printf("  (before: worst frame 21.9 ms when a page arrived)\n");
  }
  return 0;
}
