// ensureLoggedIn in a window against the fake platform: the sign-in page opens on the QR
// panel; signing in by QR code, by SMS and by SMS after the slider check ends it with true
// and raises the counter once; leaving ends it with false.
#include "app/qr_login/qr_login_panel.h"
#include "app/session.h"
#include "area_auth.h"
#include "shared/kit/kv_controls.h"
#include "shared/start/legal.h"
#include "shared/start/login_page.h"
#include "startup_support.h"
#include "support/pointer.h"

namespace {

using startup_ui::press;
using startup_ui::shows;

class SignInTest : public StartupWindowTest {
 protected:
  Gtk::Widget* screen = nullptr;

  void SetUp() override {
    fp.seedFirst("auth");
    openWindow(900, 720);
    screen = test_window::page("需要登录的页面");
    detach(nav().push(screen));
    test_window::settle();
  }
  void TearDown() override { win.reset(); }

  // Opens the sign-in page as a protected action does.
  Task<bool> ask() {
    Task<bool> t = session::ensureLoggedIn(app.pageContext());
    test_window::settle();
    return t;
  }
  SmsLoginPage* page() { return dynamic_cast<SmsLoginPage*>(nav().currentPage()); }
  bool finished(Task<bool>& t) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return t.done();
    });
  }
  // The filled "登录" under the form (the segment reads the same).
  static void signInButton(Gtk::Widget& p) {
    for (Gtk::Button* b : startup_ui::onScreen<Gtk::Button>(p))
      if (b->get_style_context()->has_class("kv-login")) {
        pointer::reveal(*b);
        EXPECT_TRUE(pointer::press(*b));
      }
    test_window::settle();
  }
  void toForm() {
    press(*page(), "用手机号登录");
    ASSERT_EQ(page()->altPanel(), nullptr);
  }
};

TEST_F(SignInTest, ByQrCodeConfirmedOnThePhone) {
  Task<bool> t = ask();
  ASSERT_NE(page(), nullptr);
  auto* panel = dynamic_cast<QrLoginPanel*>(page()->altPanel());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(test_loop::runUntil([&] { return panel->state().status() == "pending"; }));
  test_window::settle();
  EXPECT_TRUE(shows(*page(), "扫码登录"));
  EXPECT_TRUE(shows(*page(), "登录后继续"));
  shot("startup_signin_qr");

  auto [user, token] = fp.signedInUser("手机上的我");
  ApiClient phone(fp.origin());
  phone.testSession({.token = token, .userId = user.id, .name = user.name, .phone = {}, .role = "customer", .shopId = {}, .tokenAt = {}});
  const std::string sid = panel->state().session()->at("sid").get<std::string>();
  run(phone.scanQrLogin(sid));
  ASSERT_TRUE(test_loop::runUntil([&] { return panel->state().status() == "scanned"; }));
  test_window::settle();
  EXPECT_TRUE(shows(*page(), "手机上的我"));
  shot("startup_signin_qr_scanned");
  run(phone.confirmQrLogin(sid));
  ASSERT_TRUE(finished(t));
  EXPECT_TRUE(t.await_resume());
  EXPECT_EQ(ticks(), 1);
  EXPECT_EQ(api.userId(), user.id);
  EXPECT_EQ(nav().currentPage(), screen);

  // Signed in: the next protected action opens nothing.
  Task<bool> again = ask();
  EXPECT_TRUE(again.done());
  EXPECT_TRUE(again.await_resume());
  EXPECT_EQ(ticks(), 1);
}

TEST_F(SignInTest, BySmsWithTheDevCode) {
  Task<bool> t = ask();
  toForm();
  SmsLoginPage& p = *page();
  ASSERT_TRUE(pointer::press(p.phoneField()));
  pointer::key(p.phoneField(), GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(p.phoneField(), "138a0013-8000");
  EXPECT_EQ(p.phoneField().get_text(), "13800138000");
  test_window::settle();
  const int codeWidth = p.codeField().get_allocated_width();
  press(p, "获取验证码");
  ASSERT_TRUE(test_loop::runUntil([&] { return p.codeField().get_text() == area_auth::kDemoCode; }));
  test_window::settle();
  EXPECT_TRUE(shows(p, "60s"));
  EXPECT_EQ(p.codeField().get_allocated_width(), codeWidth) << "the countdown keeps the button's width";
  EXPECT_EQ(host().currentSnackbarText(), "开发模式:验证码 123456 已自动填入");
  press(p, "新用户注册");
  EXPECT_TRUE(shows(p, "输入手机号并验证,即可完成注册并登录;已注册的手机号会直接登录。"));
  press(p, "登录");  // the segment, back to signing in
  shot("startup_signin_form");

  // Not agreed yet: the message, no request.
  host().clearSnackbars();
  signInButton(p);
  EXPECT_EQ(host().currentSnackbarText(), "请先阅读并勾选同意《用户协议》和《隐私政策》");
  EXPECT_TRUE(fp.requestsTo("POST", "/auth/sms-login").empty());

  // A click on the tick box itself ticks it.
  Gtk::Widget* tick = test_window::findClass(p, "kv-agree-tick");
  ASSERT_NE(tick, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(tick->translate_coordinates(win->win, 9, 9, x, y));
  test_window::clickAt(win->win, x, y);
  test_window::settle();
  ASSERT_TRUE(startup_ui::onScreen<AgreementRow>(p).front()->agreed());
  // The message lies over the button until it goes: the user waits it out.
  host().clearSnackbars();
  test_window::settle();
  signInButton(p);
  ASSERT_TRUE(finished(t));
  EXPECT_TRUE(t.await_resume());
  EXPECT_EQ(ticks(), 1);
  EXPECT_EQ(api.userId(), area_auth::demoUser(fp));
}

TEST_F(SignInTest, BySmsAfterTheSliderCheck) {
  fp.model<area_auth::Model>().captchaPhones.insert(area_auth::kDemoPhone);
  Task<bool> t = ask();
  toForm();
  SmsLoginPage& p = *page();
  ASSERT_TRUE(pointer::press(p.phoneField()));
  pointer::type(p.phoneField(), area_auth::kDemoPhone);
  press(p, "获取验证码");
  ASSERT_TRUE(test_loop::runUntil([&] { return host().modalCount() == 1; }));
  test_window::settle();
  EXPECT_TRUE(shows(host(), "安全验证"));
  // Slide to the challenge's target.
  const auto& tickets = fp.model<area_auth::Model>().sliderTickets;
  ASSERT_EQ(tickets.size(), 1u);
  const int target = tickets.begin()->second;
  auto* slider = startup_ui::onScreen<Gtk::Scale>(host()).front();
  slider->set_value(target - 0.4);
  test_window::settle();
  EXPECT_TRUE(shows(host(), "当前 " + std::to_string(target) + "%"));
  EXPECT_TRUE(shows(host(), "请把滑块拖到高亮刻度处(" + std::to_string(target) + "%)"));
  shot("startup_signin_slider");
  press(host(), "确认");
  ASSERT_TRUE(test_loop::runUntil([&] { return p.codeField().get_text() == area_auth::kDemoCode; }));
  EXPECT_EQ(fp.requestsTo("POST", "/auth/sms-code").back().jsonBody()["slide"], target);

  startup_ui::onScreen<AgreementRow>(p).front()->tap();
  signInButton(p);
  ASSERT_TRUE(finished(t));
  EXPECT_TRUE(t.await_resume());
  EXPECT_EQ(ticks(), 1);
}

// Where `part` of the agreement's text shows, in the window's coordinates (its middle).
std::pair<int, int> whereText(Gtk::Window& win, AgreementRow& row, const std::string& part) {
  for (Gtk::Label* l : startup_ui::onScreen<Gtk::Label>(row)) {
    const std::string plain = l->get_layout()->get_text();
    const size_t at = plain.find(part);
    if (at == std::string::npos) continue;
    const Pango::Rectangle r = l->get_layout()->index_to_pos(int(at + part.size() / 2));
    int ox = 0, oy = 0;
    l->get_layout_offsets(ox, oy);
    const Gtk::Allocation a = l->get_allocation();
    int x = 0, y = 0;
    l->translate_coordinates(win, ox - a.get_x() + r.get_x() / PANGO_SCALE, oy - a.get_y() + (r.get_y() + r.get_height() / 2) / PANGO_SCALE, x, y);
    return {x, y};
  }
  ADD_FAILURE() << "the agreement does not show " << part;
  return {0, 0};
}

// A pointer click on a document opens it and leaves the tick as it was; a click on the
// words beside the links ticks it.
TEST_F(SignInTest, ReadingTheDocumentsLeavesTheTickAlone) {
  Task<bool> t = ask();
  toForm();
  auto* row = startup_ui::onScreen<AgreementRow>(*page()).front();
  const size_t depth = nav().depth();
  auto readAndReturn = [&](const std::string& link, const char* title) {
    const auto [x, y] = whereText(win->win, *row, link);
    test_window::clickAt(win->win, x, y);
    test_window::settle();
    auto* doc = dynamic_cast<LegalPage*>(nav().currentPage());
    ASSERT_NE(doc, nullptr) << link;
    EXPECT_TRUE(shows(*doc, title)) << link;
    nav().pop();
    nav().finishTransition();
    test_window::settle();
    EXPECT_EQ(nav().depth(), depth);
  };
  for (bool before : {false, true}) {
    readAndReturn("《用户协议》", "用户协议");
    EXPECT_EQ(row->agreed(), before);
    readAndReturn("《隐私政策》", "隐私政策");
    EXPECT_EQ(row->agreed(), before);
    if (!before) {
      const auto [x, y] = whereText(win->win, *row, "已阅读并同意");
      test_window::clickAt(win->win, x, y);
      test_window::settle();
      EXPECT_TRUE(row->agreed());
    }
  }
  nav().pop();
  ASSERT_TRUE(finished(t));
}

TEST_F(SignInTest, LeavingTheSignInPageAnswersFalse) {
  Task<bool> t = ask();
  ASSERT_NE(page(), nullptr);
  // The agreement's documents open over it and come back.
  toForm();
  auto* agreement = startup_ui::onScreen<AgreementRow>(*page()).front();
  detach(LegalPage::showPrivacy(*agreement));
  test_window::settle();
  EXPECT_NE(dynamic_cast<LegalPage*>(nav().currentPage()), nullptr);
  nav().pop();
  test_window::settle();
  EXPECT_FALSE(agreement->agreed());
  nav().pop();
  ASSERT_TRUE(finished(t));
  EXPECT_FALSE(t.await_resume());
  EXPECT_EQ(ticks(), 0);
  EXPECT_FALSE(api.signedIn());
}

}  // namespace
