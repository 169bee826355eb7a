#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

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

// The rows built beyond the view (the overscan) are clipped by the list's window: a change
// in the list asks only the list's area to paint, never the bars around it.
TEST(LazyList, AChangeRepaintsOnlyTheListsArea) {
  ASSERT_NE(navigator::gtkmmReady(""), nullptr);
  Rows rows;
  Gtk::Window win;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label top("top"), bottom("bottom");
  top.set_size_request(-1, 100);
  bottom.set_size_request(-1, 100);
  lazy_list::LazyList list(1000, rows.builder(), rows.height);
  column.pack_start(top, false, false);
  column.pack_start(list, true, true);
  column.pack_start(bottom, false, false);
  win.set_default_size(400, 600);
  // Tests share one X server: out of the place other tests' windows open, so none of
  // theirs exposes this one.
  win.move(1300, 460);
  win.add(column);
  win.show_all();
  test_loop::runUntil([&] { return list.get_allocated_height() == 400; });
  test_window::settle();
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(win.gobj()));
  for (const auto& [what, change] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"scrolled", [&] { list.scrollBy(90); }},
           {"rows in above", [&] { list.insertRows(0, 3); }},
           {"a row rebuilt", [&] { list.updateRow(list.visibleRange().first); }}}) {
    SCOPED_TRACE(what);
    change();
    win.check_resize();
    cairo_region_t* asked = gdk_window_get_update_area(window);
    ASSERT_NE(asked, nullptr);
    cairo_rectangle_int_t e;
    cairo_region_get_extents(asked, &e);
    cairo_region_destroy(asked);
    EXPECT_GE(e.y, 100);
    EXPECT_LE(e.y + e.height, 500);
    test_window::settle();
  }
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

// Rows that leave go to the spares while there is room, hidden; rows built later are
// turned from them, unless the owner declines; the rest, and the spares with the list,
// are destroyed.
TEST(LazyList, SpareRowsAreKeptHiddenAndTurnedIntoLaterRows) {
  int made = 0, gone = 0, reused = 0;
  bool decline = false;
  auto label = [](Gtk::Widget& row) { return static_cast<Gtk::Label&>(row).get_text().raw(); };
  ASSERT_TRUE(navigator::gtkmmReady(""));
  {
    Gtk::Window win;
    auto* list = Gtk::make_managed<lazy_list::LazyList>(0, [&](size_t i) -> Gtk::Widget* {
      ++made;
      auto* a = Gtk::make_managed<Gtk::Label>("row " + std::to_string(i));
      a->set_size_request(-1, 50);
      g_signal_connect(a->gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }), &gone);
      return a;
    }, 50);
    list->setSpareRows(4);
    list->reuse = [&](size_t i, Gtk::Widget& row) {
      if (decline) return false;
      ++reused;
      static_cast<Gtk::Label&>(row).set_text("row " + std::to_string(i));
      return true;
    };
    win.set_default_size(400, 600);
    win.add(*list);
    win.show_all();
    test_loop::runUntil([&] { return list->get_allocated_height() == 600; });
    auto places = [](size_t n) {
      std::vector<lazy_list::RowKey> out;
      for (size_t i = 0; i < n; ++i) out.push_back({std::to_string(i), i});
      return out;
    };
    auto showsItsRow = [&] {
      for (size_t i = 0; i < list->rowCount(); ++i)
        if (Gtk::Widget* row = list->rowWidget(i); row && (!row->get_visible() || label(*row) != "row " + std::to_string(i)))
          return false;
      return true;
    };
    list->setKeyedRows(places(100));
    test_window::settle();
    const int full = made;
    ASSERT_GT(full, 10);
    // 100 rows to 2 and back.
    list->editKeyedRows({{.at = 0, .removed = 100, .rows = places(2)}});
    EXPECT_EQ(list->spareCount(), 4u);
    EXPECT_EQ(gone, full - 2 - 4);
    std::vector<Gtk::Widget*> kids;
    gtk_container_forall(GTK_CONTAINER(list->gobj()), [](GtkWidget* c, gpointer v) {
      static_cast<std::vector<Gtk::Widget*>*>(v)->push_back(Glib::wrap(c));
    }, &kids);
    EXPECT_EQ(std::count_if(kids.begin(), kids.end(), [](Gtk::Widget* k) { return dynamic_cast<Gtk::Label*>(k) && k->get_visible(); }), 2);
    list->editKeyedRows({{.at = 0, .removed = 2, .rows = places(100)}});
    test_window::settle();
    EXPECT_EQ(reused, 4);
    EXPECT_EQ(made, full + (full - 2 - 4));
    EXPECT_EQ(list->spareCount(), 0u);
    EXPECT_TRUE(showsItsRow());
    // Declined: the builder builds, the spares stay.
    list->setRowCount(1);
    decline = true;
    const int before = made;
    list->setRowCount(100);
    test_window::settle();
    EXPECT_EQ(list->spareCount(), 4u);
    EXPECT_EQ(made, before + full);
    EXPECT_TRUE(showsItsRow());
  }
  EXPECT_EQ(gone, made);  // the spares went with the list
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

// Rows that came before the list had a size: its first layout finds the end in view.
TEST(LazyList, RowsSetBeforeTheFirstLayoutReachTheEndOnceLaidOut) {
  Rows rows;
  Gtk::Window win;
  lazy_list::LazyList list(0, rows.builder(), rows.height);
  int ends = 0;
  list.reachedEnd.connect([&] { ++ends; });
  list.setRowCount(5);
  EXPECT_EQ(ends, 0);  // no view yet
  win.set_default_size(400, 600);
  win.add(list);
  win.show_all();
  ASSERT_TRUE(test_loop::runUntil([&] { return list.get_allocated_height() == 600; }));
  test_window::settle();
  EXPECT_EQ(ends, 1);
}

// A page that failed leaves the rows as they were: the user's next turn of the wheel at
// the end asks again, and nothing asks while the owner says no more may come.
TEST(LazyList, AUserScrollAtTheEndAsksAgain) {
  Rows rows;
  ListWindow w(30, rows);
  int ends = 0;
  bool more = true;
  w.list.moreMayCome = [&] { return more; };
  w.list.reachedEnd.connect([&] { ++ends; });
  w.list.scrollToIndex(29);
  ASSERT_EQ(ends, 1);
  test_window::wheel(w.list);
  EXPECT_EQ(ends, 2);
  more = false;  // the end was reached
  test_window::wheel(w.list);
  EXPECT_EQ(ends, 2);
}

}  // namespace

namespace {

// Keyed rows whose heights and versions the test sets; counts builds per key.
struct Keyed {
  std::vector<lazy_list::RowKey> rows;
  std::map<std::string, int> heights;
  std::map<std::string, int> builds;
  lazy_list::LazyList* list = nullptr;
  lazy_list::Builder builder() {
    return [this](size_t i) -> Gtk::Widget* {
      const std::string& key = list->keyedRows()[i].key;
      ++builds[key];
      auto* a = Gtk::make_managed<Gtk::Label>(key);
      a->set_size_request(-1, heights.count(key) ? heights[key] : 50);
      return a;
    };
  }
  static std::vector<lazy_list::RowKey> range(int from, int to) {  // keys m<to-1> .. m<from>, newest first
    std::vector<lazy_list::RowKey> out;
    for (int i = to - 1; i >= from; --i) out.push_back({std::string("m").append(std::to_string(i)), 1});
    return out;
  }
};

struct ReversedWindow {
  explicit ReversedWindow(Keyed& k) : list(0, k.builder(), 50) {
    k.list = &list;
    list.setReversed(true);
    win.set_default_size(400, 600);
    win.add(list);
    win.show_all();
    test_loop::runUntil([&] { return list.get_allocated_height() == 600; });
    test_window::settle();
  }
  // The row's top edge in the list's coordinates.
  int topOf(size_t i) {
    int x = 0, y = -1;
    test_window::settle();
    list.rowWidget(i)->translate_coordinates(list, 0, 0, x, y);
    return y;
  }
  bool gtkmm = navigator::gtkmmReady("") != nullptr;
  Gtk::Window win;
  lazy_list::LazyList list;
};

TEST(LazyListReversed, AShortListSitsAtTheBottomAndFollowsNewRowsThere) {
  Keyed k;
  ReversedWindow w(k);
  w.list.setKeyedRows(Keyed::range(0, 3));  // m2 m1 m0, newest first
  EXPECT_EQ(w.topOf(0), 550);  // the newest row at the bottom
  EXPECT_EQ(w.topOf(2), 450);
  w.list.setKeyedRows(Keyed::range(0, 40));
  EXPECT_EQ(w.list.scrollOffset(), 0);
  EXPECT_EQ(w.topOf(0), 550);
  EXPECT_EQ(w.list.keyedRows()[0].key, "m39");
  // Wheel up goes to older rows.
  GdkEventScroll up{};
  up.type = GDK_SCROLL;
  up.direction = GDK_SCROLL_UP;
  up.window = w.list.get_window()->gobj();
  w.list.event(reinterpret_cast<GdkEvent*>(&up));
  EXPECT_GT(w.list.scrollOffset(), 0);
  EXPECT_GT(w.list.remainingBeyond(), 0);
  EXPECT_DOUBLE_EQ(w.list.remainingBeyond(), 40 * 50 - 600 - w.list.scrollOffset());
}

TEST(LazyListReversed, WhileReadingAboveRowsArrivingAtEitherEndMoveNothing) {
  Keyed k;
  ReversedWindow w(k);
  w.list.setKeyedRows(Keyed::range(100, 200));
  w.list.scrollBy(1000);
  const size_t anchor = w.list.visibleRange().first;
  const std::string key = w.list.keyedRows()[anchor].key;
  const int top = w.topOf(anchor);
  // Newer rows at the bottom end, an older page at the top end.
  w.list.setKeyedRows(Keyed::range(50, 205));
  const size_t now = w.list.visibleRange().first;
  EXPECT_EQ(w.list.keyedRows()[now].key, key);
  EXPECT_EQ(w.topOf(now), top);
}

TEST(LazyListReversed, KeyedRowsRebuildOnlyWhatChangedAndKeepTheirHeights) {
  Keyed k;
  ReversedWindow w(k);
  k.heights["m5"] = 120;
  w.list.setKeyedRows(Keyed::range(0, 10));
  test_window::settle();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(k.builds[std::string("m").append(std::to_string(i))], 1) << i;
  Gtk::Widget* m5 = w.list.rowWidget(4);
  auto rows = Keyed::range(0, 10);
  rows[2].version = 2;  // m7 changed
  rows.insert(rows.begin(), {"m10", 1});
  w.list.setKeyedRows(rows);
  test_window::settle();
  EXPECT_EQ(k.builds["m7"], 2);
  EXPECT_EQ(k.builds["m10"], 1);
  EXPECT_EQ(k.builds["m6"], 1);
  EXPECT_EQ(w.list.rowWidget(5), m5);  // the same widget, one place further
  EXPECT_EQ(w.list.rowOffset(6) - w.list.rowOffset(5), 120);
}

// A row one edit takes out and a later edit of the same call puts elsewhere (a chat moving
// to the top of its list) keeps its widget and height: restyled when its version moved.
TEST(LazyListReversed, ARowMovedByTwoEditsKeepsItsWidgetAndHeight) {
  Keyed k;
  ReversedWindow w(k);
  k.heights["m5"] = 120;
  k.heights["m3"] = 90;
  w.list.setKeyedRows(Keyed::range(0, 10));
  test_window::settle();
  std::vector<std::pair<size_t, uint64_t>> restyled;
  w.list.restyle = [&](size_t i, Gtk::Widget&, uint64_t was) {
    restyled.emplace_back(i, was);
    return true;
  };
  Gtk::Widget* m5 = w.list.rowWidget(4);
  Gtk::Widget* m3 = w.list.rowWidget(6);
  w.list.editKeyedRows({{.at = 4, .removed = 1, .rows = {}}, {.at = 0, .removed = 0, .rows = {{"m5", 1}}}});
  // m3 is now at 6 again; a new version of it goes to the top as well.
  w.list.editKeyedRows({{.at = 6, .removed = 1, .rows = {}}, {.at = 0, .removed = 0, .rows = {{"m3", 2}}}});
  test_window::settle();
  EXPECT_EQ(w.list.keyedRows()[0].key, "m3");
  EXPECT_EQ(w.list.keyedRows()[1].key, "m5");
  EXPECT_EQ(w.list.rowWidget(0), m3);
  EXPECT_EQ(w.list.rowWidget(1), m5);
  EXPECT_EQ(restyled, (std::vector<std::pair<size_t, uint64_t>>{{0, 1}}));
  EXPECT_EQ(w.list.rowOffset(1) - w.list.rowOffset(0), 90);
  EXPECT_EQ(w.list.rowOffset(2) - w.list.rowOffset(1), 120);
  EXPECT_EQ(k.builds["m5"], 1);
  EXPECT_EQ(k.builds["m3"], 1);
  // Taken out and not put back: it goes.
  w.list.editKeyedRows({{.at = 1, .removed = 1, .rows = {}}});
  test_window::settle();
  EXPECT_EQ(w.list.rowCount(), 9u);
  EXPECT_EQ(w.list.keyedRows()[1].key, "m9");
}

TEST(LazyListReversed, ARowWhoseSizeRequestChangesIsMeasuredAgainAndTheViewStays) {
  Keyed k;
  ReversedWindow w(k);
  w.list.setKeyedRows(Keyed::range(0, 60));
  w.list.scrollToOffset(500);
  test_window::settle();
  const size_t anchor = w.list.visibleRange().first;
  const int top = w.topOf(anchor);
  // A picture arrives in a row nearer the bottom end than the anchor.
  Gtk::Widget* below = w.list.rowWidget(anchor - 1);
  ASSERT_NE(below, nullptr);
  below->set_size_request(-1, 200);
  test_window::settle();
  EXPECT_EQ(w.list.rowOffset(anchor) - w.list.rowOffset(anchor - 1), 200);
  EXPECT_EQ(w.topOf(anchor), top);
}

TEST(LazyListReversed, AnimatedScrollsEndOnTheRowAndAreInstantWithoutMotion) {
  Keyed k;
  ReversedWindow w(k);
  w.list.setKeyedRows(Keyed::range(0, 300));
  test_window::Animations on(true);
  w.list.animateToIndex(150, 0.5, 250);
  EXPECT_TRUE(w.list.animating());
  test_loop::runUntil([&] { return !w.list.animating(); }, std::chrono::seconds(3));
  EXPECT_EQ(w.topOf(150), 275);  // centred: (600 - 50) / 2
  w.list.instantScrolls = [] { return true; };
  w.list.animateToOffset(0, 200);
  EXPECT_FALSE(w.list.animating());
  EXPECT_EQ(w.list.scrollOffset(), 0);
}

}  // namespace

namespace {

// A list of rows of unlike heights, each with a part that has a window of its own, drawn
// into an image as the screen would show it; how often each row's part painted.
struct PaintedRows {
  PaintedRows(bool cached, bool reversed) : list(2000, builder(), 50) {
    list.setCachedScrolling(cached);
    list.setReversed(reversed);
    win.set_default_size(300, 400);
    win.move(1300, 20);  // apart from other tests' windows on the shared X server (the screen is read)
    win.add(list);
    win.show_all();
    test_loop::runUntil([&] { return list.get_allocated_height() == 400; });
    test_window::settle();
  }
  lazy_list::Builder builder() {
    return [this](size_t i) -> Gtk::Widget* {
      auto* row = Gtk::make_managed<Gtk::Box>();
      auto* mark = Gtk::make_managed<Gtk::DrawingArea>();
      mark->set_size_request(20 + int(i % 7) * 5, 30);
      mark->signal_draw().connect([this, i](const Cairo::RefPtr<Cairo::Context>& cr) {
        ++draws[i];
        cr->set_source_rgb(double(i % 3) / 2, 0.5, 1 - double(i % 5) / 4);
        cr->paint();
        return true;
      });
      row->pack_start(*mark, false, false);
      row->pack_start(*Gtk::make_managed<Gtk::Label>("row " + std::to_string(i)), false, false);
      row->set_size_request(-1, 40 + int(i % 4) * 10);
      row->show_all();
      return row;
    };
  }
  std::vector<unsigned char> picture() {
    test_window::settle();
    auto s = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 300, 400);
    gtk_widget_draw(GTK_WIDGET(win.gobj()), Cairo::Context::create(s)->cobj());
    s->flush();
    return {s->get_data(), s->get_data() + s->get_stride() * s->get_height()};
  }
  bool gtkmm = navigator::gtkmmReady("") != nullptr;
  std::map<size_t, int> draws;
  Gtk::Window win;
  lazy_list::LazyList list;
};

void relabel(lazy_list::LazyList& list, size_t row, const char* text) {
  auto* box = dynamic_cast<Gtk::Box*>(list.rowWidget(row));
  ASSERT_NE(box, nullptr) << row;
  dynamic_cast<Gtk::Label&>(*box->get_children().back()).set_text(text);
}

}  // namespace

TEST(LazyListCached, PaintsAsAListWithoutTheImageAndPaintsOnlyWhatChanged) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "top down");
    PaintedRows plain(false, reversed), cached(true, reversed);
    auto both = [&](const std::function<void(lazy_list::LazyList&)>& step) {
      step(plain.list);
      step(cached.list);
    };
    EXPECT_TRUE(plain.picture() == cached.picture()) << "first";
    // A scroll neither places nor paints again a row that stays in view.
    const size_t kept = cached.list.visibleRange().first + 2;
    const int y = cached.list.rowWidget(kept)->get_allocation().get_y();
    const int painted = cached.draws[kept];
    both([](lazy_list::LazyList& l) { l.scrollBy(90); });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "scrolled";
    EXPECT_EQ(cached.list.rowWidget(kept)->get_allocation().get_y(), y);
    EXPECT_EQ(cached.draws[kept], painted);
    // A row that changes paints again where it is.
    both([kept](lazy_list::LazyList& l) { relabel(l, kept, "changed"); });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "row changed";
    // One that changes out of view, drawn while it was in view, shows changed when back.
    const size_t above = cached.list.visibleRange().first - 1;
    both([above](lazy_list::LazyList& l) { relabel(l, above, "above"); });
    both([](lazy_list::LazyList& l) { l.scrollBy(-90); });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "changed out of view";
    // One that changes while the list is hidden (it asks for no redraw then).
    both([kept](lazy_list::LazyList& l) {
      l.hide();
      relabel(l, kept + 1, "hidden");
      l.show();
    });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "changed while hidden";
    // Past the image and the row window's span, and back.
    both([](lazy_list::LazyList& l) { l.scrollBy(60000); });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "far";
    both([](lazy_list::LazyList& l) { l.scrollToOffset(300); });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "back";
    // Rows coming in nearer offset 0 than the view (a chat's new message under it, rows
    // above a feed's view) move the row window, not the rows already on it.
    both([](lazy_list::LazyList& l) { l.scrollToOffset(0); });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "at offset 0";
    const size_t still = cached.list.visibleRange().first + 2;
    Gtk::Widget* row = cached.list.rowWidget(still);
    const int top = row->get_allocation().get_y();
    const int paints = cached.draws[still];
    both([](lazy_list::LazyList& l) { l.insertRows(0, 2); });
    EXPECT_TRUE(plain.picture() == cached.picture()) << "rows in at 0";
    EXPECT_EQ(cached.list.rowWidget(still + 2), row);
    EXPECT_EQ(row->get_allocation().get_y(), top);
    EXPECT_EQ(cached.draws[still], paints);
  }
}

namespace {

// The window's area waiting for its next paint once laid out, left waiting.
Cairo::RefPtr<Cairo::Region> waiting(Gtk::Window& win) {
  win.check_resize();
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(win.gobj()));
  cairo_region_t* r = gdk_window_get_update_area(top);
  if (r == nullptr) return Cairo::Region::create();
  gdk_window_invalidate_region(top, r, TRUE);
  return Cairo::RefPtr<Cairo::Region>(new Cairo::Region(r, true));
}

// The colour bytes of an image's first `cols` columns (the scrollbar, drawn by the X
// server with its own rounding, left out).
std::vector<unsigned char> columns(const Cairo::RefPtr<Cairo::ImageSurface>& s, int cols) {
  s->flush();
  std::vector<unsigned char> out;
  for (int y = 0; y < s->get_height(); ++y) {
    const unsigned char* line = s->get_data() + y * s->get_stride();
    for (int x = 0; x < cols; ++x) out.insert(out.end(), line + 4 * x, line + 4 * x + 3);
  }
  return out;
}

// What the screen shows after the next paints, against the window drawn whole. The tests
// share one X screen: another test's window may cover this one for a while, so the window
// is raised and looked at again before a difference counts.
testing::AssertionResult screenIsDrawn(Gtk::Window& win, int cols) {
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(win.gobj()));
  for (int attempt = 0;; ++attempt) {
    gdk_window_raise(top);
    test_window::settle();
    GdkPixbuf* shown = gdk_pixbuf_get_from_window(top, 0, 0, 300, 400);
    auto screen = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 300, 400);
    auto cr = Cairo::Context::create(screen);
    gdk_cairo_set_source_pixbuf(cr->cobj(), shown, 0, 0);
    cr->paint();
    g_object_unref(shown);
    auto drawn = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 300, 400);
    gtk_widget_draw(GTK_WIDGET(win.gobj()), Cairo::Context::create(drawn)->cobj());
    if (columns(screen, cols) == columns(drawn, cols)) return testing::AssertionSuccess();
    if (attempt == 2) return testing::AssertionFailure() << "the screen differs from the window drawn whole";
  }
}

}  // namespace

// Rows built, dropped or changed in a cached list ask the screen for their own areas only:
// the rows in view that did not move are neither waiting for a paint nor wrong after it.
TEST(LazyListCached, AnEditRedrawsOnScreenOnlyTheRowsItMoves) {
  PaintedRows rows(true, false);
  lazy_list::LazyList& list = rows.list;
  const int top = list.get_allocation().get_y();
  const size_t first = list.visibleRange().first, mid = first + 3;
  ASSERT_LT(mid + 2, list.visibleRange().second);
  const int cols = list.rowWidget(first)->get_allocated_width();  // the scrollbar beside the rows
  // Row k's area on the window as the view shows it now, less the edge the scrollbar's own
  // redraws reach.
  auto areaOf = [&](size_t k) {
    const int y = top + int(list.rowOffset(k) - int64_t(list.scrollOffset()));
    return Cairo::RectangleInt{0, y, cols - 4, int(list.rowOffset(k + 1) - list.rowOffset(k))};
  };
  auto untouched = [&](size_t from, size_t to) {
    const auto w = waiting(rows.win);
    for (size_t k = from; k < to; ++k)
      if (w->contains_rectangle(areaOf(k)) != Cairo::REGION_OVERLAP_OUT) return testing::AssertionFailure() << "row " << k;
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(screenIsDrawn(rows.win, cols)) << "first";
  // Built again at its height: the rows around it stay as they were.
  list.updateRow(mid);
  EXPECT_TRUE(untouched(first, mid));
  EXPECT_TRUE(untouched(mid + 1, list.visibleRange().second));
  EXPECT_TRUE(screenIsDrawn(rows.win, cols)) << "rebuilt";
  // A row coming in moves the rows below it only.
  list.insertRows(mid, 1);
  EXPECT_TRUE(untouched(first, mid));
  EXPECT_NE(waiting(rows.win)->contains_rectangle(areaOf(mid)), Cairo::REGION_OVERLAP_OUT);
  EXPECT_TRUE(screenIsDrawn(rows.win, cols)) << "inserted";
  list.removeRows(mid, 2);
  EXPECT_TRUE(untouched(first, mid));
  EXPECT_TRUE(screenIsDrawn(rows.win, cols)) << "removed";
}

// Rows leaving the view on a scroll hand their widgets to the rows coming in when the owner
// takes them; one it refuses is built anew.
TEST(LazyList, RowsLeavingTheViewCanShowTheRowsComingIn) {
  Rows rows;
  ListWindow w(1000, rows);
  std::set<Gtk::Widget*> before;
  for (size_t i = 0; i < w.list.rowCount(); ++i)
    if (Gtk::Widget* r = w.list.rowWidget(i)) before.insert(r);
  int taken = 0;
  w.list.reuse = [&](size_t i, Gtk::Widget& r) {
    if (i % 5 == 0) return false;
    dynamic_cast<Gtk::Label&>(r).set_text("row " + std::to_string(i));
    ++taken;
    return true;
  };
  const int built = rows.built;
  w.list.scrollBy(450);
  test_window::settle();
  size_t kept = 0;
  for (size_t i = 0; i < w.list.rowCount(); ++i) {
    Gtk::Widget* r = w.list.rowWidget(i);
    if (r == nullptr) continue;
    EXPECT_EQ(dynamic_cast<Gtk::Label&>(*r).get_text(), "row " + std::to_string(i));
    kept += before.count(r);
  }
  EXPECT_GE(taken, 3);
  // Every row shown in no widget of before came new, those refused among them.
  EXPECT_EQ(rows.built - built, int(w.list.builtCount()) - int(kept));
  EXPECT_GT(rows.built - built, 0);
  EXPECT_EQ(w.list.rowWidget(0), nullptr);
}
