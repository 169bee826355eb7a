// A throw at the main loop's edge (an idle redraw, a timer, a toolkit slot or vfunc, a C
// signal handler) is logged to the task log and the process goes on: the next callback
// runs as usual.
#include "runtime/guarded.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>

#include "runtime/idle_redraw.h"
#include "runtime/timer.h"
#include "runtime/weak_guard.h"
#include "shared/models/format_error.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/warnings.h"
#include "support/window.h"

namespace {

using namespace std::chrono_literals;

TEST(GuardedLoop, IdleAndTimerCallbacksThatThrowAreLoggedAndRunAgain) {
  WarningWatch log("unhandled error in");
  int redraws = 0;
  IdleRedraw redraw([&] {
    ++redraws;
    throw FormatError("`username` is neither a text nor null");
  });
  redraw.schedule();
  ASSERT_TRUE(test_loop::runUntil([&] { return redraws == 1; }));
  EXPECT_FALSE(redraw.pending());
  redraw.schedule();  // the redraw is asked for again and runs again
  ASSERT_TRUE(test_loop::runUntil([&] { return redraws == 2; }));

  LifeToken life;
  bool once = false;
  idle::once(life.guard(), [&] {
    once = true;
    throw std::out_of_range("at");
  });
  ASSERT_TRUE(test_loop::runUntil([&] { return once; }));

  // A real-clock timer, then a periodic one on the virtual clock that keeps its period.
  bool fired = false;
  timer::Handle real = timer::after(1ms, [&] {
    fired = true;
    throw std::runtime_error("timer");
  });
  ASSERT_TRUE(test_loop::runUntil([&] { return fired; }));
  {
    test_loop::VirtualClock clock;
    int ticks = 0;
    timer::Handle every = timer::every(1s, [&] {
      ++ticks;
      throw std::runtime_error("tick");
    });
    kv_clock::advance(3s);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(every.active());
  }

  ASSERT_EQ(log.count(), 7) << testing::PrintToString(log.seen());
  EXPECT_NE(log.seen()[0].find("an idle callback: `username` is neither a text nor null"), std::string::npos);
  EXPECT_NE(log.seen()[3].find("a timer: timer"), std::string::npos);
}

TEST(GuardedLoop, CCallbacksAnswerNothingWhenTheyThrow) {
  WarningWatch log("a signal handler");
  constexpr auto event = guarded::callback<[](int n) -> int {
    if (n < 0) throw std::runtime_error("negative");
    return n * 2;
  }>;
  EXPECT_EQ(event(4), 8);
  EXPECT_EQ(event(-1), 0);  // FALSE for an event handler: the event goes on
  constexpr auto plain = guarded::callback<[](const char* s) { throw std::runtime_error(s); }>;
  plain("void");
  EXPECT_EQ(log.count(), 2);
}

// The toolkit's own edges: a slot of a click through the window and a vfunc, with the
// handler the app's main installs. Without it, glibmm ends the process with g_error.
class ThrowingAllocation : public Gtk::DrawingArea {
 public:
  int allocations = 0;

 protected:
  void on_size_allocate(Gtk::Allocation& a) override {
    Gtk::DrawingArea::on_size_allocate(a);
    if (++allocations == 1) throw FormatError("row builder");
  }
};

TEST(GuardedLoop, ToolkitSlotsAndVfuncsThatThrowLeaveTheWindowUp) {
  sigc::connection handler = guarded::catchToolkitThrows();
  WarningWatch log("a toolkit callback");
  test_window::Window w(400, 300);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* button = Gtk::make_managed<Gtk::Button>("发送");
  auto* rows = Gtk::make_managed<ThrowingAllocation>();
  rows->set_size_request(100, 40);
  box->pack_start(*button, false, false);
  box->pack_start(*rows, true, true);
  box->show_all();
  detach(w.nav.push(box));
  w.nav.finishTransition();
  int clicks = 0;
  button->signal_clicked().connect([&] {
    ++clicks;
    throw std::runtime_error("clicked");
  });
  ASSERT_TRUE(test_loop::runUntil([&] { return button->get_allocated_width() > 1 && rows->allocations > 0; }));

  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(pointer::press(*button));
    ASSERT_TRUE(test_loop::runUntil([&] { return clicks == i; }));
  }
  Glib::signal_idle().connect_once([] { throw std::runtime_error("idle slot"); });
  ASSERT_TRUE(test_loop::runUntil([&] { return log.count() == 4; })) << testing::PrintToString(log.seen());
  EXPECT_NE(log.seen()[0].find("row builder"), std::string::npos);
  handler.disconnect();
}

}  // namespace
