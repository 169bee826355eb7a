// The gate chain in a window against the fake platform with a private store: consent,
// the legal pages over the dialog, the splashes and the home; refusing; a second launch.
#include "app/app_context.h"
#include "app/home_page.h"
#include "app/root_app.h"
#include "shared/kit/page_context.h"
#include "app/session.h"
#include "runtime/prefs.h"
#include "shared/kit/responsive.h"
#include "shared/maps/map_boot.h"
#include "shared/start/legal.h"
#include "shared/start/privacy_gate.h"
#include "shared/start/push_service.h"
#include "shared/start/splash_gate.h"
#include "startup_support.h"

namespace {

using namespace std::chrono_literals;
using startup_ui::press;
using startup_ui::shows;

class GatesTest : public StartupWindowTest {
 protected:
  test_loop::VirtualClock clock;
  prefs::Store& store = prefs::instance();

  // One launch: a composition root of its own over the same store, as a new process has.
  struct Launch {
    std::unique_ptr<AppContext> app;
  };
  Launch launch() {
    Launch l{std::make_unique<AppContext>(std::make_unique<ApiClient>(fp.origin()), store)};
    l.app->dest().home = hooks();  // the home alone, as the fixture's
    win.reset();
    openWindow(1280, 720, l.app.get());
    root_app::start(*l.app);
    test_window::settle();
    return l;
  }
  template <class T>
  T* gate() {
    auto found = startup_ui::onScreen<T>(host());
    return found.empty() ? nullptr : found.front();
  }
  size_t configFetches() const { return fp.requestsTo("GET", "/config").size(); }
  bool modal() { return test_loop::runUntil([&] { return host().modalCount() == 1; }); }
};

TEST_F(GatesTest, AFirstLaunchAsksForConsentThenShowsTheSplashThenTheHome) {
  fp.seedFirst("start");
  Launch first = launch();
  ASSERT_TRUE(modal());
  EXPECT_TRUE(shows(host(), "用户协议与隐私政策"));
  EXPECT_TRUE(shows(host(), "Corvane"));  // the brand page under the dialog
  EXPECT_EQ(gate<SplashGate>(), nullptr);  // nothing behind the gate is built yet
  EXPECT_TRUE(fp.requestsTo("GET", "/splash").empty());
  shot("startup_consent");

  // Escape and a click outside leave the dialog open.
  test_window::sendKey(win->win, GDK_KEY_Escape);
  test_window::clickAt(win->win, 8, 8);
  test_window::settle();
  EXPECT_EQ(host().modalCount(), 1u);

  // The agreement opens above the dialog; closing it comes back to the dialog.
  press(host(), "《用户协议》全文");
  ASSERT_NE(dynamic_cast<LegalPage*>(nav().currentPage()), nullptr);
  EXPECT_TRUE(nav().lifted(*nav().currentPage()));
  shot("startup_legal_terms");
  nav().pop();
  test_window::settle();
  EXPECT_EQ(host().modalCount(), 1u);
  EXPECT_FALSE(store.contains("privacy_agreed_version"));

  press(host(), "同意");
  EXPECT_EQ(store.getString("privacy_agreed_version"), "2026-09-15");
  EXPECT_EQ(host().modalCount(), 0u);
  SplashGate* splash = gate<SplashGate>();
  ASSERT_NE(splash, nullptr);
  EXPECT_FALSE(splash->state().operational());
  EXPECT_TRUE(shows(host(), "点外卖,每一单分账可查"));
  // Consent's start-up steps ran once: push's app, the map start-up, the remote copy.
  EXPECT_EQ(PushService::app, "user");
  EXPECT_TRUE(map_boot::started());
  ASSERT_TRUE(test_loop::runUntil([&] { return configFetches() == 1u; }));
  shot("startup_brand_splash");

  // The splash served now is kept for the next launch; this one ends after 2.2 s.
  ASSERT_TRUE(test_loop::runUntil([&] { return !splash->state().refreshing(); }));
  EXPECT_TRUE(store.contains("splash_img_b64"));
  kv_clock::advance(2199ms);
  test_window::settle();
  EXPECT_EQ(gate<HomePage>(), nullptr);
  kv_clock::advance(1ms);
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return gate<HomePage>() != nullptr;
  }));
  for (const char* label : {"首页", "视频", "聊天", "我的"}) EXPECT_TRUE(shows(host(), label)) << label;
  EXPECT_TRUE(shows(host(), "当前位置"));
  EXPECT_EQ(configFetches(), 1u);
  win.reset();
}

TEST_F(GatesTest, RefusingQuitsAndStoresNothing) {
  Launch first = launch();
  ASSERT_TRUE(modal());
  press(host(), "不同意并退出");
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(store.keys().empty());
  EXPECT_EQ(gate<SplashGate>(), nullptr);
  EXPECT_EQ(configFetches(), 0u);
  win.reset();
}

TEST_F(GatesTest, ALaterLaunchSkipsTheDialogAndShowsTheStoredSplash) {
  fp.seedFirst("start");
  store.setString("privacy_agreed_version", "2026-09-15");
  {
    Launch first = launch();
    EXPECT_EQ(host().modalCount(), 0u);
    SplashGate* splash = gate<SplashGate>();
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(test_loop::runUntil([&] { return !splash->state().refreshing(); }));
    win.reset();
  }
  EXPECT_EQ(configFetches(), 1u);

  Launch second = launch();
  test_window::settle();
  EXPECT_EQ(host().modalCount(), 0u);
  EXPECT_EQ(configFetches(), 2u);  // consent's steps once in each launch
  SplashGate* splash = gate<SplashGate>();
  ASSERT_NE(splash, nullptr);
  ASSERT_TRUE(splash->state().operational());
  EXPECT_TRUE(shows(host(), "跳过 3"));
  EXPECT_TRUE(shows(host(), "晚饭点,骑手都在路上"));
  shot("startup_operational_splash");
  kv_clock::advance(1s);
  test_window::settle();
  EXPECT_TRUE(shows(host(), "跳过 2"));

  // Skipping ends it at once.
  press(host(), "跳过 2");
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return gate<HomePage>() != nullptr;
  }));
  win.reset();
}

TEST_F(GatesTest, ARouteNameOpensAPageOnlyForAMiniAppLink) {
  const PageContext ctx = app.pageContext();
  std::unique_ptr<Gtk::Widget> page(root_app::routePage(ctx, "/m/kv0123456789abcdef?startapp=home"));
  EXPECT_NE(page, nullptr);
  for (const char* name : {"/m/kv0123", "/m/kv0123456789ABCDEF", "/v/12", "::not a uri", ""})
    EXPECT_EQ(root_app::routePage(ctx, name), nullptr) << name;
}

}  // namespace
