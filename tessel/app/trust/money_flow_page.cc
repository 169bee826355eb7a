/*
 * Explains where one order's money went. openMoneyFlow looks up an order, then pushes a
 * MoneyFlowPage for it or falls back to a sheet. The page's constructor builds its whole content
 * once from its own constant copy of the order; there is no later redraw. flowItems turns the
 * parts of the split into rows for the flow view, keeping their order and hanging the explanation
 * on the platform's row.
 */
#include "app/trust/money_flow_page.h"

#include "app/destinations.h"
#include "app/trust/trust_page.h"
#include "app/trust/trust_widgets.h"
#include "runtime/navigator.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"

using namespace trust_widgets;

namespace money_flow_page {

std::vector<KvFlowItem> flowItems(std::function<void()> whyFivePercent, const models::Order& order,
                                  const OrderSplit& split) {
  std::vector<KvFlowItem> out;
  for (const auto& p : split.parts) {
    KvFlowItem item;
    item.label = p.label;
    item.cents = p.cents;
    // The casts come before the division; in integers 500 of 10000 cents would give 0 instead of
    // 0.05. A total of zero gives a share of 0 rather than a division by zero.
    item.share = order.totalCents == 0 ? 0.0 : static_cast<double>(p.cents) / static_cast<double>(order.totalCents);
    item.note = p.note;
    item.amber = p.isPlatform;
    // Errand orders get no action here, so their platform row does not open the 5% explanation.
    if (p.isPlatform && !order.isErrand()) item.action = whyFivePercent;
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<KvFlowItem> flowItems(const PageContext& ctx, const models::Order& order, const OrderSplit& split) {
  return flowItems([ctx] { detach(ctx.dest().checkoutPages.fivePercent(ctx)); }, order, split);
}

Task<void> openMoneyFlow(PageContext ctx) {
  // The calling screen may close while the orders load; then nothing opens.
  Gtk::Widget* caller = ctx.navigator().currentPage();
  std::optional<models::Order> order = co_await orderToExplain(ctx.api());
  // caller is compared and not dereferenced, because the page may have been destroyed by now.
  if (ctx.navigator().currentPage() != caller) co_return;
  if (!order) {
    auto sheet = ctx.dest().checkoutPages.fivePercent(ctx);
    co_await std::move(sheet);
    co_return;
  }
  auto* page = Gtk::make_managed<MoneyFlowPage>(ctx, std::move(*order));
  auto pushed = ctx.push(page, "money_flow");
  co_await std::move(pushed);
}

}  // namespace money_flow_page

using namespace money_flow_page;

MoneyFlowPage::MoneyFlowPage(const PageContext& ctx, models::Order order)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), order_(std::move(order)) {
  get_style_context()->add_class("kv-money-flow-page");
  pack_start(*build(), true, true);
  show_all();
}

Gtk::Widget* MoneyFlowPage::build() {
  const models::Order& o = order_;
  auto* body = column(14);
  body->set_border_width(16);

  auto* headline = row(0);
  // Three labels, because the amount uses the money font and the words around it do not.
  headline->pack_start(*text("你付的 ", 25, KvRole::ink, 600), false, false);
  KvTextOpts money;
  money.color = KvRole::ink;
  headline->pack_start(*Gtk::make_managed<KvLabel>(kv_widgets::yuanOf(o.totalCents), brand::kvMoney(25, money)), false, false);
  headline->pack_start(*text(",", 25, KvRole::ink, 600), false, false);
  body->pack_start(*headline, false, false);
  body->pack_start(*text("拆到分。", 25, KvRole::ink, 600), false, false);
  body->pack_start(*text(dateOf(o) + " · 订单 " + o.orderNo, 13, KvRole::secondary), false, false);

  auto* flowView = Gtk::make_managed<KvMoneyFlow>(flowItems(ctx_, o, orderSplit(o)), "为什么是 5%");
  body->pack_start(*Gtk::make_managed<KvLedgerCard>(*flowView), false, false);

  // The refund is stated in words and not taken out of the rows above, which show the split before
  // it.
  if (o.refundCents > 0)
    body->pack_start(*plain("这一单退过 " + kv_widgets::yuanOf(o.refundCents) + "。上面是退款前的分法,退款从哪一方扣回,以账本存证为准。"),
                     false, false);
  // The card appears if either amount is positive, with a row just for the positive ones.
  if (o.discountCents > 0 || o.subsidyCents > 0) {
    auto* rows = column(6);
    if (o.discountCents > 0)
      rows->pack_start(*Gtk::make_managed<KvFeeRow>("商家让利", o.discountCents, std::string("满减,商家承担"), true), false, false);
    if (o.subsidyCents > 0)
      rows->pack_start(*Gtk::make_managed<KvFeeRow>("平台补贴", o.subsidyCents, std::string("平台承担"), true), false, false);
    body->pack_start(*card(*rows), false, false);
  }

  body->pack_start(*sectionTitle(o.isErrand() ? "平台收的服务费用在哪" : "平台留存的 5% 用在哪"), false, false);
  auto* uses = column(8);
  // Fixed texts, not computed from the order; the shares add up to 42 + 33 + 15 + 10 = 100.
  for (const auto& [label, share] : std::vector<std::pair<const char*, const char*>>{
           {"服务器与带宽", "≈ 42%"}, {"客服与售后赔付池", "≈ 33%"}, {"支付通道手续费", "≈ 15%"}, {"其余留存", "≈ 10%"}})
    uses->pack_start(*kv(label, share), false, false);
  body->pack_start(*card(*uses), false, false);

  body->pack_start(*sectionTitle("我们承诺不做的事"), false, false);
  auto* promises = column(6);
  for (const auto& p : promisesFor(o)) promises->pack_start(*text("— " + p, 13.5, KvRole::ink), false, false);
  body->pack_start(*card(*promises), false, false);

  // The handler can capture this because the button sits inside the page and goes with it.
  auto* ledger = kvButton("查看账本存证", "outlined",
                          [this] { detach(ctx_.push(Gtk::make_managed<TrustPage>(ctx_), "trust")); });
  ledger->set_halign(Gtk::ALIGN_CENTER);
  body->pack_start(*ledger, false, false);
  auto* foot = text("账目对用户、商家、骑手三方公开;每日账本上链存证,第三方见证节点可独立复核。", 11.5, KvRole::secondary);
  foot->set_xalign(0.5);
  foot->set_justify(Gtk::JUSTIFY_CENTER);
  body->pack_start(*foot, false, false);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Scrolling vertically alone keeps the text wrapped to the frame's width.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*body);
  return pageFrame("钱去哪了", *scroll, 1440);
}
