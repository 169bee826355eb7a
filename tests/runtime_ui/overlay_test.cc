/*
 * Drives an overlay host laid over a navigator in a window, and checks how dialogs, sheets,
 * snackbars and pinned widgets open, take input, stack and end. A modal test can hand one Returns
 * handle to both the content and the host: a button closes the handle with a value, and the task
 * from showDialog or showSheet yields it, or nullopt after a dismissal. Layout must have run
 * before a press or a coordinate is used, so those tests settle or advance the clock first. Each
 * test builds its own window, so its host starts empty.
 */
#include <gtest/gtest.h>

#include "runtime/overlay.h"
#include "runtime/timer.h"
#include "support/window.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/widget_texts.h"

using test_window::page;

namespace {

// Content with a button that closes its sheet or dialog with a value.
Gtk::Widget* chooser(const std::string& text, Returns<int> result, int value, Gtk::Button** out = nullptr) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_border_width(24);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text));
  auto* b = Gtk::make_managed<Gtk::Button>("确定");
  // The lambda holds its own copy of the handle, so it still works after chooser() returns; the
  // value comes out of the task the caller got for the same handle.
  b->signal_clicked().connect([result, value] { result.close(value); });
  box->pack_start(*b);
  box->show_all();
  if (out) *out = b;
  return box;
}

// The barrier layer holding a content widget (content → card → layer).
Gtk::Widget& layerOf(Gtk::Widget& content) { return *content.get_parent()->get_parent(); }
Gtk::Allocation cardOf(Gtk::Widget& content) { return content.get_parent()->get_allocation(); }

TEST(Overlay, DialogAndSheetGiveTheirResults) {
  test_window::Animations off(false);
  test_window::Window w;
  detach(w.nav.push(page("home")));
  Gtk::Button* ok = nullptr;
  Returns<int> dialogResult;
  auto dialog = w.host.showDialog(chooser("dialog", dialogResult, 5, &ok), dialogResult);
  test_window::settle();
  ASSERT_TRUE(pointer::press(*ok));
  EXPECT_EQ(test_loop::await(std::move(dialog)), std::optional<int>(5));

  Returns<int> sheetResult;
  auto sheet = w.host.showSheet(chooser("sheet", sheetResult, 9, &ok), sheetResult);
  EXPECT_EQ(w.host.modalCount(), 1u);
  test_window::settle();
  ASSERT_TRUE(pointer::press(*ok));
  EXPECT_EQ(test_loop::await(std::move(sheet)), std::optional<int>(9));
  EXPECT_EQ(w.host.modalCount(), 0u);
  // The modal count can reach zero before the layer widget has left the host, so the loop runs
  // until one child remains.
  test_loop::runUntil([&] { return w.host.get_children().size() == 1; });
  EXPECT_EQ(w.host.get_children().size(), 1u);  // only the navigator is left

  // Without a handle the task ends when the modal goes; close() takes no value.
  auto* plain = page("plain");
  auto bare = w.host.showDialog(plain);
  EXPECT_FALSE(bare.done());
  // close() is static: the content widget alone is enough to find its modal. The task is done when
  // it returns, with no turn of the loop in between.
  EXPECT_TRUE(overlay::Host::close(*plain));
  EXPECT_TRUE(bare.done());
}

// A click right after a dialog or a sheet closes reaches the page: the closing layer fades
// out (its picture on the virtual clock, held still here) without taking input. The keys go
// to the page too.
TEST(Overlay, AClickRightAfterAModalClosesReachesThePage) {
  test_window::Animations on(true);
  test_loop::VirtualClock clock;
  test_window::Window w(800, 600);
  int pageClicks = 0;
  auto* again = Gtk::make_managed<Gtk::Button>("再来一单");
  again->signal_clicked().connect([&] { ++pageClicks; });
  again->show();
  detach(w.nav.push(again));
  test_loop::advance(std::chrono::milliseconds(400));
  for (bool sheet : {false, true}) {
    Returns<int> closeWith;
    Gtk::Button* ok = nullptr;
    auto* content = chooser("要删除这条消息吗?", closeWith, 3, &ok);
    auto result = sheet ? w.host.showSheet(content, closeWith) : w.host.showDialog(content, closeWith);
    test_loop::advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(pointer::press(*ok)) << sheet;
    EXPECT_EQ(test_loop::await(std::move(result)), std::optional<int>(3)) << sheet;
    // The two children are the navigator and the fading layer. Without this check the press below
    // could pass just because the layer was already gone.
    ASSERT_EQ(w.host.get_children().size(), 2u) << "still fading";
    EXPECT_EQ(pointer::focus(w.win), nullptr) << "nothing in the closed card keeps the keys";
    ASSERT_TRUE(pointer::press(*again)) << sheet;
    EXPECT_EQ(pageClicks, sheet ? 2 : 1);
    test_loop::advance(std::chrono::milliseconds(400));
    EXPECT_EQ(w.host.get_children().size(), 1u);
  }
}

TEST(Overlay, BarrierAndEscapeDismissOnlyWhenAllowed) {
  test_window::Animations off(false);
  test_window::Window w;
  detach(w.nav.push(page("home")));
  // With two pages on the stack, an Escape that leaked through to the navigator would show up as a
  // depth of 1.
  detach(w.nav.push(page("second")));

  // The rounds end in different ways: with {true, true} the barrier click ends the dialog and no
  // key is sent; with {false, false} both are ignored; with {false, true} the click is ignored and
  // Escape ends it.
  struct Case {
    bool barrier, escape;
  } cases[] = {{true, true}, {false, false}, {false, true}};
  for (const auto& c : cases) {
    overlay::DialogOptions o;
    o.barrierDismissible = c.barrier;
    o.escapeDismisses = c.escape;
    Returns<int> closeWith;
    auto* content = chooser("confirm", closeWith, 1);
    auto result = w.host.showDialog(content, closeWith, o);
    test_window::settle();
    test_window::clickAt(w.win, 3, 3);  // on the barrier, outside the card
    EXPECT_EQ(result.done(), c.barrier) << c.barrier << c.escape;
    if (!result.done()) {
      pointer::key(w.win, GDK_KEY_Escape);
      EXPECT_EQ(result.done(), c.escape);
    }
    // While a dialog stands, Escape never reaches the page below.
    EXPECT_EQ(w.nav.depth(), 2u);
    // Only the {false, false} round still has a dialog here. In the others the click or the key
    // has ended it, and this call must leave their result as it is.
    w.host.closeTop();
    EXPECT_EQ(test_loop::await(std::move(result)), std::nullopt);
  }
  // A tap on the card itself is not a barrier tap.
  Returns<int> closeWith;
  auto* content = chooser("stay", closeWith, 1);
  auto result = w.host.showSheet(content, closeWith);
  test_window::settle();
  const auto card = cardOf(*content);
  int cx = 0, cy = 0;
  // The card's origin less the layer's is its offset in the layer, and 5 more pixels land inside
  // the card. With a card at x 200 and a layer at x 0 that is 205, which is then turned into
  // window coordinates for the click.
  layerOf(*content).translate_coordinates(w.win, card.get_x() - layerOf(*content).get_allocation().get_x() + 5,
                                          card.get_y() - layerOf(*content).get_allocation().get_y() + 5, cx, cy);
  test_window::clickAt(w.win, cx, cy);
  EXPECT_FALSE(result.done());
  test_window::clickAt(w.win, 3, 3);
  EXPECT_EQ(test_loop::await(std::move(result)), std::nullopt);
}

TEST(Overlay, SizeLimitsHoldAndAScreenshotShowsTheDialog) {
  test_window::Animations off(false);
  test_window::Window w(1280, 720);
  auto* home = Gtk::make_managed<Gtk::Label>("首页内容:附近的商家");
  home->set_halign(Gtk::ALIGN_START);
  home->set_valign(Gtk::ALIGN_START);
  home->set_margin_start(24);
  home->set_margin_top(24);
  home->show();
  detach(w.nav.push(home));
  auto* tall = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* label = Gtk::make_managed<Gtk::Label>(std::string(300, 'x'));  // wide when not wrapped
  label->set_line_wrap(true);
  // The text has no spaces to break at, so it needs WRAP_CHAR to fold to the card's width.
  label->set_line_wrap_mode(Pango::WRAP_CHAR);
  label->set_margin_top(24);
  tall->pack_start(*label, false, false);
  auto* filler = Gtk::make_managed<Gtk::DrawingArea>();
  filler->set_size_request(-1, 2000);  // far taller than it may get
  tall->pack_start(*filler);
  tall->show_all();
  overlay::DialogOptions o;
  o.maxWidth = 720;
  o.maxHeightFraction = 0.85;
  auto result = w.host.showDialog(tall, o);
  test_window::settle();
  const auto card = cardOf(*tall);
  EXPECT_EQ(card.get_width(), 720);
  EXPECT_EQ(card.get_height(), 612);  // 85 % of 720
  // Centred: 1280 - 720 leaves 560, half of it on each side, so x is 280.
  EXPECT_EQ(card.get_x(), (1280 - 720) / 2);
  w.host.closeTop();
  detach(std::move(result));

  Returns<int> closeWith;
  auto small = w.host.showDialog(chooser("要删除这条消息吗?", closeWith, 1), closeWith, o);
  test_window::settle();
  const std::string path = test_window::screenshot(w.win, "overlay_dialog_over_page");
  EXPECT_TRUE(Glib::file_test(path, Glib::FILE_TEST_EXISTS));
  w.host.closeTop();
  detach(std::move(small));
}

TEST(Overlay, SnackbarsQueueAndOutliveTheirPage) {
  test_window::Animations off(false);
  test_loop::VirtualClock clock;
  test_window::Window w;
  detach(w.nav.push(page("home")));
  detach(w.nav.push(page("checkout")));
  std::vector<overlay::SnackClosed> closed;
  overlay::SnackOptions first;
  first.onClosed = [&](overlay::SnackClosed why) { closed.push_back(why); };
  w.host.showSnackbar("支付结果待确认", first);
  w.host.showSnackbar("第二条");
  EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("支付结果待确认"));
  // The count covers the waiting ones only; the one on show is not in it.
  EXPECT_EQ(w.host.queuedSnackbars(), 1u);

  w.nav.pop();  // the page that showed it is gone; the snackbar stays
  EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("支付结果待确认"));
  // 3999 ms leaves the first one standing and 1 ms more closes it, which pins the default time at
  // 4000 ms.
  kv_clock::advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("支付结果待确认"));
  kv_clock::advance(std::chrono::milliseconds(1));
  EXPECT_EQ(closed, std::vector<overlay::SnackClosed>{overlay::SnackClosed::timeout});
  EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("第二条"));

  // A persistent one with an action stays until the action is used.
  int acted = 0;
  overlay::SnackOptions sticky;
  sticky.persist = true;
  sticky.actionLabel = "申诉";
  sticky.onAction = [&] { ++acted; };
  // The second one is still on show. Without hiding it, the persistent one would have to wait in
  // the queue.
  w.host.hideCurrentSnackbar();
  w.host.showSnackbar("你被平台限制了", sticky);
  kv_clock::advance(std::chrono::minutes(5));
  EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("你被平台限制了"));
  EXPECT_TRUE(w.host.triggerSnackbarAction());
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(w.host.currentSnackbarText(), std::nullopt);
}

TEST(Overlay, ASnackbarsTextChangesAndItClosesByItsId) {
  test_window::Animations off(false);
  test_window::Window w;
  const uint64_t progress = w.host.showSnackbar("正在下载…");
  const uint64_t waiting = w.host.showSnackbar("排队的");
  w.host.setSnackbarText(progress, "正在下载 37%");
  EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("正在下载 37%"));
  EXPECT_TRUE(widget_texts::shows(w.win, "正在下载 37%")) << "the shown label follows";
  w.host.setSnackbarText(waiting, "排队的,改过");
  w.host.closeSnackbar(waiting);  // a waiting one is dropped
  EXPECT_EQ(w.host.queuedSnackbars(), 0u);
  w.host.closeSnackbar(progress);
  EXPECT_EQ(w.host.currentSnackbarText(), std::nullopt);
  w.host.setSnackbarText(progress, "已经走了");  // gone: nothing happens
  w.host.closeSnackbar(progress);
  const uint64_t next = w.host.showSnackbar("下一条");
  // The closed one's id is not given to the next, so a caller still holding it cannot change or
  // close the successor by mistake.
  EXPECT_NE(next, progress);
  EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("下一条"));
}

TEST(Overlay, PillsStayOnTopAcrossPagesAndDialogs) {
  test_window::Animations off(false);
  test_window::Window w;
  detach(w.nav.push(page("home")));
  auto* pill = Gtk::make_managed<Gtk::Label>("通话中 00:12");
  // Pinned before the dialog and the next page arrive, so the checks below show that later
  // additions do not cover it.
  w.host.pin(pill, overlay::Corner::topCenter);
  Returns<int> closeWith;
  auto dialog = w.host.showDialog(chooser("dialog", closeWith, 1), closeWith);
  detach(w.nav.push(page("next")));
  test_window::settle();
  auto kids = w.host.get_children();
  EXPECT_EQ(kids.back(), pill);  // last overlay child draws on top
  EXPECT_TRUE(pill->get_mapped());
  int x = 0, y = 0;
  // The position is taken relative to the host, so y is the gap from its top edge: 16 pixels for
  // topCenter.
  pill->translate_coordinates(w.host, 0, 0, x, y);
  EXPECT_EQ(y, 16);
  w.host.closeTop();
  detach(std::move(dialog));
  w.host.unpin(*pill);
}

}  // namespace
