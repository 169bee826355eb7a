// The feed's tests: the platform fixture with the app-wide services fresh, a filled
// geolocation, shops made in the test, the URL plugin faked, and a window in the brand
// theme for the screens.
#pragma once

#include <gtkmm.h>
#include <kvembed/channel.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/start/locate.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

// A device whose position the test sets; none: the fix fails.
class TestGeolocation : public locate::Geolocation {
 public:
  std::optional<locate::Position> fix;
  std::optional<locate::Position> lastKnown;
  int fixes = 0, lastKnownAsked = 0;
  Task<bool> serviceEnabled() override { co_return true; }
  Task<locate::LocationPermission> checkPermission() override { co_return locate::LocationPermission::whileInUse; }
  Task<locate::LocationPermission> requestPermission() override { co_return locate::LocationPermission::whileInUse; }
  Task<locate::Position> currentPosition(locate::LocationSettings) override;
  Task<std::optional<locate::Position>> lastKnownPosition() override;
};

class FeedTest : public PlatformTest {
 protected:
  FeedTest();
  ~FeedTest() override;

  // `n` food shops around (lat, lng), ids from `firstId`, with `extra` keys.
  void addShops(int n, double lat, double lng, const nlohmann::json& extra = nlohmann::json::object(),
                int64_t firstId = 1);
  // The raw queries of the requests to `path`, in order.
  std::vector<std::string> queries(const std::string& path) const;
  // Runs the loop until `done` (fails the test on time-out).
  void waitFor(const std::function<bool()>& done);

  kvembed::Messenger plugins;
  std::vector<std::string> opened;  // URLs the URL plugin opened
  TestGeolocation geo;
};

class FeedWindowTest : public FeedTest {
 protected:
  FeedWindowTest();
  ~FeedWindowTest() override;
  void openWindow(int width = 1280, int height = 720);
  void shot(const std::string& name);

  std::unique_ptr<test_window::Window> win;

 private:
  std::unique_ptr<test_window::Animations> animations_;
};

namespace feed_ui {
using widget_texts::ofClass;
using widget_texts::shows;
using widget_texts::texts;
// Clicks the first shown button below `root` whose text (or a label inside) is `text`.
bool press(Gtk::Widget& root, const std::string& text);
void settle(int ms = 80);
}  // namespace feed_ui
