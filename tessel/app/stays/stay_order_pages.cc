/*
 * Shows a guest's stay orders: a card for lists, and a detail page with progress, voucher, money
 * split, review and after-sales. StayOrderDetailPage loads through a shared StayOrderDetailState
 * and rebuilds its whole body from it in redraw(), so the builders below hold no state of their
 * own. Cancelling, claims and reviews are coroutines with one pattern: copy what is needed from
 * the page, ask the guest, check the answer and mounted(), then pass an API call to the state's
 * act(). They read the order without a check, so they may start only once it is loaded, as the
 * buttons made in content() ensure.
 */
#include "app/stays/stay_order_pages.h"

#include "runtime/navigator.h"
#include "shared/kit/kv_format.h"
#include "shared/start/channel_grid.h"

using namespace page_kit;
using namespace stays_widgets;
using kv_widgets::yuanOf;

namespace stay_order_pages {

// The chosen texts themselves are sent with the review, so rewording one changes the data and not
// just the label.
const char* const kReviewTags[8] = {"干净卫生", "位置方便", "隔音好", "性价比高", "服务热情", "设施陈旧", "隔音差", "卫生一般"};

// A negative amount means a charge by the platform. It is shown without its sign and with a
// suffix, so -1500 prints as the amount for 1500 followed by （平台收取）.
Gtk::Widget* moneyRow(const std::string& label, int64_t cents, bool bold, bool green) {
  const KvInk ink = green ? KvInk(KvRole::green) : KvInk(KvRole::ink);
  const int weight = bold ? 700 : 400;
  auto* r = row(8);
  r->pack_start(*small(label, 13.5, ink, weight), true, true);
  const std::string amount = yuanOf(cents < 0 ? -cents : cents) + (cents < 0 ? "(平台收取)" : "");
  auto* a = small(amount, 13.5, ink, weight);
  a->set_xalign(1);
  r->pack_start(*a, false, false);
  r->get_style_context()->add_class("money-row");
  return r;
}

}  // namespace stay_order_pages

using stay_order_pages::moneyRow;

// ---- the card ----

StayOrderCard::StayOrderCard(const PageContext& ctx, models::StayOrder order, std::function<void()> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), order_(std::move(order)), onChanged_(std::move(onChanged)) {
  get_style_context()->add_class("stay-order-card");
  auto* col = column(6);
  col->pack_start(*make<KvChannelBar>("stay"), false, false);
  auto* top = row(8);
  top->pack_start(text(order_.hotelName + " · " + order_.roomTypeName, brand::kvSans(15, {KvRole::ink, 600, {}}))->oneLine(),
                  true, true);
  top->pack_start(*small(_statusLine(), 12, stays_text::statusRole(order_.status), 600), false, false);
  col->pack_start(*top, false, false);
  col->pack_start(small(_stayLine(), 12.5)->lines(2), false, false);
  auto* bottom = row(10);
  bottom->pack_start(*text(yuanOf(order_.totalCents), brand::kvMoney(15)), false, false);
  auto* when = small(stays_text::bookingTime(order_.createdAt), 12);
  when->set_valign(Gtk::ALIGN_CENTER);
  bottom->pack_start(when->oneLine(), false, false);
  col->pack_start(*bottom, false, false);
  auto* card = make<KvCard>(*col, [this] {
    // Copied out and handed to the coroutine, since the card may be rebuilt or destroyed while the
    // detail page is open and onChanged_ would go with it.
    auto done = onChanged_;
    detach([](PageContext ctx, Gtk::Widget* page, std::function<void()> done) -> Task<void> {
      auto pushed = ctx.push(page);
      co_await std::move(pushed);
      // Runs after the detail page is done whether or not the order changed there, and is skipped
      // if no callback was given.
      if (done) done();
    }(ctx_, make<StayOrderDetailPage>(ctx_, order_.orderNo), done));
  });
  pack_start(*card, false, false);
  show_all();
}

// ---- the detail ----

StayOrderDetailPage::StayOrderDetailPage(const PageContext& ctx, std::string orderNo)
    : KvPageScaffold(*column(), [] {
        KvPageOpts o;
        o.appBar = backBar("订单详情");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<StayOrderDetailState>(ctx.api(), std::move(orderNo))),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("stay-order-detail");
  title_ = titleOf(*appBar_);
  // The signals are connected before start(), so the first change the load reports already reaches
  // the page.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const StaySnack& s) { ctx_.snack(s.text, s.ms); });
  // Shows the spinner right away, as no order has been loaded yet.
  redraw();
  state_->start();
}

// Marks the state as closed for the coroutines below, which may still hold it while waiting for a
// dialog or a reply.
StayOrderDetailPage::~StayOrderDetailPage() { state_->unmount(); }

// Without an order the body is either the error or a spinner. Once an order is present it is shown
// and an error is no longer looked at here, so a later failure does not wipe the page.
void StayOrderDetailPage::redraw() {
  const auto& o = state_->order();
  if (!o) {
    title_->set_text("订单详情");
    if (state_->error()) {
      auto* e = small(*state_->error(), 14);
      e->set_xalign(0.5);
      e->set_valign(Gtk::ALIGN_CENTER);
      replace(column_, e);
    } else {
      replace(column_, spinner());
    }
    return;
  }
  title_->set_text(o->statusLabel);
  replace(column_, scroller(*content(*o)));
}

Gtk::Widget* StayOrderDetailPage::timeline(const models::StayOrder& o) {
  // An ended order has no further steps to show, so one line with its status replaces the row.
  if (stays_text::terminated(o.status)) {
    auto* l = small("订单已终止:" + o.statusLabel, 15, KvRole::secondary, 700);
    return make<KvCard>(*l);
  }
  auto* r = row(4);
  // Each step pairs a label with whether it has been reached, which selects the icon and its
  // colour.
  const auto steps = stays_text::steps(o);
  for (size_t i = 0; i < steps.size(); ++i) {
    auto* step = column(4);
    step->pack_start(*make<KvIcon>(steps[i].second ? "check_circle" : "radio_button_unchecked", 18,
                                   steps[i].second ? KvRole::accent : KvRole::secondary),
                     false, false);
    auto* t = small(steps[i].first, 11, KvRole::ink);
    t->set_xalign(0.5);
    step->pack_start(*t, false, false);
    r->pack_start(*step, false, false);
    // Connectors go between steps only, so four steps get three lines.
    if (i + 1 < steps.size()) {
      auto* line = make<KvCanvas>(10, 18, [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors& p) {
        cr->set_source_rgba(p.hairline.red(), p.hairline.green(), p.hairline.blue(), p.hairline.alpha());
        cr->set_line_width(1.5);
        // Half of the canvas height of 18, which is also the icon size, so the line runs level
        // with the icon centres.
        cr->move_to(0, 9);
        cr->line_to(w, 9);
        cr->stroke();
        (void)h;
      });
      // Keeps the connector at the top beside the icon; by default it would be centred over the
      // icon and its label together.
      line->set_valign(Gtk::ALIGN_START);
      r->pack_start(*line, true, true);
    }
  }
  r->get_style_context()->add_class("stay-steps");
  return make<KvCard>(*r);
}

// Shows the split that fits the order's stage. Completed orders list commission and merchant
// income; refunded, cancelled and no-show orders list the refund; the rest get just the rule about
// commission.
Gtk::Widget* StayOrderDetailPage::moneyCard(const models::StayOrder& o) {
  auto* col = column(6);
  col->pack_start(*text("这笔钱怎么分", brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
  col->pack_start(*moneyRow("房费", o.totalCents), false, false);
  if (o.status == "completed") {
    // Negated so that moneyRow() labels it as taken by the platform.
    col->pack_start(*moneyRow("平台佣金(5%)", -o.feeCents), false, false);
    col->pack_start(*moneyRow("商家实收", o.netCents, true), false, false);
  } else if (o.refundCents > 0 || o.status == "cancelled" || o.status == "noshow") {
    // Also shown when the refund is zero, so a no-show without money back still says so plainly.
    col->pack_start(*moneyRow("退回给你", o.refundCents, false, true), false, false);
    // Left out when the merchant keeps nothing, as after a full refund.
    if (o.netCents > 0) col->pack_start(*moneyRow("商家所得(平台 0 佣金)", o.netCents), false, false);
  } else {
    col->pack_start(*small("佣金 5% 在离店后才产生;取消或未入住,平台分文不取", 12), false, false);
  }
  if (!o.refundNote.empty()) col->pack_start(*small(o.refundNote, 12), false, false);
  return make<KvCard>(*col);
}

Gtk::Widget* StayOrderDetailPage::content(const models::StayOrder& o) {
  auto* col = column(12);
  padded(*col, 16, 12);
  col->pack_start(*timeline(o), false, false);

  auto* voucher = column(5);
  voucher->pack_start(*text("入住凭证", brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
  voucher->pack_start(*small(o.hotelName + " · " + o.roomTypeName + " × " + std::to_string(o.roomsQty) + " 间", 14,
                             KvRole::ink, 500),
                      false, false);
  voucher->pack_start(*small(o.checkinDate + " 入住 → " + o.checkoutDate + " 退房(" + std::to_string(o.nights) + " 晚)",
                             13, KvRole::ink),
                      false, false);
  voucher->pack_start(*small("入住人:" + o.guestName + " " + o.guestPhone, 13, KvRole::ink), false, false);
  if (!o.arrivalNote.empty()) voucher->pack_start(*small("预计到店:" + o.arrivalNote, 13, KvRole::ink), false, false);
  auto* no = small("订单号:" + o.orderNo, 12);
  // Lets the guest select and copy the order number.
  no->set_selectable(true);
  voucher->pack_start(*no, false, false);
  if (!o.hotelAddress.empty()) {
    auto* addr = row(6);
    addr->pack_start(*small("地址:" + o.hotelAddress, 13, KvRole::ink), true, true);
    // The call button sits in the address row, so it appears only if the order has both an address
    // and a phone number.
    if (!o.hotelPhone.empty()) {
      // The number is copied because o refers to the state's order, which may be replaced while
      // the button is still there.
      auto* call = kvButton("联系酒店", "text", [this, p = o.hotelPhone] { detach(dial(ctx_, p)); });
      call->set_image_from_icon_name("call-start-symbolic");
      call->get_style_context()->add_class("stay-call-hotel");
      addr->pack_start(*call, false, false);
    }
    voucher->pack_start(*addr, false, false);
  }
  if (o.status == "rejected") voucher->pack_start(*small("商家拒单:" + o.rejectReason, 13, KvRole::red), false, false);
  col->pack_start(*make<KvCard>(*voucher), false, false);

  col->pack_start(*moneyCard(o), false, false);

  auto* terms = row(8);
  terms->pack_start(*make<KvIcon>("info", 18, KvRole::secondary), false, false);
  terms->pack_start(*small(o.cancelPolicyText, 12.5), true, true);
  col->pack_start(*make<KvCard>(*terms), false, false);

  // Only a completed stay can be reviewed, and the guest's own review takes the place of the
  // button once it exists.
  if (o.status == "completed") {
    if (const auto& r = state_->review()) {
      auto* rc = column(5);
      auto* head = row(8);
      head->pack_start(*small("我的评价", 14, KvRole::ink, 600), true, true);
      head->pack_start(*stars(r->rating, 16), false, false);
      rc->pack_start(*head, false, false);
      if (!r->comment.empty()) rc->pack_start(*small(r->comment, 14, KvRole::ink), false, false);
      if (!r->tags.empty()) {
        std::string tags;
        // The separator goes before each tag but the first, so two tags a and b read "a · b".
        for (const auto& t : r->tags) tags += (tags.empty() ? "" : " · ") + t;
        rc->pack_start(*small(tags, 12), false, false);
      }
      if (!r->reply.empty()) rc->pack_start(*small("酒店回复:" + r->reply, 12), false, false);
      auto* card = make<KvCard>(*rc);
      card->get_style_context()->add_class("stay-my-review");
      col->pack_start(*card, false, false);
    } else {
      auto* b = kvButton("评价这次入住", "outlined", [this] { detach(reviewSheet()); });
      b->set_image_from_icon_name("starred-symbolic");
      b->get_style_context()->add_class("stay-review-button");
      col->pack_start(*b, false, false);
    }
  }

  // Not tied to the order status: the card appears whenever the state holds an after-sales case.
  if (const auto& a = state_->aftersale()) {
    auto* ac = column(5);
    auto* head = row(8);
    head->pack_start(*small("售后:" + a->kindLabel(), 14, KvRole::ink, 500), true, true);
    const auto [statusText, role] = stays_text::aftersaleStatus(a->status);
    head->pack_start(*small(statusText, 14, role, 700), false, false);
    ac->pack_start(*head, false, false);
    if (a->resolvedOk()) ac->pack_start(*small(stays_text::aftersaleRefund(*a), 13, KvRole::ink), false, false);
    if (!a->merchantNote.empty()) ac->pack_start(*small("商家回应:" + a->merchantNote, 12), false, false);
    // The two-hour notice applies to an open no-room claim only; a negotiated refund has no such
    // deadline here.
    if (a->status == "pending" && a->kind == "no_room")
      ac->pack_start(*small("商家 2 小时未响应将自动按成立处理", 12), false, false);
    auto* card = make<KvCard>(*ac);
    card->get_style_context()->add_class("stay-aftersale");
    col->pack_start(*card, false, false);
  }

  col->pack_start(*kvGap(12), false, false);
  // Returns the button so that a caller can add to it, as the no-room claim does with its icon.
  auto action = [col](const std::string& label, const std::string& cls, std::function<void()> fn) {
    auto* b = kvButton(label, "outlined", std::move(fn));
    b->get_style_context()->add_class(cls);
    col->pack_start(*b, false, false);
    return b;
  };
  // The state decides on each action separately, so none, one or several of these buttons can
  // appear.
  if (state_->canCancel()) action("取消订单", "stay-cancel", [this] { detach(cancel()); });
  if (state_->canClaimNoRoom(stay_range::today()))
    action("到店无房?发起赔付", "stay-no-room", [this] { detach(aftersaleSheet("no_room")); })
        ->set_image_from_icon_name("dialog-warning-symbolic");
  if (state_->canNegotiate()) action("申请协商退款", "stay-nego", [this] { detach(aftersaleSheet("nego_refund")); });
  return col;
}

// Asks for a preview first, so the guest confirms against the actual refund and penalty. The
// state, context and order number are copied up front, and the page itself is not touched after
// the first wait.
Task<void> StayOrderDetailPage::cancel() {
  auto s = state_;
  const PageContext ctx = ctx_;
  const std::string no = s->order()->orderNo;
  models::StayCancelPreview p;
  try {
    p = co_await s->api().stayCancelPreview(no);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    // The failure is reported only while the page is open; in either case nothing has been
    // cancelled yet.
    if (s->mounted()) ctx.snack(stays_states::failureText(std::current_exception()), 4000);
    co_return;
  }
  if (!s->mounted()) co_return;
  auto* content = column(6);
  content->get_style_context()->add_class("stay-cancel-dialog");
  content->pack_start(*small(p.note, 14, KvRole::ink), false, false);
  content->pack_start(*small("预计退款:" + yuanOf(p.refundCents), 14, KvRole::green, 700), false, false);
  if (p.penaltyCents > 0)
    content->pack_start(*small("扣款:" + yuanOf(p.penaltyCents) + "(归商家,平台分文不取)", 13, KvRole::ink), false,
                        false);
  const auto answer = co_await ctx.ask("确认取消?", *content, "再想想", "确认取消");
  // The dialog may be dismissed, declined or outlive the page, and each of these stops before the
  // order is cancelled.
  if (!answer || !*answer || !s->mounted()) co_return;
  // The order number is a by-value parameter, so the coroutine has its own copy however long act()
  // takes to finish it.
  auto call = [](ApiClient* api, std::string no) -> Task<void> { co_await api->cancelStayOrder(no); };
  co_await s->act(call(&s->api(), no));
}

// Serves both kinds of claim: kind selects the texts here and is sent unchanged to the server. An
// empty note is accepted.
Task<void> StayOrderDetailPage::aftersaleSheet(std::string kind) {
  auto s = state_;
  const PageContext ctx = ctx_;
  const std::string no = s->order()->orderNo;
  const bool noRoom = kind == "no_room";
  auto note = std::make_shared<std::string>();
  auto* content = column(8);
  content->get_style_context()->add_class("stay-aftersale-dialog");
  content->pack_start(*small(noRoom ? "商家确认后却没有房间?发起后商家需在 2 小时内处理,成立即全额退款,商家另赔首晚 30% 违约金(平台分文不取)。"
                                    : "该房型不可退,但你可以说明情况请商家通融;商家同意多少退多少,平台只留证不强制。",
                             13.5, KvRole::ink),
                       false, false);
  auto* view = make<Gtk::TextView>();
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->set_size_request(-1, 48);
  auto* counter = small("0/300", 11);
  counter->set_xalign(1);
  auto buffer = view->get_buffer();
  buffer->signal_changed().connect([buffer, note, counter] {
    // Glib::ustring counts and cuts by characters, not bytes, so the limit is the same for Chinese
    // text and no character is split.
    Glib::ustring t = buffer->get_text();
    if (t.size() > 300) {
      // Setting the text emits the changed signal again, and that nested call stores the note and
      // updates the counter. Pasting up to 305 characters leaves 300; the return keeps the long
      // text from being stored afterwards.
      buffer->set_text(t.substr(0, 300));
      return;
    }
    *note = t;
    counter->set_text(std::to_string(t.size()) + "/300");
  });
  auto* frame = make<Gtk::Frame>();
  frame->add(*view);
  content->pack_start(*small("说明情况", 12), false, false);
  content->pack_start(*frame, false, false);
  content->pack_start(*counter, false, false);
  const auto answer = co_await ctx.ask(noRoom ? "到店无房" : "申请协商退款", *content, "取消", "提交");
  if (!answer || !*answer || !s->mounted()) co_return;
  auto call = [](ApiClient* api, std::string no, std::string kind, std::string note) -> Task<void> {
    co_await api->createStayAftersale(no, kind, note);
  };
  // The note is trimmed only when sent, so the counter may include spaces that do not reach the
  // server.
  co_await s->act(call(&s->api(), no, kind, stays_text::trim(*note)), "已提交,等待商家处理");
}

namespace {

// Answers of the review sheet, shared by its handlers and the waiting coroutine so that they
// outlive the widgets. The defaults count as answers: submitting at once sends five stars, no
// tags, no comment and the guest's name not hidden.
struct StayReviewForm {
  int64_t rating = 5;
  std::vector<std::string> tags;
  std::string comment;
  bool anonymous = false;
};

}  // namespace

// The sheet only fills the form and reports whether it was submitted; the request is sent from
// here after the sheet has closed.
Task<void> StayOrderDetailPage::reviewSheet() {
  auto s = state_;
  Gtk::Widget* context = this;
  const std::string no = s->order()->orderNo;
  auto form = std::make_shared<StayReviewForm>();
  Returns<bool> result;
  auto build = [form, result]() -> Gtk::Widget* {
    auto* col = column(12);
    col->get_style_context()->add_class("stay-review-sheet");
    padded(*col, 20, 18);
    col->pack_start(*text("这次住得怎么样?", brand::kvSans(17, {KvRole::ink, 600, {}})), false, false);
    auto* starRow = row(2);
    // Created empty because of a circular need: each star's handler calls the painter, and the
    // painter needs the complete list of stars. It is filled in after the loop, before a star can
    // be tapped.
    auto paintStars = std::make_shared<std::function<void()>>();
    std::vector<KvIconButton*> starButtons;
    for (int n = 1; n <= 5; ++n) {
      KvIconButtonOpts o;
      o.tooltip = "评分";
      o.color = KvRole::amber;
      o.size = 30;
      auto* b = make<KvIconButton>("star", [form, n, paintStars] {
        form->rating = n;
        (*paintStars)();
      }, o);
      b->get_style_context()->add_class("review-star");
      starButtons.push_back(b);
      starRow->pack_start(*b, false, false);
    }
    *paintStars = [form, starButtons] {
      // Star i stands for i + 1 points, so a rating of 3 fills stars 0 to 2 and leaves 3 and 4 as
      // outlines.
      for (size_t i = 0; i < starButtons.size(); ++i)
        starButtons[i]->icon().setIcon(int64_t(i + 1) <= form->rating ? "star" : "star_border");
    };
    (*paintStars)();
    col->pack_start(*starRow, false, false);
    auto* tags = make<Gtk::FlowBox>();
    tags->set_selection_mode(Gtk::SELECTION_NONE);
    tags->set_column_spacing(8);
    tags->set_row_spacing(4);
    for (const char* tag : stay_order_pages::kReviewTags) {
      KvChipOpts o;
      auto* chip = make<KvChip>(tag, o);
      chip->get_style_context()->add_class("review-tag");
      chip->setOnTap([form, chip, t = std::string(tag)] {
        auto it = std::find(form->tags.begin(), form->tags.end(), t);
        if (it == form->tags.end())
          form->tags.push_back(t);
        else
          form->tags.erase(it);
        chip->setSelected(it == form->tags.end());
      });
      tags->add(*chip);
    }
    col->pack_start(*tags, false, false);
    auto* view = make<Gtk::TextView>();
    view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view->set_size_request(-1, 64);
    view->get_style_context()->add_class("review-comment");
    auto buffer = view->get_buffer();
    buffer->signal_changed().connect([buffer, form] {
      Glib::ustring t = buffer->get_text();
      if (t.size() > 500) {
        // The same cut as in the claim dialog, with a limit of 500: the nested signal stores the
        // shortened text, and this call returns without storing the long one.
        buffer->set_text(t.substr(0, 500));
        return;
      }
      form->comment = t;
    });
    col->pack_start(*small("说说你的入住体验(选填)", 12), false, false);
    auto* frame = make<Gtk::Frame>();
    frame->add(*view);
    col->pack_start(*frame, false, false);
    auto* anon = row(8);
    auto* anonText = column(2);
    anonText->pack_start(*small("匿名评价", 14, KvRole::ink), false, false);
    anonText->pack_start(*small("显示为「匿名住客」,酒店无法反查", 12), false, false);
    anon->pack_start(*anonText, true, true);
    // Starts off to match the form's default. The handler is set afterwards because it needs the
    // switch pointer to show the flipped value.
    auto* sw = make<KvSwitch>(false, nullptr);
    sw->setOnTap([form, sw] {
      form->anonymous = !form->anonymous;
      sw->setValue(form->anonymous);
    });
    sw->get_style_context()->add_class("review-anonymous");
    anon->pack_start(*sw, false, false);
    col->pack_start(*anon, false, false);
    auto* submit = kvButton("提交评价", "filled", [result] { result.close(true); });
    submit->get_style_context()->add_class("review-submit");
    col->pack_start(*submit, false, false);
    col->show_all();
    // As tall as its content, scrolling when the window is shorter.
    auto* sheetView = scroller(*col);
    sheetView->set_propagate_natural_height(true);
    // Content 500 high gets a sheet of 500, while content 900 high is held at 680 and scrolls.
    sheetView->set_max_content_height(680);
    sheetView->show_all();
    return sheetView;
  };
  const std::function<Gtk::Widget*()> builder = build;
  auto shown = responsive::kvShowSheet<bool>(*context, result, builder);
  const std::optional<bool> ok = co_await std::move(shown);
  // Closing the sheet by other means than the submit button discards the form.
  if (!ok || !*ok || !s->mounted()) co_return;
  // Takes the form by shared pointer, so the rating, tags and comment stay alive until the request
  // has finished.
  auto call = [](ApiClient* api, std::string no, std::shared_ptr<StayReviewForm> f) -> Task<void> {
    co_await api->createStayReview(no, f->rating, stays_text::trim(f->comment), f->tags, f->anonymous);
  };
  co_await s->act(call(&s->api(), no, form), "评价成功,感谢反馈");
}
