// The destination table: defaults open named placeholder pages, areas' installs replace
// their entries, tests fill entries with a recorder, and a page context pushes and snacks
// on the navigator it was made for.
#include <gtest/gtest.h>

#include "app/destinations.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/kv_widgets.h"
#include "shared/models/place_models.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/window.h"

namespace {

// An install of this test program, registered as an area's is.
bool testInstallRan = false;
void testInstall(Destinations& d) {
  testInstallRan = true;
  d.calls.openQrScanner = [](const PageContext& ctx) {
    detach(ctx.push(page_kit::emptyPage("测试扫码", "扫码"), "/test-scan"));
  };
}
destinations::Installer installer{&testInstall};

// A window with a first page on its navigator, as the app's always has.
struct PagedWindow : test_window::Window {
  PagedWindow() : test_window::Window(600, 400) {
    detach(nav.push(test_window::page("首页")));
    test_loop::runUntil([&] { return nav.depth() == 1; });
  }
};

struct Windows {
  // The second window is made last, so its roots are the app-wide ones.
  PagedWindow other;
  PagedWindow main;
};

TEST(Destinations, DefaultOpensNamedPlaceholderAndInstallReplacesIt) {
  ApiClient api("http://127.0.0.1:1");
  PagedWindow win;
  test_pages::Context c(api, win);

  // A default: the named page on the caller's navigator, under its route.
  Destinations defaults = destinations::defaults();
  defaults.music.openMusicHome(c);
  test_loop::runUntil([&] { return win.nav.depth() == 2; });
  ASSERT_EQ(win.nav.depth(), 2u);
  EXPECT_EQ(win.nav.currentRouteName(), "/music");
  Gtk::Widget* page = win.nav.currentPage();
  ASSERT_NE(test_window::findClass(*page, "kv-placeholder-page"), nullptr);
  KvLabel* title = page_kit::titleOf(*page);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "音乐");

  // The defaults alone keep the placeholder; the installed table has the area's entry.
  EXPECT_TRUE(testInstallRan);
  defaults.calls.openQrScanner(c);
  test_loop::runUntil([&] { return win.nav.depth() == 3; });
  EXPECT_EQ(page_kit::titleOf(*win.nav.currentPage())->get_text(), "扫一扫");
  c.dest.calls.openQrScanner(c);
  test_loop::runUntil([&] { return win.nav.depth() == 4; });
  EXPECT_EQ(win.nav.currentRouteName(), "/test-scan");
  EXPECT_EQ(page_kit::titleOf(*win.nav.currentPage())->get_text(), "测试扫码");
}

// Every entry of the table has a default, and the app's installs replace every one of
// them: an entry an install forgot would open its named stand-in in the product.
TEST(Destinations, TheInstalledAppHoldsNoDefault) {
  const Destinations defaults = destinations::defaults();
  EXPECT_EQ(destinations::defaultsLeft(defaults).size(), destinations::entryCount())
      << "an entry of the table has no default";
  std::string left;
  for (const std::string& name : destinations::defaultsLeft(destinations::installed())) left += " " + name;
  EXPECT_EQ(left, "") << "entries no install replaced";
}

TEST(Destinations, DefaultPickersAnswerLeft) {
  ApiClient api("http://127.0.0.1:1");
  PagedWindow win;
  test_pages::Context c(api, win);
  Destinations d = destinations::defaults();
  // A picker with a page: its named placeholder, and "left" once it is closed.
  Task<std::optional<std::vector<int64_t>>> picking = d.chatAdmin.pickContactsMulti(c, "选择群成员", {});
  test_loop::runUntil([&] { return win.nav.depth() == 2; });
  EXPECT_EQ(page_kit::titleOf(*win.nav.currentPage())->get_text(), "选择群成员");
  win.nav.pop();
  EXPECT_FALSE(test_loop::await(std::move(picking)).has_value());
  // One without: "left" at once.
  EXPECT_FALSE(test_loop::await(d.chatAdmin.pickForwardTargets(c, "转发到")).has_value());
  EXPECT_FALSE(test_loop::await(d.chatAdmin.pickScheduleTime(c)).has_value());
  EXPECT_EQ(win.nav.depth(), 1u);
}

TEST(Destinations, RecorderTakesCallsAndAnswers) {
  ApiClient api("http://127.0.0.1:1");
  PagedWindow win;
  test_pages::Context c(api, win);
  test_pages::Recorder rec;
  rec.fill(c.dest.orders.open, "orders.open");
  rec.fill(c.dest.chatAdmin.pickContactsMulti, "pickContactsMulti", std::vector<int64_t>{3, 4});

  c.dest.orders.open(c, "A100");
  auto picked = test_loop::await(c.dest.chatAdmin.pickContactsMulti(c, "邀请", {9}));

  ASSERT_EQ(rec.calls().size(), 2u);
  EXPECT_EQ(rec.calls()[0].entry, "orders.open");
  EXPECT_EQ(test_pages::Recorder::arg<std::string>(rec.calls()[0], 0), "A100");
  EXPECT_EQ(test_pages::Recorder::arg<std::string>(rec.callsOf("pickContactsMulti").at(0), 0), "邀请");
  EXPECT_EQ(picked, (std::vector<int64_t>{3, 4}));
  // Nothing was pushed: the recorder stands in for the page.
  EXPECT_EQ(win.nav.depth(), 1u);
}

TEST(PageContext, PushesAndSnacksOnItsOwnNavigator) {
  ApiClient api("http://127.0.0.1:1");
  Windows w;
  ASSERT_EQ(navigator::root(), &w.main.nav);
  test_pages::Context c(api, w.other);

  // A destination opened from the other window's context lands there.
  destinations::defaults().trust.moneyFlow(c);
  test_loop::runUntil([&] { return w.other.nav.depth() == 2; });
  EXPECT_EQ(w.other.nav.depth(), 2u);
  EXPECT_EQ(w.main.nav.depth(), 1u);

  c.ctx.snack("只在这里");
  EXPECT_EQ(w.other.host.currentSnackbarText(), std::optional<std::string>("只在这里"));
  EXPECT_FALSE(w.main.host.currentSnackbarText().has_value());

  // top() is the window's own navigator it was made with.
  PageContext onMain = c.ctx.on(w.main.nav, w.main.host);
  detach(onMain.push(test_window::page("主窗口")));
  test_loop::runUntil([&] { return w.main.nav.depth() == 2; });
  EXPECT_EQ(w.main.nav.depth(), 2u);
  EXPECT_EQ(&onMain.top().navigator(), &w.other.nav);
}

TEST(PageKit, BackBarPopsTheNavigatorItStandsOn) {
  Windows w;
  detach(w.other.nav.push(page_kit::emptyPage("其他", "其他")));
  detach(w.main.nav.push(test_window::page("主")));
  test_loop::runUntil([&] { return w.other.nav.depth() == 2 && w.main.nav.depth() == 2; });
  w.other.nav.finishTransition();
  test_window::settle();
  Gtk::Widget* back = test_window::findClass(*w.other.nav.currentPage(), "kv-back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->get_tooltip_text(), "返回");
  test_window::click(*back, 10, 10);
  test_loop::runUntil([&] { return w.other.nav.depth() == 1; });
  EXPECT_EQ(w.other.nav.depth(), 1u);
  EXPECT_EQ(w.main.nav.depth(), 2u);
}

}  // namespace
