// The check-up, trust and money-flow pages in a real window against the fake platform:
// their states, retries, the witness opt-in and the order lookup, with screenshots.
#include <gtest/gtest.h>

#include "app/trust/money_flow_page.h"
#include "app/trust/transparency_page.h"
#include "app/trust/transparency_sections.h"
#include "app/trust/trust_page.h"
#include "area_orders.h"
#include "area_transparency.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_style.h"
#include "shared/models/order_models.h"
#include "shared/trust/witness_service.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/window.h"
#include "support/pointer.h"

namespace {

// Walks the tree parents first. A hidden widget ends the walk there, so its children are left out
// even when they are marked visible themselves.
void collect(Gtk::Widget& w, std::vector<Gtk::Widget*>& out) {
  if (!w.get_visible() || !w.get_child_visible()) return;
  out.push_back(&w);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    std::vector<Gtk::Widget*> kids;
    // forall also visits a container's internal children, which foreach would skip. The pointers
    // are gathered first and the recursion runs after the traversal.
    c->forall([&kids](Gtk::Widget& k) { kids.push_back(&k); });
    for (auto* k : kids) collect(*k, out);
  }
}

std::vector<Gtk::Widget*> shown(Gtk::Widget& root) {
  std::vector<Gtk::Widget*> out;
  collect(root, out);
  return out;
}

// Joins the shown labels in walk order, one newline after each. A search text with a newline in it
// can therefore match across two neighbouring labels.
std::string allText(Gtk::Widget& root) {
  std::string out;
  for (auto* w : shown(root))
    if (auto* l = dynamic_cast<Gtk::Label*>(w)) out += l->get_text() + "\n";
  return out;
}

// A plain substring search. Text scrolled out of view still counts, because the walk checks
// visibility flags and not the position on screen.
bool shows(Gtk::Widget& root, const std::string& text) { return allText(root).find(text) != std::string::npos; }

Gtk::Widget* ofClass(Gtk::Widget& root, const std::string& cls) {
  for (auto* w : shown(root))
    if (w->get_style_context()->has_class(cls)) return w;
  return nullptr;
}

// Presses the first shown button below `root` whose text contains `label`.
bool press(Gtk::Widget& root, const std::string& label) {
  for (auto* w : shown(root)) {
    auto* b = dynamic_cast<Gtk::Button*>(w);
    // The text comes from the labels inside the button, so a button built from an icon and a label
    // is found too.
    if (b != nullptr && allText(*b).find(label) != std::string::npos) {
      // Reveals the button before the press, since a match may lie outside the visible part of a
      // scrolling page.
      pointer::reveal(*b);
      return pointer::press(*b);
    }
  }
  return false;
}

// Each test gets a fresh fake platform from the base class, plus a window, a page context and a
// recorder of its own. Members are built in declaration order: animations are set before the
// window exists, and the context needs the window.
class TrustPages : public PlatformTest {
 protected:
  TrustPages() {
    kv_style::installTheme();
    fp.seedFirst("transparency");
    // A plain page lies at the bottom of the stack, so a test can pop the page it opened and still
    // have a current page.
    detach(w.nav.push(test_window::page("我的")));
    settle();
  }
  area_transparency::Model& model() { return fp.model<area_transparency::Model>(); }
  // Runs the main loop for the given time first, so replies and timers can arrive, and then lets
  // the layout and drawing they caused finish.
  void settle(int ms = 80) {
    test_loop::settle(std::chrono::milliseconds(ms));
    test_window::settle();
  }
  // Returns whatever page is on top after the push, cast to P; the result is null when that page
  // has another type.
  template <class P>
  P* open(Gtk::Widget* page) {
    detach(w.nav.push(page));
    settle();
    return dynamic_cast<P*>(w.nav.currentPage());
  }
  // Gives up after 20 seconds. The result is the one from the wait itself; the settling afterwards
  // only lets the layout finish before the next step or screenshot.
  bool waitFor(Gtk::Widget& root, const std::string& text) {
    const bool ok = test_loop::runUntil([&] { return shows(root, text); }, std::chrono::seconds(20));
    settle();
    return ok;
  }
  void shot(const std::string& name) {
    settle(150);
    test_window::screenshot(w.win, name);
  }
  // The whole scrolling content, not only what the window shows.
  void shotOf(Gtk::Widget& content, const std::string& name) {
    settle(150);
    test_window::writePng(content, test_window::screenPath(name));
  }

  test_window::Animations off{false};
  test_window::Window w{1280, 900};
  test_pages::Context c{api, w};
  // The five-percent sheet is the checkout pages' entry: recorded.
  test_pages::Recorder rec;
  size_t fivePercentSheets() const { return rec.callsOf("checkoutPages.fivePercent").size(); }
  // Puts the recorder in place of the real entry before each test body. The name given here must
  // match the one fivePercentSheets() counts by.
  void SetUp() override { rec.fill(c.dest.checkoutPages.fivePercent, "checkoutPages.fivePercent"); }
};

TEST_F(TrustPages, CheckupShowsEveryVerdictAndOpensSections) {
  auto* page = open<TransparencyPage>(Gtk::make_managed<TransparencyPage>(c));
  ASSERT_NE(page, nullptr);
  // Waits for all the datasets, since the verdicts below come from different ones and each arrives
  // with its own reply.
  ASSERT_TRUE(test_loop::runUntil([&] { return page->state().done() == transparency::kDatasets; }));
  settle();
  EXPECT_EQ(page->mode(), "content");
  // The amounts belong together: 12,864.00 taken in less 4,153.00 paid out gives the 8,711.00
  // expected as retained.
  for (const char* text : {"90 天逐日核对,0 笔差错", "收 ¥12,864.00 · 赔付支出 ¥4,153.00", "每 100 元的去向合计 99.5,没有闭合",
                           "90 天平均 ", ",其中 2 天完全没有探针记录", "126 家在线,2 家装了但当前连不上", "线上运行 v0.5.2 · 更新流是缓存的",
                           "平台留存", "¥8,711.00", "展开看更细的"})
    EXPECT_TRUE(shows(*page, text)) << text;
  EXPECT_TRUE(page->sectionOpen(0));
  EXPECT_FALSE(page->sectionOpen(5));
  EXPECT_FALSE(shows(*page, "缺记录的天按 0 计入分母")) << "closed sections show no body";
  shot("trust_checkup");
  // The loop reaches section 5, found closed above, so the body text that was absent before must
  // now show.
  for (size_t i = 3; i < transparency::kDatasets; ++i) page->toggleSection(i);
  settle();
  EXPECT_TRUE(shows(*page, "缺记录的天按 0 计入分母"));
  EXPECT_TRUE(shows(*page, "画面静止检测 ✗"));
  EXPECT_TRUE(shows(*page, "2026-10 ") || shows(*page, "2026-10"));
  // The parent of the first section holds the section list, so the picture can include what lies
  // below the window's edge.
  auto* content = ofClass(*page, "kv-transparency-section")->get_parent();
  shotOf(*content, "trust_checkup_all_open");
  EXPECT_EQ(fp.requestsTo("GET", "/transparency/audit").size(), 1u) << "opening a section fetches nothing";
}

TEST_F(TrustPages, CheckupSkeletonNineFailuresAndSectionRetry) {
  // Each of the ten requests is held for 1500 ms. Opening the page and taking the screenshot
  // settle for 80 + 150 ms, so the skeleton is still up for both.
  fp.fault("GET", "/transparency/{name}", fake::Fault::lateHead(std::chrono::milliseconds(1500)).times(10));
  auto* page = open<TransparencyPage>(Gtk::make_managed<TransparencyPage>(c));
  EXPECT_EQ(page->mode(), "skeleton");
  shot("trust_checkup_skeleton");
  ASSERT_TRUE(test_loop::runUntil([&] { return page->state().done() == transparency::kDatasets; }));
  fp.clearFaults();

  // Nine datasets fail and one still answers, which keeps the page in content mode; its text is
  // checked below beside the failed sections.
  for (const char* name : {"audit", "funds", "compensation", "fairness", "reports", "uptime", "dispatch", "kitchen-cam", "governance"})
    fp.fault("GET", std::string("/transparency/") + name, fake::Fault::reply(503, R"({"detail":"维护中"})"));
  detach(page->state().loadAll());
  ASSERT_TRUE(test_loop::runUntil([&] { return page->state().done() == transparency::kDatasets; }));
  settle();
  EXPECT_EQ(page->mode(), "content");
  EXPECT_TRUE(shows(*page, "当前有 9 项暂时取不到,已在对应区块单独标出。"));
  EXPECT_TRUE(shows(*page, "这项暂时取不到。\n维护中"));
  EXPECT_TRUE(shows(*page, "线上运行 v0.5.2 · 更新流是缓存的"));
  shot("trust_checkup_failed_sections");

  fp.clearFaults();
  // Searches within the first section only, because the other failed sections offer a retry as
  // well. That section is the audit one, as the next wait shows.
  ASSERT_TRUE(press(*ofClass(*page, "kv-transparency-section"), "重试"));
  ASSERT_TRUE(waitFor(*page, "90 天逐日核对,0 笔差错"));
  // One of the nine failures is repaired, leaving 8. Funds was asked for by the first load and by
  // loadAll(), which makes the 2 requests below; a retry of everything would make it 3.
  EXPECT_TRUE(shows(*page, "当前有 8 项暂时取不到"));
  EXPECT_EQ(fp.requestsTo("GET", "/transparency/funds").size(), 2u) << "a section's retry fetches its own slot only";
}

TEST_F(TrustPages, CheckupAllFailed) {
  // A single pattern covers all the datasets, so nothing is left to show and the page must switch
  // to its error mode.
  fp.fault("GET", "/transparency/{name}", fake::Fault::html500());
  auto* page = open<TransparencyPage>(Gtk::make_managed<TransparencyPage>(c));
  ASSERT_TRUE(test_loop::runUntil([&] { return page->state().done() == transparency::kDatasets; }));
  settle();
  EXPECT_EQ(page->mode(), "error");
  // The newline at the end requires the sentence to finish its line, so no further detail may
  // follow it there.
  EXPECT_TRUE(shows(*page, "十项数据都取不到,可能是网络断了。\n"));
  shot("trust_checkup_all_failed");
  fp.clearFaults();
  ASSERT_TRUE(press(*page, "重试"));
  ASSERT_TRUE(test_loop::runUntil([&] { return page->mode() == "content"; }));
}

TEST_F(TrustPages, TrustPageVerifiesThenOptsIn) {
  // Holds the first anchors reply for 1500 ms, long enough to check and photograph the page while
  // verification is still running.
  fp.fault("GET", "/ledger/anchors", fake::Fault::lateHead(std::chrono::milliseconds(1500)).times(1));
  auto* page = open<TrustPage>(Gtk::make_managed<TrustPage>(c));
  ASSERT_TRUE(waitFor(*page, "你的手机正在独立核验账本…"));
  EXPECT_TRUE(shows(*page, "3"));
  EXPECT_TRUE(shows(*page, "个节点正在独立监督平台账目"));
  EXPECT_FALSE(shows(*page, "把核验结果匿名上报,成为见证节点"));
  shot("trust_verifying");
  ASSERT_TRUE(waitFor(*page, "你的手机已独立核验:120 天账本全部一致"));
  EXPECT_TRUE(shows(*page, "商家净得"));
  // The expected day is read from the fake's ledger, so the check doesn't depend on the date the
  // test runs.
  EXPECT_TRUE(shows(*page, "最新锚点 " + model().ledger.back().day));
  EXPECT_TRUE(model().heartbeats.empty()) << "no heartbeat before the opt-in";
  shot("trust_ok");

  ASSERT_TRUE(press(*page, "把核验结果匿名上报,成为见证节点"));
  ASSERT_TRUE(waitFor(*page, "已匿名上报 · 你的手机在见证网络里(不含任何账号信息)"));
  // This message is searched for from the overlay host down, as it is not expected inside the
  // page.
  ASSERT_TRUE(test_loop::runUntil([&] { return shows(w.host, "你的手机已加入见证网络(匿名),感谢监督"); }));
  ASSERT_EQ(model().heartbeats.size(), 1u);
  EXPECT_EQ(model().heartbeats[0].body["name"], "手机");
  // The 3 nodes seen before plus this device make 4, so the page must have refreshed its count
  // after the opt-in.
  ASSERT_TRUE(waitFor(*page, "4"));
  EXPECT_FALSE(shows(*page, "把核验结果匿名上报,成为见证节点"));
  EXPECT_TRUE(PhoneWitness::enabled(c.ctx.prefs()));
  shot("trust_opted_in");
}

TEST_F(TrustPages, TrustPageProblemsAndFailures) {
  // A full cycle succeeds on the intact ledger before the model is altered, so the page's own
  // check meets data that changed after a good run.
  PhoneWitness first(api);
  ASSERT_TRUE(run(first.runCycle(false)).ok);
  model().breakIdentity(100);
  auto* page = open<TrustPage>(Gtk::make_managed<TrustPage>(c));
  ASSERT_TRUE(waitFor(*page, "本机核验发现异常,已可公开质询"));
  EXPECT_FALSE(shows(*page, "锚点被改")) << "the problems are not listed here";
  shot("trust_problems");
  w.nav.pop();
  settle();

  // A dropped connection must read as a check that could not run, not as a ledger problem, and
  // must not offer the opt-in.
  fp.fault("GET", "/ledger/anchors", fake::Fault::dropBeforeHead());
  page = open<TrustPage>(Gtk::make_managed<TrustPage>(c));
  ASSERT_TRUE(waitFor(*page, "本机核验暂不可用(网络原因),下次进入自动重试"));
  EXPECT_FALSE(shows(*page, "把核验结果匿名上报,成为见证节点"));
  w.nav.pop();
  settle();

  // The overview request fails now, and the server's detail has to appear under the general
  // message. The anchors fault is still set as well, since nothing has cleared it.
  fp.fault("GET", "/stats/overview", fake::Fault::reply(500, R"({"detail":"统计服务不可用"})"));
  page = open<TrustPage>(Gtk::make_managed<TrustPage>(c));
  ASSERT_TRUE(waitFor(*page, "暂时打不开,下拉重试\n统计服务不可用"));
  EXPECT_FALSE(shows(*page, "社区见证节点"));
  shot("trust_unavailable");
  fp.clearFaults();
  ASSERT_TRUE(press(*page, "重试"));
  ASSERT_TRUE(waitFor(*page, "社区见证节点"));
}

// Closing the page mid-check ends the check: no further ledger day is fetched for a page
// that is gone.
TEST_F(TrustPages, ClosingThePageEndsItsCheck) {
  // Counts the ledger day requests the fake has received so far, whichever day they ask for.
  auto dayLoads = [&] {
    size_t n = 0;
    for (const auto& r : fp.requests()) n += r.path.starts_with("/ledger/days/") ? 1 : 0;
    return n;
  };
  fp.fault("GET", "/ledger/days/{day}", fake::Fault::lateHead(std::chrono::milliseconds(600)).times(1));
  open<TrustPage>(Gtk::make_managed<TrustPage>(c));
  // Pops the page only once the first day's request is out, so the check is certainly under way
  // when its page goes.
  ASSERT_TRUE(test_loop::runUntil([&] { return dayLoads() == 1; }));
  w.nav.pop();
  // 1200 ms is twice the 600 ms the reply is held, so it has arrived by then and a check still
  // running would have asked for a second day.
  settle(1200);
  EXPECT_EQ(dayLoads(), 1u);
}

// The parts give a total of 3000 + 100 - 500 + 400 + 200 = 3200 cents. The commission is a share
// of that money and is not added to it.
models::Order makeOrder(const std::string& no, const std::string& kind, int64_t commission) {
  models::Order o;
  o.orderNo = no;
  o.orderKind = kind;
  o.foodCents = 3000;
  o.packingFeeCents = 100;
  o.discountCents = 500;
  o.deliveryFeeCents = 400;
  o.tipCents = 200;
  o.commissionCents = commission;
  o.totalCents = 3000 + 100 - 500 + 400 + 200;
  o.createdAt = "2026-12-01T12:30:00+08:00";
  return o;
}

TEST_F(TrustPages, MoneyFlowPages) {
  // The commission of 130 is 5% of 2600, which is food 3000 plus packing 100 less the discount of
  // 500.
  models::Order food = makeOrder("D20261201001", "food", 130);
  food.subsidyCents = 300;
  auto* page = open<MoneyFlowPage>(Gtk::make_managed<MoneyFlowPage>(c, food));
  ASSERT_NE(page, nullptr);
  for (const char* text : {"钱去哪了", "2026-12-01 · 订单 D20261201001", "商家实收", "骑手所得", "平台留存", "为什么是 5%", "商家让利", "平台补贴",
                           "平台留存的 5% 用在哪", "不抽配送费和小费,这两项 100% 归骑手", "查看账本存证"})
    EXPECT_TRUE(shows(*page, text)) << text;
  EXPECT_FALSE(shows(*page, "这一单退过"));
  shot("trust_money_flow_food");
  ASSERT_TRUE(press(*page, "为什么是 5%"));
  EXPECT_EQ(fivePercentSheets(), 1u);
  settle();

  // Without a discount the merchant's discount row must vanish, and the 1200 cents refunded must
  // read as ¥12.00 in the note.
  models::Order refunded = makeOrder("D20261201002", "food", 130);
  refunded.discountCents = 0;
  refunded.refundCents = 1200;
  page = open<MoneyFlowPage>(Gtk::make_managed<MoneyFlowPage>(c, refunded));
  EXPECT_TRUE(shows(*page, "这一单退过 ¥12.00。上面是退款前的分法,退款从哪一方扣回,以账本存证为准。"));
  EXPECT_FALSE(shows(*page, "商家让利"));
  shot("trust_money_flow_refunded");

  // The fee of 16 is 2% of the 800 delivery fee. The customer paid 800 + 5000 budget = 5800; the
  // goods cost 3000, so 2000 goes back and the refund row must show.
  models::Order errand = makeOrder("E20261201003", "errand_buy", 16);
  errand.foodCents = errand.packingFeeCents = errand.discountCents = errand.tipCents = 0;
  errand.deliveryFeeCents = 800;
  errand.goodsBudgetCents = 5000;
  errand.goodsActualCents = 3000;
  errand.totalCents = 5800;
  page = open<MoneyFlowPage>(Gtk::make_managed<MoneyFlowPage>(c, errand));
  for (const char* text : {"平台收的服务费用在哪", "跑腿只收跑腿费的 2%,账单上单列;帮买的商品款一分不抽", "商品款", "退回给你"})
    EXPECT_TRUE(shows(*page, text)) << text;
  EXPECT_FALSE(shows(*page, "为什么是 5%")) << "errands have no action on any row";
  shot("trust_money_flow_errand");

  ASSERT_TRUE(press(*page, "查看账本存证"));
  settle();
  EXPECT_NE(dynamic_cast<TrustPage*>(w.nav.currentPage()), nullptr);
}

// The trust entries of the app's table, and what the trust page opens: the check-up on
// its own navigator, the five-percent sheet through the checkout pages' entry.
TEST_F(TrustPages, TheTableAndTheTrustPageOpenTheirPages) {
  // Opens the page through the app's destination table instead of building it, so the table entry
  // itself is tested.
  c.dest.trust.orderFlow(c, makeOrder("D20261201009", "food", 130));
  settle();
  auto* flow = dynamic_cast<MoneyFlowPage*>(w.nav.currentPage());
  ASSERT_NE(flow, nullptr);
  EXPECT_TRUE(shows(*flow, "2026-12-01 · 订单 D20261201009"));
  ASSERT_TRUE(press(*flow, "查看账本存证"));
  settle();
  auto* trust = dynamic_cast<TrustPage*>(w.nav.currentPage());
  ASSERT_NE(trust, nullptr);
  ASSERT_TRUE(waitFor(*trust, "平台体检 · 十项公开数据"));
  // The first tappable holding `text`.
  auto tapWith = [&](const std::string& text) -> KvTap* {
    // Parents come before children in the walk, so of two nested tappables holding the text the
    // outer one is returned.
    for (auto* t : shown(*trust))
      if (auto* tap = dynamic_cast<KvTap*>(t); tap && tap->tappable() && shows(*tap, text)) return tap;
    return nullptr;
  };
  KvTap* fivePercent = tapWith("商家佣金上限");
  ASSERT_NE(fivePercent, nullptr);
  pointer::reveal(*fivePercent);
  EXPECT_TRUE(pointer::press(*fivePercent));
  EXPECT_EQ(fivePercentSheets(), 1u);
  KvTap* checkup = tapWith("平台体检 · 十项公开数据");
  ASSERT_NE(checkup, nullptr);
  pointer::reveal(*checkup);
  EXPECT_TRUE(pointer::press(*checkup));
  settle();
  EXPECT_NE(dynamic_cast<TransparencyPage*>(w.nav.currentPage()), nullptr);
}

TEST_F(TrustPages, OpenMoneyFlowPicksAnOrderOrExplains) {
  const fake::User me = signIn();
  auto& orders = fp.model<area_orders::Model>().orders;
  // N1 has no commission and N2 no total, so both must be passed over. N3 and N4 both qualify, and
  // N3 has to win because it comes first.
  const std::vector<std::tuple<const char*, int64_t, int64_t, const char*>> list{
      {"N1", 0, 4500, "2026-12-03T10:00:00"}, {"N2", 130, 0, "2026-12-02T10:00:00"}, {"N3", 130, 3200, "2026-12-01T10:00:00"},
      {"N4", 200, 5000, "2026-11-30T10:00:00"}};
  for (const auto& [no, commission, total, at] : list) {
    models::Order o = makeOrder(no, "food", commission);
    o.totalCents = total;
    o.createdAt = at;
    // Goes through the text form to get a JSON value the fake can store, then adds the signed-in
    // user's id so that the order counts as theirs.
    auto j = nlohmann::json::parse(o.toJson().dump());
    j["user_id"] = me.id;
    orders[no] = j;
  }
  detach(money_flow_page::openMoneyFlow(c));
  // openMoneyFlow() runs detached and has to fetch the orders first, so the page appears only some
  // time after the call.
  ASSERT_TRUE(test_loop::runUntil([&] { return dynamic_cast<MoneyFlowPage*>(w.nav.currentPage()) != nullptr; }));
  settle();
  EXPECT_TRUE(shows(*w.nav.currentPage(), "订单 N3")) << "the first order with commission and total";
  w.nav.pop();
  settle();

  fp.fault("GET", "/orders", fake::Fault::html500());
  // Remembers the page on top, to show that the fallback calls the five-percent entry and pushes
  // nothing onto the navigator.
  Gtk::Widget* before = w.nav.currentPage();
  detach(money_flow_page::openMoneyFlow(c));
  ASSERT_TRUE(test_loop::runUntil([&] { return fivePercentSheets() == 1; }));
  EXPECT_EQ(w.nav.currentPage(), before);
  shot("trust_five_percent_fallback");
}

// A field the sections read as text (or, for a weight's cap, text or number) that comes
// with another type counts as absent: the section shows what it shows without the key.
TEST_F(TrustPages, WrongTypedServiceFieldsShowAsAbsent) {
  using transparency::Dataset;
  using transparency::Json;
  // One calendar serves every render, so two results can differ only through the data and not
  // through the clock.
  const std::vector<std::string> days = transparency::calendar(kv_clock::now());
  // Builds one section's body outside any window and returns its text. show_all() is needed
  // because allText() skips hidden widgets.
  auto render = [&](Dataset id, const Json& data) {
    Gtk::Box holder;
    holder.add(*transparency_sections::body(id, data, days));
    holder.show_all();
    return allText(holder);
  };
  struct Case {
    const char* name;
    Dataset id;
    Json base;                    // the field absent
    std::vector<std::string> at;  // the path to the field
    Json good;                    // a valid value and what it shows
    std::string shown;
  };
  const std::vector<Case> cases{
      {"today.last_at", Dataset::uptime, Json{{"today", {{"ok", 3}, {"probes", 3}}}}, {"today", "last_at"}, "08:55",
       "· 最近 08:55"},
      {"current.note", Dataset::kitchen, Json{{"current", {{"active", 2}}}}, {"current", "note"}, "两家在装修", "两家在装修"},
      {"weights[].cap", Dataset::dispatch,
       Json{{"weights", Json::array({{{"name", "距离"}, {"value", 0.4}, {"why", "近的先派"}}})}}, {"weights", "0", "cap"}, 3,
       "封顶 3"},
  };
  const std::vector<Json> wrong{Json::object(), Json::array({1}), true, nullptr};
  for (const auto& c : cases) {
    // Copies the base and sets the field at the end of the path. For weights, 0, cap it steps into
    // the array, takes element 0 and writes cap there. Path steps into an array must be numbers,
    // and the last step is an object key.
    auto with = [&](const Json& value) {
      Json d = c.base;
      Json* slot = &d;
      for (size_t i = 0; i + 1 < c.at.size(); ++i)
        slot = slot->is_array() ? &(*slot)[std::stoul(c.at[i])] : &(*slot)[c.at[i]];
      (*slot)[c.at.back()] = value;
      return d;
    };
    // The rendering without the field is the yardstick. It must lack the expected text and the
    // good value must bring it, or the comparisons below would prove nothing.
    const std::string absent = render(c.id, c.base);
    EXPECT_EQ(absent.find(c.shown), std::string::npos) << c.name;
    EXPECT_NE(render(c.id, with(c.good)).find(c.shown), std::string::npos) << c.name;
    // Compares the whole text, so a wrong value fails the test even if it only leaks out as a
    // stray word or an empty label.
    for (const auto& value : wrong) EXPECT_EQ(render(c.id, with(value)), absent) << c.name << " = " << value.dump();
    // A number is absent too where only a text counts.
    if (!c.good.is_number()) {
      // The cap is left out here because a number is valid for it: its good value is 3.
      EXPECT_EQ(render(c.id, with(42)), absent) << c.name << " = 42";
    }
  }
}

}  // namespace
