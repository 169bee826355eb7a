#include <gtest/gtest.h>

#include "runtime/easing.h"
#include "runtime/navigator.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

using navigator::RouteOptions;
using test_window::page;

namespace {
RouteOptions fullscreen(const char* name) {
  auto o = RouteOptions::named(name);
  o.transition = navigator::Ms(180);
  o.fullscreenDialog = true;
  return o;
}
}  // namespace

namespace {

// A page that records what the navigator tells it and can refuse to close.
class GuardedPage : public Gtk::Label, public navigator::RouteAware {
 public:
  explicit GuardedPage(std::vector<std::string>& log, bool allow = true) : Gtk::Label("guarded"), allow_(allow), log_(log) {
    show();
  }
  void routePushed() override { log_.push_back("pushed"); }
  void routeCovered() override { log_.push_back("covered"); }
  void routeUncovered() override { log_.push_back("uncovered"); }
  void routeRemoved() override { log_.push_back("removed"); }
  Task<bool> mayPop() override {
    log_.push_back("asked");
    co_return allow_;
  }
  bool allow_;

 private:
  std::vector<std::string>& log_;
};

// A result of another type than the handle's does not compile.
template <class R, class V>
concept ClosesWith = requires(const R& r, V v) { r.close(std::move(v)); };
static_assert(ClosesWith<Returns<int64_t>, int64_t>);
static_assert(!ClosesWith<Returns<int64_t>, std::string>);
static_assert(!ClosesWith<Returns<std::string>, int>);
static_assert(std::is_same_v<decltype(std::declval<navigator::Navigator&>().push(nullptr, Returns<int64_t>())),
                             Task<std::optional<int64_t>>>);

TEST(Navigator, TypedResultsComeFromTheHandleTheRouteWasPushedWith) {
  test_window::Animations off(false);
  test_window::Window w;
  detach(w.nav.push(page("home"), RouteOptions::named("/")));

  Returns<int64_t> picked;
  auto withValue = w.nav.push(page("a"), picked);
  EXPECT_FALSE(withValue.done());
  EXPECT_TRUE(picked.open());
  EXPECT_TRUE(picked.close(5));  // an int literal: converted, not lost
  EXPECT_EQ(test_loop::await(std::move(withValue)), std::optional<int64_t>(5));
  EXPECT_FALSE(picked.open());
  EXPECT_FALSE(picked.close(6));  // its route is gone: nothing else closes
  EXPECT_EQ(w.nav.depth(), 1u);

  // Popped another way: no value.
  Returns<std::string> unused;
  auto closedBare = w.nav.push(page("b"), unused);
  EXPECT_TRUE(w.nav.pop());
  EXPECT_EQ(test_loop::await(std::move(closedBare)), std::nullopt);

  // A handle closes exactly its own route, even below the top.
  Returns<int> lower;
  auto lowerDone = w.nav.push(page("lower"), lower, RouteOptions::named("/lower"));
  auto upperDone = w.nav.push(page("upper"), RouteOptions::named("/upper"));
  EXPECT_TRUE(lower.close(1));
  EXPECT_EQ(test_loop::await(std::move(lowerDone)), std::optional<int>(1));
  EXPECT_EQ(w.nav.routeNames(), (std::vector<std::string>{"/", "/upper"}));
  EXPECT_FALSE(upperDone.done());
  EXPECT_TRUE(w.nav.pop());
  EXPECT_TRUE(upperDone.done());

  // One handle serves one route: a second use gives nothing, the first keeps working.
  Returns<int> twice;
  auto first = w.nav.push(page("first"), twice);
  auto second = w.nav.push(page("second"), twice);
  EXPECT_EQ(test_loop::await(std::move(second)), std::nullopt);
  w.nav.pop();
  EXPECT_FALSE(first.done());
  EXPECT_TRUE(twice.close(2));
  EXPECT_EQ(test_loop::await(std::move(first)), std::optional<int>(2));

  // The first route never pops.
  EXPECT_FALSE(w.nav.canPop());
  EXPECT_FALSE(w.nav.pop());
  EXPECT_EQ(w.nav.depth(), 1u);
}

TEST(Navigator, ReplaceAndPopUntilCompleteEveryRemovedRoute) {
  test_window::Animations off(false);
  test_window::Window w;
  detach(w.nav.push(page("home"), RouteOptions::named("/")));
  Returns<int> checkoutResult;
  auto checkout = w.nav.push(page("checkout"), checkoutResult, RouteOptions::named("/checkout"));
  // The replaced route ends with the value it set for whenever it goes.
  checkoutResult.setResult(7);
  Returns<int> orderResult;
  auto order = w.nav.pushReplacement(page("order"), orderResult, RouteOptions::named("/order"));
  EXPECT_EQ(test_loop::await(std::move(checkout)), std::optional<int>(7));
  EXPECT_EQ(w.nav.routeNames(), (std::vector<std::string>{"/", "/order"}));

  Returns<int> detailResult;
  auto detail = w.nav.push(page("detail"), detailResult, RouteOptions::named("/detail"));
  detach(w.nav.push(page("photo"), RouteOptions::named("/photo")));
  w.nav.popUntilNamed("/order");
  EXPECT_EQ(test_loop::await(std::move(detail)), std::nullopt);
  EXPECT_EQ(w.nav.currentRouteName(), "/order");
  EXPECT_TRUE(w.nav.hasRoute("/"));
  EXPECT_FALSE(w.nav.hasRoute("/photo"));

  // An unknown name pops down to the first route, never past it.
  w.nav.popUntilNamed("/nowhere");
  EXPECT_EQ(w.nav.routeNames(), (std::vector<std::string>{"/"}));
  EXPECT_EQ(test_loop::await(std::move(order)), std::nullopt);

  // Clear down to home and open a new page in one step.
  detach(w.nav.push(page("x"), RouteOptions::named("/x")));
  detach(w.nav.push(page("y"), RouteOptions::named("/y")));
  detach(w.nav.pushAndRemoveUntil(page("z"), [](const navigator::RouteInfo& r) { return r.isFirst(); }, RouteOptions::named("/z")));
  EXPECT_EQ(w.nav.routeNames(), (std::vector<std::string>{"/", "/z"}));
  test_loop::runUntil([&] { return w.nav.get_children().size() == 2; });
  EXPECT_EQ(w.nav.get_children().size(), 2u);  // removed pages are gone, not hidden
}

TEST(Navigator, NamedRoutesComeFromTheGenerator) {
  test_window::Animations off(false);
  test_window::Window w;
  detach(w.nav.push(page("home"), RouteOptions::named("/")));
  std::string seenArgs;
  w.nav.setRouteGenerator([&](const std::string& name, const std::any& args) -> Gtk::Widget* {
    if (name.rfind("corvane://miniapp/", 0) != 0) return nullptr;
    seenArgs = std::any_cast<std::string>(args);
    return page(name);
  });
  auto opened = w.nav.pushNamed("corvane://miniapp/42", std::string("ref=chat"));
  EXPECT_EQ(w.nav.currentRouteName(), "corvane://miniapp/42");
  EXPECT_EQ(seenArgs, "ref=chat");
  EXPECT_FALSE(opened.done());
  w.nav.pop();
  EXPECT_NO_THROW(test_loop::await(std::move(opened)));

  // Nothing serves the name: a clear error, and the stack is untouched.
  EXPECT_THROW(test_loop::await(w.nav.pushNamed("/nope")), navigator::UnknownRoute);
  EXPECT_EQ(w.nav.depth(), 1u);
}

TEST(Navigator, GuardedCloseAndPageHooks) {
  test_window::Animations off(false);
  std::vector<std::string> homeLog, formLog;  // outlive the pages
  test_window::Window w;
  detach(w.nav.push(Gtk::make_managed<GuardedPage>(homeLog), RouteOptions::named("/")));
  auto* form = Gtk::make_managed<GuardedPage>(formLog, false);
  Returns<int> formResult;
  auto result = w.nav.push(form, formResult, RouteOptions::named("/form"));
  EXPECT_EQ(homeLog, (std::vector<std::string>{"pushed", "covered"}));

  EXPECT_FALSE(test_loop::await(w.nav.maybePop()));
  pointer::key(w.win, GDK_KEY_Escape);
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_EQ(w.nav.currentRouteName(), "/form");
  EXPECT_EQ(formLog, (std::vector<std::string>{"pushed", "asked", "asked"}));

  form->allow_ = true;
  pointer::key(w.win, GDK_KEY_Escape);
  EXPECT_EQ(test_loop::await(std::move(result)), std::nullopt);
  EXPECT_EQ(w.nav.currentRouteName(), "/");
  EXPECT_EQ(homeLog.back(), "uncovered");
  EXPECT_EQ(formLog.back(), "removed");
  // Nothing left to pop: the back key is not taken.
  EXPECT_FALSE(test_loop::await(w.nav.maybePop()));
}

TEST(Navigator, FadeThroughCurveHitsItsMarks) {
  struct Case {
    double t;
    bool popping;
    double leaving, entering;
  } cases[] = {
      {0, false, 1, 0}, {0.35, false, 0, 0}, {1, false, 0, 1},
      {0, true, 1, 0},  {0.65, true, 0, 0},  {1, true, 0, 1},
  };
  for (const auto& c : cases) {
    auto f = navigator::fadeThrough(c.t, c.popping);
    EXPECT_NEAR(f.leaving, c.leaving, 1e-6) << c.t << (c.popping ? " pop" : " push");
    EXPECT_NEAR(f.entering, c.entering, 1e-6) << c.t << (c.popping ? " pop" : " push");
  }
  // Half-way into the second phase the new page is already mostly in (fast-out curve).
  EXPECT_GT(navigator::fadeThrough(0.675, false).entering, 0.8);
  EXPECT_NEAR((Cubic{0.4, 0, 1, 1}.at(0.5)), 0.3125, 0.05);
}

TEST(Navigator, FadeTakesTheRouteDurationOnTheVirtualClock) {
  test_window::Animations on(true);
  test_loop::VirtualClock clock;
  test_window::Window w;
  auto* home = page("home");
  detach(w.nav.push(home));
  EXPECT_FALSE(w.nav.transitioning());  // the first page just appears

  auto* next = page("next");
  detach(w.nav.push(next));
  ASSERT_TRUE(w.nav.transitioning());
  EXPECT_TRUE(home->get_mapped());
  kv_clock::advance(std::chrono::milliseconds(77));  // 35 % of 220 ms
  ASSERT_TRUE(test_loop::runUntil([&] { return w.nav.transitionProgress() >= 0.35; }));
  EXPECT_LT(home->get_opacity(), 0.01);
  EXPECT_LT(next->get_opacity(), 0.01);
  kv_clock::advance(std::chrono::milliseconds(142));
  ASSERT_TRUE(test_loop::runUntil([&] { return w.nav.transitionProgress() > 0.99; }));
  EXPECT_TRUE(w.nav.transitioning());
  kv_clock::advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_FALSE(home->get_mapped());  // only the top page stays mapped
  EXPECT_DOUBLE_EQ(next->get_opacity(), 1.0);

  // A full-screen route with its own 180 ms.
  detach(w.nav.push(page("call"), fullscreen("/call")));
  kv_clock::advance(std::chrono::milliseconds(180));
  EXPECT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));

  // The pop fades as long as the popped route says, and the popped page goes.
  w.nav.pop();
  EXPECT_TRUE(w.nav.transitioning());
  kv_clock::advance(std::chrono::milliseconds(180));
  EXPECT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_TRUE(next->get_mapped());
  EXPECT_EQ(w.nav.get_children().size(), 2u);
}

TEST(Navigator, NoFadeWhenAnimationsAreOff) {
  test_window::Animations off(false);
  test_window::Window w;
  auto* home = page("home");
  detach(w.nav.push(home));
  detach(w.nav.push(page("next")));
  EXPECT_FALSE(w.nav.transitioning());
  EXPECT_FALSE(home->get_mapped());
}

TEST(Navigator, ANonOpaqueRouteKeepsThePageBelowDrawn) {
  test_window::Animations on(true);
  test_loop::VirtualClock clock;
  test_window::Window w;
  auto* home = page("home");
  detach(w.nav.push(home));
  auto* over = page("over");
  auto o = RouteOptions::named("/over");
  o.transition = navigator::Ms(200);
  o.opaque = false;
  detach(w.nav.push(over, o));
  // Only the upper page fades; the one below stays in full view throughout.
  kv_clock::advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(test_loop::runUntil([&] { return w.nav.transitionProgress() >= 0.5; }));
  EXPECT_DOUBLE_EQ(home->get_opacity(), 1.0);
  EXPECT_GT(over->get_opacity(), 0.05);
  EXPECT_LT(over->get_opacity(), 1.0);
  kv_clock::advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_TRUE(home->get_mapped());
  EXPECT_TRUE(over->get_mapped());

  // An opaque route above hides both; popping it shows both again.
  auto* top = page("top");
  detach(w.nav.push(top));
  kv_clock::advance(std::chrono::milliseconds(220));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_FALSE(home->get_mapped());
  EXPECT_FALSE(over->get_mapped());
  w.nav.pop();
  kv_clock::advance(std::chrono::milliseconds(220));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_TRUE(home->get_mapped());
  EXPECT_TRUE(over->get_mapped());

  // Its pop fades it out over the page below, which stays as it was.
  w.nav.pop();
  kv_clock::advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(test_loop::runUntil([&] { return w.nav.transitionProgress() >= 0.5; }));
  EXPECT_DOUBLE_EQ(home->get_opacity(), 1.0);
  kv_clock::advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_TRUE(home->get_mapped());
  EXPECT_EQ(w.nav.depth(), 1u);
}

TEST(Navigator, ASlidingRouteMovesOnItsCurvesAndOvershoots) {
  test_window::Animations on(true);
  test_loop::VirtualClock clock;
  test_window::Window w;
  auto* home = page("home");
  detach(w.nav.push(home));
  auto* over = page("over");
  auto o = RouteOptions::named("/over");
  o.opaque = false;
  o.transition = navigator::Ms(320);
  o.slide = RouteOptions::Slide{Cubic{0.34, 1.3, 0.64, 1.0}, Cubic{0.4, 0.0, 1.0, 1.0}, navigator::Ms(220)};
  detach(w.nav.push(over, o));
  EXPECT_DOUBLE_EQ(w.nav.slideOffset(), -1.0) << "one height above its place";
  // At 70 % the overshoot has carried it below its place; neither page fades.
  kv_clock::advance(std::chrono::milliseconds(224));
  ASSERT_TRUE(test_loop::runUntil([&] { return w.nav.transitionProgress() >= 0.7; }));
  EXPECT_GT(w.nav.slideOffset(), 0.0);
  test_window::settle();
  EXPECT_GT(over->get_allocation().get_y(), 0);
  EXPECT_DOUBLE_EQ(over->get_opacity(), 1.0);
  EXPECT_DOUBLE_EQ(home->get_opacity(), 1.0);
  kv_clock::advance(std::chrono::milliseconds(96));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_DOUBLE_EQ(w.nav.slideOffset(), 0.0);
  // Back up in its own 220 ms.
  w.nav.pop();
  kv_clock::advance(std::chrono::milliseconds(110));
  ASSERT_TRUE(test_loop::runUntil([&] { return w.nav.transitionProgress() >= 0.5; }));
  EXPECT_LT(w.nav.slideOffset(), 0.0);
  kv_clock::advance(std::chrono::milliseconds(110));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.transitioning(); }));
  EXPECT_EQ(w.nav.depth(), 1u);
}

TEST(Navigator, RootAndEnclosingNavigator) {
  {
    test_window::Window w;
    auto* p = page("home");
    detach(w.nav.push(p));
    EXPECT_EQ(navigator::root(), &w.nav);
    EXPECT_EQ(overlay::root(), &w.host);
    EXPECT_EQ(navigator::of(*p), &w.nav);
  }
  EXPECT_EQ(navigator::root(), nullptr);
  EXPECT_EQ(overlay::root(), nullptr);
}

}  // namespace
