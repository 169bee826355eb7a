/*
 * Draws one order as a scrolling column and runs the actions behind its buttons. The state object
 * loads the data and emits a change signal; each redraw then builds the column again from that
 * state, with sectionsOf choosing the blocks and their order. Actions that call the server hold
 * the state across the wait, because the page may be gone when the answer arrives, and touch the
 * page again only while the state is still mounted. After a success that changes the order they
 * ask for a refresh instead of editing the order here.
 */
#include "app/orders/order_detail_page.h"

#include "app/destinations.h"
#include "app/orders/active_orders.h"
#include "app/orders/order_aftersale.h"
#include "app/orders/order_feedback.h"
#include "app/orders/order_layout.h"
#include "app/orders/order_ui.h"
#include "shared/service/credit.h"
#include "shared/trust/money_split.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/photo_dialog.h"
#include "shared/maps/nav_launcher.h"
#include "shared/models/iso_time.h"
#include "shared/models/merchant_models.h"
#include "shared/models/place_models.h"
#include "shared/start/remote_copy.h"

using namespace page_kit;
using order_ui::small;
using models::OrderStatus;
using order_layout::Section;

namespace {

// Expands sideways, so two of these in a row share the width and a single one fills the column.
Gtk::Widget* button(const std::string& label, const std::string& kind, std::function<void()> onTap) {
  auto* b = kvButton(label, kind, std::move(onTap));
  b->set_hexpand(true);
  return b;
}

KvCard* tinted(Gtk::Widget& child) {
  auto* card = make<KvCard>(child);
  card->get_style_context()->add_class("order-tinted");
  return card;
}

// Gives an empty string when the time cannot be turned into a local clock time, which the timeline
// uses to leave a step without a subtitle.
std::string clockOf(const std::string& iso) { return active_orders::localClock(iso).value_or(""); }

}  // namespace

// The scaffold takes an empty column as its body, and column_ is a reference to that same box,
// which redraw() refills. The signal is connected and the spinner drawn before start(), so the
// first result already finds a page to redraw.
OrderDetailPage::OrderDetailPage(const PageContext& ctx, std::string orderNo)
    : KvPageScaffold(*column(), [] {
        KvPageOpts o;
        o.appBar = backBar("订单详情");
        return o;
      }()),
      ctx_(ctx),
      state_(order_detail::OrderDetailState::create(ctx.api(), std::move(orderNo))),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("order-detail");
  // Goes through redraw_ instead of calling redraw() directly: retry() emits from inside the error
  // widget's own tap, and a rebuild at that moment would remove the widget whose handler is still
  // running.
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  state_->start();
}

// A running coroutine can keep the state alive after the page, while the state's signal still has
// a slot that captures this page. close() unmounts the state, and an unmounted state's refresh
// emits nothing, so that slot is not called on a destroyed page.
OrderDetailPage::~OrderDetailPage() { state_->close(); }

void OrderDetailPage::redraw() {
  const auto& o = state_->_order;
  // An order wins over an error: once one has loaded, the page stays up. Without an order, an
  // error shows the retry view, and neither of them means the first load is still running.
  if (!o) {
    if (state_->_error) {
      replace(column_, make<KvError>(*state_->_error, [this] { state_->retry(); }));
    } else {
      replace(column_, spinner());
    }
    return;
  }
  replace(column_, scroller(*content(*o)));
}

// `o` refers to the order inside the state, which the next refresh replaces. Callbacks that need
// the order later therefore capture a copy of it, not the reference.
Gtk::Widget* OrderDetailPage::content(const models::Order& o) {
  auto* col = column(12);
  col->set_margin_start(16);
  col->set_margin_end(16);
  col->set_margin_top(12);
  col->set_margin_bottom(24);
  ApiClient& client = state_->client();
  // Builders may return null for a block that does not apply, and such a block is simply left out.
  auto put = [&](Gtk::Widget* w) {
    if (w) col->pack_start(*w, false, false);
  };
  put(header(o));
  order_layout::PageFacts facts;
  facts.boostTipOn = RemoteCopy::feature("boost_tip");
  const std::vector<Section> sections = order_layout::sectionsOf(o, facts);
  // The food-safety card follows the header and, for an unpaid order, the pay button.
  if (sections.empty() || sections.front() != Section::pay) put(order_feedback::foodSafetyCard(*this));
  for (Section s : sections) {
    switch (s) {
      case Section::pay:
        put(button("去支付 " + kv_widgets::yuanOf(o.totalCents), "filled", [this, o] {
          // The coroutine gets its values as parameters, which are copied into its own frame.
          // Captures would live in the lambda object, which is gone once this call returns, while
          // the payment is still waiting.
          detach([](PageContext ctx, std::shared_ptr<order_detail::OrderDetailState> keep,
                    models::Order order) -> Task<void> {
            Task<std::optional<models::Order>> pay = ctx.dest().checkout.payPending(ctx, std::move(order));
            auto paid = co_await pay;
            // An empty result means there is no paid order to show, so nothing is reloaded. The
            // page may also have closed during checkout, in which case a refresh has no use.
            if (paid && keep->mounted()) {
              Task<void> again = keep->refresh();
              co_await again;
            }
          }(ctx_, state_, o));
        }));
        // With the pay section in front, the card was left out above and follows the button here.
        // This relies on pay being the first section whenever it is present; further down the
        // list, the card would be added twice.
        put(order_feedback::foodSafetyCard(*this));
        break;
      case Section::raiseAsk: put(raiseCard(o)); break;
      case Section::receipt: put(receiptCard(o)); break;
      case Section::pickupCard: put(pickupCard(o)); break;
      case Section::progress: put(timeline(o)); break;
      case Section::share:
        put(button("晒一晒(钱去哪了,一目了然)", "outlined", [this, o] { detach(ctx_.dest().profile.shareOrder(ctx_, o)); }));
        put(order_feedback::followUpReviewButton(*this));
        break;
      case Section::addressRelease:
        put(button("临时放行完整门牌(骑手已到楼下时)", "outlined", [this] { detach(revealAddress()); }));
        break;
      case Section::deliveryProof: {
        auto* r = row(8);
        r->pack_start(*small("送达留证:", 14, KvRole::ink), false, false);
        const std::string url = client.resolveUrl(o.deliveryPhotoUrl);
        r->pack_start(*kvButton("查看照片", "text", [this, url] {
          auto* photo = make<KvCover>(url, "送达照片", 360);
          photo->set_size_request(480, 360);
          detach(ctx_.overlay().showDialog(photo));
        }), false, false);
        put(r);
        break;
      }
      case Section::contact: put(contact(o)); break;
      case Section::items: put(items(o)); break;
      case Section::money: put(money(o)); break;
      case Section::address:
        put(kvDivider());
        put(small("配送至:" + o.address, 14, KvRole::ink));
        break;
      case Section::riderMap:
        put(button("看骑手到哪了", "tonal", [this, o] { ctx_.dest().stays.deliveryMap(ctx_, o); }));
        break;
      case Section::confirmReceipt: put(button("确认收货", "filled", [this] { detach(confirmReceipt()); })); break;
      case Section::completedBlock:
        put(button("再来一单", "outlined", [this] { detach(orderAgain()); }));
        put(order_feedback::reviewArea(*this));
        break;
      case Section::afterSale:
        put(order_aftersale::afterSaleSlot(ctx_, state_, o, [this] { detach(order_feedback::applyFoodSafety(*this)); }));
        break;
      case Section::urge: put(button("催一下", "outlined", [this] { detach(urge()); })); break;
      case Section::moneyFlowButton:
        put(button("钱去哪了", "outlined", [this, o] { ctx_.dest().trust.orderFlow(ctx_, o); }));
        break;
      case Section::boostTip:
        put(button(order_layout::boostTipLabel(o), "outlined", [this] { detach(boostTip()); }));
        break;
      case Section::addDishes:
        put(button("加菜(随本单一起送)", "outlined", [this, o] { addDishes(o); }));
        break;
      case Section::changeAddress:
        put(button("改地址(骑手取餐前)", "outlined", [this] { detach(changeAddress()); }));
        break;
      case Section::cancelFree: put(order_aftersale::cancelButton(ctx_, state_, o)); break;
      case Section::cancelWithBill: put(order_aftersale::cancelWithBillButton(ctx_, state_, o)); break;
      case Section::appealSplit: put(order_aftersale::appealSplitButton(ctx_, state_, o)); break;
      case Section::refundOrSupport: put(order_aftersale::refundOrSupportButton(ctx_, state_, o)); break;
    }
  }
  // GTK 3 widgets start hidden, so each newly built column has to be shown together with its
  // children.
  col->show_all();
  return col;
}

Gtk::Widget* OrderDetailPage::header(const models::Order& o) {
  auto* col = column(6);
  auto* status = make<KvLabel>(std::string(models::label(o.status)), brand::kvSans(26, {KvRole::ink, 700, {}}));
  status->get_style_context()->add_class("order-status");
  status->set_xalign(0.5);
  col->pack_start(*status, false, false);
  // No label means no pill, so the header closes up without a gap.
  if (auto eta = order_layout::etaLabel(o, kv_clock::now())) {
    auto* pill = make<KvLabel>(*eta, brand::kvSans(13, {KvRole::accent, 600, {}}));
    pill->get_style_context()->add_class("order-eta");
    pill->set_xalign(0.5);
    col->pack_start(*pill, false, false);
  }
  auto* no = small("订单号 " + o.orderNo, 12);
  no->set_xalign(0.5);
  col->pack_start(*no, false, false);
  if (o.status == OrderStatus::cancelled && !o.cancelReason.empty()) {
    auto* r = small("原因:" + o.cancelReason, 13, KvRole::red);
    r->set_xalign(0.5);
    col->pack_start(*r, false, false);
  }
  return col;
}

// Builds an arrival headline, the merchant's latest reply to an urge and a rail of steps. The rail
// is a fixed list of statuses for the kind of order; the events only supply the times beside them.
Gtk::Widget* OrderDetailPage::timeline(const models::Order& o) {
  auto* col = column(8);
  struct Step {
    const char* status;
    const char* text;
  };
  std::vector<Step> steps = {{"paid", "已下单,等商家接单"}, {"accepted", "商家已接单,备餐中"}};
  // A pickup order ends at the counter and has three steps; a delivery has five. The indexes used
  // below therefore depend on this branch.
  if (o.pickup) {
    steps.push_back({"ready", "出餐完成,凭取餐码到店取餐"});
  } else {
    steps.push_back({"ready", "出餐完成"});
    steps.push_back({"picked_up", o.selfDelivery ? "已出发,配送中" : "骑手已取餐,配送中"});
    steps.push_back({"delivered", "已送达"});
  }
  const std::string wire(models::wireValue(o.status));
  int c = -1;
  for (size_t i = 0; i < steps.size(); ++i)
    if (wire == steps[i].status) c = int(i);
  // A missing or unreadable arrival time gives no value, and the headline is then skipped.
  const auto eta = o.etaAt ? iso_time::parse(*o.etaAt) : std::nullopt;
  // The comparison uses the declaration order of OrderStatus, so moving or inserting a status
  // there changes which orders get the headline.
  if (!o.pickup && eta && o.status <= OrderStatus::pickedUp) {
    // The cast drops the seconds towards zero, on both sides of the arrival time. With 90 seconds
    // left m is 1, and with 59 seconds left or 59 seconds late it is 0. The middle wording thus
    // runs from just under one minute left to just under five minutes late; at exactly five
    // minutes late m is -5 and the text reports a delay of 5.
    const int64_t m = std::chrono::duration_cast<std::chrono::minutes>(*eta - kv_clock::now()).count();
    // A status without a row falls back to the first step's text, since -1 cannot index the list.
    col->pack_start(*small(steps[std::max(c, 0)].text, 12), false, false);
    // Lead, number (in the figure face) and tail.
    std::string lead, number, tail;
    if (m >= 1) lead = "预计 ", number = std::to_string(m), tail = " 分钟内送达 · 约 " + clockOf(*o.etaAt);
    else if (m >= -4) lead = "马上就到";
    else lead = "比预计晚了 ", number = std::to_string(-m), tail = " 分钟,骑手还在路上";
    auto* headline = row(0);
    headline->get_style_context()->add_class("order-headline");
    for (const auto& [part, figure] : {std::pair{lead, false}, {number, true}, {tail, false}}) {
      // The "almost there" wording has only a lead, so its number and tail are empty and get no
      // label.
      if (part.empty()) continue;
      const auto style = figure ? brand::kvFigure(24, {KvRole::ink, 700, {}}) : brand::kvSans(20, {KvRole::ink, 700, {}});
      auto* l = make<KvLabel>(part, style);
      l->set_valign(Gtk::ALIGN_END);
      headline->pack_start(*l, false, false);
    }
    col->pack_start(*headline, false, false);
  }
  col->pack_start(*make<KvSectionTitle>("进度"), false, false);
  const auto& events = state_->_events;
  // Walks backwards so that the last non-empty reply in the list is shown, and stops there:
  // earlier replies get no card.
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->toStatus == "urge_reply" && !it->note.empty()) {
      auto* r = row(8);
      r->pack_start(*make<KvIcon>("storefront", 18, KvRole::blue), false, false);
      r->pack_start(*small("商家回复:" + it->note, 14, KvRole::ink), true, true);
      col->pack_start(*make<KvCard>(*r), false, false);
      break;
    }
  std::vector<KvStep> rail;
  for (size_t i = 0; i < steps.size(); ++i) {
    KvStep st;
    st.title = steps[i].text;
    // Takes the first event in the list that reached this status, so a repeated event does not
    // move the time shown. A step without an event keeps its title alone.
    for (const auto& e : events)
      if (e.toStatus == steps[i].status) {
        const std::string t = clockOf(e.createdAt);
        if (!t.empty()) st.subtitle = t;
        break;
      }
    st.state = c == -1 || int(i) > c ? KvStepState::todo : int(i) == c ? KvStepState::now : KvStepState::done;
    rail.push_back(st);
  }
  col->pack_start(*make<KvCard>(*make<KvTimeline>(rail)), false, false);
  return col;
}

Gtk::Widget* OrderDetailPage::pickupCard(const models::Order& o) {
  auto* col = column(6);
  auto center = [](KvLabel* l) {
    l->set_xalign(0.5);
    return l;
  };
  col->pack_start(*center(small("取餐码", 13)), false, false);
  auto* code = center(make<KvLabel>(o.pickupCode, brand::kvFigure(40, {KvRole::accent, 700, {}})));
  code->get_style_context()->add_class("pickup-code");
  col->pack_start(*code, false, false);
  col->pack_start(*center(small(order_layout::pickupHint(o), 13, KvRole::ink)), false, false);
  col->pack_start(*center(small("取餐点:" + o.merchantName + " " + o.merchantAddress, 12)), false, false);
  // Both coordinates are needed. The lambda dereferences them in its own copy of the order, so
  // this check still holds when the button is tapped later.
  if (o.merchantLat && o.merchantLng)
    col->pack_start(*kvButton("导航去店里", "text", [this, o] {
      detach(nav_launcher::navigateTo(*this, o.merchantName, *o.merchantLat, *o.merchantLng, nav_launcher::NavMode::walk));
    }), false, false);
  return tinted(*col);
}

// Both answers go through decideRaise(), which reloads the order after a success. The card
// disappears when sectionsOf no longer lists it for the reloaded order, not through the tap
// itself.
Gtk::Widget* OrderDetailPage::raiseCard(const models::Order& o) {
  const auto lines = order_layout::raiseLines(o);
  auto* col = column(8);
  col->pack_start(*small("骑手问你:要多花点钱吗", 15, KvRole::ink, 700), false, false);
  col->pack_start(*small(lines.ask, 14, KvRole::ink), false, false);
  col->pack_start(*small("同意 → 骑手照买,差额之后跟你结;不同意 → 按买不到处理,商品款全额退你,跑腿费只收骑手到店那一段的距离费。", 12),
                  false, false);
  auto* r = row(8);
  r->set_homogeneous(true);
  r->pack_start(*button("不同意", "outlined", [this] { detach(decideRaise(false)); }), true, true);
  r->pack_start(*button(lines.agree, "filled", [this] { detach(decideRaise(true)); }), true, true);
  col->pack_start(*r, false, false);
  return tinted(*col);
}

Gtk::Widget* OrderDetailPage::receiptCard(const models::Order& o) {
  const auto lines = order_layout::receiptLines(o);
  auto* col = column(6);
  col->pack_start(*small("小票", 15, KvRole::ink, 700), false, false);
  col->pack_start(*small(lines.compare, 14, KvRole::ink), false, false);
  // The difference line is optional. It is green when the receipt came out cheaper and amber
  // otherwise.
  if (lines.diff) col->pack_start(*small(*lines.diff, 14, lines.saved ? KvRole::green : KvRole::amber), false, false);
  col->pack_start(*small("商品款平台一分不抽,按小票实付结给骑手", 12), false, false);
  if (!o.goodsReceiptUrl.empty()) {
    // The address is resolved while building and captured as plain text, so the tap needs nothing
    // from an order that may have been replaced by then.
    const std::string url = state_->client().resolveUrl(o.goodsReceiptUrl);
    auto* photo = make<KvCover>(url, "小票", 160);
    auto* t = make<KvTap>([this, url] { photo_dialog::show(ctx_, url); });
    t->add(*photo);
    t->get_style_context()->add_class("receipt-photo");
    col->pack_start(*t, false, false);
  }
  return make<KvCard>(*col);
}

Gtk::Widget* OrderDetailPage::contact(const models::Order& o) {
  auto* col = column(8);
  // The row is made only if at least one chip has something to show; otherwise an empty row would
  // still take up the column's spacing.
  if (credit::merchantCreditVisible(o) || credit::riderCreditVisible(o)) {
    auto* chips = row(8);
    chips->get_style_context()->add_class("order-credit-chips");
    chips->pack_start(*make<MerchantCreditChip>(o, state_->client()), false, false);
    chips->pack_start(*make<RiderCreditChip>(o, state_->client()), false, false);
    col->pack_start(*chips, false, false);
  }
  // The state sets this count to zero once the order is completed or cancelled, so the hint goes
  // away with the next redraw.
  if (state_->_unread > 0) {
    auto* r = row(6);
    r->pack_start(*make<KvIcon>("chat", 16, KvRole::accent), false, false);
    r->pack_start(*small("有 " + std::to_string(state_->_unread) + " 条新消息", 13, KvRole::accent), false, false);
    col->pack_start(*r, false, false);
  }
  auto* r = row(8);
  r->pack_start(*button("订单群", "outlined", [this, o] {
    ctx_.dest().chat.orderChat(ctx_, o.orderNo, "", {"放门口就行", "我下来拿", "稍等两分钟", "谢谢"}, nullptr);
  }), true, true);
  // An order without a number to call gets no call button, and the chat button then takes the
  // whole row.
  const std::string phone = order_layout::callNumber(o);
  if (!phone.empty()) {
    KvIconButtonOpts opts;
    opts.tooltip = "打电话(兜底)";
    r->pack_start(*make<KvIconButton>("call", [this, phone] { detach(call(phone)); }, opts), false, false);
  }
  col->pack_start(*r, false, false);
  return col;
}

Gtk::Widget* OrderDetailPage::items(const models::Order& o) {
  auto* col = column(6);
  col->pack_start(*kvDivider(), false, false);
  // `strong` marks the total: both texts turn bold and the amount grows from 14 to 18.
  auto line = [&](const std::string& left, const std::string& right, bool strong = false) {
    auto* r = row(8);
    r->pack_start(*small(left, 14, KvRole::ink, strong ? 700 : 400), true, true);
    r->pack_end(*small(right, strong ? 18 : 14, KvRole::ink, strong ? 700 : 400), false, false);
    col->pack_start(*r, false, false);
  };
  for (const auto& item : o.items) line(item.name, order_layout::itemPrice(item));
  line("配送费", kv_widgets::yuanOf(o.deliveryFeeCents));
  const std::string parts = order_layout::feePartsLine(o);
  if (!parts.empty()) col->pack_start(*small(parts, 12), false, false);
  line("合计", kv_widgets::yuanOf(o.totalCents), true);
  // The card is null for an order without a refund, and pack_start needs a real widget.
  if (auto* refunds = order_aftersale::refundProgressCard(o, state_->_refunds)) col->pack_start(*refunds, false, false);
  return col;
}

Gtk::Widget* OrderDetailPage::money(const models::Order& o) {
  auto* col = column(8);
  // The share of each part is divided by the total, so a total of zero must not get in here; the
  // pledge card below is shown either way. A part of 500 cents in an order of 10000 gets a share
  // of 0.05.
  if (o.totalCents >= 1) {
    col->pack_start(*make<KvSectionTitle>("这一单的钱去哪了"), false, false);
    // Only a food order's platform row explains its five percent.
    std::function<void()> why = [ctx = ctx_] { detach(ctx.dest().checkoutPages.fivePercent(ctx)); };
    std::vector<KvFlowItem> rows;
    for (const auto& p : money_flow_page::orderSplit(o).parts)
      rows.push_back({p.label, p.cents, double(p.cents) / double(o.totalCents), p.note, p.isPlatform,
                      p.isPlatform && !o.isErrand() ? why : nullptr});
    auto* flow = make<KvMoneyFlow>(std::move(rows), "为什么是 5%");
    col->pack_start(*make<KvLedgerCard>(*flow, 14, [this, o] { ctx_.dest().trust.orderFlow(ctx_, o); }), false, false);
    col->pack_start(*small("点开可看完整分账口径,账目对用户、商家、骑手三方公开。", 12), false, false);
  }
  col->pack_start(*make<PledgeCard>("Corvane承诺", "商家只抽 5% · 配送费 100% 归骑手 · 账目三方公开,写进开源代码可验证"),
                  false, false);
  return col;
}

// ---------------------------------------------------------------- actions

template <class T>
Task<bool> OrderDetailPage::attempt(Task<T> call) {
  // Holds the state because the page may be destroyed during the wait. The call's result is thrown
  // away, so an action that needs the reply has to await it itself, as urge() does. The body is
  // visible in this source file only, so other files cannot instantiate it.
  auto keep = state_;
  std::string error;
  try {
    co_await call;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  // Comes before snack(), which reads the page's ctx_. A true result therefore also tells the
  // caller that the page was still open when the call ended.
  if (!keep->mounted()) co_return false;
  if (!error.empty()) snack(error);
  co_return error.empty();
}

Task<void> OrderDetailPage::call(std::string phone) { return page_kit::dial(ctx_, std::move(phone)); }

void OrderDetailPage::addDishes(const models::Order& o) {
  // The entry only opens the page: the order loads again when this page is on top again.
  navigator::Navigator& nav = ctx_.navigator();
  // The connection is shared with its own handler so that the handler can disconnect itself. It
  // has to exist before connect() returns, since the lambda captures it.
  auto back = std::make_shared<sigc::connection>();
  *back = nav.changed.connect([this, &nav, back, keep = std::weak_ptr(state_)] {
    // The handler holds the state weakly, so waiting for the user's return does not keep a closed
    // page's state alive. If the state is gone or unmounted, the listener removes itself.
    auto s = keep.lock();
    if (!s || !s->mounted()) return back->disconnect();
    // Changes that leave another page on top, such as the opening of the add-dishes page, are
    // ignored. `this` is only compared here, after the check above has shown that the page is
    // still open.
    if (nav.currentPage() != this) return;
    // Disconnects before the refresh, so one visit to the add-dishes page causes one reload and
    // later navigation causes none.
    back->disconnect();
    detach(s->refresh());
  });
  ctx_.dest().checkoutPages.appendOrder(ctx_, o);
}

// Does not use attempt(), because the message shown on success is built from the server's reply.
Task<void> OrderDetailPage::urge() {
  auto keep = state_;
  nlohmann::ordered_json reply;
  std::string error;
  try {
    Task<nlohmann::ordered_json> req = keep->api().urgeOrder(keep->orderNo());
    reply = co_await req;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  if (!keep->mounted()) co_return;
  snack(error.empty() ? order_layout::urgeSnack(reply) : error);
}

Task<void> OrderDetailPage::boostTip() {
  auto keep = state_;
  Returns<int64_t> pick;
  // The sheet and its rows share `pick`: a tap closes it with the amount in cents, and that value
  // is what the await below returns.
  Task<std::optional<int64_t>> sheet = responsive::kvShowSheet<int64_t>(*this, pick, [pick]() -> Gtk::Widget* {
    auto* col = column(10);
    col->set_margin_start(20);
    col->set_margin_end(20);
    col->set_margin_top(16);
    col->set_margin_bottom(16);
    col->pack_start(*small("加急小费,更快有人接", 17, KvRole::ink, 700), false, false);
    col->pack_start(*small("小费 100% 归骑手,平台不抽成。加了会立刻通知附近骑手。", 13), false, false);
    // Amounts are in cents and must be whole yuan, because the label divides as integers: 300
    // reads ¥3, but 250 would read ¥2.
    for (int64_t cents : {200, 300, 500, 800}) {
      auto* r = row(10);
      r->pack_start(*make<KvIcon>("bolt", 20, KvRole::amber), false, false);
      r->pack_start(*small("加 ¥" + std::to_string(cents / 100), 15, KvRole::ink), true, true);
      auto* tap = make<KvTap>([pick, cents] { pick.close(cents); });
      tap->add(*r);
      tap->get_style_context()->add_class("boost-tip-row");
      col->pack_start(*tap, false, false);
    }
    col->show_all();
    return col;
  });
  const std::optional<int64_t> amount = co_await sheet;
  // No amount means the sheet was left without a choice, and nothing is sent.
  if (!amount || !keep->mounted()) co_return;
  Task<bool> sent = attempt(keep->api().boostTip(keep->orderNo(), *amount));
  if (!co_await sent) co_return;
  snack(order_layout::boostTipSnack(*amount));
  // The refresh is detached, so the action ends without waiting for the reload; the new data
  // arrives through the state's signal.
  detach(keep->refresh());
}

Task<void> OrderDetailPage::changeAddress() {
  auto keep = state_;
  Task<std::optional<models::Address>> picking = ctx_.dest().profile.pickAddress(ctx_);
  std::optional<models::Address> address = co_await picking;
  // The picker can stay open for a long time, so the page is checked again before the request goes
  // out.
  if (!address || !keep->mounted()) co_return;
  Task<bool> sent = attempt(keep->api().changeAddress(keep->orderNo(), *address));
  if (!co_await sent) co_return;
  snack("地址已修改;配送费如有差价将自动退回", 4000);
  detach(keep->refresh());
}

Task<void> OrderDetailPage::revealAddress() {
  auto keep = state_;
  Task<bool> sent = attempt(keep->api().revealAddress(keep->orderNo()));
  // A failure has already been shown by attempt(), so the success message below cannot follow an
  // error.
  if (!co_await sent) co_return;
  detach(keep->refresh());
  snack("已放行,骑手可见完整门牌(仅本单)", 4000);
}

Task<void> OrderDetailPage::confirmReceipt() {
  auto keep = state_;
  // Its failure is told too: a silent button would look broken.
  Task<bool> sent = attempt(keep->api().transition(keep->orderNo(), OrderStatus::completed));
  if (!co_await sent) co_return;
  detach(keep->refresh());
}

Task<void> OrderDetailPage::decideRaise(bool agree) {
  auto keep = state_;
  // A refusal is sent to the server just like an agreement; only the message differs.
  Task<bool> sent = attempt(keep->api().decideRaise(keep->orderNo(), agree));
  if (!co_await sent) co_return;
  snack(agree ? "已告诉骑手可以买" : "已告诉骑手不用买了");
  Task<void> again = keep->refresh();
  co_await again;
}

Task<void> OrderDetailPage::orderAgain() {
  auto keep = state_;
  if (!keep->_order) co_return;
  // Copied before the wait, since a poll or socket frame can replace the state's order while the
  // merchant is loading.
  const models::Order order = *keep->_order;
  std::optional<models::Merchant> shop;
  std::string error;
  try {
    Task<models::Merchant> req = keep->api().merchantDetail(order.merchantId);
    shop = co_await req;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  if (!keep->mounted()) co_return;
  // No shop here means the request threw, so `error` holds the message to show and the reorder
  // page is not opened.
  if (!shop) {
    snack(error);
    co_return;
  }
  ctx_.dest().shop.reorder(ctx_, *shop, order_layout::reorderOf(order));
}
