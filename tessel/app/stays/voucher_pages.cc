/*
 * Shows the vouchers on sale and the ones the user holds, and runs the flows that start from their
 * cards. Both views follow the same cycle: a shared state object loads data and emits changed,
 * redraw_ schedules a rebuild, and redraw() replaces the content with a spinner, a message or a
 * list built from scratch. Tapping a deal runs buy(): sign-in, sheet, purchase, payment, reload.
 * Tapping a ticket runs showTicket(), whose dialog can start navigation or end in a refund. Both
 * flows copy the state and context before suspending, because the widget can be destroyed while
 * they wait.
 */
#include "app/stays/voucher_pages.h"

#include "app/destinations.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "runtime/url_launcher.h"
#include "runtime/weak_guard.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/motion.h"
#include "shared/maps/nav_launcher.h"
#include "shared/start/analytics.h"
#if __has_include("shared/start/qr_code.h")
#include "shared/start/qr_code.h"
// Without the QR header this stays undefined and qrOf draws a plain white square.
#define STAYS_HAVE_QR 1
#endif

using namespace page_kit;
using namespace stays_widgets;
using kv_widgets::yuanOf;

namespace {

KvLabel* struck(const std::string& s, double size) {
  auto* l = small(s, size);
  auto attrs = l->get_attributes();
  // A Pango attribute made without a range covers the whole text, so the full price is struck
  // through.
  auto strike = Pango::Attribute::create_attr_strikethrough(true);
  attrs.insert(strike);
  l->set_attributes(attrs);
  return l;
}

// The ticket's code as a QR code on white, 180 px with an 8 px margin.
Gtk::Widget* qrOf(const std::string& code) {
  // 196 is the 180 px code plus 8 px on both sides. The code is captured by value because painting
  // happens after this function has returned, and the matrix is encoded again at each paint. The
  // white ground is fixed and does not follow the theme colours.
  auto* canvas = make<KvCanvas>(196, 196, [code](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors&) {
    cr->set_source_rgb(1, 1, 1);
    cr->rectangle(0, 0, w, h);
    cr->fill();
#ifdef STAYS_HAVE_QR
    const qr_code::Matrix m = qr_code::encode(code);
    if (!m.empty()) qr_code::paint(cr->cobj(), m, 8, 8, 180);
#endif
  });
  canvas->set_halign(Gtk::ALIGN_CENTER);
  canvas->get_style_context()->add_class("ticket-qr");
  return canvas;
}

// The ticket dialog's body: the navigation started from it asks whether it is still shown.
class TicketBody : public Gtk::Box {
 public:
  TicketBody() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {}
  WeakGuard guard() const { return life_.guard(); }

 private:
  // Dies with the widget, so a guard taken from it tells a suspended coroutine whether the widget
  // still exists.
  LifeToken life_;
};

// geo: first; where nothing opens it, the web route planners over the dialog, while it
// is still open (`open`) and its body still exists (`body`).
Task<void> navigateToShop(Gtk::Widget& context, WeakGuard body, WeakGuard open, models::VoucherTicket t) {
  const auto url = stays_text::geoUrl(t);
  if (!url) co_return;
  bool opened = false;
  try {
    opened = co_await url_launcher::canLaunch(*url);
    if (opened) co_await url_launcher::launch(*url);
  } catch (...) {
    // C++ allows no co_await in a handler, so the failure is just recorded here and the web
    // fallback runs after the try block. A launch that throws therefore counts as not opened.
    opened = false;
  }
  // The awaits above may outlast the dialog; context must not be touched once either guard is
  // dead.
  if (!opened && (!body || !open)) co_return;
  if (!opened) {
    // The ticket is a by-value parameter kept in the coroutine frame, so this reference into it
    // holds across the await.
    const std::string& place = t.merchantAddress.empty() ? t.merchantName : t.merchantAddress;
    co_await nav_launcher::navigateTo(context, place, *t.merchantLat, *t.merchantLng);
  }
}

}  // namespace

// ---- the deal list ----

VoucherListView::VoucherListView(const PageContext& ctx)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), state_(std::make_shared<VoucherListState>(ctx.api())) {
  get_style_context()->add_class("voucher-list");
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  // Loading starts after changed is connected and the first redraw has run, so no result is missed
  // and the view has content meanwhile.
  detach(state_->load());
}

// A suspended buy() can keep the state alive after the view is gone; unmounting is how it learns
// of that, through mounted().
VoucherListView::~VoucherListView() { state_->unmount(); }

void VoucherListView::redraw() {
  const auto& s = *state_;
  // The error is tested first, so while it is set it hides deals that may also be present.
  if (s.error()) {
    replace(*this, failure(*s.error(), [st = state_] { detach(st->load()); }));
    return;
  }
  if (!s.deals()) {
    replace(*this, spinner());
    return;
  }
  auto* list = column(10);
  list->set_valign(Gtk::ALIGN_START);
  padded(*list, 16, 10);
  list->pack_start(*small("未使用随时全额退 · 过期前有提醒", 12), false, false);
  if (s.deals()->empty()) {
    auto* none = small("商家们还没上团购,快去点外卖吧", 14);
    none->set_xalign(0.5);
    none->set_margin_top(40);
    list->pack_start(*none, false, false);
  }
  int i = 0;
  for (const auto& d : *s.deals()) list->pack_start(*make<FadeSlideIn>(i, *dealCard(d, i)), false, false), ++i;
  // The refresh closure holds the state weakly: once the state is gone a pull finishes at once,
  // and while a load runs st keeps it alive.
  std::weak_ptr<VoucherListState> weak = state_;
  replace(*this, refreshableList(
                     [weak]() -> Task<void> {
                       if (auto st = weak.lock()) co_await st->load();
                     },
                     *list));
}

Gtk::Widget* VoucherListView::dealCard(const models::VoucherDeal& d, int) {
  auto* r = row(12);
  if (d.merchantLogo.empty()) {
    auto* block = make<Gtk::Box>();
    block->set_size_request(72, 72);
    block->get_style_context()->add_class("kv-bg-raised");
    block->pack_start(*make<KvIcon>("confirmation_number", 28, KvRole::secondary), true, true);
    r->pack_start(*block, false, false);
  } else {
    KvImageOpts o;
    o.icon = "confirmation_number";
    r->pack_start(*make<KvImage>(ctx_.api().resolveUrl(d.merchantLogo), d.merchantName, 72, o), false, false);
  }
  auto* info = column(4);
  info->pack_start(*small(d.merchantName, 12), false, false);
  info->pack_start(*text(d.title, brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
  auto* prices = row(8);
  prices->pack_start(*text("¥" + stays_text::yuan2(d.sellPriceCents), brand::kvMoney(17, {KvRole::accent, 700, {}})), false,
                     false);
  auto* face = struck("¥" + stays_text::yuan2(d.faceValueCents), 12);
  face->set_valign(Gtk::ALIGN_END);
  prices->pack_start(*face, false, false);
  if (auto badge = stays_text::discountBadge(d.sellPriceCents, d.faceValueCents)) {
    auto* b = small(*badge, 11, KvRole::amber, 600);
    b->get_style_context()->add_class("deal-badge");
    kv_style::setLocalCss(*b, "background-color: " + kv_style::paletteOf(*this).amber.withAlpha(0.15).css() +
                                  "; border-radius: 4px; padding: 1px 5px;");
    b->set_valign(Gtk::ALIGN_CENTER);
    prices->pack_start(*b, false, false);
  }
  auto* sold = small("已售 " + std::to_string(d.soldCount), 12);
  // The label fills the rest of the row and right-aligns its text, which pushes the count to the
  // card's edge.
  sold->set_xalign(1);
  prices->pack_start(*sold, true, true);
  info->pack_start(*prices, false, false);
  r->pack_start(*info, true, true);
  // The deal is copied because a reload may replace the list that d refers into.
  auto* c = make<KvCard>(*r, [this, d] { detach(buy(d)); });
  c->get_style_context()->add_class("deal-card");
  return c;
}

Task<void> VoucherListView::buy(models::VoucherDeal deal) {
  // Taken before the first await, since this may be gone after it. context is a bare pointer and
  // is used again only once mounted() has been checked.
  auto s = state_;
  Gtk::Widget* context = this;
  const PageContext ctx = ctx_;
  auto signIn = ctx.dest().account.ensureSignedIn(ctx);
  const bool in = co_await std::move(signIn);
  if (!in || !s->mounted()) co_return;
  // The buy button closes this with true. Sharing leaves it open, so the sheet stays up after the
  // text is copied.
  Returns<bool> result;
  // Captures copies and not this, so the sheet's widgets and handlers do not depend on the page's
  // members.
  auto build = [result, deal, ctx]() -> Gtk::Widget* {
    auto* col = column(10);
    col->get_style_context()->add_class("deal-sheet");
    padded(*col, 20, 18);
    col->pack_start(*small(deal.merchantName, 12), false, false);
    col->pack_start(*text(deal.title, brand::kvSans(20, {KvRole::ink, 600, {}})), false, false);
    auto* price = row(10);
    price->pack_start(*text(yuanOf(deal.sellPriceCents), brand::kvMoney(24, {KvRole::accent, 700, {}})), false, false);
    auto* face = struck("门店价 " + yuanOf(deal.faceValueCents), 13);
    face->set_valign(Gtk::ALIGN_END);
    price->pack_start(*face, false, false);
    col->pack_start(*price, false, false);
    if (!deal.description.empty()) col->pack_start(*small(deal.description, 14, KvRole::ink), false, false);
    col->pack_start(*small("购买后 " + std::to_string(deal.validDays) + " 天内有效 · 未使用随时全额退 · 每人限购 " +
                               std::to_string(deal.perUserLimit) + " 张",
                           12),
                    false, false);
    auto* actions = row(10);
    auto* share = kvButton("分享", "outlined", [deal, ctx] {
      Analytics::track("share", {{"kind", "voucher"}, {"id", deal.id}});
      clipboard::setText(stays_text::shareText(deal, api_config::webOrigin()));
      ctx.snack("已复制", 4000);
    });
    share->set_image_from_icon_name("emblem-shared-symbolic");
    share->get_style_context()->add_class("deal-share");
    actions->pack_start(*share, false, false);
    auto* grab = kvButton("立即抢购 " + yuanOf(deal.sellPriceCents), "filled", [result] { result.close(true); });
    grab->get_style_context()->add_class("deal-buy");
    actions->pack_start(*grab, true, true);
    col->pack_start(*actions, false, false);
    col->show_all();
    return col;
  };
  const std::function<Gtk::Widget*()> builder = build;
  auto shown = responsive::kvShowSheet<bool>(*context, result, builder);
  const std::optional<bool> ok = co_await std::move(shown);
  // A sheet dismissed without an answer counts as a refusal, and no purchase is made.
  if (!ok || !*ok || !s->mounted()) co_return;
  std::optional<models::VoucherTicket> paid;
  try {
    // The user's purchase: on the run's client, so closing the page never cuts it off;
    // only what follows its reply needs the page.
    ApiClient& root = ctx.api();
    models::VoucherTicket ticket = co_await root.purchaseVoucher(deal.id);
    if (!s->mounted()) co_return;
    auto pay = ctx.dest().checkout.payVoucher(ctx, ticket);
    paid = co_await std::move(pay);
    if (!s->mounted()) co_return;
  } catch (const Cancelled&) {
    // Cancellation ends the flow silently; other failures are reported if the page is still there.
    co_return;
  } catch (...) {
    if (s->mounted()) ctx.snack(stays_states::failureText(std::current_exception()), 4000);
    co_return;
  }
  if (paid)
    ctx.snack("抢购成功!券已放入「我的-我的券包」", 4000, "去查看", [ctx] { detach(ctx.push(make<MyVouchersPage>(ctx))); });
  // Runs whether or not a payment came back, because the purchase request has already succeeded by
  // now and the deals may have changed.
  co_await s->load();
}

// The options come from a lambda called on the spot, since the base class needs them before the
// constructor body runs. The cast of body() relies on the column passed here being that body.
DealsPage::DealsPage(const PageContext& ctx) : KvPageScaffold(*column(), [] {
  KvPageOpts o;
  o.appBar = channelBar("超值团购", "voucher");
  return o;
}()) {
  get_style_context()->add_class("deals-page");
  list_ = make<VoucherListView>(ctx);
  static_cast<Gtk::Box&>(body()).pack_start(*list_, true, true);
  body().show_all();
}

// ---- my tickets ----

MyVouchersPage::MyVouchersPage(const PageContext& ctx)
    : KvPageScaffold(*column(), [] {
        KvPageOpts o;
        o.appBar = backBar("我的券包");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<MyVouchersState>(ctx.api())),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("my-vouchers");
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const StaySnack& s) { ctx_.snack(s.text, s.ms); });
  redraw();
  detach(state_->load());
}

MyVouchersPage::~MyVouchersPage() { state_->unmount(); }

void MyVouchersPage::redraw() {
  const auto& tickets = state_->tickets();
  // No tickets value means there is nothing to show yet, so the spinner stays; an empty list means
  // the user has none.
  if (!tickets) {
    replace(column_, spinner());
    return;
  }
  std::weak_ptr<MyVouchersState> weak = state_;
  auto refresh = [weak]() -> Task<void> {
    if (auto st = weak.lock()) co_await st->load();
  };
  if (tickets->empty()) {
    auto* none = small("还没有券,去「团购」逛逛", 14);
    none->set_xalign(0.5);
    none->set_valign(Gtk::ALIGN_CENTER);
    replace(column_, make<KvRefreshableEmpty>(refresh, *none));
    return;
  }
  auto* list = column(8);
  list->set_valign(Gtk::ALIGN_START);
  padded(*list, 16, 10);
  for (const auto& t : *tickets) {
    auto* r = row(12);
    r->pack_start(*make<KvIcon>("confirmation_number", 26, t.usable() ? KvRole::accent : KvRole::secondary), false, false);
    auto* info = column(2);
    info->pack_start(*text(t.title, brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
    info->pack_start(*small(t.merchantName + " · " + yuanOf(t.sellPriceCents) + " 购", 12), false, false);
    r->pack_start(*info, true, true);
    KvChipOpts dense;
    dense.dense = true;
    auto* chip = make<KvChip>(t.statusLabel(), dense);
    chip->set_valign(Gtk::ALIGN_CENTER);
    r->pack_start(*chip, false, false);
    // The card lives until the next redraw, which can come after a reload has replaced the
    // tickets, so it holds its own copy.
    auto* c = make<KvCard>(*r, [this, t] { detach(showTicket(t)); });
    c->get_style_context()->add_class("ticket-card");
    list->pack_start(*c, false, false);
  }
  replace(column_, refreshableList(refresh, *list));
}

// Builds the dialog from a copy of the ticket and waits for its answer. A usable ticket gets the
// QR code, the copyable code and the refund button; others get their status and the closing
// button.
Task<void> MyVouchersPage::showTicket(models::VoucherTicket t) {
  const PageContext ctx = ctx_;
  auto s = state_;
  Returns<bool> result;  // true: refund
  LifeToken open;          // its guards die when the dialog closes
  auto* content = make<TicketBody>();
  content->get_style_context()->add_class("ticket-dialog");
  // Appends to the body, so the order of these calls is the order on screen.
  auto centred = [content](KvLabel* l) {
    l->set_xalign(0.5);
    l->set_justify(Gtk::JUSTIFY_CENTER);
    content->pack_start(*l, false, false);
  };
  centred(small(t.merchantName, 13));
  if (!t.merchantAddress.empty()) centred(small(t.merchantAddress, 12, KvRole::secondary));
  if (t.usable()) {
    centred(small("到店请商家扫码,或出示数字券码", 13, KvRole::ink));
    content->pack_start(*qrOf(t.code), false, false);
    auto* codeLabel = make<KvLabel>(t.prettyCode(), brand::kvSans(24, {KvRole::ink, 700, {}}));
    TextStyle st = codeLabel->style();
    st.letterSpacing = 3;
    codeLabel->setStyle(st);
    // Copies the raw code, while the label shows the prettyCode() form.
    auto* code = make<KvTap>([code = t.code, ctx] {
      clipboard::setText(code);
      ctx.snack("券码已复制", 4000);
    });
    code->add(*codeLabel);
    code->get_style_context()->add_class("ticket-code");
    code->set_halign(Gtk::ALIGN_CENTER);
    content->pack_start(*code, false, false);
  } else {
    centred(small(t.statusLabel(), 16, KvRole::ink, 500));
  }
  std::vector<Gtk::Widget*> actions;
  // Tests whether the coordinates are present, not their value, so 0 still counts. navigateToShop
  // dereferences both and relies on this check.
  if (t.usable() && t.merchantLat && t.merchantLng) {
    auto* go = kvButton("到店导航", "text", [content, t, shown = open.guard()] {
      // The body's guard is taken at the tap, when the widget exists, while shown was taken when
      // the dialog was built.
      detach(navigateToShop(*content, content->guard(), shown, t));
    });
    go->set_image_from_icon_name("mark-location-symbolic");
    go->get_style_context()->add_class("ticket-navigate");
    actions.push_back(go);
  }
  if (t.usable()) {
    auto* refund = make<Gtk::Button>();
    refund->get_style_context()->add_class("kv-text");
    refund->add(*small("申请退款", 14, KvRole::red, 500));
    refund->signal_clicked().connect([result] { result.close(true); });
    refund->get_style_context()->add_class("ticket-refund");
    actions.push_back(refund);
  }
  actions.push_back(kvButton("好的", "filled", [result] { result.close(false); }));
  auto* title = make<KvLabel>(t.title, brand::kvSans(18, {KvRole::ink, 600, {}}));
  title->set_xalign(0.5);
  auto* dialog = make<KvDialog>(title, *content, actions);
  dialog->show_all();
  const overlay::DialogOptions o;
  auto shown = ctx.overlay().showDialog(dialog, result, o);
  const std::optional<bool> refund = co_await std::move(shown);
  // open lives in this coroutine's frame, which lasts through the refund below. Renewing it here
  // cuts off a navigation still waiting for its fallback as soon as the dialog closes.
  open.renew();
  // A dismissed dialog gives no value and 好的 gives false; neither asks for a refund.
  if (refund && *refund && s->mounted()) co_await s->refund(t.purchaseNo);
}
