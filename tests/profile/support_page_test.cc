// 联系平台客服 in a real window against the fake platform: the tickets and their states,
// the FAQ and ticket sheets, and account deletion from the menu.
#include <gtest/gtest.h>

#include "area_auth.h"
#include "area_miniapps_service.h"
#include "area_orders.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_text_area.h"
#include "shared/service/support_page.h"
#include "shared/start/push_service.h"
#include "support/fake_push.h"
#include "support/menus.h"
#include "support/page_test.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

TEST(SupportRules, StatusAndTime) {
  struct Case {
    std::string status, text;
    KvRole color;
  } cases[] = {{"open", "等待回复", KvRole::amber}, {"replied", "已回复", KvRole::green}, {"closed", "已关闭", KvRole::tertiary},
               {"escalated", "处理中", KvRole::tertiary}, {"", "处理中", KvRole::tertiary}};
  for (const auto& c : cases) {
    EXPECT_EQ(SupportPage::statusOf(c.status).text, c.text);
    EXPECT_EQ(SupportPage::statusOf(c.status).color, c.color) << c.status;
  }
  struct Time {
    std::string iso, shown;
  } times[] = {{"2026-03-05T14:07:00", "3-05 14:07"}, {"2026-11-20T09:03:59", "11-20 09:03"}, {"昨天", ""}, {"", ""}};
  for (const auto& t : times) EXPECT_EQ(SupportPage::_fmt(t.iso), t.shown) << t.iso;
}

class SupportPageTest : public PageWindowTest {
 protected:
  explicit SupportPageTest(int width = 480, int height = 900) : PageWindowTest(width, height) {}
  ~SupportPageTest() override {
    while (win.host.closeTop()) test_window::settle();
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
    test_window::settle();
  }
  std::vector<json>& tickets() { return fp.model<area_miniapps_service::Model>().tickets[me.id]; }
  SupportPage* openSupport(const std::string& prefill = "") {
    SupportPageApp app;
    app.forgetDevice = [this] { events.push_back("forget"); };
    app.authChanged = [this] { events.push_back("auth"); };
    app.quit = [this] { events.push_back(std::string("quit") + (api.signedIn() ? " signed in" : "")); };
    auto* p = page_kit::make<SupportPage>(pages.ctx, prefill, app);
    detach(pages.ctx.push(p));
    test_window::settle();
    return p;
  }
  bool snacked(const std::string& text) {
    const bool ok = until([&] { return win.host.currentSnackbarText() == text; });
    win.host.clearSnackbars();
    return ok;
  }
  size_t loads() { return fp.requestsTo("GET", "/tickets/mine").size(); }
  KvTextArea* sheetContent() {
    until([&] { return one("ticket-content") != nullptr; });
    return dynamic_cast<KvTextArea*>(one("ticket-content"));
  }
  // Opens the ticket sheet from 我要咨询's sheet, types the texts (the description has the
  // focus at once), and submits.
  void submit(const std::string& content, const std::string& contact) {
    ASSERT_TRUE(until([&] { return one("ticket-content") == nullptr && one("support-faq") == nullptr; }));
    ASSERT_TRUE(press("support-fab"));
    ASSERT_TRUE(press("support-faq-ticket"));
    ASSERT_NE(sheetContent(), nullptr);
    // Typed over whatever it holds, without a press: the description has the focus.
    ASSERT_TRUE(until([&] { return pointer::focus(win.win) == &sheetContent()->view(); }));
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    type(content);
    if (!contact.empty()) {
      ASSERT_TRUE(press("ticket-contact"));
      type(contact);
    }
    ASSERT_TRUE(press("ticket-submit"));
  }
  // Opens the page's menu and chooses 注销账号 in it.
  void chooseDelete() {
    ASSERT_TRUE(until([&] { return one("delete-dialog") == nullptr; }));
    auto* more = dynamic_cast<Gtk::MenuButton*>(one("support-menu"));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(menus::choose(*more, "support-delete"));
    ASSERT_TRUE(until([&] { return one("delete-dialog") != nullptr; }));
  }
  std::vector<std::string> events;
  SupportPage* page = nullptr;
};

TEST_F(SupportPageTest, CardsShowStatusReplyAndTimes) {
  tickets() = {{{"id", 1}, {"content", "订单一直没人接"}, {"status", "replied"}, {"reply", "已为你加急"},
                {"created_at", "2026-03-05T14:07:00"}, {"replied_at", "2026-03-05T14:20:00"}},
               {{"id", 2}, {"content", "骑手态度"}, {"status", "open"}, {"created_at", "2026-03-06T08:00:00"}},
               {{"id", 3}, {"content", "发票"}, {"status", "escalated"}, {"reply", "处理中"}, {"created_at", "昨天"}},
               {{"id", 4}, {"content", "已经好了"}, {"status", "closed"}, {"created_at", "2026-03-01T10:00:00"}}};
  openSupport();
  ASSERT_TRUE(until([&] { return all("ticket-card").size() == 4; }));
  for (const char* t : {"已回复", "等待回复", "处理中", "已关闭", "3-05 14:07", "3-05 14:20", "平台回复", "已为你加急", "3-06 08:00"})
    EXPECT_TRUE(shows(t)) << t;
  EXPECT_FALSE(shows("escalated")) << "a state this client does not know shows in Chinese";
  // Newest first, as the platform lists them: the unparsable time (the second) is empty;
  // the reply without a time shows none.
  EXPECT_TRUE(widget_texts::shows(*all("ticket-card").at(0), "已经好了"));
  EXPECT_TRUE(widget_texts::shows(*all("ticket-card").at(3), "订单一直没人接"));
  EXPECT_EQ(widget_texts::texts(*all("ticket-time").at(1)).at(0), "");
  EXPECT_EQ(all("ticket-reply-time").size(), 1u);
  // The state is a tinted tag, the reply a filled box: neither is an outlined chip or card.
  for (Gtk::Widget* w : all("ticket-status")) EXPECT_NE(dynamic_cast<kit_bits::Framed*>(w), nullptr);
  ASSERT_EQ(all("ticket-reply").size(), 2u);
  EXPECT_NE(dynamic_cast<kit_bits::Framed*>(all("ticket-reply").at(0)), nullptr);
  shot("support_tickets");
}

TEST_F(SupportPageTest, APrefillOpensTheSheetOverTheLoadingListAndTheSheetChecksItsText) {
  tickets() = {{{"id", 1}, {"content", "以前问过的"}, {"status", "closed"}, {"created_at", "2026-03-01T10:00:00"}}};
  fp.fault("GET", "/tickets/mine", fake::Fault::lateHead(3000ms).times(1));  // still loading under the sheet
  page = openSupport("我需要开发票,订单号:");
  ASSERT_NE(sheetContent(), nullptr);
  EXPECT_EQ(sheetContent()->text(), "我需要开发票,订单号:");
  EXPECT_NE(one("support-skeleton"), nullptr);
  shot("support_ticket_sheet");
  win.host.closeTop();  // dismissed: nothing sent
  test_window::settle();
  EXPECT_TRUE(fp.requestsTo("POST", "/tickets").empty());
  ASSERT_TRUE(until([&] { return all("ticket-card").size() == 1; }));  // the slow list has come

  submit("  一二三  ", "");
  EXPECT_TRUE(snacked("问题描述至少 4 个字"));
  EXPECT_TRUE(fp.requestsTo("POST", "/tickets").empty());

  const size_t before = loads();
  submit("  一二三四 \n", "");
  ASSERT_TRUE(snacked("已提交,平台会尽快回复"));
  auto sent = fp.requestsTo("POST", "/tickets");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].jsonBody(), (json{{"content", "一二三四"}, {"contact", ""}}));
  EXPECT_TRUE(until([&] { return loads() == before + 1; }));
  // The new ticket heads the list, above the one from before.
  EXPECT_TRUE(until([&] {
    const auto cards = all("ticket-card");
    return cards.size() == 2 && widget_texts::shows(*cards.front(), "一二三四");
  }));

  fp.fault("POST", "/tickets", fake::Fault::reply(429, R"({"detail":"提交太频繁了"})").times(1));
  submit("电话打不通", " 13800000000 ");
  EXPECT_TRUE(snacked("提交太频繁了"));
  EXPECT_EQ(fp.requestsTo("POST", "/tickets").back().jsonBody()["contact"], "13800000000");
  // The refused text is not lost: the next sheet opens with it, and a send that goes
  // through leaves the one after empty.
  ASSERT_TRUE(until([&] { return one("ticket-content") == nullptr; }));
  ASSERT_TRUE(press("support-fab"));
  ASSERT_TRUE(press("support-faq-ticket"));
  ASSERT_NE(sheetContent(), nullptr);
  EXPECT_EQ(sheetContent()->text(), "电话打不通");
  auto* contact = dynamic_cast<KvField*>(one("ticket-contact"));
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->get_text(), " 13800000000 ");
  ASSERT_TRUE(press("ticket-submit"));
  ASSERT_TRUE(snacked("已提交,平台会尽快回复"));
  ASSERT_TRUE(until([&] { return one("ticket-content") == nullptr; }));
  ASSERT_TRUE(press("support-fab"));
  ASSERT_TRUE(press("support-faq-ticket"));
  ASSERT_NE(sheetContent(), nullptr);
  EXPECT_EQ(sheetContent()->text(), "");
}

TEST_F(SupportPageTest, EmptyErrorAndFaq) {
  fp.fault("GET", "/tickets/mine", fake::Fault::reply(503, R"({"detail":"客服系统维护中"})").times(1));
  page = openSupport();
  ASSERT_TRUE(until([&] { return shows("客服系统维护中"); }));
  shot("support_error");
  ASSERT_TRUE(press("重试"));
  ASSERT_TRUE(until([&] { return shows("有任何问题都可以找平台\n我们承诺账目透明、有问必答"); }));
  EXPECT_FALSE(shows("客服系统维护中"));
  shot("support_empty");
  // Pulled down past its top, the empty view loads again.
  const size_t before = loads();
  Gtk::Widget* empty = one("support-empty");
  ASSERT_NE(empty, nullptr);
  test_window::smoothScroll(*empty, 0, -3, 0, 40, 40);
  EXPECT_TRUE(until([&] { return loads() == before + 1; }));

  // The FAQ sheet: the platform's questions; a failure leaves only the way to a ticket.
  fp.model<area_miniapps_service::Model>().faq = {{{"q", "平台抽成多少?"}, {"a", "佣金不超过 5%。"}}};
  // Two quick taps while the questions load open one sheet.
  fp.fault("GET", "/support/faq", fake::Fault::lateHead(300ms).times(1));
  ASSERT_TRUE(press("support-fab"));
  ASSERT_TRUE(press("support-fab"));
  ASSERT_TRUE(until([&] { return shows("常见问题"); }));
  EXPECT_EQ(fp.requestsTo("GET", "/support/faq").size(), 1u);
  test_window::settle();
  EXPECT_EQ(all("support-faq").size(), 1u);
  EXPECT_TRUE(shows("平台抽成多少?"));
  EXPECT_TRUE(shows("大部分问题这里能直接解决,省去等待人工"));
  shot("support_faq");
  ASSERT_TRUE(press("support-faq-ticket"));
  ASSERT_NE(sheetContent(), nullptr);
  EXPECT_EQ(sheetContent()->text(), "");
  win.host.closeTop();
  ASSERT_TRUE(until([&] { return one("ticket-content") == nullptr && one("support-faq") == nullptr; }));
  fp.fault("GET", "/support/faq", fake::Fault::reply(500, "{}").times(1));
  ASSERT_TRUE(press("support-fab"));
  ASSERT_TRUE(until([&] { return one("support-faq-ticket") != nullptr; }));
  EXPECT_TRUE(all("support-faq-row").empty());
}

// On a wide window the FAQ sheet is a dialog that opens at its stated share of the window,
// so the way to a person shows under the questions.
class WideSupportTest : public SupportPageTest {
 protected:
  WideSupportTest() : SupportPageTest(1280, 720) {}
};

TEST_F(WideSupportTest, TheQuestionsOpenAtTheirStatedSize) {
  fp.model<area_miniapps_service::Model>().faq = {{{"q", "平台抽成多少?"}, {"a", "佣金不超过 5%。"}},
                                                   {{"q", "配送费给谁?"}, {"a", "配送费和小费全部归骑手。"}}};
  page = openSupport();
  ASSERT_TRUE(press("support-fab"));
  ASSERT_TRUE(until([&] { return one("support-faq") != nullptr; }));
  test_window::settle();
  Gtk::Widget* sheet = one("support-faq")->get_parent();
  while (sheet != nullptr && dynamic_cast<Gtk::ScrolledWindow*>(sheet) == nullptr) sheet = sheet->get_parent();
  ASSERT_NE(sheet, nullptr);
  EXPECT_GE(sheet->get_allocated_height(), 0.7 * 720 - 80) << "about 0.7 of the window, less the card's edges";
  EXPECT_EQ(pointer::whyNot(*one("support-faq-ticket")), "");
  shot("support_faq_wide");
  ASSERT_TRUE(press("support-faq-ticket"));
  EXPECT_TRUE(until([&] { return one("ticket-content") != nullptr; }));
}

TEST_F(SupportPageTest, DeletionFromTheMenu) {
  FakePush push;  // where the platform has push, its alias follows the account
  PushService::useClientForTests(&push);
  test_loop::await(PushService::init());
  ASSERT_TRUE(PushService::started());
  struct Restore {
    ~Restore() { PushService::useClientForTests(nullptr); }
  } restore;
  auto aliasDropped = [&] { return std::count(push.calls.begin(), push.calls.end(), "delete alias"); };
  page = openSupport();
  // "再想想" and a tap outside send nothing.
  for (bool outside : {false, true}) {
    chooseDelete();
    if (outside) {
      win.host.closeTop();
    } else {
      ASSERT_TRUE(press("delete-cancel"));
    }
    test_window::settle();
  }
  EXPECT_TRUE(fp.requestsTo("DELETE", "/auth/me").empty());

  // Refused while an order runs: the session stays.
  auto& orders = fp.model<area_orders::Model>().orders;
  orders["R1"] = {{"user_id", me.id}, {"status", "delivering"}};
  chooseDelete();
  ASSERT_TRUE(press("delete-confirm"));
  EXPECT_TRUE(snacked("有进行中的订单,暂时不能注销"));
  EXPECT_TRUE(api.signedIn());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(aliasDropped(), 0) << "a refused deletion keeps this device's push";

  // Accepted: session and device go before "已注销"; "好的" quits once.
  orders.erase("R1");
  chooseDelete();
  ASSERT_TRUE(press("delete-confirm"));
  ASSERT_TRUE(until([&] { return one("deleted-dialog") != nullptr; }));
  EXPECT_EQ(aliasDropped(), 1);
  EXPECT_FALSE(api.signedIn());
  EXPECT_EQ(events, std::vector<std::string>{"forget"});
  EXPECT_TRUE(shows("感谢使用Corvane,应用即将关闭。"));
  shot("support_deleted");
  ASSERT_TRUE(press("deleted-ok"));
  EXPECT_TRUE(until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"forget", "quit"}));
}

}  // namespace
