// Pages pushed while a dialog or sheet is open show above it and take the input;
// popping them returns to the modal as it was. Snackbars and pills stay above all.
#include <gtest/gtest.h>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace {

using test_window::page;

// A small page or modal body: a title, an entry and a button that counts its clicks.
struct Form {
  Form(const std::string& title, const std::string& text, const std::string& buttonLabel) {
    box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_border_width(24);
    box->pack_start(*Gtk::make_managed<Gtk::Label>(title), false, false);
    entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(text);
    box->pack_start(*entry, false, false);
    button = Gtk::make_managed<Gtk::Button>(buttonLabel);
    button->set_halign(Gtk::ALIGN_START);  // clear of the centred snackbar
    button->signal_clicked().connect([this] { ++clicks; });
    box->pack_start(*button, false, false);
    box->show_all();
  }
  Gtk::Box* box;
  Gtk::Entry* entry;
  Gtk::Button* button;
  int clicks = 0;
};

// Where `inside` stands in the host's stacking, bottom first (0: the navigator).
int stackIndex(overlay::Host& host, Gtk::Widget& inside) {
  auto kids = host.get_children();
  for (size_t i = 0; i < kids.size(); ++i)
    if (&inside == kids[i] || inside.is_ancestor(*kids[i])) return int(i);
  return -1;
}

TEST(ModalOrder, APageOverADialogOrSheetTakesTheInputAndPopsBackToIt) {
  test_window::Animations off(false);
  test_window::Window w(800, 600);
  detach(w.nav.push(page("首页")));
  overlay::SnackOptions sticky;
  sticky.persist = true;
  w.host.showSnackbar("地址已保存", sticky);
  Gtk::Widget* snackbar = test_window::findClass(w.host, "kv-snackbar");
  ASSERT_NE(snackbar, nullptr);

  struct Case {
    const char* name;
    bool sheet;
    bool closeByButton;  // else the back key
  } cases[] = {{"dialog", false, true}, {"sheet", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form modal("确认收货地址", "春熙路 88 号", "查看协议");
    auto modalDone = c.sheet ? w.host.showSheet(modal.box) : w.host.showDialog(modal.box);
    test_window::settle();
    ASSERT_TRUE(modal.entry->is_focus());

    // The modal's link opens a page: above the modal, not beneath it.
    Form legal("用户协议", "", "同意");
    Returns<std::string> agreed;
    legal.button->signal_clicked().connect([agreed, &legal] { agreed.close(legal.entry->get_text()); });
    auto legalDone = w.nav.push(legal.box, agreed);
    test_window::settle();
    EXPECT_TRUE(w.nav.lifted(*legal.box));
    EXPECT_EQ(navigator::of(*legal.button), &w.nav);
    EXPECT_TRUE(legal.box->get_mapped());
    EXPECT_LT(stackIndex(w.host, *modal.box), stackIndex(w.host, *legal.box));
    EXPECT_LT(stackIndex(w.host, *legal.box), stackIndex(w.host, *snackbar));
    if (!c.sheet) test_window::screenshot(w.win, "modal_order_page_over_dialog");

    // Clicks and keys reach the page, not the modal below it.
    EXPECT_NE(pointer::whyNot(*modal.button).find("covered"), std::string::npos);
    EXPECT_EQ(modal.clicks, 0);
    pointer::type(w.win, "ok");
    EXPECT_EQ(legal.entry->get_text(), "ok");
    EXPECT_EQ(modal.entry->get_text(), "春熙路 88 号");

    if (c.closeByButton) {
      ASSERT_TRUE(pointer::press(*legal.button));
      EXPECT_EQ(legal.clicks, 1);
      EXPECT_EQ(test_loop::await(std::move(legalDone)), std::optional<std::string>("ok"));
    } else {
      pointer::key(w.win, GDK_KEY_Escape);
      EXPECT_EQ(test_loop::await(std::move(legalDone)), std::nullopt);
    }
    test_window::settle();
    // Back to the modal as it was: open, its text kept, its entry with the focus again.
    EXPECT_EQ(w.nav.depth(), 1u);
    ASSERT_EQ(w.host.modalCount(), 1u);
    EXPECT_EQ(modal.entry->get_text(), "春熙路 88 号");
    EXPECT_TRUE(modal.entry->is_focus());
    if (!c.sheet) test_window::screenshot(w.win, "modal_order_back_to_dialog");
    ASSERT_TRUE(pointer::press(*modal.button));
    EXPECT_EQ(modal.clicks, 1);

    // Now the back key is the modal's again.
    pointer::key(w.win, GDK_KEY_Escape);
    EXPECT_NO_THROW(test_loop::await(std::move(modalDone)));
    test_loop::runUntil([&] { return w.host.get_children().size() == 2; });
    EXPECT_EQ(w.host.currentSnackbarText(), std::optional<std::string>("地址已保存"));
  }
  EXPECT_EQ(w.host.get_children().size(), 2u);  // the navigator and the snackbar
}

TEST(ModalOrder, ModalsAndPagesStackInTheOrderTheyOpen) {
  test_window::Animations off(false);
  test_window::Window w;
  detach(w.nav.push(page("首页")));
  auto* first = page("第一个对话框");
  auto firstDone = w.host.showDialog(first);
  auto* p = page("P");
  auto pDone = w.nav.push(p);
  auto* second = page("第二个对话框");
  auto secondDone = w.host.showDialog(second);
  auto* q = page("Q");
  detach(w.nav.push(q));
  test_window::settle();
  const int order[] = {stackIndex(w.host, *first), stackIndex(w.host, *p), stackIndex(w.host, *second),
                       stackIndex(w.host, *q)};
  EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
  EXPECT_EQ(std::adjacent_find(std::begin(order), std::end(order)), std::end(order));

  // Each back key takes the topmost thing away: Q, the second dialog, P, the first dialog.
  pointer::key(w.win, GDK_KEY_Escape);
  EXPECT_EQ(w.nav.currentPage(), p);
  EXPECT_EQ(w.host.modalCount(), 2u);
  pointer::key(w.win, GDK_KEY_Escape);
  EXPECT_TRUE(secondDone.done());
  EXPECT_EQ(w.nav.currentPage(), p);
  pointer::key(w.win, GDK_KEY_Escape);
  EXPECT_TRUE(pDone.done());
  EXPECT_FALSE(firstDone.done());
  pointer::key(w.win, GDK_KEY_Escape);
  EXPECT_TRUE(firstDone.done());

  // A page above a modal that closed in the meantime: later pages still go above it.
  auto* dialog = page("对话框");
  detach(w.host.showDialog(dialog));
  auto* r = page("R");
  detach(w.nav.push(r));
  overlay::Host::close(*dialog);
  auto* s = page("S");
  detach(w.nav.push(s));
  test_window::settle();
  EXPECT_TRUE(w.nav.lifted(*s));
  EXPECT_LT(stackIndex(w.host, *r), stackIndex(w.host, *s));
  EXPECT_FALSE(r->get_mapped());  // covered
  w.nav.pop();
  test_window::settle();
  EXPECT_TRUE(r->get_mapped());
  w.nav.pop();
  // Only the first page is left, in the navigator; every layer has gone.
  test_loop::runUntil([&] { return w.host.get_children().size() == 1; });
  EXPECT_EQ(w.host.get_children().size(), 1u);
}

TEST(ModalOrder, ALiftedPageFadesAloneAndGoesWithItsWindow) {
  test_window::Animations on(true);
  test_loop::VirtualClock clock;
  Task<void> lifted;  // outlives the window
  {
    test_window::Window w;
    auto* home = page("首页");
    detach(w.nav.push(home));
    detach(w.host.showDialog(page("对话框")));
    auto* p = page("P");
    lifted = w.nav.push(p);
    Gtk::Widget* layer = p->get_parent();
    ASSERT_TRUE(w.nav.transitioning());
    kv_clock::advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(test_loop::runUntil([&] { return w.nav.transitionProgress() > 0.6; }));
    EXPECT_DOUBLE_EQ(home->get_opacity(), 1.0);  // under the dialog, untouched
    EXPECT_GT(layer->get_opacity(), 0.0);
    EXPECT_LT(layer->get_opacity(), 1.0);
    kv_clock::advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
    EXPECT_DOUBLE_EQ(layer->get_opacity(), 1.0);
    EXPECT_FALSE(lifted.done());
  }
  EXPECT_TRUE(lifted.done());
}

}  // namespace
