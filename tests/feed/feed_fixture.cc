/*
 * Sets up the ground the feed tests stand on and cleans it again. FeedTest resets the process-wide
 * services before and after a test, since state left there would leak into the next one, and
 * routes plugin calls to its own messenger. Tests fill the fake platform with shops and read back
 * the queries that arrived. FeedWindowTest opens a window under a forced theme, and the feed_ui
 * helpers press its buttons and let it settle.
 */
#include <gtest/gtest.h>

#include "shared/start/channel_config.h"
#include "area_shops.h"
#include "feed_support.h"
#include "runtime/channel.h"
#include "runtime/theme_css.h"
#include "support/url_recorder.h"
#include "shared/kit/kv_style.h"
#include "shared/start/analytics.h"
#include "shared/start/remote_copy.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/pointer.h"

namespace {
void freshServices() {
  RemoteCopy::resetForTests();
  Analytics::instance().resetForTests();
  ChannelConfig::resetForTests();
  locate::setGeolocationForTests(nullptr);
}
}  // namespace

Task<locate::Position> TestGeolocation::currentPosition(locate::LocationSettings) {
  // Counted before the failure, so a test sees failed attempts too. As a coroutine it hands the
  // error to whoever awaits the task.
  ++fixes;
  if (!fix) throw locate::LocationError("no fix");
  co_return *fix;
}

Task<std::optional<locate::Position>> TestGeolocation::lastKnownPosition() {
  ++lastKnownAsked;
  co_return lastKnown;
}

FeedTest::FeedTest() {
  freshServices();
  channel::setMessenger(&plugins);
  url_recorder::install(plugins, opened);
}

FeedTest::~FeedTest() {
  channel::setMessenger(nullptr);
  freshServices();
}

void FeedTest::addShops(int n, double lat, double lng, const nlohmann::json& extra, int64_t firstId) {
  auto& m = fp.model<area_shops::Model>();
  for (int i = 0; i < n; ++i) {
    const int64_t id = firstId + i;
    // 1e-5 degrees of latitude is about 1.1 m, so the shops lie in a line and sorting by distance
    // from (lat, lng) gives them in id order.
    m.merchants[id] = area_shops::makeMerchant(id, "店" + std::to_string(id), lat + i * 1e-5, lng, extra);
  }
}

std::vector<std::string> FeedTest::queries(const std::string& path) const {
  std::vector<std::string> out;
  for (const auto& r : fp.requests())
    if (r.path == path) out.push_back(r.rawQuery);
  return out;
}

// An ASSERT here leaves this helper, not the test that called it; the failure is recorded and the
// test goes on.
void FeedTest::waitFor(const std::function<bool()>& done) { ASSERT_TRUE(test_loop::runUntil(done)); }

FeedWindowTest::FeedWindowTest() {
  Gtk::Main::init_gtkmm_internals();
  animations_ = std::make_unique<test_window::Animations>(false);
  kv_style::installTheme();
  theme_css::force(false);
}

FeedWindowTest::~FeedWindowTest() {
  // The window goes first, while the animation setting it was opened under still holds.
  win.reset();
  animations_.reset();
}

void FeedWindowTest::openWindow(int width, int height) {
  win = std::make_unique<test_window::Window>(app.overlay(), app.navigator(), width, height);
  win->win.get_style_context()->add_class("kv-window");
  test_window::settle();
}

void FeedWindowTest::shot(const std::string& name) {
  feed_ui::settle(150);
  test_window::screenshot(win->win, "feed_" + name);
}

namespace feed_ui {

bool press(Gtk::Widget& root, const std::string& text) {
  Gtk::Button* found = nullptr;
  for (auto* w : widget_texts::shown(root)) {
    auto* b = dynamic_cast<Gtk::Button*>(w);
    if (b && (widget_texts::shows(*b, text) || b->get_label() == text)) {
      found = b;
      break;
    }
  }
  if (!found) return false;
  pointer::reveal(*found);
  const bool pressed = pointer::press(*found);
  settle();
  return pressed;
}

void settle(int ms) {
  // Settled on both sides of the wait: what timers change in those ms may need another layout
  // pass.
  test_window::settle();
  test_loop::settle(std::chrono::milliseconds(ms));
  test_window::settle();
}

}  // namespace feed_ui
