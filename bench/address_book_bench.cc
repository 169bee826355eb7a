// The address book against the fake platform on loopback: 200 addresses with a last
// known position, from the reply to the drawn list (median of 20), and the ordering alone.
#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/profile/address_pages.h"
#include "area_auth.h"
#include "area_places.h"
#include "fake_bench.h"
#include "kit_bench_page.h"
#include "shared/client/api_client.h"
#include "shared/start/locate.h"
#include "support/main_loop.h"

namespace {

using kit_bench::Clock;

// The platform's last known fix: 春熙路.
class Here : public locate::Geolocation {
 public:
  // Location service and permission both answer yes at once, so loading the book never waits on a
  // prompt.
  Task<bool> serviceEnabled() override { co_return true; }
  Task<locate::LocationPermission> checkPermission() override { co_return locate::LocationPermission::whileInUse; }
  Task<locate::LocationPermission> requestPermission() override { co_return locate::LocationPermission::whileInUse; }
  // The current fix and the last known one are the same point, and main passes that point again
  // when it times the ordering alone, so both measurements sort by the same distances.
  Task<locate::Position> currentPosition(locate::LocationSettings) override { co_return locate::Position{30.6573, 104.0815}; }
  Task<std::optional<locate::Position>> lastKnownPosition() override { co_return locate::Position{30.6573, 104.0815}; }
};

// Painted frames so far, raised by the frame clock's handler in main and compared with an earlier
// reading to tell that a new frame was drawn.
struct Paints {
  int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup s(argc, argv);
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  Here here;
  // Installed before the page exists, so its first load already finds this position.
  locate::setGeolocationForTests(&here);
  const int64_t demo = area_auth::demoUser(s.fp);
  auto& places = s.fp.model<area_places::Model>();
  for (int i = 0; i < 200; ++i) {
    const int64_t id = 1000 + i;
    // 37 and 53 share no factor with 200, so each multiplier visits all 200 steps once and no two
    // addresses share a latitude or a longitude. For i = 1 the steps are 37 and 53, giving 30.6185
    // and 104.0659. Neighbouring ids therefore lie apart, and the order by distance is not the
    // order of insertion. Only id 1150 is the default.
    places.addresses[id] = {{"id", id}, {"user_id", demo}, {"contact_name", "基准"}, {"contact_phone", "13800138000"},
                            {"address", "成都市锦江区基准路 " + std::to_string(i + 1) + " 号"}, {"detail", "1 单元"},
                            {"lat", 30.60 + (i * 37 % 200) * 0.0005}, {"lng", 104.05 + (i * 53 % 200) * 0.0003},
                            {"is_default", i == 150}, {"tag", i % 3 == 0 ? "家" : ""}};
  }
  AppContext app(std::make_unique<ApiClient>(s.fp.origin()), prefs::instance());
  app.api().testSession({.token = s.fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
  const PageContext ctx = app.pageContext();

  Gtk::Window win;
  win.set_default_size(480, 900);
  win.get_style_context()->add_class("kv-window");
  auto* book = Gtk::make_managed<AddressBookPage>(ctx, true);
  win.add(*book);
  win.show_all();
  Paints paints;
  // A widget has a frame clock only once it is realized, so this has to follow show_all().
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(book->gobj()));
  g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Paints* p) { ++p->count; }), &paints);
  int loads = 0;
  book->state()->changed.connect([&loads] { ++loads; });
  // The first load finishes here, outside the samples.
  test_loop::runUntil([&] { return book->state()->loaded(); });
  std::vector<double> drawn;
  for (int run = 0; run < 20; ++run) {
    // Read before load() starts, so a change signalled at any moment after that ends the wait
    // below.
    const int before = loads;
    const auto t0 = Clock::now();
    detach(book->state()->load());
    test_loop::runUntil([&] { return loads > before; });
    // Read only after the change has arrived, so a frame painted earlier, with the old list,
    // cannot end the sample.
    const int painted = paints.count;
    test_loop::runUntil([&] { return paints.count > painted; });
    drawn.push_back(kit_bench::msSince(t0));
  }
  std::printf("addresses: %zu, nearest %lld\n", book->state()->addresses().size(),
              static_cast<long long>(book->state()->nearestId().value_or(0)));
  kit_bench::printPercentiles("address book: reply to drawn list (200)", drawn, "ms");

  const std::vector<models::Address> list = book->state()->addresses();
  std::vector<double> sorting;
  for (int run = 0; run < 200; ++run) {
    const auto t0 = Clock::now();
    // Microseconds here against milliseconds above: this covers the sort alone, with no request,
    // widgets or painting.
    const address_pages::SortedBook sorted = address_pages::sortAddressBook(list, 30.6573, 104.0815);
    sorting.push_back(kit_bench::usSince(t0));
    // Every address has coordinates, so a missing nearest one means the sort did not do its work
    // and the run ends with a failure code.
    if (!sorted.nearestId) return 1;
  }
  kit_bench::printPercentiles("sortAddressBook alone (200)", sorting, "us");
  win.remove();
  // The global pointer refers to a local of main, so it is cleared before that object goes away.
  locate::setGeolocationForTests(nullptr);
  return 0;
}
