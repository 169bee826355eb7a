// Share cards and their sheet: the cards' texts and parts, the saved picture (960 px wide,
// its code read back by libzbar), and the sheet's one action at a time.
#include <gtest/gtest.h>

#include "app/profile/share_card.h"
#include "profile/service_fixture.h"
#include "shared/client/api_config.h"
#include "shared/start/analytics.h"
#include "support/pointer.h"
#include "support/qr_read.h"
#include "support/widget_texts.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The base order is a completed food order with consistent figures: two dishes at 620 make
// food_cents 1240, and a commission of 62 is 5% of that. Tests pass only the fields that matter to
// them.
models::Order order(json extra) {
  json o = {{"id", 1},          {"order_no", "A1"},        {"status", "completed"}, {"merchant_id", 101},
            {"merchant_name", "川味小馆"}, {"total_cents", 1600}, {"food_cents", 1240}, {"delivery_fee_cents", 300},
            {"commission_cents", 62}, {"address", "一号楼"},      {"lat", 30.6},  {"lng", 104.0},
            {"items", json::array({{{"name", "担担面"}, {"quantity", 2}, {"price_cents", 620}}})},
            {"created_at", "2026-03-05T10:00:00+08:00"}};
  // `order({})` passes a null json, which update would reject with an exception, hence the check.
  // The merge replaces whole top-level fields, so an `items` in `extra` would replace the dish
  // list rather than add to it.
  if (extra.is_object()) o.update(extra);
  return models::Order::fromJson(o);
}

TEST(ShareCard, PercentagesAndNotes) {
  // 62 of 1240 is exactly 5%, so no decimal is shown; 45 of 1000 keeps its one decimal as 4.5.
  EXPECT_EQ(share_card::_pct(62, 1240), "5");
  EXPECT_EQ(share_card::_pct(45, 1000), "4.5");
  EXPECT_EQ(share_card::_pct(1, 3), "33.3");
  EXPECT_EQ(share_card::_pct(1, 2000), "0.1");  // 0.5 per mille rounds away from zero
  // Each row changes the base order and gives the full note expected. Zero food_cents must still
  // yield 5% instead of a division by zero, self delivery drops the rider's part, and an
  // errand_send takes its rate from the delivery fee: 30 of 900 is 3.3%.
  struct Case {
    json extra;
    std::string note;
  } notes[] = {
      {json::object(), "商家只抽 5% · 配送费全归骑手 · 账目公开"},
      {{{"food_cents", 0}}, "商家只抽 5% · 配送费全归骑手 · 账目公开"},
      {{{"commission_cents", 45}, {"food_cents", 1000}, {"self_delivery", true}}, "商家只抽 4.5% · 账目公开"},
      {{{"order_kind", "errand_buy"}, {"merchant_name", ""}, {"delivery_fee_cents", 0}}, "账目公开"},
      {{{"order_kind", "errand_send"}, {"commission_cents", 30}, {"delivery_fee_cents", 900}}, "跑腿费平台只收 3.3% · 账目公开"},
  };
  for (const auto& n : notes) EXPECT_EQ(share_card::orderNote(order(n.extra)), n.note) << n.extra.dump();
  // The two parts differ in name, and the note follows from that name together with the order: a
  // tip extends the rider's note, an errand_buy removes it, and only self delivery gives the shop
  // one.
  money_flow_page::SplitPart rider{"", "骑手", 300, "", false}, shop{"", "商家", 900, "", false};
  EXPECT_EQ(share_card::noteOf(order({}), rider), "(配送费全额)");
  EXPECT_EQ(share_card::noteOf(order({{"tip_cents", 200}}), rider), "(配送费+小费全额)");
  EXPECT_EQ(share_card::noteOf(order({{"order_kind", "errand_buy"}}), rider), "");
  EXPECT_EQ(share_card::noteOf(order({{"self_delivery", true}}), shop), "(含配送费,商家自己送)");
  EXPECT_EQ(share_card::noteOf(order({}), shop), "");
}

class ShareSheetTest : public ServiceTest {
 protected:
  // Analytics is one shared instance, so events queued by an earlier test are dropped before this
  // test's `api` is attached.
  ShareSheetTest() {
    Analytics::instance().resetForTests();
    Analytics::instance().init(api);
  }
  // Runs before the base class releases `api`, so the shared instance is reset while that object
  // still exists.
  ~ShareSheetTest() override { Analytics::instance().resetForTests(); }
  // Shows a card on a page of its own. Ending the transition and settling the window gives the
  // card its final size, which the width check relies on. The card is returned so that a test can
  // search inside it alone.
  Gtk::Widget* place(Gtk::Widget* card) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*card, false, false);
    box->show_all();
    detach(w.nav.push(box));
    w.nav.finishTransition();
    test_window::settle();
    return card;
  }
  // Searches the whole window unless given a root, and returns an empty string when there is no
  // legend label.
  std::string legend(Gtk::Widget* root = nullptr) {
    auto* l = dynamic_cast<Gtk::Label*>(test_window::findClass(root ? *root : w.win, "share-card-legend"));
    return l ? std::string(l->get_text()) : "";
  }
  // Gives null while no sheet is open; openOrderSheet polls this to learn when the sheet has
  // appeared.
  ShareSheet* sheet() { return dynamic_cast<ShareSheet*>(test_window::findClass(w.win, "share-sheet")); }
  Gtk::Button* saveButton() { return dynamic_cast<Gtk::Button*>(test_window::findClass(w.win, "share-save")); }
  // The task is detached so the test can go on working with the open sheet. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void openOrderSheet(const models::Order& o) {
    detach(share_card::showOrderShareCard(c, o));
    ASSERT_TRUE(test_loop::runUntil([&] { return sheet() != nullptr; }));
    test_loop::spin(300ms);
    test_window::settle();
  }
  // The analytics events sent so far, after filling the batch.
  std::vector<json> events() {
    // A full batch is what gets events sent, so the queue is topped up: with three events waiting,
    // kBatchSize minus three fillers follow. The result therefore contains fillers too, and
    // callers must pick events by name.
    for (size_t i = Analytics::instance().queued(); i < Analytics::kBatchSize; ++i) Analytics::track("filler");
    test_loop::runUntil([&] { return !fp.requestsTo("POST", "/events/batch").empty(); });
    std::vector<json> out;
    for (const auto& r : fp.requestsTo("POST", "/events/batch")) {
      const json body = r.jsonBody();
      for (const auto& e : body.at("events")) out.push_back(e);
    }
    return out;
  }
};

TEST_F(ShareSheetTest, TheShopCardShowsThreeDishesAndItsPromise) {
  auto m = run(api.merchantDetail(101));
  m.ratingCount = 0;
  m.ratingAvg = 4.8;
  m.selfDelivery = true;
  m.commissionRate = 0.06;
  // Five dishes go in and three come out: the fourth, 凉粉, must be missing. The `true` on 担担面 marks
  // a starting price, shown as ¥16.00 起, while the plain 1250 becomes ¥12.50.
  std::vector<share_card::Dish> five = {{false, "宫保鸡丁", 1250}, {true, "担担面", 1600}, {false, "米饭", 200},
                                        {false, "凉粉", 800},     {false, "冰粉", 600}};
  place(share_card::shopShareCard(m, five));
  EXPECT_TRUE(shows("· 宫保鸡丁") && shows("¥12.50") && shows("¥16.00 起") && shows("· 米饭"));
  EXPECT_FALSE(shows("· 凉粉"));
  EXPECT_FALSE(shows("star"));  // no rating count: no star
  // The card prints the address without its scheme: for an origin starting with https, find gives
  // 5 and adding 3 skips the separator as well.
  EXPECT_TRUE(shows("商家只抽 6% · 账目公开\n" + api_config::webOrigin().substr(api_config::webOrigin().find("://") + 3)));
  EXPECT_EQ(test_window::findClass(w.win, "share-card")->get_allocated_width(), 320);
  shot("shop_card");
  // The first card leaves before the one without dishes is placed, and the check below searches
  // only `bare`.
  detach(w.nav.maybePop());
  w.nav.finishTransition();
  Gtk::Widget* bare = place(share_card::shopShareCard(m, {}));
  EXPECT_EQ(test_window::findClass(*bare, "share-card-dishes"), nullptr);
}

TEST_F(ShareSheetTest, TheOrderCardMasksAmountsAndLeavesOutEmptyParts) {
  // A zero commission should remove the platform's entry entirely rather than show it as a zero
  // amount.
  const auto o = order({{"commission_cents", 0}});
  place(share_card::orderShareCard(o, true));
  EXPECT_TRUE(shows("我在「川味小馆」点了一单"));
  EXPECT_TRUE(shows("担担面×2"));
  const std::string masked = legend();
  EXPECT_EQ(masked.find("平台"), std::string::npos) << masked;  // no commission: no platform part
  // rfind with position 0 matches only at the start, so this fails if a separator or another entry
  // comes first.
  EXPECT_EQ(masked.rfind("商家 ¥**", 0), 0u) << masked;          // the first entry has no separator
  EXPECT_NE(masked.find(" · 骑手 ¥**(配送费全额)"), std::string::npos) << masked;
  shot("order_card_masked");
  detach(w.nav.maybePop());
  w.nav.finishTransition();
  Gtk::Widget* plain = place(share_card::orderShareCard(o, false));
  const std::string shown = legend(plain);
  EXPECT_EQ(shown.find("¥**"), std::string::npos) << shown;
  EXPECT_NE(shown.find("骑手 ¥3.00"), std::string::npos) << shown;
  shot("order_card");
  // The plain card is still on the page below, so the text is looked for inside this card only.
  // With no merchant name, the headline falls back to wording without a shop.
  Gtk::Widget* errand =
      place(share_card::orderShareCard(order({{"order_kind", "errand_buy"}, {"merchant_name", ""}, {"delivery_fee_cents", 0}}), false));
  EXPECT_TRUE(widget_texts::shows(*errand, "我在Corvane下了一单"));
}

TEST_F(ShareSheetTest, SavingTheUnmaskedOrderCard) {
  const auto o = run(api.getOrder(seeded("completed")));
  openOrderSheet(o);
  EXPECT_TRUE(sheet()->masked());
  ASSERT_NE(test_window::findClass(w.win, "share-mask-switch"), nullptr);
  EXPECT_TRUE(shows("图里不带你的手机号、地址和订单号"));
  EXPECT_FALSE(shows("分享"));
  {
    // The note stands centred under the centred card, like the buttons.
    Gtk::Widget* note = test_window::findClass(w.win, "share-note");
    Gtk::Widget* buttons = saveButton()->get_parent();
    ASSERT_TRUE(note && buttons);
    int nx = 0, ny = 0, bx = 0, by = 0;
    note->translate_coordinates(*sheet(), 0, 0, nx, ny);
    buttons->translate_coordinates(*sheet(), 0, 0, bx, by);
    EXPECT_NEAR(nx + note->get_allocated_width() / 2.0, bx + buttons->get_allocated_width() / 2.0, 1.5);
  }
  ASSERT_TRUE(pointer::press(w.win, "share-mask-switch"));
  test_window::settle();
  EXPECT_FALSE(sheet()->masked());
  EXPECT_EQ(legend().find("¥**"), std::string::npos);
  shot("share_sheet");
  // Two quick taps: one dialog.
  picker.answer = file_selector::StandIn::Answer::hold;
  // The held picker keeps the save unfinished, so the disabled button can be observed between the
  // tap and the answer.
  ASSERT_TRUE(pointer::press(*saveButton()));
  EXPECT_FALSE(pointer::whyNot(*saveButton()).empty()) << "a second tap finds the button off";
  ASSERT_TRUE(test_loop::runUntil([&] { return picker.held() == 1; }));
  // Gives a wrongly opened second dialog time to show up before the calls are counted.
  test_loop::spin(100ms);
  EXPECT_EQ(picker.calls.size(), 1u);
  EXPECT_FALSE(saveButton()->get_sensitive());
  // The recorded call is a name, a space and then the JSON arguments, so parsing starts just after
  // the first space.
  const json args = json::parse(picker.calls[0].substr(picker.calls[0].find(' ') + 1));
  EXPECT_EQ(args["suggestedName"].get<std::string>().rfind("corvane_share_", 0), 0u);
  EXPECT_EQ(args["filters"][0]["name"], "PNG 图片");
  picker.release();
  ASSERT_TRUE(waitFor("已保存到 " + picker.savedPath));
  EXPECT_TRUE(saveButton()->get_sensitive());
  // Kept beside the screenshots, to be looked at.
  g_autoptr(GFile) from = g_file_new_for_path(picker.savedPath.c_str());
  g_autoptr(GFile) to = g_file_new_for_path(KV_BINARY_DIR "/screens/service_saved_order_card.png");
  // Errors are ignored here: the copy is only for viewing, and the checks below read the saved
  // file itself.
  g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
  int width = 0;
  // The picture must hold exactly one readable code, the download link. Its 960 pixels are three
  // times the 320 width measured on the shop card.
  EXPECT_EQ(qr_read::texts(picker.savedPath, &width), (std::vector<std::string>{share_card::downloadLink()}));
  EXPECT_EQ(width, 960);
  bool tracked = false;
  // Props are compared as a whole, so an extra field in the event would fail the test as surely as
  // a wrong order number.
  for (const json& e : events())
    if (e["name"] == "share_order_save") tracked = e["props"] == json{{"order_no", o.orderNo}};
  EXPECT_TRUE(tracked);
}

TEST_F(ShareSheetTest, ACancelIsSilentAndAWriteFailureIsShown) {
  openOrderSheet(run(api.getOrder(seeded("completed"))));
  picker.answer = file_selector::StandIn::Answer::cancel;
  ASSERT_TRUE(pointer::press(*saveButton()));
  // The re-enabled button shows that the cancelled save has finished; the count alone would
  // already be met while it was still running.
  ASSERT_TRUE(test_loop::runUntil([&] { return picker.calls.size() == 1 && saveButton()->get_sensitive(); }));
  // A message could still arrive late, so some time passes before its absence is checked.
  test_loop::spin(200ms);
  EXPECT_FALSE(shows("已保存到"));
  picker.answer = file_selector::StandIn::Answer::writeFailed;
  ASSERT_TRUE(pointer::press(*saveButton()));
  ASSERT_TRUE(waitFor("没有写入权限"));
  EXPECT_TRUE(saveButton()->get_sensitive());
  EXPECT_NE(sheet(), nullptr);  // the sheet stays for another try
}

}  // namespace
