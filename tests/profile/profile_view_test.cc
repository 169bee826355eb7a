// The 我的 tab in a real window against the fake platform.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <kvembed/channel.h>

#include "app/app_main.h"
#include "app/profile/profile_view.h"
#include "app/session.h"
#include "area_account.h"
#include "area_auth.h"
#include "area_orders.h"
#include "area_shops.h"
#include "area_stays_vouchers.h"
#include "runtime/channel.h"
#include "runtime/prefs.h"
#include "runtime/theme_css.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/service/evidence_photo.h"
#include "shared/start/channel_config.h"
#include "shared/start/permission_helper.h"
#include "support/temp_dir.h"
#include "support/page_context.h"
#include "support/fill.h"
#include "support/page_test.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using nlohmann::json;

class ProfileViewTest : public PageWindowTest {
 protected:
  // One food order awaits payment in every test. Two channels are enabled, so a signed-in tab has
  // five sections and a signed-out one has two.
  ProfileViewTest() : PageWindowTest(480, 900) {
    auto& shops = fp.model<area_shops::Model>();
    shops.merchants[101] = area_shops::makeMerchant(101, "川味小馆", 30.66, 104.06);
    shops.dishes[101] = {area_shops::makeDish(1011, 101, "宫保鸡丁", 1500)};
    area_orders::addOrder(fp, me.id, 101, {{1011, 1}}, "pending_payment");
    fp.model<area_account::Model>().channels = {{"enabled", {"food", "voucher"}}};
    // Has to follow the line above, since it fetches the channels just set.
    run(ChannelConfig::load(api, prefs::instance()));
    // The preferences are shared by the whole process, so a ledger hidden by an earlier test would
    // still be hidden here.
    prefs::instance().remove(profile_state::kLedgerHiddenKey);
  }
  // The large-text flag and the forced theme are global too. Resetting them here also covers a
  // test that stopped at a failed assertion.
  ~ProfileViewTest() override {
    app_main::elderMode().set(false);
    theme_css::force(std::nullopt);
  }
  // Opens the tab and waits until its first load has been applied in full. The two callbacks note
  // what was asked for instead of leaving the tab, so tests read channelsOpened and ordersOpened.
  ProfileView* openTab() {
    ProfileArgs args{pages.ctx, api, [this](const KvChannel& c) { channelsOpened.push_back(c.key); },
                     [this](OrderFilter f, std::optional<std::string> ch) { ordersOpened.emplace_back(f, ch); }};
    view = Gtk::make_managed<ProfileView>(args);
    detach(pages.ctx.push(view));
    // A signed-out load also counts to seven, although it asks only for the configuration, so both
    // kinds of test can wait on this. It is an EXPECT because a fatal assertion cannot be used in
    // a function that returns a value.
    EXPECT_TRUE(until([&] { return view->state().appliedSteps() == 7; }));
    test_window::settle();
    return view;
  }
  size_t count(const std::string& method, const std::string& path) { return fp.requestsTo(method, path).size(); }

  ProfileView* view = nullptr;
  std::vector<std::string> channelsOpened;
  // The filter and, when a section's entry was pressed, that section's channel; the header's entry
  // leaves the channel empty.
  std::vector<std::pair<OrderFilter, std::optional<std::string>>> ordersOpened;
};

TEST_F(ProfileViewTest, SignedInShowsEveryCard) {
  openTab();
  EXPECT_TRUE(shows("测试用户"));
  EXPECT_TRUE(shows("平台只抽这么多"));
  EXPECT_TRUE(shows("待支付"));
  EXPECT_TRUE(shows("我的信用分"));
  EXPECT_TRUE(shows("生日与推送"));
  EXPECT_TRUE(shows("我的视频"));
  EXPECT_NE(one("profile-orders"), nullptr);
  EXPECT_EQ(all("profile-section").size(), 5u) << "food, voucher, video, music, forum";
  shot("profile_signed_in");
  // Scrolls the first scroller found to its end for the next picture. GTK clamps the value to the
  // upper bound less the page size, so passing the upper bound is enough.
  for (Gtk::Widget* w : widget_texts::shown(*view))
    if (auto* sc = dynamic_cast<Gtk::ScrolledWindow*>(w)) {
      auto adj = sc->get_vadjustment();
      adj->set_value(adj->get_upper());
      break;
    }
  shot("profile_sections");
  win.resize(1100, 900);
  shot("profile_signed_in_expanded");
  win.resize(360, 900);
  shot("profile_signed_in_compact");
  // Back to the fixture's width before the theme changes.
  win.resize(480, 900);
  theme_css::force(true);
  shot("profile_signed_in_dark");
  theme_css::force(false);
  // Large text from its row: the flag and its preference at once, the switch follows.
  ASSERT_TRUE(press("entry-elder"));
  EXPECT_TRUE(app_main::elderMode()());
  EXPECT_EQ(prefs::instance().getBool(app_main::kElderModeKey), true);
  // The cast gives null while the switch is not there, for example during a rebuild, and the wait
  // goes on. Its result is not used because the next line checks the value.
  until([&] { return dynamic_cast<KvSwitch*>(one("elder-switch")) && static_cast<KvSwitch*>(one("elder-switch"))->value(); });
  EXPECT_TRUE(static_cast<KvSwitch*>(one("elder-switch"))->value());
  shot("profile_elder");
  // The switch itself answers the pointer too.
  ASSERT_TRUE(press("elder-switch"));
  EXPECT_FALSE(app_main::elderMode()());
  app_main::setElderMode(false, prefs::instance());
  // Waits because the switch follows the flag through the loop, not at once.
  until([&] { return !static_cast<KvSwitch*>(one("elder-switch"))->value(); });
  EXPECT_FALSE(static_cast<KvSwitch*>(one("elder-switch"))->value()) << "the switch follows the flag live";
}

// The running orders' banner and the 进行中 badge say one number, also when a booking
// runs that the orders list does not hold.
TEST_F(ProfileViewTest, TheBannerCountsWhatTheBadgeCounts) {
  fp.seedFirst("stays");  // the hotels a booking names
  area_orders::addOrder(fp, me.id, 101, {{1011, 1}}, "accepted");
  area_orders::addOrder(fp, me.id, 101, {{1011, 1}}, "picked_up");
  area_stays_vouchers::addStay(fp, me.id, "paid", "2026-06-01");
  openTab();
  // The list holds the two running food orders. The paid booking makes the count 3, while the
  // fixture's unpaid order is in neither number.
  ASSERT_EQ(view->state().activeOrders().size(), 2u);
  EXPECT_EQ(view->state().count(OrderFilter::active), 3);
  EXPECT_TRUE(until([&] { return shows("3 个订单进行中"); }));
  EXPECT_FALSE(shows("2 个订单进行中"));
}

TEST_F(ProfileViewTest, SignedOutShowsTheLoginCardAndWhatNeedsNoAccount) {
  // Signed out before the tab opens, so its first load is already one without an account.
  run(api.clearSession());
  openTab();
  EXPECT_TRUE(shows("登录 / 注册"));
  EXPECT_EQ(one("profile-orders"), nullptr);
  EXPECT_EQ(one("entry-credit"), nullptr);
  EXPECT_NE(one("entry-identity"), nullptr);
  EXPECT_EQ(all("profile-section").size(), 2u) << "the channel sections only";
  EXPECT_NE(one("profile-services"), nullptr);
  shot("profile_signed_out");
  // Signing in elsewhere reloads the tab through the counter.
  signIn();
  // The counter is raised after signing in, so that the reload it starts finds the new session.
  session::bumpAuthTick();
  EXPECT_TRUE(until([&] { return one("profile-identity-row") != nullptr; }));
}

// The profile is restricted but names no action to appeal against, so pressing the banner explains
// this and sends nothing.
TEST_F(ProfileViewTest, RiskBannerWithNothingToAppeal) {
  // Set before the tab opens, because the banner comes from the profile that the first load
  // brings.
  auto& pr = fp.model<area_auth::Model>().profiles[me.id];
  pr.riskLevel = "frozen";
  pr.riskNote = "同一设备登录了多个账号";
  openTab();
  EXPECT_TRUE(shows("账号使用受限(冻结,待人工复核)"));
  EXPECT_EQ(one("entry-identity-grid"), nullptr);
  shot("profile_risk_banner");
  ASSERT_TRUE(press("profile-risk"));
  EXPECT_TRUE(until([&] { return shows("没有正在生效的限制"); }));
  EXPECT_EQ(count("POST", "/appeals"), 0u);
}

TEST_F(ProfileViewTest, NameEditorSendsOnlyATrimmedName) {
  openTab();
  // Goes through the editor as a user does: the row, the field, then save. A fatal assertion in
  // here ends this lambda and not the test.
  auto editTo = [&](const std::string& text) {
    ASSERT_TRUE(press("profile-identity-row"));
    ASSERT_TRUE(until([&] { return one("name-field") != nullptr; }));
    ASSERT_TRUE(fill::field(*one("name-field"), text));
    ASSERT_TRUE(press("保存"));
  };
  editTo("   ");
  // A request that must not happen cannot be waited for, so the loop runs for 100 ms before the
  // count is read.
  test_loop::runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(count("PATCH", "/auth/me"), 0u);
  editTo("  新名字 ");
  ASSERT_TRUE(until([&] { return count("PATCH", "/auth/me") == 1; }));
  // Compares the whole body: the name is trimmed and no other field goes with it.
  EXPECT_EQ(fp.requestsTo("PATCH", "/auth/me")[0].jsonBody(), (json{{"name", "新名字"}}));
  EXPECT_TRUE(until([&] { return shows("新名字"); }));
  // A refused save keeps what was typed: the editor opens with it again.
  fp.fault("PATCH", "/auth/me", fake::Fault::reply(500, R"({"detail":"昵称服务维护中"})").times(1));
  editTo("没存上的名字");
  ASSERT_TRUE(until([&] { return win.host.currentSnackbarText() == "昵称服务维护中"; }));
  // The old editor must be gone first, or the wait after the next press would find its field and
  // pass without a second opening.
  ASSERT_TRUE(until([&] { return one("name-field") == nullptr; }));
  ASSERT_TRUE(press("profile-identity-row"));
  ASSERT_TRUE(until([&] { return one("name-field") != nullptr; }));
  EXPECT_EQ(dynamic_cast<KvField*>(one("name-field"))->get_text(), "没存上的名字");
}

TEST_F(ProfileViewTest, HidingTheLedgerMovesItsShortcuts) {
  openTab();
  ASSERT_TRUE(press("ledger-close"));
  // Two changes are awaited together: the ledger card goes and the services card gains the moved
  // shortcuts.
  EXPECT_TRUE(until([&] { return one("profile-ledger") == nullptr && one("services-moved") != nullptr; }));
  EXPECT_TRUE(shows("已收起。钱去哪了 / 平台账本 / 平台体检 已移到本页下方的设置里"));
  EXPECT_EQ(prefs::instance().getBool(profile_state::kLedgerHiddenKey), true);
  shot("profile_ledger_hidden");
}

TEST_F(ProfileViewTest, BirthdayDialogStaysOpenOnFailureAndReloadsWhenClosed) {
  openTab();
  ASSERT_TRUE(press("生日与推送"));
  ASSERT_TRUE(until([&] { return one("birthday-field") != nullptr; }));
  ASSERT_TRUE(fill::field(*one("birthday-field"), "  "));
  // Fails the first save only; the second press of the same button goes through.
  fp.fault("PATCH", "/auth/me", fake::Fault::reply(500, R"({"detail":"服务忙"})").times(1));
  // Counted before saving, so that the reload after closing shows as an increase.
  const size_t loads = count("GET", "/auth/me");
  ASSERT_TRUE(press("birthday-save"));
  ASSERT_TRUE(until([&] { return shows("服务忙"); }));
  EXPECT_NE(one("birthday-field"), nullptr) << "a failure keeps the dialog open";
  // The push switch at its row's end answers the pointer and shows the dialog's value.
  ASSERT_TRUE(press("push-switch"));
  EXPECT_FALSE(dynamic_cast<KvSwitch*>(one("push-switch"))->value());
  ASSERT_TRUE(press("birthday-save"));
  ASSERT_TRUE(until([&] { return one("birthday-field") == nullptr; }));
  // The last request is read because the refused save sent one too. A birthday of spaces goes out
  // as an empty string, and the switch turned off above goes with it.
  EXPECT_EQ(fp.requestsTo("PATCH", "/auth/me").back().jsonBody(), (json{{"birthday", ""}, {"marketing_push", false}}));
  EXPECT_TRUE(until([&] { return count("GET", "/auth/me") > loads; })) << "any close reloads";
}

TEST_F(ProfileViewTest, EntriesOpenTheirPagesAndCreditIsFetchedAgain) {
  // Takes the place of the destination pages, so a test can read which one was opened and with
  // which arguments.
  test_pages::Recorder rec;
  rec.fill(pages.dest.profile.credit, "credit");
  rec.fill(pages.dest.afterSale.support, "support");
  openTab();
  // Taken before the press: exactly one more request shows that the brief alone is asked for once
  // more.
  const size_t briefs = count("GET", "/credit/me/brief");
  ASSERT_TRUE(press("entry-credit"));
  EXPECT_TRUE(until([&] { return count("GET", "/credit/me/brief") == briefs + 1; }));
  ASSERT_EQ(rec.callsOf("credit").size(), 1u);
  // 开发票 → 联系客服: the support page with the invoice text.
  ASSERT_TRUE(press("entry-invoice"));
  ASSERT_TRUE(press("invoice-contact"));
  ASSERT_TRUE(until([&] { return rec.callsOf("support").size() == 1; }));
  EXPECT_EQ(test_pages::Recorder::arg<std::string>(rec.callsOf("support")[0], 0), "我需要开发票,订单号:");
  // The orders header and a section's order entry.
  ASSERT_TRUE(press("orders-all"));
  ASSERT_EQ(ordersOpened.size(), 1u);
  EXPECT_EQ(ordersOpened[0].first, OrderFilter::all);
  // The header asks for the orders of every channel, hence no channel here.
  EXPECT_FALSE(ordersOpened[0].second);
}

TEST_F(ProfileViewTest, ASectionOfSixOpensItsPageWithTheBrowseButton) {
  openTab();
  // The food card shows four of its six entries, and the two checked below are on the section's
  // page.
  ASSERT_TRUE(press("section-more"));
  ASSERT_TRUE(until([&] { return one("profile-section-page") != nullptr; }));
  test_window::settle();
  EXPECT_TRUE(shows("我的食安投诉"));
  EXPECT_TRUE(shows("开发票"));
  // Browsing hands the section's channel key to the callback given to the tab.
  ASSERT_TRUE(press("section-browse"));
  EXPECT_EQ(channelsOpened, (std::vector<std::string>{"food"}));
  shot("profile_section_page");
}

TEST_F(ProfileViewTest, AnAppealGoesOutForTheRestrictionShown) {
  auto& pr = fp.model<area_auth::Model>().profiles[me.id];
  pr.riskLevel = "frozen";
  // With an action id the banner opens the appeal form instead of the notice that nothing is in
  // force. The same number must come back as target_id.
  pr.riskActionId = 77;
  openTab();
  ASSERT_TRUE(press("profile-risk"));
  ASSERT_TRUE(until([&] { return one("kv-appeal-field") != nullptr; }));
  // Hides the fixture's member of the same name until the end of this test.
  Gtk::TextView* view = nullptr;
  // The class name sits on a widget around the editor, so the text view itself is looked up among
  // what is shown inside it.
  for (Gtk::Widget* w : widget_texts::shown(*one("kv-appeal-field")))
    if (auto* v = dynamic_cast<Gtk::TextView*>(w)) view = v;
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(fill::field(*view, "这台设备是家里共用的"));
  ASSERT_TRUE(press("提交申诉"));
  ASSERT_TRUE(until([&] { return shows("已提交复核,平台处理后通知你"); }));
  const auto sent = fp.requestsTo("POST", "/appeals");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].jsonBody(), (json{{"target_type", "risk_flag"}, {"target_id", 77}, {"reason", "这台设备是家里共用的"},
                                      {"images", json::array()}}));
  EXPECT_EQ(fp.model<area_orders::Model>().appeals.size(), 1u);
  // Another account's restriction is not this user's to appeal.
  const ApiException refused = failure(api.submitAppeal("不是我的限制哦哦", 78, "risk_flag"));
  EXPECT_EQ(refused.status, 404);
}

TEST_F(ProfileViewTest, ThePickedAvatarIsUploadedAndSaved) {
  kvembed::Messenger plugins;
  // From here on plugin calls go to this test's messenger.
  channel::setMessenger(&plugins);
  TempDir tmp;
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 900, 900);
  gdk_pixbuf_fill(pix, 0x3a7bd5ff);
  const std::string photo = tmp.file("me.png");
  ASSERT_TRUE(gdk_pixbuf_save(pix, photo.c_str(), "png", nullptr, nullptr));
  // The C call handed over a reference, which is given back once the file is written.
  g_object_unref(pix);
  prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::photos), true);
  // Answers the file selector at once with the picture's path, so no system dialog opens.
  plugins.setMethodHandler(evidence_photo::kFileSelectorChannel,
                           [&](const std::string&, const kvembed::json&, kvembed::MethodResult r) { r.success(photo); });
  openTab();
  const size_t loads = fp.requestsTo("GET", "/auth/me").size();
  // A click on the camera badge reaches the avatar under it.
  Gtk::Widget* camera = one("avatar-camera");
  ASSERT_NE(camera, nullptr);
  int x = 0, y = 0;
  // The click is made at window coordinates, so the badge's centre is translated first. A real
  // pointer click is needed to show which widget under the badge receives it.
  ASSERT_TRUE(camera->translate_coordinates(win.win, camera->get_allocated_width() / 2, camera->get_allocated_height() / 2, x, y));
  test_window::clickAt(win.win, x, y);
  ASSERT_TRUE(until([&] { return count("PATCH", "/auth/me") == 1; }));
  const json body = fp.requestsTo("PATCH", "/auth/me")[0].jsonBody();
  ASSERT_TRUE(body.contains("avatar_url"));
  // The avatar is saved alone, so the name and other fields are not overwritten.
  EXPECT_EQ(body.size(), 1u);
  EXPECT_EQ(count("POST", "/upload"), 1u);
  EXPECT_TRUE(until([&] { return fp.requestsTo("GET", "/auth/me").size() > loads; }));
  EXPECT_EQ(one("name-field"), nullptr) << "the identity row's own tap did not fire under the avatar";
  // The messenger is local to this test, so the global pointer is cleared before it goes out of
  // scope.
  channel::setMessenger(nullptr);
}

TEST_F(ProfileViewTest, ElderModeAfterARestart) {
  prefs::instance().setBool(app_main::kElderModeKey, true);
  // Reads the preference into the flag as a start of the app would, before the tab is built.
  app_main::loadElderMode(prefs::instance());
  openTab();
  ASSERT_NE(dynamic_cast<KvSwitch*>(one("elder-switch")), nullptr);
  EXPECT_TRUE(static_cast<KvSwitch*>(one("elder-switch"))->value());
  // Clears the preference as well as the flag; the fixture's destructor resets the flag alone.
  app_main::setElderMode(false, prefs::instance());
}

TEST_F(ProfileViewTest, TheLegalSheetClosesThenOpensItsText) {
  openTab();
  ASSERT_TRUE(press("entry-legal"));
  ASSERT_TRUE(until([&] { return one("legal-terms") != nullptr; }));
  // Read while the sheet is open. The depth must still grow by one after the sheet has closed, so
  // the sheet does not count as a page.
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(press("legal-terms"));
  EXPECT_TRUE(until([&] { return one("legal-sheet") == nullptr && win.nav.depth() == depth + 1; }));
}

TEST_F(ProfileViewTest, TheLedgerFiguresShareABaseline) {
  openTab();
  // Gives the text's baseline in window pixels. GTK's layout offset already contains the label's
  // allocation, so that is subtracted before the label's place in the window is added. With a
  // window y of 240, an allocation y of 40, an offset of 44 and a baseline of 15 the result is
  // 259. Pango counts in its own units, hence the division.
  auto baseline = [&](const std::string& cls) {
    auto* l = dynamic_cast<Gtk::Label*>(one(cls));
    EXPECT_NE(l, nullptr) << cls;
    int x = 0, y = 0;
    l->get_layout_offsets(x, y);
    int wx = 0, wy = 0;
    l->translate_coordinates(win.win, 0, 0, wx, wy);
    const Gtk::Allocation a = l->get_allocation();
    return wy - a.get_y() + y + pango_layout_get_baseline(l->get_layout()->gobj()) / PANGO_SCALE;
  };
  EXPECT_EQ(baseline("ledger-five"), baseline("ledger-words"));
}

TEST_F(ProfileViewTest, SignedOutProtectedEntriesAskForSignInFirst) {
  test_pages::Recorder rec;
  // Recorded so that the test can prove the coupons page was not opened behind the sign-in page.
  rec.fill(pages.dest.checkoutPages.coupons, "coupons");
  run(api.clearSession());
  openTab();
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(press("优惠券"));
  EXPECT_TRUE(until([&] { return win.nav.depth() == depth + 1; })) << "the sign-in page";
  EXPECT_TRUE(rec.callsOf("coupons").empty());
  win.nav.pop();  // declined
  // Ends the page animation, so that the next press meets the tab and not the page leaving.
  win.nav.finishTransition();
  test_window::settle();
  // The section's order entry needs no account.
  ASSERT_TRUE(press("我的订单"));
  ASSERT_EQ(ordersOpened.size(), 1u);
  // A section's entry passes its own channel along, unlike the header's.
  EXPECT_EQ(ordersOpened[0].second, std::optional<std::string>("food"));
}

TEST_F(ProfileViewTest, PullToRefreshTurnsUntilTheLoadEnds) {
  openTab();
  const size_t before = count("GET", "/config");
  // Holds one reply back for 300 ms, so the load is certainly still running when the indicator is
  // checked.
  fp.fault("GET", "/credit/me/brief", fake::Fault::lateHead(std::chrono::milliseconds(300)).times(1));
  view->pull().refresh();
  EXPECT_TRUE(view->pull().refreshing());
  ASSERT_TRUE(until([&] { return !view->pull().refreshing(); }));
  // One pull makes one load.
  EXPECT_EQ(count("GET", "/config"), before + 1);
  // The step count starts again with each load; otherwise it would now stand at 14.
  EXPECT_EQ(view->state().appliedSteps(), 7);
}

}  // namespace
