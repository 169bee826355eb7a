#include "app/checkout/checkout_page.h"

#include <cmath>

#include "app/checkout/checkout_texts.h"
#include "app/checkout/payment_service.h"
#include "app/destinations.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/date_time_dialog.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/page_kit.h"
#include "shared/models/iso_time.h"

using namespace page_kit;
using namespace kit_bits;
using checkout_page::Json;

namespace {

constexpr auto kBarFade = tween::Ms(200);
constexpr int kTips[] = {0, 200, 500, 1000};

KvPageOpts pageOpts(Gtk::Box* bar) {
  KvPageOpts o;
  o.appBar = backBar("确认订单");
  o.bottomBar = bar;
  o.maxWidth = 720;
  return o;
}

Gtk::Widget* card(Gtk::Widget& child, const std::string& cls) {
  auto* c = make<KvCard>(child);
  c->get_style_context()->add_class(cls);
  return c;
}

// Icon, title, optional lines under it and an optional trailing widget.
Gtk::Box* iconRow(const std::string& icon, const std::string& title, const std::string& sub, Gtk::Widget* trailing) {
  auto* r = row(12);
  auto* glyph = make<KvIcon>(icon, 22, KvRole::ink);
  glyph->set_valign(Gtk::ALIGN_START);
  r->pack_start(*glyph, false, false);
  auto* col = column(3);
  col->pack_start(*text(title, 15, KvRole::ink, 600), false, false);
  if (!sub.empty()) col->pack_start(*text(sub, 12.5, KvRole::secondary), false, false);
  r->pack_start(*col, true, true);
  if (trailing != nullptr) {
    trailing->set_valign(Gtk::ALIGN_CENTER);
    r->pack_start(*trailing, false, false);
  }
  return r;
}

Gtk::Widget* chevron() { return make<KvIcon>("chevron_right", 20, KvRole::tertiary); }

void snackOn(overlay::Host* host, const std::string& text, int ms) {
  if (host == nullptr) return;
  overlay::SnackOptions o;
  o.duration = overlay::Ms(ms);
  host->showSnackbar(text, o);
}

// A choice of two chips side by side, without check marks.
Gtk::Widget* chipPair(const std::string& a, const std::string& b, bool firstSelected, std::function<void(bool)> choose,
                      const std::string& cls) {
  auto* r = row(8);
  r->get_style_context()->add_class(cls);
  KvChipOpts oa, ob;
  oa.selected = firstSelected;
  ob.selected = !firstSelected;
  oa.onTap = [choose] { choose(true); };
  ob.onTap = [choose] { choose(false); };
  r->pack_start(*make<KvChip>(a, oa), false, false);
  r->pack_start(*make<KvChip>(b, ob), false, false);
  return r;
}

// The date, then the time of a scheduled order; none when either is cancelled.
Task<std::optional<kv_clock::WallTime>> askSchedule(overlay::Host* host, kv_clock::WallTime now) {
  // Only today up to the day of now + 48 hours.
  auto dateAsk = date_time_dialog::askDate(*host, now, now + checkout_state::kScheduleReach, now,
                                           {"选择送达日期", "checkout"});
  const std::optional<date_time_dialog::Day> date = co_await std::move(dateAsk);
  if (!date) co_return std::nullopt;
  auto timeAsk = date_time_dialog::askTime(*host, now + std::chrono::hours(1), {"选择送达时刻", "checkout"});
  const std::optional<int> time = co_await std::move(timeAsk);
  if (!time) co_return std::nullopt;
  co_return checkout_state::localTime(date->year, date->month, date->day, *time / 60, *time % 60);
}

Task<void> runSchedule(std::shared_ptr<CheckoutPageState> s, overlay::Host* host) {
  const kv_clock::WallTime now = kv_clock::now();
  auto asking = askSchedule(host, now);
  const std::optional<kv_clock::WallTime> picked = co_await std::move(asking);
  if (!picked || !s->mounted()) co_return;
  if (!checkout_state::scheduleAllowed(*picked, now)) {
    snackOn(host, "预约时间至少要在 30 分钟之后", 4000);
    co_return;
  }
  s->chooseSchedule(*picked);
}

Task<void> runPickAddress(std::shared_ptr<CheckoutPageState> s, PageContext ctx) {
  auto picking = ctx.dest().profile.pickAddress(ctx);
  std::optional<models::Address> chosen = co_await std::move(picking);
  if (chosen && s->mounted()) s->chooseAddress(std::move(*chosen));
}

Task<void> runSubmit(std::shared_ptr<CheckoutPageState> s, PageContext ctx) {
  overlay::Host* host = &ctx.overlay();
  CheckoutPageState::PayFn pay = [ctx](models::Order o) { return ctx.dest().checkout.payOrder(ctx, std::move(o)); };
  auto submitting = s->_submit(std::move(pay));
  checkout_state::SubmitOutcome out = co_await std::move(submitting);
  if (out.closed) co_return;
  if (!out.order) {
    if (out.message.find("实名认证") != std::string::npos) {
      overlay::SnackOptions o;
      o.duration = overlay::Ms(6000);
      o.persist = true;
      o.actionLabel = "去实名";
      o.onAction = [ctx] { ctx.dest().profile.identity(ctx); };
      host->showSnackbar(out.message, o);
    } else {
      snackOn(host, out.message, 4000);
    }
    co_return;
  }
  if (!out.message.empty()) snackOn(host, out.message, 4000);
  // The order page takes the place of every page above the first (the shop, this one).
  ctx.navigator().popUntilFirst();
  ctx.dest().orders.open(ctx, out.order->orderNo);
}

}  // namespace

CheckoutPage::Parts CheckoutPage::makeParts() { return {column(), row(12)}; }

CheckoutPage::CheckoutPage(const PageContext& ctx, models::Merchant merchant, std::vector<models::CartLine> lines,
                           std::string groupCode)
    : CheckoutPage(makeParts(), ctx, std::move(merchant), std::move(lines), std::move(groupCode)) {}

CheckoutPage::CheckoutPage(Parts parts, const PageContext& ctx, models::Merchant merchant,
                           std::vector<models::CartLine> lines, std::string groupCode)
    : KvPageScaffold(*parts.body, pageOpts(parts.bar)),
      ctx_(ctx),
      state_(CheckoutPageState::create(ctx.api(), std::move(merchant), std::move(lines), std::move(groupCode))),
      bar_(parts.bar) {
  get_style_context()->add_class("checkout-page");
  auto* content = column(12);
  top_ = column(12);
  flow_ = column(8);
  content->pack_start(*top_, false, false);
  content->pack_start(*noteCard(), false, false);
  content->pack_start(*flow_, false, false);
  content->pack_start(*kvGap(80), false, false);
  padded(*content, 16, 12);
  auto* scroll = make<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*content);
  parts.body->pack_start(*scroll, true, true);

  // The bottom bar: the total block (which slides when it changes) and the button.
  bar_->get_style_context()->add_class("checkout-bar");
  const KvColors& palette = kv_style::paletteOf(*this);
  kv_style::setLocalCss(*bar_, "background-color: " + palette.surface.css() + "; border-top: 1px solid " +
                                   palette.hairline.css() + ";");
  auto* inner = row(12);
  padded(*inner, 16, 10);
  bar_->pack_start(*inner, true, true);
  blockHolder_ = make<Gtk::Overlay>();
  blockSizer_ = column();
  blockHolder_->add(*blockSizer_);
  blockHolder_->signal_get_child_position().connect(
      [this](Gtk::Widget* child, Gdk::Rectangle& at) {
        int min = 0, nat = 0, hmin = 0, hnat = 0;
        child->get_preferred_width(min, nat);
        child->get_preferred_height(hmin, hnat);
        at = Gdk::Rectangle(0, static_cast<int>(std::lround(blockShift_ * hnat)), nat, hnat);
        return true;
      },
      false);
  inner->pack_start(*blockHolder_, true, true);
  submit_ = kvButton("提交订单", "filled", [this] { submit(); });
  submit_->get_style_context()->add_class("checkout-submit");
  submit_->set_valign(Gtk::ALIGN_CENTER);
  inner->pack_end(*submit_, false, false);

  changedConn_ = state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  show_all();
  state_->start();
}

CheckoutPage::~CheckoutPage() {
  changedConn_.disconnect();
  state_->unmount();
}

Gtk::Widget* CheckoutPage::noteCard() {
  auto* col = column(10);
  auto* sets = row(8);
  sets->pack_start(*text("餐具份数", 14, KvRole::ink, 500), true, true);
  KvIconButtonOpts less;
  less.tooltip = "减少";
  minus_ = make<KvIconButton>("remove", [s = state_] { s->addUtensil(-1); }, less);
  KvIconButtonOpts more;
  more.tooltip = "增加";
  plus_ = make<KvIconButton>("add", [s = state_] { s->addUtensil(1); }, more);
  utensils_ = text("1", 15, KvRole::ink, 600);
  utensils_->get_style_context()->add_class("checkout-utensils");
  sets->pack_start(*minus_, false, false);
  sets->pack_start(*utensils_, false, false);
  sets->pack_start(*plus_, false, false);
  col->pack_start(*sets, false, false);
  col->pack_start(*text("订单备注", 12.5, KvRole::secondary, 500), false, false);
  remark_ = make<Gtk::Entry>();
  remark_->set_placeholder_text("口味偏好、放门口等(选填)");
  remark_->set_max_length(checkout_state::kRemarkMax);
  remark_->get_style_context()->add_class("checkout-remark");
  remarkCount_ = text("0/100", 11, KvRole::tertiary);
  remarkCount_->set_xalign(1);
  remark_->signal_changed().connect([this] {
    state_->remark = remark_->get_text();
    remarkCount_->set_text(std::to_string(remark_->get_text_length()) + "/" + std::to_string(checkout_state::kRemarkMax));
  });
  col->pack_start(*remark_, false, false);
  col->pack_start(*remarkCount_, false, false);
  return card(*col, "checkout-note-card");
}

void CheckoutPage::redraw() {
  const CheckoutPageState& s = *state_;
  kvClear(*top_);
  drawTop(*top_);
  top_->show_all();

  utensils_->set_text(std::to_string(s.utensils));
  minus_->set_sensitive(s.utensils > 0);
  plus_->set_sensitive(s.utensils < checkout_state::kMaxUtensils);

  kvClear(*flow_);
  if (const auto total = s.total(); total && *total > 0) {
    flow_->pack_start(*make<KvSectionTitle>("这一单的钱会去哪"), false, false);
    std::vector<KvFlowItem> items;
    for (const auto& r : checkout_page::moneyFlowRows(s)) items.push_back({r.label, r.cents, r.share, r.note, r.amber, {}});
    flow_->pack_start(*card(*make<KvMoneyFlow>(std::move(items), "为什么"), "checkout-money-flow"), false, false);
    flow_->show_all();
  }
  drawBar();
}

void CheckoutPage::drawTop(Gtk::Box& into) {
  const CheckoutPageState& s = *state_;
  const kv_clock::WallTime now = kv_clock::now();
  auto state = state_;

  // 1. Delivery or pickup.
  auto* mode = make<KvSegmented>(std::vector<std::string>{"外卖配送", "到店自取(免配送费)"}, s.pickup ? 1 : 0,
                                 [state](int i) { state->choosePickup(i == 1); });
  mode->get_style_context()->add_class("checkout-mode");
  into.pack_start(*card(*mode, "checkout-mode-card"), false, false);

  // 2. Where.
  if (s.pickup) {
    std::string lines = s.merchant.address;
    if (auto walk = checkout_page::_walkLine(s.walk)) lines += "\n" + *walk;
    lines += "\n出餐后凭订单页的取餐码到店取餐";
    into.pack_start(*card(*iconRow("storefront", s.merchant.name, lines, nullptr), "checkout-pickup-card"), false, false);
  } else if (s.addressLoading()) {
    into.pack_start(*card(*spinner(), "checkout-address-loading"), false, false);
  } else {
    const std::string title = s.address ? s.address->fullAddress() : "选择收货地址";
    const std::string sub = s.address ? s.address->contactName + " " + s.address->contactPhone : "还没有地址,点击新建";
    auto* place = card(*iconRow("place", title, sub, chevron()), "checkout-address-card");
    into.pack_start(*tap(*place, [this] { pickAddress(); }, "checkout-address"), false, false);
  }

  // 3. Arrival.
  if (auto line = checkout_page::arrivalLine(s, s.scheduledAt, now)) {
    auto* l = text(*line, 13.5, KvRole::accent, 600);
    l->get_style_context()->add_class("checkout-arrival");
    into.pack_start(*l, false, false);
  }

  // 4. When.
  Gtk::Widget* trailing = chevron();
  std::string sub;
  if (s.scheduledAt) {
    auto* asap = kvButton("改为尽快", "text", [state] { state->chooseSchedule(std::nullopt); });
    asap->get_style_context()->add_class("checkout-asap");
    trailing = asap;
  } else {
    sub = s.pickup ? "点击可预约取餐时间(最多提前 48 小时)" : "点击可预约送达时间(最多提前 48 小时)";
  }
  auto* when = card(*iconRow("schedule", checkout_page::_scheduleLabel(s.scheduledAt, now), sub, trailing),
                    "checkout-time-card");
  into.pack_start(*rowTap(*when, [this] { pickScheduledTime(); }, "checkout-time"), false, false);

  // 5. Coupons.
  if (!s.coupons.empty()) {
    auto* col = column(10);
    col->pack_start(*text("优惠券", 15, KvRole::ink, 600), false, false);
    auto* chips = make<Gtk::FlowBox>();
    chips->set_selection_mode(Gtk::SELECTION_NONE);
    chips->set_homogeneous(false);
    chips->set_column_spacing(8);
    chips->set_row_spacing(8);
    chips->set_max_children_per_line(8);
    const Json* active = s._activeCoupon();
    for (const Json* c : s._sortedCoupons()) {
      const bool usable = s._judge(*c).usable();
      KvChipOpts o;
      o.selected = active != nullptr && CheckoutPrice::couponId(*active) == CheckoutPrice::couponId(*c);
      if (usable) {
        const int64_t id = CheckoutPrice::couponId(*c);
        o.onTap = [state, id] { state->tapCoupon(id); };
      } else {
        o.textColor = KvInk(KvRole::secondary);
      }
      auto* chip = make<KvChip>(checkout_page::couponChipLabel(s, *c), o);
      chip->get_style_context()->add_class(usable ? "checkout-coupon" : "checkout-coupon-blocked");
      chip->set_sensitive(usable);
      chips->add(*chip);
    }
    col->pack_start(*chips, false, false);
    col->pack_start(*text(checkout_page::_couponHint(s, active), 12, KvRole::secondary), false, false);
    into.pack_start(*card(*col, "checkout-coupons"), false, false);
  }

  // 6. Up the stairs.
  if (auto door = checkout_page::toDoorCard(s)) {
    auto* col = column(8);
    col->pack_start(*text(door->title, 15, KvRole::ink, 600), false, false);
    col->pack_start(*text(door->text, 12.5, KvRole::secondary), false, false);
    col->pack_start(*chipPair(door->doorLabel, door->groundLabel, s.toDoor, [state](bool d) { state->chooseToDoor(d); },
                              "checkout-to-door"),
                    false, false);
    into.pack_start(*card(*col, "checkout-to-door-card"), false, false);
  }

  // 7. Tip.
  if (s._tipShown()) {
    auto* col = column(10);
    col->pack_start(*text("给骑手加个小费(可选,100% 归骑手)", 15, KvRole::ink, 600), false, false);
    auto* chips = row(8);
    for (int cents : kTips) {
      KvChipOpts o;
      o.selected = s.tipCents == cents;
      o.onTap = [state, cents] { state->chooseTip(cents); };
      chips->pack_start(*make<KvChip>(cents == 0 ? "不加" : "¥" + std::to_string(cents / 100), o), false, false);
    }
    col->pack_start(*chips, false, false);
    into.pack_start(*card(*col, "checkout-tip-card"), false, false);
  }

  // 8. Fees.
  into.pack_start(*make<KvSectionTitle>("费用"), false, false);
  auto* prices = column(6);
  for (const auto& r : checkout_page::goodsRows(s))
    prices->pack_start(*make<KvFeeRow>(r.label, r.cents, r.note, r.discount), false, false);
  const auto fee = s._feeCents();
  if (s.pickup) {
    prices->pack_start(*make<KvFeeRow>("配送费", 0, std::string("到店自取,免")), false, false);
  } else if (!fee) {
    auto* r = row(8);
    r->pack_start(*text("配送费", 13.5, KvRole::secondary), true, true);
    r->pack_start(*text("选地址后计算", 13.5, KvRole::secondary), false, false);
    r->get_style_context()->add_class("checkout-fee-pending");
    prices->pack_start(*r, false, false);
  } else {
    std::optional<std::string> note;
    if (!s.merchant.selfDelivery) note = "全额归骑手";
    prices->pack_start(*make<KvFeeRow>("配送费", *fee, note), false, false);
    for (const auto& line : checkout_page::_feeBreakdownRows(s.feeQuote)) {
      auto* r = row(8);
      r->set_margin_start(12 * line.indent);
      r->pack_start(*text(line.text, 12, KvRole::secondary), true, true);
      if (!line.amount.empty()) r->pack_start(*text(line.amount, 12, KvRole::secondary), false, false);
      r->get_style_context()->add_class("checkout-fee-part");
      prices->pack_start(*r, false, false);
    }
  }
  if (!s.pickup && s.appliedTip() > 0)
    prices->pack_start(*make<KvFeeRow>("小费", s.appliedTip(), std::string("全额归骑手")), false, false);
  if (const int64_t platform = s.platformDiscount(); platform > 0)
    prices->pack_start(*make<KvFeeRow>("平台券抵扣", platform, std::string("平台承担"), true), false, false);
  prices->pack_start(*kvDivider(), false, false);
  prices->pack_start(*make<KvFeeRow>("实付", s.total().value_or(0), std::nullopt, false, true), false, false);
  into.pack_start(*card(*prices, "checkout-prices"), false, false);

  // 9. The promise.
  into.pack_start(*text("没有配送费浮动、没有会员价差、没有隐藏服务费。你看到的就是全部。", 12, KvRole::secondary), false,
                  false);
}

void CheckoutPage::drawBar() {
  const CheckoutPageState& s = *state_;
  // The running slide belongs to the block about to go.
  blockTween_.finish();
  auto* block = column(2);
  block->get_style_context()->add_class("checkout-total");
  block->pack_start(*money(checkout_page::barTotal(s), 22, KvRole::ink), false, false);
  block->pack_start(*text(checkout_page::barSubline(s), 11.5, KvRole::secondary), false, false);
  block->show_all();
  if (block_ != nullptr) static_cast<Gtk::Container*>(blockHolder_)->remove(*block_);
  blockHolder_->add_overlay(*block);
  block_ = block;
  int min = 0, nat = 0;
  block->get_preferred_height(min, nat);
  blockSizer_->set_size_request(-1, nat);

  // A new combination of minimum, total and savings fades and slides in.
  const auto key = std::make_tuple(s._belowMinOrder(), s.total(), s.savings());
  const bool changedKey = blockKey_ && *blockKey_ != key;
  blockKey_ = key;
  if (changedKey) {
    blockTween_.start(
        *blockHolder_, kBarFade,
        [this, block](double t) {
          block->set_opacity(t);
          blockShift_ = 0.4 * (1 - t);
          blockHolder_->queue_resize();
        },
        [this, block] {
          block->set_opacity(1);
          blockShift_ = 0;
          blockHolder_->queue_resize();
        });
  }

  submit_->set_label(checkout_page::submitLabel(s, s.submitting));
  submit_->set_sensitive(checkout_page::submitEnabled(s, s.submitting));
}

void CheckoutPage::submit() {
  if (!state_->pickup && !state_->address) {
    ctx_.snack("请先选择收货地址", 4000);
    return;
  }
  if (state_->submitting) return;
  detach(runSubmit(state_, ctx_));
}

void CheckoutPage::pickAddress() { detach(runPickAddress(state_, ctx_)); }

void CheckoutPage::pickScheduledTime() {
  detach(runSchedule(state_, &ctx_.overlay()));
}
