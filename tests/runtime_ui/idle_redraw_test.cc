// Redraws that run after the handler that asked for them, and work that outlives its owner.
#include "runtime/idle_redraw.h"

#include <gtest/gtest.h>

#include "runtime/weak_guard.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace {

// A page whose button's click changes the state, and whose redraw rebuilds the page:
// the button that was clicked goes with it.
class CountPage : public Gtk::Box {
 public:
  CountPage() { fill(); }
  int count = 0, redraws = 0;
  Gtk::Button* button = nullptr;

 private:
  void fill() {
    ++redraws;
    for (auto* c : get_children()) remove(*c), delete c;
    button = new Gtk::Button("加一 " + std::to_string(count));
    button->signal_clicked().connect([this] {
      ++count;
      redraw_.schedule();
      redraw_.schedule();  // a second change in the same turn draws once
      // Still inside the click: the button is untouched until the handler returns.
      button->set_name("clicked");
    });
    pack_start(*button);
    show_all();
  }
  IdleRedraw redraw_{[this] { fill(); }};
};

TEST(IdleRedraw, AClickThatRebuildsItsOwnButton) {
  test_window::Window w(400, 300);
  auto* page = Gtk::make_managed<CountPage>();
  detach(w.nav.push(page));
  w.nav.finishTransition();
  test_window::settle();
  for (int i = 1; i <= 3; ++i) {
    Gtk::Button* before = page->button;
    ASSERT_TRUE(pointer::press(*before));
    test_loop::settle(std::chrono::milliseconds(30));
    EXPECT_EQ(page->count, i);
    EXPECT_EQ(page->redraws, i + 1);
    EXPECT_NE(page->button, before);
    EXPECT_EQ(page->button->get_label(), "加一 " + std::to_string(i));
  }
}

TEST(IdleRedraw, NothingRunsAfterTheOwnerHasGone) {
  int redraws = 0, idles = 0;
  {
    IdleRedraw redraw([&] { ++redraws; });
    LifeToken life;
    redraw.schedule();
    idle::once(life.guard(), [&] { ++idles; });
  }
  LifeToken kept;
  idle::once(kept.guard(), [&] { ++idles; });
  WeakGuard old = kept.guard();
  kept.renew();
  EXPECT_FALSE(old);
  EXPECT_TRUE(kept.guard());
  test_loop::settle(std::chrono::milliseconds(30));
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(idles, 0);  // the first owner went, the second started over
}

}  // namespace
