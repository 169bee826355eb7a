/*
 * Builds the cancel, refund and after-sale controls of an order and runs the flows behind them. A
 * tap detaches a coroutine that owns its context and a share of the page's state, so it can
 * outlast the widget that started it. Sheets and dialogs answer through a Returns handle, where no
 * value means dismissed. After an await, a flow tests mounted() before it touches the page again.
 * Failed calls become messages, and flows that change the order on the server end by refreshing
 * the state, while a new after-sale case is stored in the state directly.
 */
#include "app/orders/order_aftersale.h"

#include "app/destinations.h"
#include "app/orders/aftersale_rules.h"
#include "app/orders/order_layout.h"
#include "app/orders/order_ui.h"
#include "runtime/overlay.h"
#include "runtime/text.h"
#include "runtime/weak_guard.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/service/evidence_photo.h"
#include "shared/start/appeal_prompt.h"

using namespace page_kit;
using order_ui::small;
using aftersale_rules::Tone;
using Json = nlohmann::ordered_json;

namespace order_aftersale {

namespace {

// Tone::primary leaves the switch and gets the accent ink, as would a value the switch does not
// name.
KvInk inkOf(Tone t) {
  switch (t) {
    case Tone::green: return KvRole::green;
    case Tone::amber: return KvRole::amber;
    case Tone::red: return KvRole::red;
    case Tone::primary: break;
  }
  return KvRole::accent;
}

// A full-width button with an icon in front of its label.
Gtk::Button* iconButton(const std::string& icon, const std::string& label, const std::string& kind,
                        std::function<void()> onTap) {
  auto* b = kvButton(label, kind, std::move(onTap));
  auto* r = row(6);
  r->set_halign(Gtk::ALIGN_CENTER);
  r->pack_start(*make<KvIcon>(icon, 18, kind == "filled" ? KvInk(KvRole::onPrimary) : KvInk(KvRole::accent)), false, false);
  auto* text = small(label, 14, kind == "filled" ? KvInk(KvRole::onPrimary) : KvInk(KvRole::accent), 600);
  r->pack_start(*text, false, false);
  // A GTK button holds a single child, so the label made by kvButton has to go before the row with
  // icon and text can be added.
  if (b->get_child()) b->remove();
  b->add(*r);
  b->show_all();
  b->set_hexpand(true);
  return b;
}

Gtk::Box* sheetColumn() {
  auto* col = column(10);
  col->set_margin_start(20);
  col->set_margin_end(20);
  col->set_margin_top(16);
  col->set_margin_bottom(16);
  return col;
}

// The message of a failed call, "" when it succeeded.
template <class T>
Task<std::string> errorOf(Task<T> call) {
  // The result of the call is dropped and just success or failure remains; needed() is the variant
  // that keeps the reply. Exceptions end here, so callers test a string instead of catching.
  std::string error;
  try {
    co_await call;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  co_return error;
}

// Runs a call of a flow: false, its failure shown, when it failed; false when the page
// has closed meanwhile.
template <class T>
Task<bool> attempt(PageContext ctx, const State& s, Task<T> call) {
  // The state is taken by reference and read again after the await, so the caller must keep its
  // State until this task finishes. cancelOrder and refundOrSupport do so by awaiting it while
  // holding their own copy.
  Task<std::string> run = errorOf(std::move(call));
  const std::string error = co_await run;
  // Tested before the error is shown: once the page has closed, a failure is dropped without a
  // message, and the caller gets the same false as for a failed call.
  if (!s->mounted()) co_return false;
  if (!error.empty()) ctx.snack(error, 4000);
  co_return error.empty();
}

// The reply a flow needs before it goes on; none when the call failed (shown) or the
// page has closed.
Task<std::optional<Json>> needed(PageContext ctx, State s, Task<Json> call) {
  // Stays empty when the call throws. An empty reply below therefore means that error has been
  // filled, and no separate success flag is needed.
  std::optional<Json> reply;
  std::string error;
  try {
    reply = co_await call;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  if (!s->mounted()) co_return std::nullopt;
  if (!reply) ctx.snack(error, 4000);
  co_return reply;
}

void pushSupport(const PageContext& ctx, const std::string& ticket) { ctx.dest().afterSale.support(ctx, ticket); }

// ---------------------------------------------------------------- the after-sale form

// The outlined three-line field of at most 500 characters with its hint.
class ReasonField : public Gtk::Grid {
 public:
  explicit ReasonField(const std::string& hint) {
    get_style_context()->add_class("aftersale-reason");
    view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view_.set_left_margin(10);
    view_.set_right_margin(10);
    view_.set_top_margin(8);
    view_.set_bottom_margin(8);
    scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll_.set_size_request(-1, 80);
    scroll_.add(view_);
    scroll_.set_hexpand(true);
    attach(scroll_, 0, 0);
    hint_.set_text(hint);
    hint_.set_xalign(0);
    hint_.set_yalign(0);
    hint_.set_margin_start(12);
    hint_.set_margin_top(8);
    hint_.set_line_wrap(true);
    // Same grid cell as the text view, so the hint lies over the empty field like a placeholder.
    // changed() hides it as soon as there is text.
    attach(hint_, 0, 0);
    kv_style::setLocalCss(hint_, "color: alpha(currentColor, 0.5); font-size: 14px;");
    kv_style::setLocalCss(*this, "border: 1px solid alpha(currentColor, 0.35); border-radius: 10px;");
    // Covers typing, pasting and set_text alike, so the length limit and the hint follow whatever
    // way the text came in.
    view_.get_buffer()->signal_changed().connect([this] { changed(); });
  }
  std::string text() const { return view_.get_buffer()->get_text(); }
  Gtk::TextView& view() { return view_; }

 private:
  void changed() {
    const std::string t = text();
    // Length is counted in UTF-16 units, so an emoji outside the basic plane counts as two: 499
    // letters plus one such emoji make 501 and are over a limit of 500.
    if (text::utf16Length(t) > aftersale_rules::kMaxReasonChars) {
      view_.get_buffer()->set_text(text::substringUtf16(t, 0, aftersale_rules::kMaxReasonChars));
      // set_text has already emitted changed again, and the nested call has updated the hint for
      // the shortened text. That text is no longer over the limit, so the nesting ends there.
      return;
    }
    hint_.set_visible(t.empty());
  }
  Gtk::ScrolledWindow scroll_;
  Gtk::TextView view_;
  Gtk::Label hint_;
};

// The form inside the after-sale dialog: reason, photo row and the submit logic. Its coroutines
// are static and take the form as a pointer plus a WeakGuard, so after an await they must test the
// guard before using the pointer. The case itself goes into the page's state; the result handle
// just closes the dialog.
class AfterSaleForm : public Gtk::Box {
 public:
  AfterSaleForm(const PageContext& ctx, State s, Returns<bool> result)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), ctx_(ctx), state_(std::move(s)), result_(result) {
    get_style_context()->add_class("aftersale-form");
    set_size_request(360, -1);
    field_ = make<ReasonField>("说说遇到的问题(如洒漏、少送、有异物)");
    pack_start(*field_, false, false);
    pack_start(*small("上传照片(必传,最多 3 张):有图才能快速判责退款", 12), false, false);
    pack_start(photos_, false, false);
    photos_.set_spacing(8);
    redrawPhotos();
  }
  // Creates the button and remembers it in submit_, but leaves placing it to the dialog's button
  // row. submit() dereferences submit_, which is set by then because this button is what starts
  // it.
  Gtk::Widget* submitButton() {
    submit_ = kvButton("提交", "filled", [this] { detach(submit(this, life_.guard())); });
    return submit_;
  }

 private:
  // Rebuilds the whole row from urls_ and uploading_, so both must be up to date before the call.
  // With kMaxPhotos photos the add button is left out; below that it appears either ready to tap
  // or as a disabled spinner.
  void redrawPhotos() {
    kvClear(photos_);
    for (const std::string& url : urls_) {
      auto* img = make<KvImage>(evidence_photo::photoUrl(state_->client(), url), "照片", 64);
      img->get_style_context()->add_class("aftersale-photo");
      photos_.pack_start(*img, false, false);
    }
    if (urls_.size() < aftersale_rules::kMaxPhotos) {
      Gtk::Button* add = nullptr;
      if (uploading_) {
        add = kvButton("上传中…", "outlined", nullptr);
        auto* r = row(6);
        auto* ring = make<Gtk::Spinner>();
        ring->start();
        r->pack_start(*ring, false, false);
        r->pack_start(*small("上传中…", 13), false, false);
        // Swaps the plain label for the row with the spinner; the button can hold one child.
        add->remove();
        add->add(*r);
        add->set_sensitive(false);
      } else {
        // Started from idle: the upload redraws this row, and so deletes the button it was tapped on.
        add = iconButton("photo_camera", "加照片", "outlined", [this] {
          idle::once(life_.guard(), [this] { detach(addPhoto(this, life_.guard())); });
        });
        add->set_hexpand(false);
      }
      add->get_style_context()->add_class("aftersale-add-photo");
      photos_.pack_start(*add, false, false);
    }
    photos_.show_all();
  }

  void snackHere(const std::string& text) { ctx_.snack(text, 4000); }

  static Task<void> addPhoto(AfterSaleForm* self, WeakGuard alive) {
    if (self->uploading_) co_return;
    // Taken before the await, because self may be destroyed while the picker or the upload is
    // running.
    State s = self->state_;
    std::optional<std::string> url;
    std::string error;
    try {
      Task<std::optional<std::string>> up = evidence_photo::pickAndUpload(
          self->ctx_, s->api(), "after_sale", evidence_photo::kMaxWidth, evidence_photo::kQuality, [self, alive] {
            // The form can go away before the upload reports its start, so the guard is tested
            // here as well as after the await.
            if (!alive) return;
            self->uploading_ = true;
            self->redrawPhotos();
          });
      url = co_await up;
    } catch (...) {
      error = order_detail::messageOf(std::current_exception());
    }
    // The guard covers the form and mounted() the page; self is used below just when both still
    // exist.
    if (!alive || !s->mounted()) co_return;
    // Reached after success, failure and a cancelled pick. When neither a url nor an error came
    // back, the row is simply redrawn with its add button available again.
    self->uploading_ = false;
    if (url) self->urls_.push_back(*url);
    if (!error.empty()) self->snackHere("上传失败:" + error);
    self->redrawPhotos();
  }

  // A refusal, local or the server's, keeps the form open with what was typed and
  // uploaded; only a stored case closes it.
  static Task<void> submit(AfterSaleForm* self, WeakGuard alive) {
    if (self->sending_) co_return;
    State s = self->state_;
    const std::string text = self->field_->text();
    // Local check on the text and the number of uploaded photos. It runs before sending_ is set,
    // so a refused form can be corrected and submitted at once.
    if (auto refusal = aftersale_rules::afterSaleRefusal(text, self->urls_.size())) {
      self->snackHere(*refusal);
      co_return;
    }
    // Set together with the disabled button before the request starts, so a second submission
    // cannot begin while the first is waiting.
    self->sending_ = true;
    self->submit_->set_sensitive(false);
    // Copies for use after the await, when the form may already be gone: ctx can still show an
    // error and result can still be closed.
    const PageContext ctx = self->ctx_;
    Returns<bool> result = self->result_;
    std::optional<models::AfterSale> made;
    std::string error;
    try {
      Task<models::AfterSale> sent = s->api().submitAfterSale(s->orderNo(), text::trim(text), self->urls_);
      made = co_await sent;
    } catch (...) {
      error = order_detail::messageOf(std::current_exception());
    }
    if (!s->mounted()) co_return;
    // The stored case goes into the state even if the form has gone, so the page can show it.
    if (made) {
      s->_afterSale = std::move(made);
      s->changed.emit();
      // Tested after the emit, so that it also covers a form that went away while the listeners
      // ran.
      if (alive) result.close(true);
      co_return;
    }
    // The page is still open but the form is not: the failure is shown through the copied context,
    // since self must not be used any more.
    if (!alive) {
      ctx.snack(error, 4000);
      co_return;
    }
    // Unlocks the form after a failure alone. After success sending_ stays set, because the dialog
    // is closing.
    self->sending_ = false;
    self->submit_->set_sensitive(true);
    self->snackHere(error);
  }

  PageContext ctx_;
  State state_;
  Returns<bool> result_;
  ReasonField* field_ = nullptr;
  Gtk::Box photos_;
  Gtk::Button* submit_ = nullptr;
  std::vector<std::string> urls_;
  bool uploading_ = false, sending_ = false;
  // Source of the guards handed to the coroutines and the idle callback; they stop being alive
  // when the form is destroyed.
  LifeToken life_;
};

}  // namespace

// ---------------------------------------------------------------- controls

Gtk::Widget* cancelButton(const PageContext& ctx, State s, const models::Order& o) {
  // The order is read for the label while building. The handler captures the context and the state
  // by value, so it does not depend on the caller's order reference staying valid; the three
  // builders below capture the same way.
  auto* b = kvButton(order_layout::cancelLabel(o), "outlined", [ctx, s] { detach(cancelOrder(ctx, s)); });
  b->set_hexpand(true);
  b->get_style_context()->add_class("order-cancel");
  return b;
}

Gtk::Widget* cancelWithBillButton(const PageContext& ctx, State s, const models::Order&) {
  auto* b = iconButton("receipt_long", "取消订单(先看这一单的账)", "outlined", [ctx, s] { detach(cancelWithBill(ctx, s)); });
  b->get_style_context()->add_class("order-cancel-bill");
  return b;
}

Gtk::Widget* appealSplitButton(const PageContext& ctx, State s, const models::Order&) {
  auto* b = iconButton("gavel", "我认为这个判责不对,申诉", "text", [ctx, s] { detach(appealSplit(ctx, s)); });
  b->get_style_context()->add_class("order-appeal-split");
  return b;
}

Gtk::Widget* refundOrSupportButton(const PageContext& ctx, State s, const models::Order&) {
  auto* b = iconButton("support_agent", "退款 / 售后", "text", [ctx, s] { detach(refundOrSupport(ctx, s)); });
  b->get_style_context()->add_class("order-refund-support");
  return b;
}

// Fills one place on the page in two ways: without a stored case it is the button that starts the
// choice of kind, with one it is the card of that case. applyFoodSafety is passed on to the
// chooser, which calls it if that kind is picked.
Gtk::Widget* afterSaleSlot(const PageContext& ctx, State s, const models::Order& o, std::function<void()> applyFoodSafety) {
  if (!s->_afterSale) {
    auto* b = iconButton("support_agent", "遇到问题?申请售后", "text",
                         [ctx, s, applyFoodSafety] { detach(chooseAfterSaleKind(ctx, s, applyFoodSafety)); });
    b->set_hexpand(false);
    b->set_halign(Gtk::ALIGN_CENTER);
    b->get_style_context()->add_class("aftersale-entry");
    return b;
  }
  // A reference into the state, used while the card is being built. No handler keeps it.
  const models::AfterSale& c = *s->_afterSale;
  const auto look = aftersale_rules::caseLook(c);
  auto* col = column(8);
  auto* head = row(8);
  head->pack_start(*make<KvIcon>(look.icon, 20, inkOf(look.tone)), false, false);
  head->pack_start(*small(look.title, 15, KvRole::ink, 700), false, false);
  col->pack_start(*head, false, false);
  auto* mine = small("我的申请:" + c.reason, 13);
  mine->set_line_wrap(true);
  col->pack_start(*mine, false, false);
  if (!c.reply.empty()) {
    auto* reply = small("商家回复:" + c.reply, 13, KvRole::ink);
    reply->set_line_wrap(true);
    col->pack_start(*reply, false, false);
  }
  if (look.appeal) {
    // The order number is copied into the handler, because o is a reference that may be gone by
    // the time of the tap.
    auto* tap = make<KvTap>([ctx, s, no = o.orderNo] {
      if (s->mounted()) pushSupport(ctx, aftersale_rules::appealTicket(no));
    });
    tap->add(*small("如有异议,点此联系平台客服申诉 >", 13, KvRole::accent, 600));
    tap->get_style_context()->add_class("aftersale-appeal");
    col->pack_start(*tap, false, false);
  }
  auto* card = make<KvCard>(*col);
  card->get_style_context()->add_class("aftersale-case");
  return card;
}

// Returns nullptr when nothing was refunded, so callers must test the result. With a refunded
// amount but no records yet, one general note stands in; otherwise each record gives a line of
// text and a status row.
Gtk::Widget* refundProgressCard(const models::Order& o, const std::vector<models::RefundRecord>& refunds) {
  if (o.refundCents <= 0) return nullptr;
  auto* col = column(8);
  auto* head = row(6);
  head->pack_start(*make<KvIcon>("currency_yuan", 18, KvRole::green), false, false);
  head->pack_start(*small("退款 " + kv_widgets::yuanOf(o.refundCents), 15, KvRole::green, 700), false, false);
  col->pack_start(*head, false, false);
  if (refunds.empty()) col->pack_start(*small(aftersale_rules::refundNoteLine(o), 12), false, false);
  for (const auto& r : refunds) {
    auto* line = small(aftersale_rules::refundLine(r), 13, KvRole::ink);
    line->set_line_wrap(true);
    col->pack_start(*line, false, false);
    const auto st = aftersale_rules::refundStatusOf(r);
    auto* status = row(6);
    status->pack_start(*make<KvIcon>(st.icon, 16, inkOf(st.tone)), false, false);
    status->pack_start(*small(st.text, 12, inkOf(st.tone)), false, false);
    col->pack_start(*status, false, false);
  }
  auto* card = make<KvCard>(*col);
  card->get_style_context()->add_class("refund-card");
  // The palette is looked up for the card itself, so the tint waits until the card is realized.
  // The green at 0.08 is laid over the surface colour, leaving a faint tint.
  card->signal_realize().connect([card] {
    const KvColors& p = kv_style::paletteOf(*card);
    kv_style::setLocalCss(*card, "background-color: " + p.green.withAlpha(0.08).over(p.surface).css() + ";");
  });
  return card;
}

// Shows the quote and reports the decision: false from the left button, true from the right one.
// Closing the sheet in another way leaves result without a value, which cancelWithBill treats as a
// no.
Gtk::Widget* cancelBillSheet(const Json& quote, Returns<bool> result) {
  const auto bill = aftersale_rules::billOf(quote);
  auto* col = sheetColumn();
  col->get_style_context()->add_class("cancel-bill");
  col->pack_start(*small("取消这一单,账是这样的", 20, KvRole::ink, 700), false, false);
  col->pack_start(*small(bill.stage, 13), false, false);
  for (const auto& l : bill.lines) {
    auto* r = row(8);
    auto* name = small(l.name, 14, KvRole::ink, 600);
    name->set_line_wrap(true);
    r->pack_start(*name, true, true);
    // Green marks money that goes to the customer; other amounts stay in the secondary ink.
    r->pack_end(*small(l.amount, 14, l.toCustomer ? KvInk(KvRole::green) : KvInk(KvRole::secondary), 600), false, false);
    col->pack_start(*r, false, false);
    auto* why = small(l.why, 12);
    why->set_line_wrap(true);
    col->pack_start(*why, false, false);
  }
  // The food note and the divider above it appear together or not at all, so an empty note does
  // not leave two dividers in a row.
  if (!bill.foodTo.empty()) {
    col->pack_start(*kvDivider(), false, false);
    auto* food = small(bill.foodTo, 12);
    food->set_line_wrap(true);
    col->pack_start(*food, false, false);
  }
  col->pack_start(*kvDivider(), false, false);
  auto* total = row(8);
  total->pack_start(*small("你能拿回", 15, KvRole::ink, 700), true, true);
  total->pack_end(*small(bill.refund, 22, bill.refundGreen ? KvInk(KvRole::green) : KvInk(KvRole::secondary), 700), false,
                  false);
  col->pack_start(*total, false, false);
  auto* hint = small(bill.hint, 11, KvRole::tertiary);
  hint->set_line_wrap(true);
  col->pack_start(*hint, false, false);
  auto* buttons = row(10);
  buttons->set_homogeneous(true);
  auto* no = kvButton("再想想", "outlined", [result] { result.close(false); });
  auto* yes = kvButton("确认取消", "filled", [result] { result.close(true); });
  buttons->pack_start(*no, true, true);
  buttons->pack_start(*yes, true, true);
  col->pack_start(*buttons, false, false);
  col->show_all();
  // As tall as the bill, up to what the sheet allows; then it scrolls.
  auto* scroll = scroller(*col);
  scroll->set_propagate_natural_height(true);
  return scroll;
}

// ---------------------------------------------------------------- flows

Task<void> cancelOrder(PageContext ctx, State s) {
  // Copies of this handle go into the sheet and its tap handlers; closing any of them delivers the
  // chosen reason to the await below.
  Returns<std::string> pick;
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(ctx.overlay(), pick, [pick]() -> Gtk::Widget* {
    auto* col = sheetColumn();
    col->get_style_context()->add_class("cancel-reasons");
    col->pack_start(*small("选择取消原因", 17, KvRole::ink, 700), false, false);
    for (const std::string& reason : aftersale_rules::kCancelReasons) {
      auto* tap = make<KvTap>([pick, reason] { pick.close(reason); });
      auto* label = small(reason, 15, KvRole::ink);
      label->set_margin_top(6);
      label->set_margin_bottom(6);
      tap->add(*label);
      tap->get_style_context()->add_class("cancel-reason");
      col->pack_start(*tap, false, false);
    }
    col->show_all();
    return col;
  });
  const std::optional<std::string> reason = co_await sheet;
  // No reason means the sheet was dismissed, and the order is left as it is.
  if (!reason || !s->mounted()) co_return;
  Task<bool> sent = attempt(ctx, s, s->api().transition(s->orderNo(), models::OrderStatus::cancelled, *reason));
  // False covers both a failed call, whose message attempt() has already shown, and a page that
  // closed meanwhile. Neither needs more here.
  if (!co_await sent) co_return;
  ctx.snack("订单已取消,已支付金额将全额退回", 4000);
  // Detached, so this flow ends without waiting for the reload.
  detach(s->refresh());
}

// Asks for the quote first, shows it, and cancels on the figures the customer confirmed. Stage and
// refund are taken from the same quote that filled the sheet, not from a new request.
Task<void> cancelWithBill(PageContext ctx, State s) {
  Task<std::optional<Json>> asked = needed(ctx, s, s->api().cancelQuote(s->orderNo()));
  const std::optional<Json> reply = co_await asked;
  if (!reply) co_return;
  const Json quote = *reply;
  Returns<bool> answer;
  Task<std::optional<bool>> sheet =
      responsive::kvShowSheet<bool>(ctx.overlay(), answer, [quote, answer] { return cancelBillSheet(quote, answer); });
  const std::optional<bool> confirmed = co_await sheet;
  if (!confirmed.value_or(false) || !s->mounted()) co_return;
  // Empty when the quote yields no stage and amount. No cancel request is then sent, and the
  // message set below is shown in place of a server error.
  const auto split = aftersale_rules::agreedSplit(quote);
  std::string error;
  if (split) {
    // errorOf rather than attempt, because this flow must carry on after a failure: it shows the
    // message for longer and still refreshes.
    Task<std::string> sent = errorOf(s->api().cancelWithSplit(s->orderNo(), split->stage, split->refundCents));
    error = co_await sent;
  } else {
    // Nothing is agreed without a stage and an amount; the order may have moved on.
    error = "这一单的账没算清,请稍后重新查看";
  }
  if (!s->mounted()) co_return;
  if (error.empty())
    ctx.snack("订单已取消。对判责有异议可在 72 小时内申诉", 4000);
  else
    ctx.snack(error, 6000);
  // Runs after success and failure alike, unlike in cancelOrder, so that a customer whose quote
  // was refused or incomplete sees the order as it stands now.
  detach(s->refresh());
}

Task<void> appealSplit(PageContext ctx, State s) {
  const auto copy = aftersale_rules::splitAppealCopy();
  Task<std::optional<std::string>> asked = appeal_prompt::askAppealReason(ctx, copy.hint, copy.body, copy.title);
  const std::optional<std::string> reason = co_await asked;
  if (!reason || !s->mounted()) co_return;
  // Falls back to 0 when the state holds no order.
  const int64_t id = s->_order ? s->_order->id : 0;
  Task<std::string> sent = errorOf(s->api().submitAppeal(*reason, id, "cancel_split"));
  const std::string error = co_await sent;
  if (!s->mounted()) co_return;
  // Success and failure share one message, and nothing is refreshed afterwards.
  ctx.snack(error.empty() ? "申诉已提交,平台复核后通知你" : error, 4000);
}

// The server's check decides the way: an order that does not qualify goes straight to support with
// the context from that check, without a question. One that does asks for confirmation first,
// because the refund is carried out as soon as selfRefund succeeds.
Task<void> refundOrSupport(PageContext ctx, State s) {
  Task<std::optional<Json>> asked = needed(ctx, s, s->api().selfRefundCheck(s->orderNo()));
  const std::optional<Json> reply = co_await asked;
  if (!reply) co_return;
  const Json check = *reply;
  if (!aftersale_rules::selfRefundEligible(check)) {
    pushSupport(ctx, aftersale_rules::ticketContext(check));
    co_return;
  }
  auto* text = small(aftersale_rules::selfRefundQuestion(check), 14, KvRole::ink);
  text->set_line_wrap(true);
  // GTK 3 widgets start hidden, so the label is shown before the dialog takes it.
  text->show();
  Task<std::optional<bool>> dialog = ctx.ask("自助退款", *text, "再想想", "确认退款");
  const std::optional<bool> yes = co_await dialog;
  // Dismissing the dialog counts as declining, the same as its first button.
  if (!yes.value_or(false) || !s->mounted()) co_return;
  Task<bool> sent = attempt(ctx, s, s->api().selfRefund(s->orderNo()));
  if (!co_await sent) co_return;
  ctx.snack("已退款,款项原路退回", 4000);
  detach(s->refresh());
}

Task<void> chooseAfterSaleKind(PageContext ctx, State s, std::function<void()> applyFoodSafety) {
  Returns<std::string> pick;
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(ctx.overlay(), pick, [pick]() -> Gtk::Widget* {
    auto* col = sheetColumn();
    col->get_style_context()->add_class("aftersale-kinds");
    // Builds one choice. It captures by reference, which works because it is called just while the
    // sheet is being built; the tap handler outlives that and so copies pick and the key.
    auto kind = [&](const char* key, const char* icon, KvInk tone, const char* title, KvInk titleInk, int weight,
                    const char* sub) {
      auto* r = row(12);
      r->pack_start(*make<KvIcon>(icon, 24, tone), false, false);
      auto* texts = column(2);
      texts->pack_start(*small(title, 15, titleInk, weight), false, false);
      auto* subtitle = small(sub, 12);
      subtitle->set_line_wrap(true);
      texts->pack_start(*subtitle, false, false);
      r->pack_start(*texts, true, true);
      auto* tap = make<KvTap>([pick, k = std::string(key)] { pick.close(k); });
      tap->add(*r);
      // The key serves twice, as the answer and as the end of the class name: "normal" gives
      // "aftersale-kind-normal". Changing a key also means changing the comparisons after the
      // await.
      tap->get_style_context()->add_class(std::string("aftersale-kind-") + key);
      col->pack_start(*tap, false, false);
    };
    kind("normal", "support_agent", KvRole::accent, "普通售后", KvRole::ink, 600, "洒漏、少送、口味等问题,商家优先处理");
    col->pack_start(*kvDivider(), false, false);
    kind("food_safety", "report", KvRole::red, "食品安全问题", KvRole::red, 700, "异物、变质、食用后不适——不经商家,平台加急处理");
    col->show_all();
    return col;
  });
  const std::optional<std::string> chosen = co_await sheet;
  if (!chosen || !s->mounted()) co_return;
  // The normal form is awaited inside this flow, while the food-safety one is handed to the
  // callback. With an empty callback that choice ends the flow without doing anything.
  if (*chosen == "normal") {
    Task<void> apply = applyAfterSale(ctx, s);
    co_await apply;
  } else if (*chosen == "food_safety" && applyFoodSafety) {
    applyFoodSafety();
  }
}

// Puts the form into a dialog that closes through the shared result: true from a stored case,
// false from the cancel button.
Task<void> applyAfterSale(PageContext ctx, State s) {
  Returns<bool> result;
  auto* form = make<AfterSaleForm>(ctx, s, result);
  auto* title = small("申请售后", 18, KvRole::ink, 700);
  auto* cancel = kvButton("取消", "text", [result] { result.close(false); });
  auto* dialog = make<KvDialog>(title, *form, std::vector<Gtk::Widget*>{cancel, form->submitButton()});
  dialog->get_style_context()->add_class("aftersale-dialog");
  dialog->show_all();
  overlay::DialogOptions options;
  options.minWidth = 380;
  // A tap beside the form must not throw away what was typed and uploaded.
  options.barrierDismissible = false;
  Task<std::optional<bool>> shown = ctx.overlay().showDialog(dialog, result, options);
  // The answer is not needed: submit() has already stored the case in the state and announced the
  // change, and a cancelled form leaves nothing to do.
  co_await shown;
}

}  // namespace order_aftersale
