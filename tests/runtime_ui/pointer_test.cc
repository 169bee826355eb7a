// The tests' pointer presses only what a user's pointer could reach, and their keys reach
// only the focus widget.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace {

// Each button counts its own clicks, so with one button nested in another the test can tell which
// of them took a press.
struct Counted : Gtk::Button {
  explicit Counted(const std::string& label) : Gtk::Button(label) {
    signal_clicked().connect([this] { ++clicks; });
  }
  int clicks = 0;
};

}  // namespace

TEST(Pointer, PressesOnlyWhatThePointerReaches) {
  test_window::Window w(400, 300);
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);

  auto* plain = Gtk::make_managed<Counted>("确定");
  page->pack_start(*plain, Gtk::PACK_SHRINK);

  // A button packed inside another button: the outer one's input window lies above it.
  auto* row = Gtk::make_managed<Counted>("");
  // A Gtk::Button holds a single child, so its label child has to go before rowBox is added.
  row->remove();
  auto* rowBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* inner = Gtk::make_managed<Counted>("分享");
  rowBox->pack_start(*Gtk::make_managed<Gtk::Label>("链接"), Gtk::PACK_EXPAND_WIDGET);
  rowBox->pack_end(*inner, Gtk::PACK_SHRINK);
  row->add(*rowBox);
  page->pack_start(*row, Gtk::PACK_SHRINK);

  auto* off = Gtk::make_managed<Counted>("不可用");
  off->set_sensitive(false);
  page->pack_start(*off, Gtk::PACK_SHRINK);

  // A short scroller whose second button is scrolled out of view.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_size_request(-1, 60);
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* top = Gtk::make_managed<Counted>("上面");
  // The first button fills all 60 pixels of the scroller's height, so the second starts at y 60,
  // just below what can be seen.
  top->set_size_request(-1, 60);
  auto* below = Gtk::make_managed<Counted>("下面");
  column->pack_start(*top, Gtk::PACK_SHRINK);
  column->pack_start(*below, Gtk::PACK_SHRINK);
  scroller->add(*column);
  page->pack_start(*scroller, Gtk::PACK_SHRINK);

  page->show_all();
  detach(w.nav.push(page));
  // The lower button counts as mapped even while scrolled out of view, so mapping alone does not
  // tell what a pointer can reach.
  ASSERT_TRUE(test_loop::runUntil([&] { return below->get_mapped() && plain->get_mapped(); }));
  test_window::settle();

  // A label inside a button is pressed through the button.
  EXPECT_TRUE(pointer::press(*page, "确定"));
  EXPECT_EQ(plain->clicks, 1);

  // Each reason is matched as a part of the text whyNot() gives, so the wording around it may
  // change.
  struct Case {
    const char* name;
    Gtk::Widget* target;
    const char* reason;
  } blocked[] = {
      {"covered by the row's input window", inner, "covered by its ancestor"},
      {"insensitive", off, "insensitive"},
      {"scrolled out of view", below, "outside the window or is scrolled out of view"},
  };
  for (const auto& c : blocked) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(pointer::whyNot(*c.target).find(c.reason), std::string::npos) << pointer::whyNot(*c.target);
  }
  // Asking why a widget cannot be pressed must not press it.
  EXPECT_EQ(inner->clicks + off->clicks + below->clicks, 0);
  // An empty answer means nothing stands in the way of a press.
  EXPECT_TRUE(pointer::whyNot(*top).empty()) << pointer::whyNot(*top);
  EXPECT_TRUE(pointer::looksInsensitive(*off));
  EXPECT_FALSE(pointer::looksInsensitive(*plain));

  // Scrolled to, as a user would, the lower button takes the press.
  ASSERT_TRUE(pointer::reveal(*below));
  // This works only after reveal(): the same button was refused above.
  EXPECT_TRUE(pointer::press(*below));
  EXPECT_EQ(below->clicks, 1);
}

TEST(Pointer, KeysGoToTheFocusWidget) {
  test_window::Window w(400, 300);
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* first = Gtk::make_managed<Gtk::Entry>();
  auto* second = Gtk::make_managed<Gtk::Entry>();
  page->pack_start(*first, Gtk::PACK_SHRINK);
  page->pack_start(*second, Gtk::PACK_SHRINK);
  page->show_all();
  detach(w.nav.push(page));
  ASSERT_TRUE(test_loop::runUntil([&] { return second->get_mapped(); }));
  // The second entry takes the focus, so keys that went to the first child instead would show up
  // as a wrong text.
  second->grab_focus();
  ASSERT_EQ(pointer::focus(*page), second);

  pointer::type(*page, "周末饭局 ok");
  EXPECT_EQ(second->get_text(), "周末饭局 ok");
  EXPECT_EQ(first->get_text(), "");
  // BackSpace goes to the same entry and takes off the one character before the cursor: "ok"
  // becomes "o".
  pointer::key(*page, GDK_KEY_BackSpace);
  EXPECT_EQ(second->get_text(), "周末饭局 o");
}
