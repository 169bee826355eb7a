/*
 * Turns a chosen room quote and stay range into an order, has it paid and shows the outcome.
 * StayCheckoutPage builds its form once; fields and buttons write to a shared StayCheckoutState,
 * whose changed signal schedules redraw() to refresh the room count, the prices and the submit
 * button. submit() gives the state a payment callback and waits for the result. If one comes back
 * while the page is still open, StaySubmittedPage takes its place, worded by whether the order was
 * paid.
 */
#include "app/stays/stay_checkout_page.h"

#include "app/destinations.h"
#include "runtime/navigator.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"

using namespace page_kit;
using namespace stays_widgets;

namespace {

KvPageOpts opts(const std::string& title) {
  KvPageOpts o;
  o.appBar = backBar(title);
  return o;
}

// Used both as row ids and as labels of the arrival box, so the handler can store the active id
// directly as the arrival note. A blank entry is labelled 不填.
const char* kArrivals[] = {"", "14:00-18:00", "18:00-22:00", "22:00 以后(请保留房间)"};

// Sets the initial text before the caller gets the entry, so handlers connected afterwards run for
// the guest's edits and not for the prefill.
Gtk::Entry* labelledField(Gtk::Box& into, const std::string& label, const std::string& initial) {
  into.pack_start(*small(label, 12, KvRole::secondary, 500), false, false);
  auto* e = make<Gtk::Entry>();
  e->set_text(initial);
  into.pack_start(*e, false, false);
  return e;
}

// The total row uses the money font, a heavier label and the accent colour; night rows use plain
// text.
Gtk::Widget* priceRow(const std::string& left, const std::string& right, bool total) {
  auto* r = row(8);
  r->pack_start(*small(left, 13, KvRole::ink, total ? 700 : 400), true, true);
  r->pack_start(*text(right, total ? brand::kvMoney(16, {KvRole::accent, 700, {}}) : brand::kvSans(13, {KvRole::ink})),
                false, false);
  return r;
}

}  // namespace

StayCheckoutPage::StayCheckoutPage(const PageContext& ctx, models::HotelDetail hotel, models::RoomQuote quote,
                                   StayRange range)
    : KvPageScaffold(*column(), opts("确认订单")),
      ctx_(ctx),
      hotel_(std::move(hotel)),
      state_(std::make_shared<StayCheckoutState>(ctx.api(), std::move(quote), range, ctx.api().name().value_or(""))) {
  get_style_context()->add_class("stay-checkout");
  // Reads the quote back from the state, because the constructor's own parameter has been moved
  // from by now.
  const auto& q = state_->quote();
  auto* col = column(12);
  padded(*col, 16, 12);

  auto* summary = column(4);
  summary->pack_start(*text(hotel_.name + " · " + q.roomType.name, brand::kvSans(16, {KvRole::ink, 600, {}})), false, false);
  summary->pack_start(*small(range.label(), 13, KvRole::ink), false, false);
  summary->pack_start(*small(hotel_.checkinFrom + " 后入住," + hotel_.checkoutUntil + " 前退房", 12), false, false);
  col->pack_start(*make<KvCard>(*summary), false, false);

  auto* form = column(6);
  auto* rooms = row(8);
  rooms->pack_start(*small("间数", 14, KvRole::ink), true, true);
  KvIconButtonOpts minusOpts;
  minusOpts.tooltip = "减少";
  // The step buttons change only the state and hold it themselves; the number on screen follows
  // through the changed signal and redraw().
  minus_ = make<KvIconButton>("remove", [s = state_] { s->removeRoom(); }, minusOpts);
  KvIconButtonOpts plusOpts;
  plusOpts.tooltip = "增加";
  plus_ = make<KvIconButton>("add", [s = state_] { s->addRoom(); }, plusOpts);
  // A starting text only: redraw() at the end of the constructor puts in the state's real count.
  count_ = small("1", 15, KvRole::ink, 600);
  rooms->pack_start(*minus_, false, false);
  rooms->pack_start(*count_, false, false);
  rooms->pack_start(*plus_, false, false);
  form->pack_start(*rooms, false, false);
  name_ = labelledField(*form, "入住人姓名 *", state_->guestName);
  // Edits are copied into the state as they happen, so submit() can work from the state without
  // reading the widgets.
  name_->signal_changed().connect([this] { state_->guestName = name_->get_text(); });
  form->pack_start(*small("办理入住时与前台核对,不需要与账号一致", 11.5), false, false);
  phone_ = labelledField(*form, "入住人手机号 *", "");
  phone_->set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  phone_->signal_changed().connect([this] { state_->guestPhone = phone_->get_text(); });
  form->pack_start(*small("预计到店时间(选填)", 12, KvRole::secondary, 500), false, false);
  auto* arrival = make<Gtk::ComboBoxText>();
  for (const char* a : kArrivals) arrival->append(a, *a ? a : "不填");
  arrival->set_active(0);
  arrival->signal_changed().connect([this, arrival] {
    const Glib::ustring id = arrival->get_active_id();
    state_->arrivalNote = id;
  });
  form->pack_start(*arrival, false, false);
  col->pack_start(*make<KvCard>(*form), false, false);

  prices_ = column(6);
  col->pack_start(*make<KvCard>(*prices_), false, false);

  auto* note = row(8);
  note->pack_start(*make<KvIcon>("info", 18, KvRole::accent), false, false);
  note->pack_start(*small(q.cancelPolicyText, 12.5, KvRole::ink), true, true);
  padded(*note, 14, 12);
  auto* tint = make<Gtk::Box>();
  tint->pack_start(*note, true, true);
  tint->get_style_context()->add_class("stay-policy-note");
  kv_style::setLocalCss(*tint, "background-color: " + kv_style::paletteOf(*this).accent.withAlpha(0.05).css() +
                                   "; border-radius: 12px;");
  col->pack_start(*tint, false, false);

  // Created without a label because redraw() writes it together with the total and the submitting
  // state.
  submit_ = kvButton("", "filled", [this] { submit(); });
  submit_->get_style_context()->add_class("stay-submit");
  col->pack_start(*submit_, false, false);
  auto* foot = small("支付后商家确认才算预订成功,未确认前可随时全额取消", 11.5);
  foot->set_xalign(0.5);
  foot->set_justify(Gtk::JUSTIFY_CENTER);
  col->pack_start(*foot, false, false);

  static_cast<Gtk::Box&>(body()).pack_start(*scroller(*col), true, true);
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const StaySnack& s) { ctx_.snack(s.text, s.ms); });
  // Must come after the widgets above are created, since redraw() dereferences the count, step
  // button, price and submit pointers, which start as null.
  redraw();
  body().show_all();
}

// Lets a submit that is still waiting see that the page is gone, so it does not navigate from it.
StayCheckoutPage::~StayCheckoutPage() { state_->unmount(); }

void StayCheckoutPage::redraw() {
  const auto& s = *state_;
  count_->set_text(std::to_string(s.rooms()));
  // Minus works from 2 rooms up, so the button cannot take the count below 1. Plus stops at the
  // limit: with a maximum of 3 it is active at 1 and 2 and off at 3.
  minus_->set_sensitive(s.rooms() >= 2);
  plus_->set_sensitive(s.rooms() < s.maxQty());
  // The price rows are rebuilt each time because both their text and the total depend on the room
  // count.
  kvClear(*prices_);
  prices_->pack_start(*text("价格明细", brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
  for (const auto& day : s.quote().nightly) {
    std::string right = "¥" + stays_text::yuan2(day.priceCents);
    // A night row shows the price of one room and adds the factor from two rooms on, so with 2
    // rooms the row ends in " × 2". The multiplied amount appears only in the total, which comes
    // from the state.
    if (s.rooms() >= 2) right += " × " + std::to_string(s.rooms());
    prices_->pack_start(*priceRow(day.date, right, false), false, false);
  }
  prices_->pack_start(*kvDivider(), false, false);
  prices_->pack_start(*priceRow("合计", kv_widgets::yuanOf(s.totalCents()), true), false, false);
  prices_->show_all();
  submit_->set_label(s.submitting() ? "提交中…" : "提交订单并支付 " + kv_widgets::yuanOf(s.totalCents()));
  // Disabled while an order is being sent, and enabled again by the redraw that follows a failed
  // or abandoned attempt.
  submit_->set_sensitive(!s.submitting());
}

void StayCheckoutPage::submit() {
  // A lambda without captures whose coroutine frame owns copies of the context and the state, so
  // both outlast the page if it closes during payment.
  detach([](StayCheckoutPage* page, PageContext ctx, std::shared_ptr<StayCheckoutState> s) -> Task<void> {
    // Looked up before the wait, while the page certainly exists; the page pointer is not used
    // after it.
    auto* nav = navigator::of(*page);
    // The state receives payment as a callback, so it can create the order first and pay for the
    // order it got.
    auto pay = [ctx](models::StayOrder o) { return ctx.dest().checkout.payStay(ctx, std::move(o)); };
    auto done = co_await s->submit(pay);
    // Without a result the guest stays on the form with the entries intact.
    if (!done || !s->mounted() || !nav) co_return;
    // The result replaces the form instead of covering it, so going back does not lead to an order
    // form already sent.
    detach(nav->pushReplacement(make<StaySubmittedPage>(done->order, done->paid)));
  }(this, ctx_, state_));
}

// An unpaid order still exists: the page then says that the room is not booked yet and points to
// the order list for paying later.
StaySubmittedPage::StaySubmittedPage(const models::StayOrder& order, bool paid)
    : KvPageScaffold(*column(), opts(paid ? "支付成功" : "订单已提交")) {
  get_style_context()->add_class("stay-submitted");
  auto* col = column(14);
  col->set_valign(Gtk::ALIGN_CENTER);
  col->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*make<KvIcon>(paid ? "check_circle" : "schedule", 72, paid ? KvRole::green : KvRole::secondary), false,
                  false);
  auto* amount = text((paid ? "已支付 " : "待支付 ") + kv_widgets::yuanOf(order.totalCents),
                      brand::kvSans(24, {KvRole::ink, 600, {}}));
  amount->set_xalign(0.5);
  col->pack_start(*amount, false, false);
  auto* note = small(paid ? "等待商家确认,确认后会第一时间通知你\n入住凭证见「订单」页"
                          : "房间还没订上 —— 支付完成后商家才会确认。\n可在「订单」页继续支付",
                     14);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  note->set_xalign(0.5);
  col->pack_start(*note, false, false);
  auto* ok = kvButton("好的", "filled", [this] {
    // Looked up at the tap, because during construction the page has not been placed under a
    // navigator yet.
    if (auto* nav = navigator::of(*this)) nav->popUntilFirst();
  });
  ok->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*ok, false, false);
  static_cast<Gtk::Box&>(body()).pack_start(*col, true, true);
  body().show_all();
}
