// The devices and assistants pages in a real window: what they show, the dialogs'
// rules that live in their widgets, and a screenshot of each.
#include <gtkmm.h>

#include "app/agent_tokens/agent_tokens_page.h"
#include "app/destinations.h"
#include "app/qr_login/login_devices_page.h"
#include "app/qr_login/qr_confirm_page.h"
#include "app/qr_login/qr_scan_page.h"
#include "area_devices.h"
#include "devices_support.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "runtime/text_scale.h"
#include "support/fill.h"
#include "support/page_test.h"

namespace {

using Json = ApiClient::Json;

// The last button below `w` labelled `label` (dialogs come after the pages).
Gtk::Button* lastButton(Gtk::Widget& w, const std::string& label) {
  // Walks the tree depth first and lets each later match replace the earlier one, so the last in
  // child order wins. That reaches a dialog's button even when a row on the page below has the
  // same label. Null means no match.
  Gtk::Button* found = nullptr;
  if (auto* b = dynamic_cast<Gtk::Button*>(&w); b != nullptr && b->get_label() == label) found = b;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (Gtk::Widget* child : c->get_children())
      if (Gtk::Button* b = lastButton(*child, label)) found = b;
  return found;
}

// A scanner that hands over what the test gives it.
struct HandScanner : qr_scanner::Scanner {
  // Static because the page creates its scanner through the factory and the test never holds the
  // object. It is filled by start(), so a non-empty value also tells that scanning has begun. Only
  // one such scanner can be used at a time.
  static inline std::function<void(const std::string&)> deliver;
  qr_scanner::Failure start(std::function<void(const std::string&)> onCode) override {
    deliver = std::move(onCode);
    return qr_scanner::Failure::none;
  }
  // Clears the callback with the scanner, so a test can't deliver a code to a page that has gone.
  ~HandScanner() override { deliver = nullptr; }
};

class DevicesWindowTest : public PageWindowTest {
 protected:
  DevicesWindowTest() { EXPECT_TRUE(devices_test::originsSet); }
  // The factory outlives a single test; resetting it keeps the hand-fed scanner out of the
  // following ones.
  ~DevicesWindowTest() override { qr_scanner::setFactoryForTests(nullptr); }
  Gtk::Button* button(const std::string& cls) {
    // Waits for the widget to appear. The result is null if it doesn't, or if it is not a button.
    until([&] { return one(cls) != nullptr; });
    return dynamic_cast<Gtk::Button*>(one(cls));
  }
  // This client as a QR sign-in of its user, beside another one.
  void asQrDevice() {
    // Adds two login devices for the user, desktop first and web second, and then gives `api` the
    // desktop's token so that the page marks that one as current.
    auto& m = fp.model<area_auth::Model>();
    for (const char* client : {"desktop", "web"}) {
      // The reference is used only within its own round, before the next addDevice call can move
      // the records.
      area_auth::LoginDevice& d = area_auth::addDevice(fp, me.id, "", "linux", "");
      d.deviceKey = std::string("k-") + client;
      d.device = area_auth::deviceName("linux", client);
      d.client = client;
      // The std::string makes this a comparison of text; two const char pointers would be compared
      // by address. The web device gets no IP.
      d.ip = client == std::string("web") ? "" : "36.112.8.21";
      d.lastUsedAt = "2025-03-05T09:07:31+08:00";
      d.token = area_auth::deviceToken(fp, me.id, d.id);
    }
    // The web device was added last, so the desktop is the one before it: with just these two
    // records, size 2 gives index 0.
    api.testSession({.token = m.devices[m.devices.size() - 2].token, .userId = me.id, .name = me.name, .phone = {},
                     .role = "customer", .shopId = {}, .tokenAt = {}});
  }
};

TEST_F(DevicesWindowTest, TheScanPageShowsTheCameraErrorAndHandsALoginCodeToTheConfirmation) {
  prefs::instance().setBool("perm_rationale_v1_camera", true);
  // No scanner factory is set yet, so this visit uses the default scanner and is expected to end
  // at the camera message.
  pages.ctx.dest().calls.openQrScanner(pages.ctx);
  EXPECT_TRUE(until([&] { return shows(QrScanPage::kCameraOff); }));
  shot("devices_scan_no_camera");
  // The first scan page is closed and settled before the factory changes, so the next visit starts
  // with a scanner of its own.
  win.nav.pop();
  test_window::settle();

  qr_scanner::setFactoryForTests([] { return std::make_unique<HandScanner>(); });
  // Detached so that the test body can go on and play the camera while the scan page is open.
  detach(qr_scan_page::openQrScanner(pages.ctx, api));
  ASSERT_TRUE(until([&] { return bool(HandScanner::deliver); }));
  EXPECT_FALSE(shows(QrScanPage::kCameraOff));
  ApiClient desktop(fp.origin());
  const std::string sid = run(desktop.createQrLogin("linux"))["sid"].get<std::string>();
  HandScanner::deliver("https://corvane.com/l/" + sid);
  HandScanner::deliver("https://corvane.com/l/" + sid);  // dropped: one code at a time
  // Both conditions matter: the confirmation has to be there and the scan page gone, so it takes
  // the scanner's place instead of lying on top of it.
  ASSERT_TRUE(until([&] { return one("qr-confirm-page") != nullptr && one("qr-scan-page") == nullptr; }));
  // One scan request for two deliveries of the same link shows that the second was dropped.
  EXPECT_EQ(fp.requestsTo("POST", "/auth/qr/sessions/" + sid + "/scan").size(), 1u);
  EXPECT_TRUE(shows("在 Corvane 电脑版(Linux) 上登录Corvane?"));
  EXPECT_TRUE(shows("和这台手机是同一个网络"));
  shot("devices_confirm_desktop");
  // Back without a choice declines the request once.
  win.nav.pop();
  // The wait ends at the first cancel; the settle after it leaves time for a second, which the
  // count would then reveal.
  ASSERT_TRUE(until([&] { return fp.model<area_auth::Model>().qr.at(sid).state == "cancelled"; }));
  test_window::settle();
  EXPECT_EQ(fp.requestsTo("POST", "/auth/qr/sessions/" + sid + "/cancel").size(), 1u);
}

TEST_F(DevicesWindowTest, TheContentSheetOffersOpeningOnlyForWebLinks) {
  // Plain text that is no web link: the sheet can be copied from but has no button for opening.
  detach(qr_scan_page::showScannedContent(pages.ctx, "WIFI:S:cafe;T:WPA;P:secret;;"));
  ASSERT_TRUE(until([&] { return one("qr-scanned-content") != nullptr; }));
  EXPECT_TRUE(shows("这不是Corvane的登录码或名片码"));
  EXPECT_EQ(one("qr-scanned-open"), nullptr);
  ASSERT_TRUE(press("qr-scanned-copy"));
  EXPECT_TRUE(until([&] { return win.host.currentSnackbarText() == std::optional<std::string>("已复制"); }));
  test_window::settle();
  detach(qr_scan_page::showScannedContent(pages.ctx, "https://example.com/menu?id=3"));
  // Waits for the open button and not just the sheet: the first sheet never had one, so it can't
  // satisfy this wait.
  ASSERT_TRUE(until([&] { return one("qr-scanned-open") != nullptr; }));
  EXPECT_TRUE(shows("这不是Corvane的登录码或名片码,是一个链接。要不要打开,你自己决定"));
  shot("devices_scanned_content");
}

TEST_F(DevicesWindowTest, ConfirmationPagesForOneClickAndForAFailure) {
  ApiClient desktop(fp.origin());
  const std::string sid = run(desktop.createQrLogin("linux"))["sid"].get<std::string>();
  // The reply is written by hand, not fetched by scanning, so the service still holds the session
  // as unscanned and will refuse the confirmation below. The one-click mode selects the other
  // wording.
  auto* page = Gtk::make_managed<QrConfirmPage>(
      api, Json{{"sid", sid}, {"device", "我的笔记本"}, {"client", "desktop"}, {"ip", "36.112.8.21"},
                {"created_at", "2025-03-05T09:07:31+08:00"}, {"mode", "oneclick"}});
  detach(win.nav.push(page));
  ASSERT_TRUE(until([&] { return shows("这台设备之前扫码登录过你的账号,现在请求一键登录"); }));
  EXPECT_TRUE(shows("3 月 5 日 09:07"));
  shot("devices_confirm_oneclick");
  ASSERT_TRUE(press("qr-confirm-yes"));  // never scanned: the server refuses
  // After the refusal a single acknowledging button replaces the choice, and pressing it closes
  // the page. As the failed attempt already counts as a decision, no cancel follows.
  ASSERT_TRUE(until([&] { return one("qr-confirm-ok") != nullptr; }));
  EXPECT_TRUE(shows("请先扫码"));
  EXPECT_EQ(one("qr-confirm-no"), nullptr);
  shot("devices_confirm_error");
  ASSERT_TRUE(press("qr-confirm-ok"));
  ASSERT_TRUE(until([&] { return one("qr-confirm-page") == nullptr; }));
  test_window::settle();
  EXPECT_EQ(fp.requestsTo("POST", "/auth/qr/sessions/" + sid + "/cancel").size(), 0u);
}

TEST_F(DevicesWindowTest, TheDevicesPageListsAndRemovingThisOneSignsOut) {
  // Has to come before the page opens, because its list is loaded with the session `api` holds at
  // that time.
  asQrDevice();
  login_devices_page::open(pages.ctx);
  ASSERT_TRUE(until([&] { return shows("Corvane 电脑版(Linux)(这台)"); }));
  EXPECT_TRUE(shows("最近使用 3 月 5 日 09:07 · IP 36.112.8.21"));
  EXPECT_TRUE(shows("Corvane 网页版"));
  EXPECT_TRUE(shows("30 天没用过的会自动失效,要再用就重新扫码。"));
  shot("devices_login_devices");
  auto removes = all("login-device-remove");
  ASSERT_EQ(removes.size(), 2u);
  // The dialog's title, checked next, confirms that the first row is the desktop, the device this
  // client is signed in as.
  ASSERT_TRUE(tap(removes[0]));
  ASSERT_TRUE(until([&] { return shows("移除「Corvane 电脑版(Linux)」?"); }));
  Gtk::Button* yes = lastButton(win.win, "移除");  // the dialog's, above the rows
  ASSERT_TRUE(tap(yes));
  // The removal runs on after the tap, so the test waits for the sign-out first and then for the
  // return to the bottom page.
  ASSERT_TRUE(until([&] { return !api.signedIn(); }));
  EXPECT_TRUE(until([&] { return win.nav.depth() == 1; }));
  EXPECT_EQ(win.host.currentSnackbarText(), std::optional<std::string>(LoginDevicesState::kSignedOut));
}

TEST_F(DevicesWindowTest, TokensPageIssuesOnceAndShowsActivity) {
  fp.seedFirst("devices");  // the demo user's tokens and activity
  area_auth::demoUser(fp);
  // Issued for user 1, the same id the session below is given, so the page lists that user's
  // seeded tokens.
  const std::string demoToken = fp.issueToken(1);
  api.testSession({.token = demoToken, .userId = 1, .name = {}, .phone = {}, .role = "customer", .shopId = {}, .tokenAt = {}});
  agent_tokens_page::open(pages.ctx);
  ASSERT_TRUE(until([&] { return shows("我的 Claude"); }));
  EXPECT_TRUE(shows("还没有被使用过"));
  EXPECT_TRUE(shows("已吊销"));
  EXPECT_EQ(all("agent-token-revoke").size(), 2u);  // the revoked one has none
  shot("devices_agent_tokens");

  ASSERT_TRUE(press("agent-token-issue"));
  ASSERT_TRUE(until([&] { return one("agent-issue-dialog") != nullptr; }));
  test_window::settle();
  // With room to spare the form shows whole: no line of a description is left below the fold.
  for (Gtk::Widget* w = one("agent-issue-scope-video"); w != nullptr; w = w->get_parent())
    if (auto* sc = dynamic_cast<Gtk::ScrolledWindow*>(w)) {
      // `upper` is the height of the content and the page size the visible part; as long as the
      // first is no larger, there is nothing to scroll.
      EXPECT_LE(sc->get_vadjustment()->get_upper(), sc->get_vadjustment()->get_page_size());
      // Only the nearest scroller around the form counts; any farther out are left alone.
      break;
    }
  auto* order = dynamic_cast<Gtk::CheckButton*>(one("agent-issue-scope-order"));
  auto* video = dynamic_cast<Gtk::CheckButton*>(one("agent-issue-scope-video"));
  ASSERT_TRUE(order && video);
  // The order scope starts ticked and is the only one, so this single tap leaves none and brings
  // up the warning.
  ASSERT_TRUE(tap(order));
  test_window::settle();
  Gtk::Widget* warning = one("agent-issue-warning");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(warning)->get_text(), "至少勾一项");
  // The warning stays in the tree and is shown or hidden by its opacity, so checking its text
  // alone would not tell whether it can be seen.
  EXPECT_EQ(warning->get_opacity(), 1);
  EXPECT_FALSE(button("agent-issue-submit")->get_sensitive());
  shot("devices_issue_none_ticked");
  ASSERT_TRUE(tap(video));
  ASSERT_TRUE(tap(order));
  EXPECT_EQ(warning->get_opacity(), 0);
  EXPECT_TRUE(button("agent-issue-submit")->get_sensitive());
  // The blanks around the name are deliberate: the field keeps them as typed, while the request
  // further down carries the name without them.
  ASSERT_TRUE(fill::field(*one("agent-issue-name"), " 写代码的助手 "));
  // Refused first: the next dialog opens with the name and the ticks as they were.
  fp.fault("POST", "/auth/agent-tokens", fake::Fault::reply(500, R"({"detail":"签发服务维护中"})").times(1));
  ASSERT_TRUE(press("agent-issue-submit"));
  ASSERT_TRUE(until([&] { return win.host.currentSnackbarText() == std::optional<std::string>("签发服务维护中"); }));
  // The refused dialog must be gone before the button is pressed again, or the next wait would
  // find the old one and the restored fields would prove nothing.
  ASSERT_TRUE(until([&] { return one("agent-issue-dialog") == nullptr; }));
  ASSERT_TRUE(press("agent-token-issue"));
  ASSERT_TRUE(until([&] { return one("agent-issue-dialog") != nullptr; }));
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(one("agent-issue-name"))->get_text(), " 写代码的助手 ");
  EXPECT_TRUE(dynamic_cast<Gtk::CheckButton*>(one("agent-issue-scope-video"))->get_active());
  EXPECT_TRUE(dynamic_cast<Gtk::CheckButton*>(one("agent-issue-scope-order"))->get_active());
  ASSERT_TRUE(press("agent-issue-submit"));
  ASSERT_TRUE(until([&] { return one("agent-once-dialog") != nullptr; }));
  // back() is the second request, as the refused one was recorded before it. The 90 days come from
  // the form untouched, and the order scope precedes video although video was ticked first.
  EXPECT_EQ(fp.requestsTo("POST", "/auth/agent-tokens").back().body, R"({"name":"写代码的助手","days":90,"scopes":["order","video"]})");
  EXPECT_TRUE(shows(agent_tokens::plainNote(area_devices::kIssueNote)));
  shot("devices_token_once");
  // A tap outside the card leaves it open.
  Gtk::Widget* content = one("agent-once-dialog");
  // Two levels above the content lies the area around the card, and a point 3 by 3 from its corner
  // falls outside the card.
  test_window::click(*content->get_parent()->get_parent(), 3, 3);
  test_window::settle();
  EXPECT_NE(one("agent-once-dialog"), nullptr);
  // Taken before the button is pressed, so the wait below sees exactly one reload caused by
  // closing the dialog; the new token's name then shows in the list.
  const size_t loads = fp.requestsTo("GET", "/auth/agent-tokens").size();
  ASSERT_TRUE(press("agent-once-saved"));
  ASSERT_TRUE(until([&] { return fp.requestsTo("GET", "/auth/agent-tokens").size() == loads + 1; }));
  EXPECT_TRUE(until([&] { return shows("写代码的助手"); }));

  ASSERT_TRUE(press("agent-activity"));
  ASSERT_TRUE(until([&] { return one("agent-activity-sheet") != nullptr; }));
  EXPECT_EQ(all("agent-activity-row").size(), 30u);
  EXPECT_FALSE(all("agent-activity-failed").empty());
  shot("devices_agent_activity");
  // The sheet is closed and settled first, so the guide button is pressed on the page itself.
  win.host.closeTop();
  test_window::settle();

  // No URL launcher is registered here: the launch fails and the toast says where to look.
  ASSERT_TRUE(press("agent-guide"));
  EXPECT_TRUE(until([&] { return win.host.currentSnackbarText() == std::optional<std::string>(agent_tokens::guideFailure()); }));
}

// In a short window with large text the issue form scrolls, and 签发 stays on screen.
class ShortWindowTest : public PageWindowTest {
 protected:
  // The text size is a setting shared by the whole process, so the destructor puts it back;
  // otherwise later tests would lay out with large text.
  ShortWindowTest() : PageWindowTest(480, 460) { text_scale::apply(true); }
  ~ShortWindowTest() override { text_scale::apply(false); }
};

TEST_F(ShortWindowTest, TheIssueFormScrollsWithLargeText) {
  agent_tokens_page::open(pages.ctx);
  ASSERT_TRUE(until([&] { return one("agent-token-issue") != nullptr; }));
  ASSERT_TRUE(press("agent-token-issue"));
  ASSERT_TRUE(until([&] { return one("agent-issue-dialog") != nullptr; }));
  test_window::settle();
  Gtk::ScrolledWindow* scroller = nullptr;
  // Climbs from a checkbox inside the form to the window and keeps the first scroller met, which
  // is the innermost one.
  for (Gtk::Widget* w = one("agent-issue-scope-video"); w != nullptr; w = w->get_parent())
    if (auto* sc = dynamic_cast<Gtk::ScrolledWindow*>(w); sc != nullptr && scroller == nullptr) scroller = sc;
  ASSERT_NE(scroller, nullptr) << "the form is in a scroller";
  auto adj = scroller->get_vadjustment();
  // The reverse of the check in the roomy window: here the content has to be taller than the
  // visible part.
  EXPECT_GT(adj->get_upper(), adj->get_page_size()) << "the form is taller than its room and scrolls";
  Gtk::Widget* submit = one("agent-issue-submit");
  ASSERT_NE(submit, nullptr);
  int x = 0, y = 0;
  // Turns the button's top left corner into window coordinates. Its top plus its height is the
  // lower edge: in a window 460 high, a button 36 high must start at 424 or above.
  submit->translate_coordinates(win.win, 0, 0, x, y);
  EXPECT_LE(y + submit->get_allocated_height(), win.win.get_allocated_height()) << "签发 is inside the window";
  // GTK limits the value to `upper` less the page size, so this scrolls to the very end of the
  // form for the screenshot.
  adj->set_value(adj->get_upper());
  shot("devices_issue_scrolled");
}

}  // namespace
