// The five-percent sheet: a draggable sheet at 0.78 of a compact window, between 0.4 and
// 0.95; on a wide window a dialog whose list is as tall as its content.
#include <gtest/gtest.h>

#include "app/checkout_pages/five_percent.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace std::chrono_literals;

KvSheetScrollable* sheetIn(Gtk::Widget& root) {
  for (auto* w : widget_texts::shown(root))
    if (auto* s = dynamic_cast<KvSheetScrollable*>(w)) return s;
  return nullptr;
}

void settled() {
  test_window::settle();
  test_loop::settle(300ms);
  test_window::settle();
}

class FivePercent : public ::testing::Test {
 protected:
  FivePercent() { kv_style::installTheme(); }
  test_window::Animations off{false};
};

TEST_F(FivePercent, CompactWindowDragsBetweenItsLimits) {
  test_window::Window w(420, 800);
  auto* anchor = test_window::page("页");
  detach(w.nav.push(anchor));
  settled();
  bool closed = false;
  ApiClient api("http://127.0.0.1:1");
  test_pages::Context c(api, w);
  detach([](PageContext at, bool* done) -> Task<void> {
    co_await five_percent::show(at);
    *done = true;
  }(c, &closed));
  settled();
  ASSERT_EQ(w.host.modalCount(), 1u);
  EXPECT_TRUE(widget_texts::shows(w.win, "我们为什么收 5%,以及这 5% 去了哪"));
  EXPECT_TRUE(widget_texts::shows(w.win, "三条承诺"));
  KvSheetScrollable* sheet = sheetIn(w.win);
  ASSERT_NE(sheet, nullptr);
  EXPECT_DOUBLE_EQ(sheet->childSize(), five_percent::kInitial);
  // The whole 0.78 shows: the sheet is not cut to the kit's usual 9/16.
  const int screen = w.host.get_allocated_height();
  EXPECT_GE(sheet->get_allocated_height(), int(0.78 * screen) - 1);
  test_window::screenshot(w.win, "checkout_pages_five_percent_compact");
  sheet->dragBy(-2000);
  EXPECT_DOUBLE_EQ(sheet->childSize(), five_percent::kMax);
  settled();
  EXPECT_GE(sheet->get_allocated_height(), int(0.95 * screen) - 1);
  sheet->dragBy(5000);
  EXPECT_DOUBLE_EQ(sheet->childSize(), five_percent::kMin);
  w.host.closeTop();
  ASSERT_TRUE(test_loop::runUntil([&] { return closed; }));
}

TEST_F(FivePercent, WideWindowShowsADialogSizedToItsList) {
  ApiClient api("http://127.0.0.1:1");
  for (int height : {1000, 600}) {
    test_window::Window w(1100, height);
    test_pages::Context c(api, w);
    auto* anchor = test_window::page("页");
    detach(w.nav.push(anchor));
    settled();
    detach(five_percent::show(c));
    settled();
    ASSERT_EQ(w.host.modalCount(), 1u);
    KvSheetScrollable* sheet = sheetIn(w.win);
    ASSERT_NE(sheet, nullptr);
    auto* list = test_window::findClass(w.win, "five-percent");
    ASSERT_NE(list, nullptr);
    const int width = sheet->get_allocated_width();
    int minH = 0, listH = 0;
    list->get_preferred_height_for_width(width, minH, listH);
    // As tall as the list and no taller (no blank below it); cut by the kit's limit, it
    // scrolls inside the dialog, which still takes most of the window.
    EXPECT_LE(sheet->get_allocated_height(), listH + 2) << height;
    EXPECT_GE(sheet->get_allocated_height(), std::min(listH, int(0.5 * height))) << height;
    EXPECT_GE(width, 400) << height;  // a readable width, not the dialog's minimum
    if (height == 1000) test_window::screenshot(w.win, "checkout_pages_five_percent_wide");
    w.host.closeTop();
    settled();
  }
}

}  // namespace
