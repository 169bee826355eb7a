// The test window around the app's own roots, as screen tests against the fake platform use it.
#include <gtest/gtest.h>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "support/signed_in.h"
#include "support/window.h"

namespace {

class AppWindow : public PlatformTest {};

TEST_F(AppWindow, ShowsTheAppsRootsAndLeavesThemToTheApp) {
  test_window::Animations off(false);
  {
    test_window::Window w(app.overlay(), app.navigator());
    EXPECT_EQ(&w.nav, &app.navigator());
    auto* home = test_window::page("首页");
    detach(w.nav.push(home));
    detach(w.host.showDialog(test_window::page("对话框")));
    auto* legal = test_window::page("用户协议");
    detach(w.nav.push(legal));
    test_window::settle();
    EXPECT_TRUE(legal->get_mapped());
    EXPECT_TRUE(w.nav.lifted(*legal));
  }
  // The window has gone; the roots are the app's still, and go with it.
  EXPECT_EQ(navigator::root(), &app.navigator());
  EXPECT_EQ(overlay::root(), &app.overlay());
  EXPECT_EQ(app.navigator().depth(), 2u);
}

}  // namespace
