// Cancellation, refunds and after-sale on the order page, in a real window against the
// fake platform, signed in as the demo user; photos come from a stand-in file picker.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <kvembed/channel.h>

#include "shared/service/evidence_photo.h"
#include "app/orders/order_detail_page.h"
#include "area_auth.h"
#include "area_orders.h"
#include "area_shops.h"
#include "area_uploads.h"
#include "runtime/channel.h"
#include "runtime/lifecycle.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/start/permission_helper.h"
#include "support/file_selector.h"
#include "support/signed_in.h"
#include "support/temp_dir.h"
#include "support/page_context.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class AfterSalePages : public PlatformTest {
 protected:
  AfterSalePages() {
    kv_style::installTheme();
    lifecycle::state().set(lifecycle::State::resumed);
    fp.seedFirst("orders");
    demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
    // The photos rationale was agreed before; the picker answers the next queued path.
    prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::photos), true);
    channel::setMessenger(&plugins);
    GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 1600, 1200);
    gdk_pixbuf_fill(pix, 0xd9822bff);
    photo = tmp.file("soup.png");
    EXPECT_TRUE(gdk_pixbuf_save(pix, photo.c_str(), "png", nullptr, nullptr));
    picker.picked = photo;
    g_object_unref(pix);
  }
  ~AfterSalePages() override { channel::setMessenger(nullptr); }

  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  std::string addOrder(const std::string& status) {
    auto& shops = fp.model<area_shops::Model>();
    return area_orders::addOrder(fp, demo, 101, {{shops.dishes[101][0]["id"], 2}}, status);
  }
  OrderDetailPage& open(const std::string& no) {
    auto* page = new OrderDetailPage(c, no);
    detach(w.nav.push(page));
    EXPECT_TRUE(test_loop::runUntil([&] { return page->state()._order.has_value(); }));
    test_window::settle();
    return *page;
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  // A snackbar waits for the shown one's real-time turn to end: one this test has read
  // already is ended instead, so the queued text shows at once.
  bool waitFor(const std::string& text) {
    return test_loop::runUntil([&] {
      if (shows(text)) return true;
      const auto current = w.host.currentSnackbarText();
      if (current && *current != text && w.host.queuedSnackbars() > 0) w.host.hideCurrentSnackbar();
      return false;
    });
  }
  std::vector<Gtk::Widget*> ofClass(const std::string& cls) { return widget_texts::ofClass(w.win, cls); }
  // Clicks the first shown button below `root` (the window: sheets and dialogs too)
  // carrying the class, or whose label reads `text`. Pages left behind stay in the window.
  void tap(const std::string& clsOrText, Gtk::Widget* root = nullptr) {
    test_window::settle();
    for (Gtk::Widget* wd : widget_texts::shown(root ? *root : w.win)) {
      auto* b = dynamic_cast<Gtk::Button*>(wd);
      if (!b) continue;
      const bool labelled = widget_texts::shows(*b, clsOrText) && widget_texts::texts(*b).size() <= 2;
      if (b->get_style_context()->has_class(clsOrText) || labelled) {
        pointer::reveal(*b);
        pointer::press(*b);
        test_window::settle();
        return;
      }
    }
    ADD_FAILURE() << "no button " << clsOrText;
  }
  void type(const std::string& text) {
    for (Gtk::Widget* wd : widget_texts::shown(w.win))
      if (auto* v = dynamic_cast<Gtk::TextView*>(wd)) {
        // Typed as a user types: the field takes the focus from the pointer, all selected.
        pointer::reveal(*v);
        ASSERT_TRUE(pointer::press(*v));
        pointer::key(*v, GDK_KEY_a, GDK_CONTROL_MASK);  // what it holds gives way
        pointer::type(*v, text);
        return;
      }
    ADD_FAILURE() << "no text field";
  }
  std::vector<std::string> bodies(const std::string& method, const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : fp.requestsTo(method, path)) out.push_back(r.body);
    return out;
  }
  void shot(const std::string& name) {
    test_window::settle();
    test_loop::spin(200ms);
    test_window::settle();
    test_window::screenshot(w.win, "aftersale_" + name);
  }

  int64_t demo = 0;
  kvembed::Messenger plugins;
  TempDir tmp;
  file_selector::StandIn picker{plugins, tmp.path()};
  std::string photo;
  test_window::Animations off{false};
  test_window::Window w{480, 900};
  // The support centre's ticket sheet's text ("" when none opened); the sheet is closed.
  std::string ticketSheetText() {
    test_loop::runUntil([&] { return !widget_texts::ofClass(w.win, "ticket-content").empty(); }, std::chrono::seconds(2));
    const auto found = widget_texts::ofClass(w.win, "ticket-content");
    if (found.empty()) return "";
    const std::string text = dynamic_cast<KvTextArea*>(found.front())->text();
    w.host.closeTop();
    test_window::settle();
    return text;
  }
  test_pages::Context c{api, w};
};

TEST_F(AfterSalePages, CancelWithAReason) {
  const std::string no = addOrder("paid");
  open(no);
  // Dismissing the sheet sends nothing.
  tap("order-cancel");
  ASSERT_TRUE(waitFor("选择取消原因"));
  w.host.closeTop();
  test_loop::spin(300ms);
  EXPECT_TRUE(fp.requestsTo("POST", "/orders/" + no + "/transition").empty());
  tap("取消订单(商家接单前免费)");
  ASSERT_TRUE(waitFor("选择取消原因"));
  EXPECT_EQ(ofClass("cancel-reason").size(), 4u);
  shot("reason_sheet");
  pointer::reveal(*ofClass("cancel-reason")[3]);
  EXPECT_TRUE(pointer::press(*ofClass("cancel-reason")[3]));
  EXPECT_TRUE(waitFor("订单已取消,已支付金额将全额退回"));
  EXPECT_EQ(bodies("POST", "/orders/" + no + "/transition"),
            std::vector<std::string>{R"({"to_status":"cancelled","reason":"其他原因","verify_code":"","force":false,"handoff":"hand"})"});
  EXPECT_TRUE(waitFor("原因:其他原因"));  // reloaded

  // An accepted order past its two minutes: the server's refusal is shown, nothing reloads.
  const std::string late = addOrder("accepted");
  orders().orderEvents[late].back()["created_at"] = fake::stamp(-5);
  detach(w.nav.maybePop());
  open(late);
  tap("取消订单(接单 2 分钟内可反悔)");
  ASSERT_TRUE(waitFor("选择取消原因"));
  // The first cancel's snackbar lies over the sheet; the user waits for it to go.
  w.host.hideCurrentSnackbar();
  ASSERT_TRUE(test_loop::runUntil([&] { return pointer::whyNot(*ofClass("cancel-reason")[0]).empty(); }));
  pointer::reveal(*ofClass("cancel-reason")[0]);
  EXPECT_TRUE(pointer::press(*ofClass("cancel-reason")[0]));
  EXPECT_TRUE(waitFor("商家接单已超过 2 分钟,请先看账单再取消"));
  EXPECT_EQ(orders().orders[late]["status"], "accepted");
}

TEST_F(AfterSalePages, BillSheetSendsTheQuote) {
  const std::string no = addOrder("ready");
  orders().cancelQuotes[no] = json::parse(R"({"stage":"ready","stage_label":"商家已出餐","refund_cents":305,
    "food_to":"做好的餐归商家处理","appeal_hint":"有异议可申诉。","lines":[
      {"name":"餐费","cents":2800,"to":"merchant","why":"餐已做好"},
      {"name":"配送费","cents":300,"to":"customer","why":"骑手还没取餐"},
      {"name":"小费","cents":5,"to":"customer","why":"没花出去"},
      {"name":"调度","cents":120,"to":"dispatch","why":"系统派单"}]})");
  open(no);
  tap("order-cancel-bill");
  ASSERT_TRUE(waitFor("取消这一单,账是这样的"));
  for (const char* t : {"当前:商家已出餐", "¥28.00 · 归商家", "¥3.00 · 退回你", "¥0.05 · 退回你", "¥1.20 · dispatch",
                        "做好的餐归商家处理", "你能拿回", "¥3.05", "有异议可申诉。完整口径公开在Corvane透明中心,任何人都能查。"})
    EXPECT_TRUE(shows(t)) << t;
  shot("bill_sheet");
  tap("再想想");
  test_loop::spin(300ms);
  EXPECT_TRUE(fp.requestsTo("POST", "/orders/" + no + "/cancel-with-split").empty());
  tap("order-cancel-bill");
  ASSERT_TRUE(waitFor("确认取消"));
  tap("确认取消");
  EXPECT_TRUE(waitFor("订单已取消。对判责有异议可在 72 小时内申诉"));
  EXPECT_EQ(bodies("POST", "/orders/" + no + "/cancel-with-split"),
            std::vector<std::string>{R"({"agreed_stage":"ready","agreed_refund_cents":305})"});
}

TEST_F(AfterSalePages, BillWithoutItsTermsOrOutdated) {
  struct Case {
    const char* quote;  // "" the fresh one
    const char* back;   // what the sheet says comes back
    bool moveOn;        // the order moves past the quoted stage while the sheet is open
    const char* message;
    size_t sent;
  };
  const Case cases[] = {
      {R"({"stage":"ready","stage_label":"商家已出餐"})", "¥0.00", false, "这一单的账没算清,请稍后重新查看", 0},
      {R"({"refund_cents":300})", "¥3.00", false, "这一单的账没算清,请稍后重新查看", 0},
      {"", "¥3.00", true, "订单状态已变化,账单已更新,请重新查看", 1},
  };
  for (const auto& c : cases) {
    w.host.clearSnackbars();  // one shows at a time: the last case's would hide this one's
    const std::string no = addOrder("ready");
    if (*c.quote) orders().cancelQuotes[no] = json::parse(c.quote);
    auto& page = open(no);
    tap("order-cancel-bill", &page);
    ASSERT_TRUE(waitFor("确认取消")) << c.quote;
    EXPECT_TRUE(shows(c.back)) << c.quote;
    if (c.moveOn) orders().orders[no]["status"] = "picked_up";
    const size_t loads = fp.requestsTo("GET", "/orders/" + no).size();
    tap("确认取消");
    EXPECT_TRUE(waitFor(c.message)) << c.quote;
    EXPECT_EQ(fp.requestsTo("POST", "/orders/" + no + "/cancel-with-split").size(), c.sent) << c.quote;
    EXPECT_TRUE(test_loop::runUntil([&] { return fp.requestsTo("GET", "/orders/" + no).size() > loads; })) << "reloads";
    detach(w.nav.maybePop());
    test_window::settle();
  }
}

TEST_F(AfterSalePages, SplitAppealFromOneCentBorne) {
  const std::string paidAll = addOrder("cancelled"), oneCent = addOrder("cancelled");
  orders().orders[paidAll]["refund_cents"] = orders().orders[paidAll]["total_cents"];
  orders().orders[oneCent]["refund_cents"] = orders().orders[oneCent]["total_cents"].get<int64_t>() - 1;
  open(paidAll);
  EXPECT_TRUE(ofClass("order-appeal-split").empty());
  detach(w.nav.maybePop());
  open(oneCent);
  ASSERT_EQ(ofClass("order-appeal-split").size(), 1u);
  tap("order-appeal-split");
  ASSERT_TRUE(waitFor("申诉这一单的判责"));
  type("  骑手一直没动,我等了一个小时  ");
  tap("提交申诉");
  EXPECT_TRUE(waitFor("申诉已提交,平台复核后通知你"));
  const json id = orders().orders[oneCent]["id"];
  EXPECT_EQ(bodies("POST", "/appeals"),
            std::vector<std::string>{R"({"target_type":"cancel_split","target_id":)" + id.dump() +
                                     R"(,"reason":"骑手一直没动,我等了一个小时","images":[]})"});
  EXPECT_EQ(ofClass("order-appeal-split").size(), 1u);  // the button stays
}

TEST_F(AfterSalePages, SelfRefundOrSupport) {
  const std::string accepted = addOrder("accepted");
  open(accepted);
  tap("order-refund-support");
  ASSERT_TRUE(waitFor("商家还没开始做,将全额退回原路。确认退款?"));
  tap("确认退款");
  EXPECT_TRUE(waitFor("已退款,款项原路退回"));
  EXPECT_EQ(fp.requestsTo("POST", "/orders/" + accepted + "/self-refund").size(), 1u);
  EXPECT_TRUE(waitFor("已取消"));

  // Anything but the JSON true opens the support centre with the prepared text in its ticket sheet.
  struct Case {
    const char* check;
    const char* prefill;
  };
  const Case cases[] = {{R"({"eligible":"true","reason":"可以退","ticket_context":"订单要退款"})", "订单要退款"},
                        {R"({"eligible":false})", ""}};
  for (const auto& c : cases) {
    const std::string no = addOrder("delivered");
    orders().refundChecks[no] = json::parse(c.check);
    detach(w.nav.maybePop());
    test_window::settle();
    auto& page = open(no);
    tap("order-refund-support", &page);
    EXPECT_TRUE(waitFor("联系平台客服")) << c.check;
    EXPECT_EQ(ticketSheetText(), c.prefill) << c.check;
    EXPECT_TRUE(fp.requestsTo("POST", "/orders/" + no + "/self-refund").empty());
    detach(w.nav.maybePop());
    test_window::settle();
  }
}

TEST_F(AfterSalePages, AfterSaleFormKeepsItsInputWhenRefused) {
  const std::string no = addOrder("delivered");
  auto& page = open(no);
  tap("aftersale-entry");
  ASSERT_TRUE(waitFor("食品安全问题"));
  shot("kind_sheet");
  tap("aftersale-kind-normal");
  ASSERT_TRUE(waitFor("申请售后"));
  // A failed upload says so and lets the user try again.
  fp.model<area_uploads::Model>().failImages = 1;
  tap("aftersale-add-photo");
  EXPECT_TRUE(waitFor("上传失败:图片存储暂时不可用"));
  for (int i = 0; i < 3; ++i) {
    tap("aftersale-add-photo");
    ASSERT_TRUE(test_loop::runUntil([&] { return ofClass("aftersale-photo").size() == size_t(i + 1); }));
    test_window::settle();
  }
  EXPECT_TRUE(ofClass("aftersale-add-photo").empty());  // three held: no more
  ASSERT_EQ(picker.calls.size(), 4u);
  EXPECT_NE(picker.calls[0].find(R"("mimeTypes":["image/*"])"), std::string::npos) << picker.calls[0];
  const auto& stored = fp.model<area_uploads::Model>().images;
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].purpose, "after_sale");
  EXPECT_EQ(stored[0].fileName, "soup.jpg");
  // Too short: refused before sending, the form stays with its photos.
  type("  洒了汤  ");
  tap("提交");
  EXPECT_TRUE(waitFor("请描述遇到的问题(至少 4 个字)"));
  EXPECT_EQ(ofClass("aftersale-photo").size(), 3u);
  // The server refuses: its message, and the form keeps the text and the photos.
  fp.fault("POST", "/orders/{no}/after-sale", fake::Fault::reply(409, R"({"detail":"商家正在核实,请稍后再提交"})"));
  type("汤洒了一半,袋子里全是汤");
  tap("提交");
  EXPECT_TRUE(waitFor("商家正在核实,请稍后再提交"));
  EXPECT_TRUE(shows("申请售后"));
  EXPECT_EQ(ofClass("aftersale-photo").size(), 3u);
  shot("form_with_photos");
  fp.clearFaults();
  tap("提交");
  ASSERT_TRUE(waitFor("售后:商家处理中"));
  EXPECT_TRUE(test_loop::runUntil([&] { return !shows("申请售后"); }));
  EXPECT_TRUE(page.state()._afterSale.has_value());
  const auto sent = bodies("POST", "/orders/" + no + "/after-sale");
  ASSERT_FALSE(sent.empty());
  json body = json::parse(sent.back());
  EXPECT_EQ(body["reason"], "汤洒了一半,袋子里全是汤");
  ASSERT_EQ(body["images"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(body["images"][i], "/static/img/" + std::to_string(stored[i].id) + ".jpg");
  // The photos are served where their addresses say, as the JPEG that was sent.
  EXPECT_EQ(stored[0].bytes.substr(0, 3), std::string("\xff\xd8\xff", 3));
}

TEST_F(AfterSalePages, CaseAndRefundCards) {
  struct Case {
    std::string status;
    std::vector<std::string> texts;
    bool appeal;
  };
  const std::vector<Case> cases = {
      {"rejected", {"售后:商家已回复", "我的申请:口味太咸", "商家回复:口味因人而异,已按标准出餐"}, true},
      {"closed",
       {"售后:closed", "退款 ¥9.00", "¥5.00 · 少送(03-05 18:07 受理)", "银行处理中,一般 1-3 个工作日到账",
        "退款遇到问题,平台已介入处理", "¥1.00 · 补偿", "已原路退回你的支付账户"},
       false},
  };
  for (const auto& c : cases) {
    std::string no;
    for (const auto& [n, a] : orders().afterSales)
      if (a["status"] == c.status && orders().orders[n]["user_id"] == demo) no = n;
    ASSERT_FALSE(no.empty()) << c.status;
    auto& page = open(no);
    for (const auto& t : c.texts) EXPECT_TRUE(waitFor(t)) << t;
    const auto appeal = widget_texts::ofClass(page, "aftersale-appeal");
    EXPECT_EQ(appeal.size(), c.appeal ? 1u : 0u) << c.status;
    for (Gtk::Widget* wd : widget_texts::shown(page))  // down to the case card
      if (auto* sw = dynamic_cast<Gtk::ScrolledWindow*>(wd)) sw->get_vadjustment()->set_value(sw->get_vadjustment()->get_upper());
    shot("cards_" + c.status);
    if (c.appeal && !appeal.empty()) {
      pointer::reveal(*appeal[0]);
      EXPECT_TRUE(pointer::press(*appeal[0]));
      EXPECT_TRUE(waitFor("联系平台客服"));
      EXPECT_EQ(ticketSheetText(), "售后申诉,订单号 " + no + ":");
      detach(w.nav.maybePop());
      test_window::settle();
    }
    detach(w.nav.maybePop());
    test_window::settle();
  }
  // A refund without records tells its note.
  std::string noted;
  for (const auto& [n, o] : orders().orders)
    if (o.value("refund_note", "") == "商家同意退还打包费") noted = n;
  open(noted);
  EXPECT_TRUE(waitFor("商家同意退还打包费,退款原路返回"));
}

}  // namespace
