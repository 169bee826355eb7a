// The pull-down panel: its grid, sections, delays and close requests, its slide, and the
// strip above the merchant list.
#include "app/destinations.h"
#include "app/miniapp/mini_apps_panel.h"
#include "app/miniapp/miniapp_container.h"
#include "miniapp_fixture.h"
#include "shared/kit/motion_math.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace miniapp_test {
namespace {

using namespace mini_apps_panel;

// The fixed part of the appid is 16 characters and the id is meant to be two digits. ids() relies
// on that split.
models::MiniAppCard card(const std::string& id) {
  models::MiniAppCard c;
  c.appid = "kv00000000000000" + id;
  c.name = "应用" + id;
  c.icon = "应";
  return c;
}

// Cuts the appid back to the two digits card() was given. substr(16) throws for an appid shorter
// than 16 characters.
std::vector<std::string> ids(const std::vector<models::MiniAppCard>& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.appid.substr(16));
  return out;
}

// The columns run from 4 to 8. Cells grow with the window until another column fits and then
// shrink: 69 at 400 with five columns, 60 at 420 with six. Past 720 neither value changes, so a
// wide window gets the same grid.
TEST(MiniAppPanel, ColumnsAndCellsFollowTheContentWidth) {
  const std::tuple<double, int, int> cases[] = {
      {200, 4, 38}, {320, 4, 68}, {400, 5, 69}, {420, 6, 60}, {548, 8, 60}, {720, 8, 82}, {1280, 8, 82},
  };
  for (const auto& [window, columns, cell] : cases) {
    const double w = contentWidth(window);
    EXPECT_EQ(miniAppPanelColumns(w), columns) << window;
    EXPECT_EQ(cellWidth(w, columns), cell) << window;
  }
}

// The values fit 80 ms plus 40 ms for each place, with the section's offset and the cell's index
// added up: 2 + 1 gives 80 + 120 = 200. 12 + 3 would give 680 and is cut to 320, and a negative
// sum counts as zero.
TEST(MiniAppPanel, EntranceDelaysAreCappedAt320ms) {
  EXPECT_EQ(cellDelay(0, 0).count(), 80);
  EXPECT_EQ(cellDelay(2, 1).count(), 200);
  EXPECT_EQ(cellDelay(12, 3).count(), 320);
  EXPECT_EQ(cellDelay(-5, 1).count(), 80);
}

// The states here stand alone, without a panel on screen. In place of popping a route, the
// callback counts how often a close was asked for.
class Panel : public MiniAppTest {
 protected:
  int pops = 0;
  std::shared_ptr<PanelState> state(std::vector<models::MiniAppCard> opener = {}) {
    return std::make_shared<PanelState>(api, std::move(opener), [this] { ++pops; });
  }
};

// With four columns the recent row shows 01 to 04. Of the frequent list 02 is dropped because it
// is in that row, while 05 and 06 stay: they are recent too, but not shown. Offsets count the
// cells before a section, so the opener's starts at 4 + 3 = 7, and at 17 once the ten starred ones
// are open.
TEST_F(Panel, FrequentSkipsOnlyTheRecentCardsShown) {
  auto s = state({card("90"), card("91")});
  // Replaces the service's own answer, so the lists can overlap in a way the model's data would
  // not give.
  fp.route("GET", "/mini-apps/me", [](fake::Request&) {
    auto list = [](std::vector<std::string> xs) {
      json a = json::array();
      for (auto& x : xs) a.push_back({{"appid", "kv00000000000000" + x}, {"name", x}});
      return a;
    };
    return fake::Reply::json({{"recent", list({"01", "02", "03", "04", "05", "06"})},
                              {"frequent", list({"05", "06", "02", "07"})},
                              {"starred", list({"10", "11", "12", "13", "14", "15", "16", "17", "18", "19"})}});
  });
  run(s->loadMine());
  auto sec = s->sections(4);
  EXPECT_EQ(ids(sec.recent.cards), (std::vector<std::string>{"01", "02", "03", "04"}));
  EXPECT_EQ(ids(sec.frequent.cards), (std::vector<std::string>{"05", "06", "07"}));
  EXPECT_EQ(sec.frequent.offset, 4);
  EXPECT_TRUE(sec.starred.cards.empty()) << "collapsed";
  EXPECT_EQ(sec.opener.offset, 7);
  s->toggleStarred();
  sec = s->sections(4);
  EXPECT_EQ(sec.starred.cards.size(), 10u);
  EXPECT_EQ(sec.opener.offset, 17);
  EXPECT_EQ(cellDelay(sec.opener.offset, 0).count(), 320);
  // A failed load keeps the lists.
  fp.fault("GET", "/mini-apps/me", fake::Fault::reply(500, "{}"));
  run(s->loadMine());
  EXPECT_EQ(s->recent().size(), 6u);
}

TEST_F(Panel, SignedOutNothingIsAsked) {
  api.testSession({});
  auto s = state();
  run(s->loadMine());
  EXPECT_TRUE(fp.requestsTo("GET", "/mini-apps/me").empty());
  EXPECT_TRUE(s->sections(4).recent.cards.empty());
}

// Negative speeds are upwards, and the limit lies between 250 and 350 px/s. Overscroll adds up
// within one drag: 30 + 20 closes, while scrollEdge() between two pulls of 30 starts the sum
// again. The flag tells a finger from a fling, and a fling never counts, even at 60.
TEST_F(Panel, CloseRequestsPopOnce) {
  struct Case {
    const char* what;
    std::function<void(PanelState&)> act;
    int pops;
  } cases[] = {
      {"fling 250 px/s", [](PanelState& s) { s.dragEnded(-250); }, 0},
      {"fling 350 px/s", [](PanelState& s) { s.dragEnded(-350); }, 1},
      {"downwards", [](PanelState& s) { s.dragEnded(900); }, 0},
      {"30 + new drag + 30", [](PanelState& s) { s.overscrolled(30, true); s.scrollEdge(); s.overscrolled(30, true); }, 0},
      {"30 + 20 in one drag", [](PanelState& s) { s.overscrolled(30, true); s.overscrolled(20, true); }, 1},
      {"a fling running out", [](PanelState& s) { s.overscrolled(60, false); }, 0},
      {"at the top", [](PanelState& s) { s.overscrolled(-60, true); }, 0},
      {"tap and fling", [](PanelState& s) { s.close(); s.dragEnded(-900); }, 1},
  };
  for (const auto& c : cases) {
    pops = 0;
    // A new state for every row, since one that has asked to close ignores later requests, as the
    // last row shows.
    auto s = state();
    c.act(*s);
    EXPECT_EQ(pops, c.pops) << c.what;
  }
}

TEST_F(Panel, TheRouteSlidesPastItsPlaceAndBackUnlessMotionIsOff) {
  // Never pushed onto the navigator, so no one else owns it and the test deletes it at the end.
  auto* probe = test_window::page("x");
  const navigator::RouteOptions o = panelRoute(*probe);
  EXPECT_FALSE(o.opaque);
  EXPECT_EQ(o.transition, navigator::Ms(320));
  ASSERT_TRUE(o.slide.has_value());
  EXPECT_EQ(o.slide->outTime, navigator::Ms(220));
  // The forward curve overshoots: past its place before it settles.
  double most = 0;
  // Samples the curve at 101 points and keeps the largest distance beyond 1, the resting place. It
  // has to pass that place by more than 2 %.
  for (int i = 0; i <= 100; ++i) most = std::max(most, o.slide->in.at(i / 100.0) - 1);
  EXPECT_GT(most, 0.02);
  // The switch is reached through a static call and outlives this test, so it is set back as soon
  // as the route has been built.
  KvMotion::riding().set(true);
  const navigator::RouteOptions off = panelRoute(*probe);
  KvMotion::riding().set(false);
  EXPECT_EQ(off.transition, navigator::Ms(0));
  EXPECT_EQ(off.slide->outTime, navigator::Ms(0));
  delete probe;
}

// Both values grow evenly up to a pull of 120 and then hold. The offset runs from -56 to 0, so a
// pull of 60 gives -28, and the opacity is pull / 120, here 0.5.
TEST_F(Panel, TheStripMovesFadesAndTellsWhatLettingGoDoes) {
  const std::tuple<double, double, double> cases[] = {{30, -42, 0.25}, {60, -28, 0.5}, {120, 0, 1}, {300, 0, 1}};
  for (const auto& [pull, offset, opacity] : cases) {
    EXPECT_DOUBLE_EQ(peekAt(pull).offset, offset) << pull;
    EXPECT_DOUBLE_EQ(peekAt(pull).opacity, opacity) << pull;
  }
  // Dashes are 4 long with gaps of 3, so one starts every 7. Across 20 the next would start at 21
  // and is left out; across 16 the third starts at 14 and ends at the edge.
  const auto d = dashesAcross(20);
  EXPECT_EQ(d, (std::vector<std::pair<double, double>>{{0, 4}, {7, 11}, {14, 18}}));
  EXPECT_EQ(dashesAcross(16).back(), (std::pair<double, double>{14, 16})) << "the last one cut";
  std::vector<models::MiniAppCard> six;
  for (const char* id : {"01", "02", "03", "04", "05", "06"}) six.push_back(card(id));
  // Six cards go in and four icons come out: the strip shows a limited number. It is never placed
  // in a window, so the test deletes it.
  auto* strip = pages.ctx.dest().miniApps.peek(pages.ctx, 60, "松手刷新 · 继续下拉打开小程序", six);
  EXPECT_EQ(widget_texts::ofClass(*strip, "miniapp-icon").size(), 4u);
  delete strip;
}

// Opens the panel over 40 mini-apps of the user (6 used, 10 starred) and 3 of the opener.
class PanelWindow : public MiniAppTest {
 protected:
  explicit PanelWindow(int width = 720) : MiniAppTest(width, 720) {
    for (int i = 0; i < 40; ++i) {
      char id[3];
      // Two digits and the terminator fill the three bytes, which holds while i stays below 100.
      std::snprintf(id, sizeof id, "%02d", i);
      addApp(card(id).appid, card(id).name, i % 3 == 0 ? "" : "应");
      // The first six apps get falling key counts, 40 down to 35. The last ten are starred, and
      // the two groups don't overlap, so no app is in both sections.
      if (i < 6) model().miniAppData[me.id][card(id).appid] = {{"appid", card(id).appid}, {"usage", {{"keys", 40 - i}}}};
      if (i >= 30) model().miniAppStars[me.id].insert(card(id).appid);
    }
  }
  PanelPage* openPanel() {
    std::vector<models::MiniAppCard> opener = {card("20"), card("21"), card("22")};
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine's frame, while captures would stay in the temporary lambda object, which is
    // gone before the panel closes. done points at the fixture's closed flag, set once
    // showMiniAppsPanel has finished.
    detach([](PageContext ctx, std::vector<models::MiniAppCard> cards, bool* done) -> Task<void> {
      co_await showMiniAppsPanel(ctx, std::move(cards));
      *done = true;
    }(pages.ctx, std::move(opener), &closed));
    until([&] { return shows("最近使用") && shows("我的小程序"); });
    settleEntrances();
    return dynamic_cast<PanelPage*>(win.nav.currentPage());
  }
  // The cells' entrances run on the frame clock: at most 320 ms + 220 ms.
  void settleEntrances() { test_loop::runUntil([] { return false; }, std::chrono::milliseconds(600)); }
  bool closed = false;
};

TEST_F(PanelWindow, ShowsTheUsersSectionsAndTheOpenersRow) {
  PanelPage* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->columns(), 8);
  EXPECT_TRUE(shows("全部小程序"));
  EXPECT_FALSE(shows("常用")) << "every frequent card is among the recent ones shown";
  shot("miniapp_panel_720");
  ASSERT_TRUE(press("miniapp-starred-header"));
  settleEntrances();
  // Recent, starred and opener's cells, 19 in all. Before the header was pressed the ten starred
  // ones had no cells.
  EXPECT_EQ(all("miniapp-panel-cell").size(), 6u + 10u + 3u);
  shot("miniapp_panel_720_starred");
  panel->state().close();
  panel->state().close();
  ASSERT_TRUE(until([&] { return closed; }));
  EXPECT_EQ(win.nav.depth(), 1u) << "one pop for two closes";
}

TEST_F(PanelWindow, ACellKeepsThePanelATapOnEmptySpaceClosesIt) {
  PanelPage* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  Gtk::Widget* cell = one("miniapp-panel-cell");
  ASSERT_NE(cell, nullptr);
  int x = 0, y = 0;
  // Clicks go to the window, so the middle of the cell is converted from the cell's own
  // coordinates to the window's.
  cell->translate_coordinates(win.win, cell->get_allocated_width() / 2, cell->get_allocated_height() / 2, x, y);
  test_window::clickAt(win.win, x, y);
  test_window::settle();
  EXPECT_FALSE(panel->state().closing()) << "the cell took the click";
  // Opening a mini-app ends in this snackbar, so the click did reach the cell and was not just
  // swallowed.
  EXPECT_EQ(snackbar(), container::kNoRuntimeText);
  win.host.clearSnackbars();
  settleEntrances();  // the snackbar's layer leaves with it
  Gtk::Widget* got = test_window::clickAt(win.win, 360, 420);  // below the sections
  // On failure the message names the widget that took the click, which tells whether something
  // covered the empty space.
  ASSERT_TRUE(until([&] { return closed; })) << (got ? G_OBJECT_TYPE_NAME(got->gobj()) : "none");
}

TEST(PanelMotion, TheStarredBoxMovesOnTheDeceleratingCurveFromWhereItIs) {
  EXPECT_DOUBLE_EQ(starredRevealAt(0, 1, 0), 0);
  EXPECT_DOUBLE_EQ(starredRevealAt(0, 1, kStarredMs), 1);
  EXPECT_DOUBLE_EQ(starredRevealAt(0, 1, 999), 1) << "held at the end";
  EXPECT_GT(starredRevealAt(0, 1, 55), 0.5) << "decelerating: most of the way early";
  EXPECT_DOUBLE_EQ(starredRevealAt(1, 0, 110), 1 - starredRevealAt(0, 1, 110));
  // Turned back halfway, it leaves from where it stood.
  EXPECT_DOUBLE_EQ(starredRevealAt(0.6, 0, 0), 0.6);
  EXPECT_NEAR(starredRevealAt(0.6, 0, 110), 0.6 * (1 - starredRevealAt(0, 1, 110)), 1e-12);
}

TEST_F(PanelWindow, TheStarredBoxGrowsAndTheChevronTurnsOver220Ms) {
  test_window::Animations on(true);
  PanelPage* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->starredBox(), nullptr) << "collapsed: no grid";
  // Looks the header up on each call, so it reads the current widget's accessible name even if the
  // header was rebuilt in between.
  auto announced = [&] { return std::string(one("miniapp-starred-header")->get_accessible()->get_name()); };
  EXPECT_EQ(announced(), "我的小程序,已收起");
  // Taken over after openPanel, whose waits for the cells' entrances run before it. From here the
  // animation moves only when advance() is called.
  test_loop::VirtualClock clock;
  ASSERT_TRUE(press("miniapp-starred-header"));
  ASSERT_NE(panel->starredBox(), nullptr);
  EXPECT_EQ(announced(), "我的小程序,已展开");
  EXPECT_LT(panel->starredBox()->share(), 0.05) << "not at once";
  // One step to the middle of the 220 ms. The tolerances below leave room for the frame on which
  // the animation really started.
  test_loop::advance(std::chrono::milliseconds(110), {.step = std::chrono::milliseconds(110)});
  const double mid = starredRevealAt(0, 1, 110);
  EXPECT_NEAR(panel->starredBox()->share(), mid, 0.05);
  // The chevron makes half a turn for a full opening, so its turns are half the box's share at
  // each moment.
  EXPECT_NEAR(panel->chevron()->turns(), mid / 2, 0.03);
  const int grown = panel->starredBox()->get_allocated_height();
  // 110 + 200 ms is past the 220 ms, so the exact end values can be compared.
  test_loop::advance(std::chrono::milliseconds(200), {.step = std::chrono::milliseconds(100)});
  EXPECT_DOUBLE_EQ(panel->starredBox()->share(), 1);
  EXPECT_DOUBLE_EQ(panel->chevron()->turns(), 0.5);
  EXPECT_GT(panel->starredBox()->get_allocated_height(), grown);
  // Closing shrinks the same way, then the grid goes.
  ASSERT_TRUE(press("miniapp-starred-header"));
  // The grid must still be there while the box shrinks; it is removed when the closing ends, which
  // the null check below confirms.
  ASSERT_NE(panel->starredBox(), nullptr);
  test_loop::advance(std::chrono::milliseconds(110), {.step = std::chrono::milliseconds(110)});
  EXPECT_NEAR(panel->starredBox()->share(), 1 - mid, 0.05);
  test_loop::advance(std::chrono::milliseconds(200), {.step = std::chrono::milliseconds(100)});
  EXPECT_EQ(panel->starredBox(), nullptr);
  EXPECT_DOUBLE_EQ(panel->chevron()->turns(), 0);
  EXPECT_EQ(all("miniapp-panel-cell").size(), 6u + 3u);
}

TEST_F(PanelWindow, WhatTheReplyBringsWaitsForTheSlideAndAReloadKeepsTheCells) {
  test_window::Animations on(true);
  // Has to exist before the panel is shown, or the slide could finish in ordinary time before the
  // reply is looked at.
  test_loop::VirtualClock clock;  // the slide stands still until the clock moves
  detach(showMiniAppsPanel(pages.ctx, {card("20"), card("21"), card("22")}));
  auto* panel = dynamic_cast<PanelPage*>(win.nav.currentPage());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->columns(), 8) << "built at the navigator's width";
  EXPECT_EQ(all("miniapp-panel-cell").size(), 3u) << "the opener's row is there before the first frame";
  ASSERT_TRUE(until([&] { return !panel->state().recent().empty(); }));
  test_loop::settle();
  // Makes sure the next check means something: the reply is already in the state, and the titles
  // are absent because the slide still runs, not because the data is late.
  ASSERT_TRUE(win.nav.transitioning());
  EXPECT_FALSE(shows("最近使用")) << "nothing moves in under a sliding panel";
  // Longer than the 320 ms slide, so the sections held back may now appear.
  test_loop::advance(std::chrono::milliseconds(400), {.step = std::chrono::milliseconds(100)});
  ASSERT_TRUE(until([&] { return shows("最近使用") && shows("我的小程序"); }));
  EXPECT_EQ(all("miniapp-panel-cell").size(), 6u + 3u);
  // The same lists again (as after an opening): every cell is the one already shown.
  const std::vector<Gtk::Widget*> cells = all("miniapp-panel-cell");
  const size_t asked = fp.requests().size();
  detach(panel->state().loadMine());
  // Waits until the request has been recorded, then settles so that the reply is applied. Without
  // both steps the cells could be compared before the reload had touched them.
  ASSERT_TRUE(until([&] { return fp.requests().size() > asked; }));
  test_loop::settle();
  EXPECT_EQ(all("miniapp-panel-cell"), cells);
}

// The window is made in the base constructor, so another width has to be passed up through it and
// can't be set later in a test.
class NarrowPanel : public PanelWindow {
 protected:
  NarrowPanel() : PanelWindow(400) {}
};

TEST_F(NarrowPanel, FiveColumnsAt400) {
  PanelPage* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  // The same answer as the 400 row of the column table, this time from a panel laid out in a real
  // window.
  EXPECT_EQ(panel->columns(), 5);
  shot("miniapp_panel_400");
}

}  // namespace
}  // namespace miniapp_test
