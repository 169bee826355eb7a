#include <gtest/gtest.h>

#include "runtime/lazy_list.h"
#include "support/window.h"
#include "support/main_loop.h"

namespace {

// Rows of a fixed height, counting how often the builder runs.
struct Rows {
  int height = 50;
  int built = 0;
  lazy_list::Builder builder() {
    return [this](size_t i) -> Gtk::Widget* {
      ++built;
      auto* a = Gtk::make_managed<Gtk::Label>("row " + std::to_string(i));
      a->set_size_request(-1, height);
      return a;
    };
  }
};

struct ListWindow {
  ListWindow(size_t n, Rows& rows) : list(n, rows.builder(), rows.height) {
    win.set_default_size(400, 600);
    win.add(list);
    win.show_all();
    test_loop::runUntil([&] { return list.get_allocated_height() == 600; });
    test_window::settle();
  }
  bool gtkmm = navigator::gtkmmReady("") != nullptr;
  Gtk::Window win;
  lazy_list::LazyList list;
};

TEST(HeightIndex, OffsetsAndLookups) {
  lazy_list::HeightIndex h;
  h.reset(5, 10);
  h.set(2, 30);  // 10 10 30 10 10
  struct Case {
    int64_t y;
    size_t row;
  } cases[] = {{-5, 0}, {0, 0}, {9, 0}, {10, 1}, {20, 2}, {49, 2}, {50, 3}, {69, 4}, {500, 4}};
  for (const auto& c : cases) EXPECT_EQ(h.rowAt(c.y), c.row) << c.y;
  EXPECT_EQ(h.offsetOf(3), 50);
  EXPECT_EQ(h.total(), 70);
  h.insert(0, 2, 5);
  EXPECT_EQ(h.offsetOf(5), 60);
  h.erase(1, 3);  // 5 30 10 10
  EXPECT_EQ(h.total(), 55);
  EXPECT_EQ(h.rowAt(6), 1u);
}

TEST(LazyList, BuildsOnlyTheRowsInViewOfAHundredThousand) {
  Rows rows;
  ListWindow w(100000, rows);
  std::vector<size_t> shown;
  w.list.rowShown.connect([&](size_t i) { shown.push_back(i); });
  const size_t inView = 600 / 50;
  const size_t overscanRows = 240 / 50 + 1;
  EXPECT_GE(w.list.builtCount(), inView);
  EXPECT_LE(w.list.builtCount(), inView + 2 * overscanRows + 2);
  EXPECT_LE(rows.built, 40);
  EXPECT_EQ(w.list.visibleRange(), (std::pair<size_t, size_t>{0, inView}));

  w.list.scrollToIndex(50000);
  EXPECT_EQ(w.list.visibleRange().first, 50000u);
  EXPECT_NE(w.list.rowWidget(50000), nullptr);
  EXPECT_EQ(w.list.rowWidget(0), nullptr);  // left rows are dropped
  EXPECT_LE(w.list.builtCount(), inView + 2 * overscanRows + 2);
  EXPECT_LE(rows.built, 80);
  test_window::settle();
  int x = 0, y = 0;
  w.list.rowWidget(50000)->translate_coordinates(w.list, 0, 0, x, y);
  EXPECT_EQ(y, 0);

  // Each row is reported once, the first time it is seen.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 50000u);
  const size_t before = shown.size();
  w.list.scrollBy(-100);
  w.list.scrollBy(100);
  EXPECT_EQ(shown.size(), before + 2);  // 49998 and 49999, and nothing again
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 49999u), 1);
}

TEST(LazyList, KeepsPositionOnPrependAndFollowsEdits) {
  Rows rows;
  ListWindow w(1000, rows);
  w.list.scrollToIndex(500);
  test_window::settle();
  Gtk::Widget* top = w.list.rowWidget(500);
  const double offsetBefore = w.list.scrollOffset();
  w.list.insertRows(0, 20);
  EXPECT_EQ(w.list.visibleRange().first, 520u);
  EXPECT_EQ(w.list.rowWidget(520), top);  // the same widget, not rebuilt
  EXPECT_EQ(w.list.scrollOffset(), offsetBefore + 20 * 50);
  test_window::settle();
  int x = 0, y = -1;
  top->translate_coordinates(w.list, 0, 0, x, y);
  EXPECT_EQ(y, 0);

  // A row above the view that grows does not move the view either.
  w.list.scrollBy(-60);  // builds 518 and 519 above
  w.list.scrollBy(60);
  rows.height = 200;
  w.list.updateRow(518);
  EXPECT_EQ(w.list.visibleRange().first, 520u);

  w.list.removeRows(0, 100);
  EXPECT_EQ(w.list.visibleRange().first, 420u);
  EXPECT_EQ(w.list.rowWidget(420), top);
  EXPECT_EQ(w.list.rowCount(), 920u);
}

TEST(LazyList, ReachesTheEndOncePerPage) {
  Rows rows;
  ListWindow w(30, rows);
  int ends = 0;
  w.list.reachedEnd.connect([&] { ++ends; });
  w.list.scrollToIndex(29);
  EXPECT_EQ(ends, 1);
  EXPECT_DOUBLE_EQ(w.list.scrollOffset(), w.list.maxScrollOffset());
  w.list.scrollBy(-10);
  w.list.scrollBy(10);
  EXPECT_EQ(ends, 1);
  w.list.insertRows(30, 30);  // the next page came in
  w.list.scrollToIndex(59);
  EXPECT_EQ(ends, 2);
}

}  // namespace
