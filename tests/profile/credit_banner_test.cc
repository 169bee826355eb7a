// Credit chips and their explanation, the announcement banner and the kitchen camera page,
// in a window against the fake platform.
#include <gtest/gtest.h>

#include "area_miniapps_service.h"
#include "profile/service_fixture.h"
#include "runtime/prefs.h"
#include "shared/kit/page_kit.h"
#include "shared/service/announcement_banner.h"
#include "shared/service/credit.h"
#include "shared/service/kitchen_cam.h"
#include "support/pointer.h"
#include "support/widget_texts.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

models::Order orderOf(json extra) {
  json o = {{"id", 1},           {"order_no", "A1"},        {"status", "accepted"}, {"merchant_id", 101},
            {"total_cents", 100},  {"food_cents", 100},       {"delivery_fee_cents", 0}, {"address", "一号楼"},
            {"lat", 30.6},         {"lng", 104.0},            {"items", json::array()},
            {"created_at", "2026-03-05T10:00:00+08:00"}};
  o.update(extra);
  return models::Order::fromJson(o);
}

TEST(Credit, WhenEachRoleMayShow) {
  const json credit = {{"score", 88}, {"level_label", "良好"}};
  struct Case {
    const char* what;
    json order;
    bool customer, merchant, rider;
  } cases[] = {
      {"paid hides all", {{"status", "paid"}, {"merchant_credit", credit}, {"customer_credit", credit}}, false, false, false},
      {"accepted shows", {{"merchant_credit", credit}, {"customer_credit", credit}}, true, true, false},
      {"cancelled hides all",
       {{"status", "cancelled"}, {"merchant_credit", credit}, {"rider_credit", credit}, {"rider_id", 7}}, false, false, false},
      {"errand: no merchant", {{"order_kind", "errand_buy"}, {"merchant_credit", credit}, {"rider_credit", credit}, {"rider_id", 7}},
       false, false, true},
      {"rider without rider_id", {{"status", "picked_up"}, {"rider_credit", credit}}, false, false, false},
      {"completed rider", {{"status", "completed"}, {"rider_credit", credit}, {"rider_id", 7}}, false, false, true},
      {"pending payment", {{"status", "pending_payment"}, {"customer_credit", credit}}, false, false, false},
      {"no record", {{"status", "delivered"}, {"rider_id", 7}}, false, false, false},
  };
  for (const Case& k : cases) {
    const auto o = orderOf(k.order);
    EXPECT_EQ(credit::creditVisible(o, "customer"), k.customer) << k.what;
    EXPECT_EQ(credit::merchantCreditVisible(o), k.merchant) << k.what;
    EXPECT_EQ(credit::riderCreditVisible(o), k.rider) << k.what;
    EXPECT_FALSE(credit::creditVisible(o, "platform")) << k.what;
  }
  EXPECT_EQ(credit::chipLabel(orderOf({{"merchant_credit", credit}}), "merchant"), "商家信用 88 · 良好");
  EXPECT_EQ(credit::chipLabel(orderOf({{"status", "paid"}, {"merchant_credit", credit}}), "merchant"), "");
}

class CreditDialog : public ServiceTest {
 protected:
  // Opens the chip's dialog for `role` on the seeded accepted order's page stand-in.
  void openFor(const std::string& role) {
    json o = orders().orders[seeded("picked_up")];
    auto* col = page_kit::column(8);
    const auto order = models::Order::fromJson(o);
    if (role == "merchant") col->pack_start(*Gtk::make_managed<MerchantCreditChip>(order, api), false, false);
    else col->pack_start(*Gtk::make_managed<RiderCreditChip>(order, api), false, false);
    col->show_all();
    detach(w.nav.push(page_kit::simplePage("订单", *col)));
    w.nav.finishTransition();
    test_window::settle();
    Gtk::Widget* chip = pointer::find(w.win, "credit-chip");  // the shown page's
    ASSERT_NE(chip, nullptr);
    EXPECT_NE(chip->get_accessible()->get_name().find(",点开看这个分怎么来的"), std::string::npos);
    ASSERT_TRUE(pointer::press(*chip));
    test_window::settle();
  }
  area_miniapps_service::Model& service() { return fp.model<area_miniapps_service::Model>(); }
};

TEST_F(CreditDialog, LoadingThenTheBodyInItsOrder) {
  fp.fault("GET", "/transparency/credit", fake::Fault::lateHead(800ms));
  openFor("merchant");
  EXPECT_TRUE(shows("商家信用分"));  // the fallback title while loading
  EXPECT_NE(test_window::findClass(w.win, "credit-explain"), nullptr);
  ASSERT_TRUE(waitFor("商家信用分怎么算"));
  expectRequest("GET", "/transparency/credit", "role=merchant");
  // No entry for the customer: no opening paragraph; the rest in order.
  EXPECT_FALSE(shows("骑手看得到出餐准时率。"));
  const auto t = widget_texts::texts(*test_window::findClass(w.win, "credit-explain"));
  std::vector<std::string> body;
  for (const auto& s : t)
    if (s.rfind("出餐", 0) == 0 || s.rfind("· ", 0) == 0 || s.rfind("完整的公式", 0) == 0) body.push_back(s);
  EXPECT_EQ(body, (std::vector<std::string>{"出餐准时、少投诉加分;食品安全问题直接扣分。", "· 派单先后", "· 抽成比例",
                                            "· 是否能提现", "完整的公式在Corvane透明中心「信用分怎么算」。"}));
  // Without an opening paragraph the formula keeps its 8 px below the top of the body.
  test_window::settle();
  int formulaTop = -1;
  for (Gtk::Widget* wd : widget_texts::shown(*test_window::findClass(w.win, "credit-explain")))
    if (auto* l = dynamic_cast<Gtk::Label*>(wd); l && l->get_text() == "出餐准时、少投诉加分;食品安全问题直接扣分。") {
      int x = 0;
      l->translate_coordinates(*l->get_parent(), 0, 0, x, formulaTop);
    }
  EXPECT_EQ(formulaTop, 8);
  shot("credit_dialog");
}

TEST_F(CreditDialog, NoTitleKeepsTheFallbackAndAFailureSaysSo) {
  openFor("rider");
  ASSERT_TRUE(waitFor("骑手的分你在订单里看得到,点开能看怎么算。"));
  EXPECT_TRUE(shows("骑手信用分"));
  EXPECT_TRUE(shows("90 以上优秀"));
  ASSERT_TRUE(pointer::press(w.win, "知道了"));
  ASSERT_TRUE(test_loop::runUntil([&] { return !shows("骑手信用分"); }));
  fp.fault("GET", "/transparency/credit", fake::Fault::reply(500, R"({"detail":"坏了"})"));
  openFor("rider");
  ASSERT_TRUE(waitFor("说明没加载出来。完整的公式在Corvane透明中心「信用分怎么算」。"));
  EXPECT_TRUE(shows("骑手信用分"));
}

// ---- banner

class Banner : public ServiceTest {
 protected:
  AnnouncementBanner& insert() {
    auto* box = page_kit::column(0);
    auto* banner = Gtk::make_managed<AnnouncementBanner>("user", api, prefs::instance());
    box->pack_start(*banner, false, false);
    box->show_all();
    detach(w.nav.push(box));
    w.nav.finishTransition();
    test_loop::spin(300ms);
    test_window::settle();
    return *banner;
  }
  void dismissed(prefs::StringList ids) { prefs::instance().setStringList(announcement_banner::kDismissedKey, ids); }
  prefs::StringList stored() {
    return prefs::instance().getStringList(announcement_banner::kDismissedKey).value_or(prefs::StringList{});
  }
};

TEST_F(Banner, TheFirstNotClosedShowsAndClosingStoresItsId) {
  dismissed({"7"});
  auto& b = insert();
  ASSERT_TRUE(b.state().shown());
  EXPECT_EQ(b.state().shown()->id, 5);
  EXPECT_TRUE(shows("骑手保障升级"));
  shot("banner");
  ASSERT_TRUE(pointer::press(w.win, "announcement-close"));
  EXPECT_FALSE(b.state().shown());  // hidden at once
  EXPECT_EQ(stored(), (prefs::StringList{"7", "5"}));
  test_loop::spin(100ms);
  EXPECT_FALSE(b.get_reveal_child());
  // Not the next one in the same life; the next banner shows 3, title only.
  EXPECT_FALSE(b.state().shown());
  auto& again = insert();
  ASSERT_TRUE(again.state().shown());
  EXPECT_EQ(again.state().shown()->id, 3);
  EXPECT_TRUE(again.state().shown()->content.empty());
}

TEST_F(Banner, AllClosedOrNoneShowsNothingAndTheStoreKeepsTwenty) {
  dismissed({"7", "5", "3"});
  EXPECT_FALSE(insert().state().shown());
  fp.model<area_miniapps_service::Model>().announcements = json::array();
  EXPECT_FALSE(insert().state().shown());
  prefs::StringList twenty;
  for (int i = 100; i < 120; ++i) twenty.push_back(std::to_string(i));
  dismissed(twenty);
  fp.model<area_miniapps_service::Model>().announcements = {{{"id", 121}, {"title", "第二十一条"}, {"content", ""}}};
  auto& b = insert();
  ASSERT_TRUE(b.state().shown());
  ASSERT_TRUE(pointer::press(w.win, "announcement-close"));
  const auto ids = stored();
  ASSERT_EQ(ids.size(), 20u);
  EXPECT_EQ(ids.front(), "101");
  EXPECT_EQ(ids.back(), "121");
}

// ---- kitchen camera

class KitchenCamera : public ServiceTest {
 protected:
  void openWith(const json& r) {
    const nlohmann::ordered_json reply = nlohmann::ordered_json::parse(r.dump());
    auto* page = KitchenCamPage(
        "川味小馆", [reply]() -> Task<nlohmann::ordered_json> { co_return reply; },
        [](const std::string& url) -> Gtk::Widget* {
          auto* l = Gtk::make_managed<Gtk::Label>("player " + url);
          l->get_style_context()->add_class("test-player");
          return l;
        });
    detach(w.nav.push(page));
    w.nav.finishTransition();
    test_loop::spin(200ms);
    test_window::settle();
  }
  Gtk::Widget& page() { return *w.nav.currentPage(); }
  bool has(const std::string& cls) { return test_window::findClass(page(), cls) != nullptr; }
  bool on(const std::string& text) { return widget_texts::shows(page(), text); }
};

TEST_F(KitchenCamera, CameraFlagsUrlsAndNotes) {
  const json base = {{"label", "明厨亮灶"}, {"message", "这家店还没有装后厨摄像头"}, {"coverage_note", "拍得到灶台"},
                     {"no_playback", "不存回放"}};
  struct Case {
    const char* what;
    json extra;
    const char* shownClass;
    bool probeNote;
  } cases[] = {
      {"camera and url", {{"has_kitchen_cam", true}, {"url", "rtsp://cam/1"}, {"checked_at", "2026-03-05T10:00:00+08:00"}},
       "test-player", true},
      {"camera without url", {{"has_kitchen_cam", true}, {"checked_at", nullptr}}, "kitchen-cam-no-live", true},
      {"\"true\" is no camera", {{"has_kitchen_cam", "true"}, {"url", "rtsp://cam/1"}}, "kitchen-cam-message", false},
      {"1 is no camera", {{"has_kitchen_cam", 1}, {"url", "rtsp://cam/1"}}, "kitchen-cam-message", false},
  };
  for (const Case& k : cases) {
    json r = base;
    r.update(k.extra);
    openWith(r);
    EXPECT_TRUE(has(k.shownClass)) << k.what;
    EXPECT_EQ(on("平台每半小时探一次画面;连不上会自动把标识改回「无明厨亮灶」"), k.probeNote) << k.what;
    EXPECT_TRUE(on("拍得到灶台") && on("不存回放")) << k.what;
    if (std::string(k.shownClass) == "kitchen-cam-no-live") {
      Gtk::Widget* box = test_window::findClass(page(), "kitchen-cam-no-live");
      EXPECT_NEAR(box->get_allocated_height(), box->get_allocated_width() * 9.0 / 16.0, 1.5);
      EXPECT_TRUE(on("这一端不播放直播"));
    }
    shot(std::string("kitchen_cam_") + std::to_string(&k - cases));
    detach(w.nav.maybePop());
    w.nav.finishTransition();
    test_window::settle();
  }
}

}  // namespace
