// Stays and the rider map against the fake platform on loopback: 200 hotels from the
// search reply to the drawn list (median of 20), and the cost of one rider-map frame
// during a glide (the points handed to the map, then layout and paint).
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/stays/delivery_map_page.h"
#include "app/stays/hotel_pages.h"
#include "area_auth.h"
#include "area_orders.h"
#include "area_stays_vouchers.h"
#include "fake_platform.h"
#include "runtime/lifecycle.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {
using Clock = std::chrono::steady_clock;
double usSince(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// Takes the samples by value, so the sort leaves the caller's order alone. It needs at least one
// sample, since it indexes and calls back(). With 20 samples p50 is v[10], the 11th smallest, and
// p95 is v[19], the same as the max.
void print(const char* what, std::vector<double> v, const char* unit, double scale) {
  std::sort(v.begin(), v.end());
  std::printf("%-40s p50 %.1f %s  p95 %.1f  max %.1f  (%zu samples)\n", what, v[v.size() / 2] * scale, unit,
              v[v.size() * 95 / 100] * scale, v.back() * scale, v.size());
}

// The count only grows while frames may be cleared between measurements, so code waiting for a
// paint compares counts, not the vector's size.
struct Paints {
  Clock::time_point layoutStart;
  std::vector<double> frames;  // µs
  int count = 0;
};

// The widget must already sit in a shown window, or there is no frame clock to connect to. The
// handlers are never disconnected and hold a plain pointer, so p must live as long as frames are
// painted. The clock belongs to the whole window: each of its frames is counted, whichever widget
// caused it.
void watch(Gtk::Widget& w, Paints& p) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(w.gobj());
  g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](Paints* p) { p->layoutStart = Clock::now(); }), &p);
  g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Paints* p) {
                             p->frames.push_back(usSince(p->layoutStart));
                             ++p->count;
                           }), &p);
}
}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  navigator::gtkmmReady("");
  kv_style::installTheme();
  lifecycle::state().set(lifecycle::State::resumed);
  TempDir dir;
  // Set before prefs::instance() is handed to the app below, so the run works on a store in the
  // temporary directory.
  prefs::useStoreAt(dir.path() + "/prefs.sqlite");
  fake::FakePlatform fp;
  fp.seedFirst("stays");
  auto& stays = fp.model<area_stays_vouchers::Model>();
  const nlohmann::json seedHotel = stays.hotels.begin()->second;
  for (int i = 0; i < 200; ++i) {
    nlohmann::json h = seedHotel;
    h["id"] = 1000 + i;
    h["name"] = "基准酒店 " + std::to_string(i + 1);
    // Latitudes run from 30.60 to 30.6995 (199 × 0.0005), so no two copies share a place.
    h["lat"] = 30.60 + i * 0.0005;
    stays.hotels[1000 + i] = h;
  }
  const int64_t demo = area_auth::demoUser(fp);  // the seed's orders are the demo user's
  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  ApiClient& api = app.api();
  const PageContext ctx = app.pageContext();
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});

  Gtk::Window win;
  win.set_default_size(480, 900);
  win.get_style_context()->add_class("kv-window");
  auto* list = Gtk::make_managed<HotelListPage>(ctx, 30.65, 104.07);
  win.add(*list);
  win.show_all();
  Paints paints;
  watch(*list, paints);
  test_loop::runUntil([&] { return !list->state().loading(); });
  std::vector<double> drawn;
  for (int run = 0; run < 20; ++run) {
    const auto t0 = Clock::now();
    detach(list->state().search());
    test_loop::runUntil([&] { return !list->state().loading(); });
    // Read only once loading has ended: a frame painted during the wait can't pass for the one
    // that ends the sample.
    const int painted = paints.count;
    test_loop::runUntil([&] { return paints.count > painted; });
    drawn.push_back(usSince(t0));
  }
  std::printf("hotels: %zu\n", list->state().hotels().size());
  print("reply to drawn list (200 hotels)", drawn, "ms", 1e-3);
  win.remove();

  // The rider map: a glide of 2 s, one frame of the page per frame of the clock.
  auto& orders = fp.model<area_orders::Model>();
  std::string no;
  // The loop doesn't stop at a match, so the last picked-up order wins; the seed has to hold one,
  // or the number stays empty.
  for (const auto& [n, o] : orders.orders)
    if (o["status"] == "picked_up") no = n;
  const models::Order order = test_loop::await(api.getOrder(no));
  orders.riderPositions[no] = {{"lat", 30.65}, {"lng", 104.07}};
  auto* map = Gtk::make_managed<DeliveryMapPage>(ctx, order);
  win.add(*map);
  win.show_all();
  test_loop::runUntil([&] { return map->state().animatedPos().has_value(); });
  Paints mapPaints;
  watch(*map, mapPaints);
  std::vector<double> frameCalls;
  for (int glide = 0; glide < 3; ++glide) {
    orders.riderPositions[no] = {{"lat", 30.65 + 0.01 * (glide + 1)}, {"lng", 104.07}};
    detach(map->state().poll());
    // Without this wait the loop below could find no glide running and end at once, with no frames
    // measured.
    test_loop::runUntil([&] { return map->state().gliding(); });
    // Drops the frames painted while waiting for the glide, along with those of an earlier one.
    mapPaints.frames.clear();
    // Tick callbacks run in the clock's update phase, before layout, so this time is not part of
    // the layout and paint figure.
    const guint tick = map->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
      const auto t0 = Clock::now();
      map->frame();
      frameCalls.push_back(usSince(t0));
      return true;
    });
    test_loop::runUntil([&] { return !map->state().gliding(); }, std::chrono::seconds(5));
    // Left in place, it would call frame() a second time per tick in the next glide.
    map->remove_tick_callback(tick);
  }
  print("rider map: points to the map per frame", frameCalls, "us", 1);
  print("rider map: layout + paint per frame", mapPaints.frames, "us", 1);
  return 0;
}
