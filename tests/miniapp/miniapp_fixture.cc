/*
 * Connects each test to an in-process messenger, so that addresses the app opens land in a list.
 * The destructor clears snackbars, closes open layers and lets the loop settle while that
 * messenger is still set. It is detached last, because it is a member about to be destroyed.
 */
#include "miniapp_fixture.h"

#include "runtime/channel.h"
#include "shared/client/api_config.h"
#include "support/main_loop.h"
#include "support/url_recorder.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace miniapp_test {

// Fixed before anything reads it, for every test of the program.
[[maybe_unused]] static const bool webOriginSet = api_config::setWebOriginForTests(kWeb);

MiniAppTest::MiniAppTest(int width, int height) : PageWindowTest(width, height) {
  channel::setMessenger(&plugins);
  url_recorder::install(plugins, opened);
}

MiniAppTest::~MiniAppTest() {
  win.host.clearSnackbars();
  while (win.host.closeTop()) {
  }
  test_window::settle();
  channel::setMessenger(nullptr);
}

// An appid added twice replaces the earlier record.
json& MiniAppTest::addApp(const std::string& appid, const std::string& name, const std::string& icon,
                          const std::string& kind, const std::string& category) {
  return model().miniApps[appid] = area_mini_apps::app(appid, name, icon, kind, category);
}

bool MiniAppTest::soon(const std::function<bool()>& f) { return test_loop::runUntil(f, std::chrono::seconds(2)); }

}  // namespace miniapp_test
