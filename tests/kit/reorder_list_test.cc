// The reorder list: where a let-go row lands (the moved row not counted), the rows that
// step aside while one is held, the held row following the pointer, and Alt+Up/Down.
#include "shared/kit/kv_reorder_list.h"

#include <gtest/gtest.h>

#include "shared/kit/reorder_math.h"
#include "support/main_loop.h"
#include "support/window.h"

namespace {

TEST(ReorderList, DropPlacesAndShifts) {
  // Rows of unequal height: 40, 20, 40, 60.
  const std::vector<double> h = {40, 20, 40, 60};
  struct Case {
    int from;
    double dy;
    int to;
  } cases[] = {
      {0, 0, 0},   {0, 15, 0},  {0, 31, 1},    {0, 61, 2},  {0, 500, 3}, {3, -49, 3},
      {3, -51, 2}, {3, -91, 1}, {3, -500, 0}, {1, -31, 0}, {1, 11, 1},  {1, 31, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(reorder_math::dropIndex(h, c.from, c.dy), c.to) << c.from << " by " << c.dy;
  // Row 0 held over place 2: rows 1 and 2 step up by its height, row 3 stays.
  EXPECT_EQ(reorder_math::shiftOf(h, 0, 2, 1), -40);
  EXPECT_EQ(reorder_math::shiftOf(h, 0, 2, 2), -40);
  EXPECT_EQ(reorder_math::shiftOf(h, 0, 2, 3), 0);
  // Row 3 held over place 1: rows 1 and 2 step down by 60.
  EXPECT_EQ(reorder_math::shiftOf(h, 3, 1, 0), 0);
  EXPECT_EQ(reorder_math::shiftOf(h, 3, 1, 2), 60);
}

TEST(ReorderList, HeldRowFollowsThePointerAndKeysMoveRows) {
  test_window::Window w{300, 400};
  std::vector<std::pair<int, int>> moves;
  auto* list = Gtk::make_managed<KvReorderList>([&](int from, int to) { moves.emplace_back(from, to); });
  std::vector<Gtk::Button*> rows;
  for (int i = 0; i < 4; ++i) {
    auto* b = Gtk::make_managed<Gtk::Button>("行 " + std::to_string(i));
    b->set_size_request(-1, 40);
    rows.push_back(b);
    list->addRow(*b, b);
  }
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->pack_start(*list, false, false);
  page->show_all();
  detach(w.nav.push(page));
  w.nav.finishTransition();
  test_window::settle();
  ASSERT_EQ(rows[1]->get_allocated_height(), 40);

  list->dragBegin(0);
  list->dragUpdate(50);
  EXPECT_EQ(list->drawnOffset(0), 50);
  EXPECT_EQ(list->drawnOffset(1), -40) << "passed row steps up";
  EXPECT_EQ(list->drawnOffset(2), 0);
  list->dragUpdate(1000);
  EXPECT_EQ(list->drawnOffset(0), 120) << "kept inside the list";
  list->dragEnd(85);
  EXPECT_EQ(list->held(), -1);
  list->dragBegin(2);
  list->dragEnd(5);  // let go at its own place: nothing to tell
  ASSERT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));

  rows[1]->grab_focus();
  test_window::settle();
  auto key = [&](guint keyval, GdkModifierType state) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(w.win.get_window()->gobj()));
    e->key.keyval = keyval;
    e->key.state = state;
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  key(GDK_KEY_Up, GDK_MOD1_MASK);
  key(GDK_KEY_Down, GDK_MOD1_MASK);
  key(GDK_KEY_Down, GdkModifierType(0));  // without Alt: focus moves, no reorder
  rows[0]->grab_focus();
  key(GDK_KEY_Up, GDK_MOD1_MASK);  // already first
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}, {1, 0}, {1, 2}}));
}

}  // namespace

namespace {

// Held near the foot of the scrolled window around it, the list scrolls on under the row,
// which keeps its place on screen and so moves down the list; away from the edge it stops.
TEST(ReorderList, HeldNearTheEdgeTheListScrollsUnderTheRow) {
  test_loop::VirtualClock clock;
  test_window::Window w{300, 400};
  std::vector<std::pair<int, int>> moves;
  auto* list = Gtk::make_managed<KvReorderList>([&](int from, int to) { moves.emplace_back(from, to); });
  for (int i = 0; i < 20; ++i) {
    auto* b = Gtk::make_managed<Gtk::Button>("行 " + std::to_string(i));
    b->set_size_request(-1, 40);
    list->addRow(*b, b);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_size_request(-1, 200);
  scroller->add(*list);
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->pack_start(*scroller, false, false);
  page->show_all();
  detach(w.nav.push(page));
  w.nav.finishTransition();
  test_window::settle();
  auto adj = scroller->get_vadjustment();
  ASSERT_EQ(adj->get_value(), 0);

  list->dragBegin(0);
  list->dragUpdate(20);  // near the top, already at the top: nothing to scroll
  test_loop::advance(std::chrono::milliseconds(200), {.step = std::chrono::milliseconds(16), .each = std::chrono::milliseconds(0)});
  EXPECT_EQ(adj->get_value(), 0);
  list->dragUpdate(150);  // its foot 10 px above the scroller's
  test_loop::advance(std::chrono::milliseconds(160), {.step = std::chrono::milliseconds(16), .each = std::chrono::milliseconds(0)});
  const double scrolled = adj->get_value();
  EXPECT_GT(scrolled, 50);
  EXPECT_EQ(list->drawnOffset(0), 150 + scrolled) << "the row moved down the list by what scrolled";
  list->dragUpdate(60);  // back in the middle
  test_loop::advance(std::chrono::milliseconds(160), {.step = std::chrono::milliseconds(16), .each = std::chrono::milliseconds(0)});
  EXPECT_EQ(adj->get_value(), scrolled);
  list->dragEnd(60);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, 0);
  EXPECT_EQ(moves[0].second, list->dropIndex(0, 60 + scrolled));
}

}  // namespace
