// 注销账号 on the virtual clock against the fake platform: the tick, the five-second
// countdown, a refusal that keeps the session and a deletion that leaves no credential.
#include <gtest/gtest.h>

#include "area_orders.h"
#include "shared/service/account_deletion_page.h"
#include "support/page_test.h"

namespace {

using namespace std::chrono_literals;

class AccountDeletion : public PageWindowTest {
 protected:
  AccountDeletion() : PageWindowTest(480, 900) {}
  ~AccountDeletion() override {
    while (win.host.closeTop()) test_window::settle();
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
    test_window::settle();
  }
  AccountDeletionPage* openPage() {
    DeletionApp app;
    app.forgetDevice = [this] { events.push_back("forget"); };
    app.authChanged = [this] { events.push_back("auth"); };
    auto* p = page_kit::make<AccountDeletionPage>(pages.ctx, [this](const PageContext&) { events.push_back("deleted"); }, app);
    detach(pages.ctx.push(p));
    win.nav.finishTransition();  // the virtual clock holds the push animation
    test_window::settle();
    return p;
  }
  Gtk::Button* button(const std::string& cls) { return dynamic_cast<Gtk::Button*>(one(cls)); }
  std::string confirmLabel() { return button("deletion-dialog-confirm")->get_label(); }
  void openDialog() {
    for (int i = 0; i < 50 && one("deletion-dialog") != nullptr; ++i) test_loop::advance(100ms);  // the last one closes
    ASSERT_EQ(one("deletion-dialog"), nullptr);
    ASSERT_TRUE(press("deletion-delete"));
    ASSERT_TRUE(until([&] { return one("deletion-dialog") != nullptr; }));
  }
  // What the theme paints for the button as it stands: its fill and its text.
  static std::pair<std::string, std::string> paintOf(Gtk::Widget& b) {
    auto ctx = b.get_style_context();
    GdkRGBA* fill = nullptr;
    gtk_style_context_get(ctx->gobj(), static_cast<GtkStateFlags>(ctx->get_state()), "background-color", &fill, nullptr);
    const std::string f = gdk_rgba_to_string(fill);
    gdk_rgba_free(fill);
    Gtk::Widget* label = dynamic_cast<Gtk::Bin&>(b).get_child();
    return {f, label->get_style_context()->get_color(label->get_style_context()->get_state()).to_string()};
  }
  test_loop::VirtualClock clock;
  std::vector<std::string> events;
};

TEST_F(AccountDeletion, TheTickAndTheCountdown) {
  openPage();
  // Off until ticked, and drawn off: the red fill and white text give way.
  Gtk::Button* del = button("deletion-delete");
  EXPECT_TRUE(pointer::looksInsensitive(*del));
  EXPECT_FALSE(pointer::whyNot(*del).empty());
  const auto off = paintOf(*del);
  shot("deletion_page_unticked");
  ASSERT_TRUE(press("deletion-agree"));
  EXPECT_TRUE(del->get_sensitive());
  const auto on = paintOf(*del);
  EXPECT_NE(off.first, on.first) << "the fill";
  EXPECT_NE(off.second, on.second) << "the text";
  ASSERT_TRUE(press("deletion-agree"));
  EXPECT_FALSE(del->get_sensitive());
  ASSERT_TRUE(press("deletion-agree"));
  shot("deletion_page");

  openDialog();
  EXPECT_EQ(confirmLabel(), "确认注销(5)");
  Gtk::Button* confirm = button("deletion-dialog-confirm");
  EXPECT_TRUE(pointer::looksInsensitive(*confirm));
  const auto counting = paintOf(*confirm);
  test_loop::advance(3000ms);
  EXPECT_EQ(confirmLabel(), "确认注销(2)");
  shot("deletion_countdown");
  // Closed at 3 s: opened again it starts over at 5.
  ASSERT_TRUE(press("deletion-dialog-cancel"));
  test_loop::advance(1000ms);
  openDialog();
  EXPECT_EQ(confirmLabel(), "确认注销(5)");
  test_loop::advance(5000ms);
  EXPECT_EQ(confirmLabel(), "确认注销");
  EXPECT_TRUE(button("deletion-dialog-confirm")->get_sensitive());
  EXPECT_NE(paintOf(*button("deletion-dialog-confirm")).second, counting.second) << "its text is drawn on once it unlocks";
  win.host.closeTop();
  test_window::settle();
  EXPECT_TRUE(fp.requestsTo("DELETE", "/auth/me").empty());
}

TEST_F(AccountDeletion, ARefusalKeepsTheSessionAndSuccessLeavesNoCredential) {
  auto& orders = fp.model<area_orders::Model>().orders;
  orders["R1"] = {{"user_id", me.id}, {"status", "delivering"}};
  auto* p = openPage();
  ASSERT_TRUE(press("deletion-agree"));
  openDialog();
  test_loop::advance(5000ms);
  ASSERT_TRUE(press("deletion-dialog-confirm"));
  ASSERT_TRUE(until([&] { return win.host.currentSnackbarText() == std::optional<std::string>("有进行中的订单,暂时不能注销"); }));
  win.host.clearSnackbars();
  EXPECT_TRUE(api.signedIn());
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(p->busy());

  orders.erase("R1");
  openDialog();
  test_loop::advance(5000ms);
  ASSERT_TRUE(press("deletion-dialog-confirm"));
  ASSERT_TRUE(until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"forget", "deleted"}));
  EXPECT_FALSE(api.signedIn());
  EXPECT_EQ(win.host.currentSnackbarText(), std::optional<std::string>("账号已注销,感谢你曾经的支持"));
}

TEST_F(AccountDeletion, ClosedMidRequestStillSignsOutAndTellsTheApp) {
  fp.fault("DELETE", "/auth/me", fake::Fault::lateHead(300ms).times(1));
  openPage();
  ASSERT_TRUE(press("deletion-agree"));
  openDialog();
  test_loop::advance(5000ms);
  ASSERT_TRUE(press("deletion-dialog-confirm"));
  EXPECT_EQ(button("deletion-delete")->get_label(), "注销中…");
  EXPECT_FALSE(button("deletion-delete")->get_sensitive());
  win.nav.pop();
  win.nav.finishTransition();
  test_window::settle();
  ASSERT_TRUE(until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"forget", "auth"}));
  EXPECT_FALSE(api.signedIn());
  EXPECT_FALSE(win.host.currentSnackbarText().has_value());
}

}  // namespace
