// Pull-to-refresh by a finger on a touch screen.
#include "shared/kit/kv_pull_refresh.h"

#include <gtest/gtest.h>

#include "support/main_loop.h"
#include "support/window.h"

namespace {

// Puts a KvPullRefresh above a 40-row list in one column, feeds made-up touch events to the list,
// and watches how far the pull has come and how often the callback runs. A drag reads the pull
// before the lift, since the lift takes it back to 0, and settles the window afterwards. One
// window serves all the cases, so scroll offset, refreshing state and counter are reset before
// each drag.
struct PullWindow {
  PullWindow() : list(40, [](size_t i) { return Gtk::make_managed<Gtk::Label>("第 " + std::to_string(i) + " 行"); }, 40) {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    pull = Gtk::make_managed<KvPullRefresh>(list, [this] { ++refreshes; });
    col->pack_start(*pull, false, false);
    col->pack_start(list, true, true);
    col->show_all();
    detach(w.nav.push(col));
    w.nav.finishTransition();
    test_window::settle();
  }
  // A finger from (100, 40) straight down by `dy`, in steps, then lifted.
  void drag(double dy) {
    test_window::touch(list, GDK_TOUCH_BEGIN, 100, 40);
    // With dy = 160 this sends 16 updates, at y = 50 to 200, so the last one already stands where
    // the finger lifts.
    for (double y = 10; y <= dy; y += 10) test_window::touch(list, GDK_TOUCH_UPDATE, 100, 40 + y);
    midway = pull->pull();
    test_window::touch(list, GDK_TOUCH_END, 100, 40 + dy);
    test_window::settle();
  }
  test_window::Window w{400, 600};
  lazy_list::LazyList list;
  KvPullRefresh* pull = nullptr;
  int refreshes = 0;
  double midway = 0;
};

TEST(PullRefresh, AFingerDraggedDownFromTheTopRefreshes) {
  PullWindow p;
  struct Case {
    const char* name;
    double scrolled, dy;
    bool pulls;
    int refreshes;
  } cases[] = {
      {"past the mark", 0, 160, true, 1},
      {"short of it", 0, 80, true, 0},
      {"list not at its top", 200, 160, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.list.scrollToOffset(c.scrolled);
    p.pull->setRefreshing(false);
    p.refreshes = 0;
    p.drag(c.dy);
    EXPECT_EQ(p.midway > 0, c.pulls);
    EXPECT_EQ(p.refreshes, c.refreshes);
    EXPECT_EQ(p.pull->pull(), 0);  // lifting the finger lets go
  }
  // Held still longer than the wheel's pause: the pull waits for the lift.
  p.list.scrollToOffset(0);
  p.pull->setRefreshing(false);
  p.refreshes = 0;
  test_window::touch(p.list, GDK_TOUCH_BEGIN, 100, 40);
  // One jump of 160 px, as far as the case that refreshes, so only the missing lift can hold the
  // refresh back.
  test_window::touch(p.list, GDK_TOUCH_UPDATE, 100, 200);
  test_loop::settle(std::chrono::milliseconds(400));
  EXPECT_EQ(p.refreshes, 0);
  EXPECT_GE(p.pull->pull(), KvPullRefresh::kRefreshAt);
  test_window::touch(p.list, GDK_TOUCH_END, 100, 200);
  EXPECT_EQ(p.refreshes, 1);
}

}  // namespace
