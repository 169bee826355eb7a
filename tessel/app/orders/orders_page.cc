/*
 * Draws the user's orders as a tab, or a sign-in prompt, and wraps the tab in a page with a
 * voucher button. Two redraws share the work: redraw() rebuilds the strip, chips and scroller
 * after a change of sign-in, filter, channel, keys or counts, and redrawList() refills the rows
 * when the list state changes. Each load reports its channel keys to onChannels, which also asks
 * for the counts. State changes schedule a redraw rather than run it, so a tapped chip isn't
 * destroyed inside its own handler.
 */
#include "app/orders/orders_page.h"

#include "app/destinations.h"
#include "app/orders/channel_strip.h"
#include "app/orders/order_detail_state.h"
#include "app/orders/order_layout.h"
#include "app/orders/order_ui.h"
#include "app/session.h"
#include "shared/trust/money_split.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/ui_bits.h"
#include "shared/start/channel_grid.h"
#include "shared/start/channels.h"
#include "shared/start/remote_copy.h"

using namespace page_kit;
using order_ui::small;

namespace {
// Pixels left below the viewport at which the next page is asked for, so that it can arrive before
// the end is reached.
constexpr double kLoadMoreWithin = 400;
}

OrdersTab::OrdersTab(const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel,
                     std::function<void(const OrderCounts&)> onCounts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      ctx_(ctx),
      client_(ctx.api()),
      filter_(filter),
      channel_(std::move(channel)),
      onCounts_(std::move(onCounts)),
      list_(order_list::OrderListState::create(client_)) {
  get_style_context()->add_class("orders-tab");
  list_->changed.connect([this] { redrawList_.schedule(); });
  // The pay and reorder tasks of card() share ownership of the state, so it can outlive this tab;
  // the guard drops a late report.
  list_->onChannels = [this, alive = life_.guard()](std::set<std::string> keys) {
    if (alive) onChannels(std::move(keys));
  };
  list_->onSnack = [this](const std::string& m) { ctx_.snack(m, 4000); };
  // Connected with false to run before the default key handling; pull_ is null while the sign-in
  // prompt is drawn.
  signal_key_press_event().connect([this](GdkEventKey* e) { return pull_ != nullptr && pull_->handleKey(e); }, false);
  authConn_ = session::authTick().listen([this] {
    redraw_.schedule();
    // Orders already loaded are kept; a sign-in loads the list when it has none.
    if (client_.signedIn() && list_->orders().empty()) list_->reset();
  });
  // Drawn before the first reset, so that the list box exists when the state reports its loading.
  redraw();
  if (client_.signedIn()) list_->reset();
}

OrdersTab::~OrdersTab() {
  authConn_.disconnect();
  // A pay or reorder task still waiting holds the state; once unmounted, it finds mounted() false
  // and does nothing more.
  list_->unmount();
}

// Works from the loaded keys found in channels::all(). With fewer than two of them there is no
// strip, so a chosen channel counts as none and the list shows everything. channel_ itself is
// kept: a channel chosen while its key is absent takes effect once a later load brings that key
// beside another.
std::optional<std::string> OrdersTab::effectiveChannel() const {
  std::vector<std::string> shown;
  for (const auto& c : channels::all())
    if (channelKeys_.count(c.key)) shown.push_back(c.key);
  if (shown.size() < 2 || !channel_) return std::nullopt;
  return std::find(shown.begin(), shown.end(), *channel_) != shown.end() ? channel_ : std::nullopt;
}

void OrdersTab::setFilter(OrderFilter f) {
  filter_ = f;
  redraw_.schedule();
}

// The direction comes from the table positions of the effective channels, with none at −1: going
// from position 2 to 0 slides with −1, from none to 0 with 1. Comparing effective values, not
// stored ones, leaves the direction alone when the shown channel stays the same.
void OrdersTab::setChannel(std::optional<std::string> c) {
  const auto before = effectiveChannel();
  channel_ = std::move(c);
  const auto after = effectiveChannel();
  if (before != after) slideDir_ = order_list::channelIndex(after) < order_list::channelIndex(before) ? -1 : 1;
  redraw_.schedule();
}

void OrdersTab::onChannels(std::set<std::string> keys) {
  // Asked for on every report, before the keys are compared, since counts can move while the keys
  // stay; CountsLoader limits how often a request goes out.
  countsLoader_.load(client_, life_.guard(), [this](OrderCounts c) {
    // Each reload brings the counts again; the tab is rebuilt only when they moved.
    if (counts_ == c) return;
    counts_ = std::move(c);
    if (onCounts_) onCounts_(*counts_);
    redraw_.schedule();
  });
  // An equal set ends here: a rebuild makes a new scroller, so paging within the same channels
  // would lose the scroll position.
  if (keys == channelKeys_) return;
  channelKeys_ = std::move(keys);
  redraw_.schedule();
}

void OrdersTab::redraw() {
  // The pointers cleared below lead to widgets that go with these children, and the tween is
  // stopped because its frames would write to the old slide_. A null listBox_ makes redrawList()
  // return at once and a null pull_ ignores keys, so the signed-out branch can leave both null.
  kvClear(*this);
  listBox_ = nullptr;
  rows_.forget();
  pull_ = nullptr;
  slide_ = nullptr;
  slideTween_.stop();
  // An empty outer optional means that no entrance has played in this build; an empty inner one
  // stands for the view of all channels. Clearing it makes redrawList() slide the new box in.
  enteredFor_.reset();
  if (!client_.signedIn()) {
    auto* col = column(12);
    col->set_valign(Gtk::ALIGN_CENTER);
    col->pack_start(*make<KvIcon>("receipt_long", 64, KvRole::tertiary), false, false);
    auto* t = small("登录后查看你的订单", 15, KvRole::secondary);
    t->set_xalign(0.5);
    col->pack_start(*t, false, false);
    auto* b = kvButton("登录 / 注册", "filled", [this] { detach(ctx_.dest().account.ensureSignedIn(ctx_)); });
    b->set_halign(Gtk::ALIGN_CENTER);
    col->pack_start(*b, false, false);
    pack_start(*col, true, true);
    show_all();
    return;
  }
  if (auto* s = strip()) pack_start(*s, false, false);
  pack_start(*chips(), false, false);
  listBox_ = column(10);
  listBox_->set_margin_start(12);
  listBox_->set_margin_end(12);
  listBox_->set_margin_top(8);
  listBox_->set_margin_bottom(16);
  rows_.attach(*listBox_);
  slide_ = make<KvMotionBox>(*listBox_);
  scroller_ = scroller(*slide_);
  // The refresh only restarts the list; its loading state shows the progress.
  pull_ = make<KvPullRefresh>(*scroller_, [this] {
    pull_->setRefreshing(false);
    // From idle: the reset may rebuild this tab, pull row included.
    idle::once(life_.guard(), [this] { list_->reset(); });
  });
  pack_start(*pull_, false, false);
  scroller_->get_vadjustment()->signal_value_changed().connect([this] {
    auto adj = scroller_->get_vadjustment();
    // The distance from the viewport's bottom to the end of the list: upper 2000, value 1100 and
    // page size 600 leave 300, which is under 400, so a page is asked for. Passing false marks the
    // request as a scroll, not the short-list rule.
    if (adj->get_upper() - (adj->get_value() + adj->get_page_size()) < kLoadMoreWithin) list_->loadMore(false);
  });
  pack_start(*scroller_, true, true);
  show_all();
  // Called directly rather than scheduled, so that the new box isn't left empty until the next
  // list change.
  redrawList();
}

Gtk::Widget* OrdersTab::strip() {
  std::vector<const KvChannel*> shown;
  for (const auto& c : channels::all())
    if (channelKeys_.count(c.key)) shown.push_back(&c);
  if (shown.size() < 2) return nullptr;
  // Without counts, or with a total of 0, no pill gets a badge; from a total of 1 on each pill is
  // handed its number, even a 0.
  const bool badges = counts_ && counts_->total(std::nullopt) >= 1;
  std::vector<ChannelStrip::Pill> pills;
  pills.push_back({std::nullopt, "全部", badges ? std::optional(counts_->total(std::nullopt)) : std::nullopt});
  for (const KvChannel* c : shown)
    pills.push_back({c->key, RemoteCopy::text("channel." + c->key + ".name", c->builtInTitle),
                     badges ? std::optional(counts_->_sum(c->key, 0)) : std::nullopt});
  auto* strip = make<ChannelStrip>(std::move(pills), effectiveChannel(), stripHighlight_,
                                   [this](std::optional<std::string> key) { setChannel(std::move(key)); });
  strip->onMeasured = [this](const brand::Rect& r) { stripHighlight_ = r; };
  return strip;
}

Gtk::Widget* OrdersTab::chips() {
  const auto channel = effectiveChannel();
  const bool badges = counts_ && counts_->total(std::nullopt) >= 1;
  auto* r = row(8);
  r->set_margin_start(12);
  r->set_margin_top(8);
  for (OrderFilter f : order_filter::kAll) {
    std::string text(order_filter::chipLabel(f));
    // The number belongs to the channel in effect, not to all orders. A missing or zero count
    // leaves the bare label; a count of 3 appends " · 3".
    if (badges)
      if (auto n = counts_->of(channel, f); n && *n != 0) text += " · " + std::to_string(*n);
    KvChipOpts o;
    o.selected = f == filter_;
    o.onTap = [this, f] { setFilter(f); };
    auto* chip = make<KvChip>(text, o);
    chip->get_style_context()->add_class("status-chip");
    r->pack_start(*chip, false, false);
  }
  auto* sw = make<Gtk::ScrolledWindow>();
  sw->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  sw->add(*r);
  return sw;
}

void OrdersTab::redrawList() {
  if (listBox_ == nullptr) return;
  std::vector<keyed::Parts::Part> parts;
  if (list_->error()) {
    const std::string message = list_->error()->message;
    parts.push_back({"error", message, [this, message] { return make<KvError>(message, [this] { list_->reset(); }); }, true});
    rows_.show(std::move(parts));
    return;
  }
  // Like the error branch above, this returns before the entrance, so the slide is saved for the
  // first draw that has entries or the empty text.
  if (list_->loading()) {
    parts.push_back({"loading", "", [] { return make<SkeletonList>(6); }});
    rows_.show(std::move(parts));
    return;
  }
  const auto channel = effectiveChannel();
  const auto entries = order_list::visible(list_->orders(), list_->stays(), filter_, channel, list_->noMore());
  if (entries.empty()) {
    const std::string text = order_list::emptyText(channel, filter_);
    parts.push_back({"empty", text, [text] { return make<KvEmpty>(text, BrandArt::receipt); }, true});
  }
  int position = 0;
  for (const auto& e : entries) {
    if (auto* o = std::get_if<const models::Order*>(&e)) {
      // What the card shows: the order, its unread count and the time line as of now.
      const models::Order order = **o;
      // The entry points into the state's vectors, which a reload changes, so the row's builder
      // holds the copy above. A further value drawn by card() has to enter this print, or its
      // change alone won't rebuild the row.
      keyed::Print print;
      print << order.toJson().dump() << list_->unread(order.orderNo) << brand::kvTimeAgo(order.createdAt);
      // Numbers the order cards alone: for an order, a stay and an order the positions are 0 and
      // 1.
      const int at = position++;
      // The prefixes "o" and "s" keep an order and a stay with the same number apart as two rows.
      parts.push_back({"o" + order.orderNo, print.str(), [this, order, at] { return make<FadeSlideIn>(at, *card(order)); }});
    } else {
      const models::StayOrder stay = *std::get<const models::StayOrder*>(e);
      parts.push_back({"s" + stay.orderNo, stay.toJson().dump(),
                       [this, stay] { return ctx_.dest().stays.stayOrderCard(ctx_, stay, [this] { list_->reset(); }); }});
    }
  }
  // One key with three possible contents, so the foot that applies replaces the one before. The
  // end note needs more than 10 entries: 11 show it, while 10 close with a plain gap.
  if (list_->loadingMore()) {
    parts.push_back({"foot", "more", [this] { return spinner(); }});
  } else if (list_->noMore() && entries.size() > 10) {
    parts.push_back({"foot", "end", [this] {
                       auto* end = small("没有更早的订单了", 12, KvRole::tertiary);
                       end->set_xalign(0.5);
                       return end;
                     }});
  } else {
    parts.push_back({"foot", "gap", [] { return kvGap(16); }});
  }
  rows_.show(std::move(parts));
  // A page that arrives in the same channel finds the channel already entered and doesn't replay
  // the slide.
  if (!enteredFor_ || *enteredFor_ != channel) playEntrance(channel);
  // A short list keeps loading older pages until it has enough or they end.
  if (list_->wantsShortListPage(entries.size(), channel)) idle::once(life_.guard(), [this] { list_->loadMore(true); });
}

void OrdersTab::playEntrance(const std::optional<std::string>& channel) {
  enteredFor_ = channel;
  const int dir = slideDir_;
  const auto total = motion::of(*slide_, KvMotion::ms(220));
  // The starting frame is set before the tween, so that the list isn't painted at rest first.
  // slideInAt works on a 220 ms scale: t = 0.5 asks for the frame at 110, whatever duration
  // motion::of returned. The empty frame at the end takes the offset away.
  slide_->setFrame(motion_math::slideInAt(dir, 0));
  slideTween_.start(*slide_, total, [this, dir](double t) { slide_->setFrame(motion_math::slideInAt(dir, t * 220)); },
                    [this] { slide_->setFrame({}); });
}

Gtk::Widget* OrdersTab::statusLabel(const models::Order& o) {
  // Completed in green, cancelled in the outline grey, the rest in the primary colour.
  const KvRole tone = o.status == models::OrderStatus::completed   ? KvRole::green
                      : o.status == models::OrderStatus::cancelled ? KvRole::tertiary
                                                                   : KvRole::accent;
  const std::string text = order_list::statusText(o, kv_clock::now());
  auto* status = small(text, 13, tone, 600);
  status->get_style_context()->add_class("order-status-text");
  // try_emplace leaves a stored text as it is, so it->second is what was last drawn, even before a
  // rebuild of the tab. A new order or an equal text gets the plain label. A changed text is
  // stored first, so its next draw is plain again.
  auto [it, fresh] = statusShown_.try_emplace(o.orderNo, text);
  if (fresh || it->second == text) return status;
  it->second = text;
  return make<KvDelayedIn>(KvMotion::ms(0), *status, 0);
}

// Lays the parts of orderSplit in a wrapping row, the platform's in amber and the others in green.
// The link sits in the same wrap and holds its own copy of the order for a later click.
Gtk::Widget* OrdersTab::splitRow(const models::Order& o) {
  auto* wrap = make<Gtk::FlowBox>();
  wrap->set_selection_mode(Gtk::SELECTION_NONE);
  wrap->set_homogeneous(false);
  wrap->set_column_spacing(10);
  wrap->set_row_spacing(2);
  wrap->set_max_children_per_line(8);
  for (const auto& part : money_flow_page::orderSplit(o).parts) {
    auto* item = row(4);
    item->pack_start(*small(part.party, 12), false, false);
    item->pack_start(*make<KvLabel>(kv_widgets::yuanOf(part.cents),
                                    brand::kvMoney(12, {part.isPlatform ? KvRole::amber : KvRole::green, 600, {}})),
                     false, false);
    wrap->add(*item);
  }
  auto* link = kvButton("钱去哪了 →", "text", [this, o] { ctx_.dest().trust.orderFlow(ctx_, o); });
  link->get_style_context()->add_class("split-link");
  wrap->add(*link);
  return wrap;
}

// The click handlers copy what they need: `o` is a reference that may be gone once the card is
// built, while the buttons live on.
Gtk::Widget* OrdersTab::card(const models::Order& o) {
  auto* col = column(6);
  col->pack_start(*make<KvChannelBar>(order_filter::orderChannelKey(o)), false, false);
  auto* head = row(8);
  auto* title = make<KvLabel>(order_list::cardTitle(o), brand::kvSans(15, {KvRole::ink, 600, {}}));
  title->oneLine().align(0);
  head->pack_start(*title, true, true);
  head->pack_end(*statusLabel(o), false, false);
  col->pack_start(*head, false, false);
  if (const std::string line = order_list::cardLine(o); !line.empty()) {
    auto* l = small(line, 13);
    l->lines(2);
    col->pack_start(*l, false, false);
  }
  if (auto label = o.scheduledLabel()) col->pack_start(*small(*label, 12, KvRole::amber), false, false);
  const auto steps = order_layout::stepsOf(o);
  if (steps.current) col->pack_start(*make<KvProgressRail>(steps.labels, *steps.current), false, false);
  // One refunded cent is enough to drop the split row, and so is a total of 0.
  if (o.status == models::OrderStatus::completed && o.refundCents == 0 && o.totalCents > 0)
    col->pack_start(*splitRow(o), false, false);
  auto* foot = row(8);
  foot->pack_start(*make<KvLabel>(kv_widgets::yuanOf(o.totalCents), brand::kvMoney(15, {KvRole::ink, 700, {}})), false, false);
  std::string when = brand::kvTimeAgo(o.createdAt);
  if (o.selfDelivery) when += " · 商家自送";
  auto* time = small(when, 12);
  time->oneLine();
  foot->pack_start(*time, true, true);
  const int64_t unread = list_->unread(o.orderNo);
  if (unread > 0) {
    foot->pack_start(*make<KvIcon>("chat_bubble", 14, KvRole::accent), false, false);
    foot->pack_start(*small("新消息 " + std::to_string(unread) + " 条", 12, KvRole::accent), false, false);
  }
  if (o.status == models::OrderStatus::pendingPayment)
    foot->pack_start(*kvButton("去支付", "filled", [this, o] {
      // This lambda captures nothing and takes everything as parameters, because a coroutine
      // copies its parameters into its frame, while captures would die with the temporary lambda
      // at the end of this statement. The shared list keeps the state alive during the payment; it
      // reloads when an order came back and the tab still exists.
      detach([](PageContext ctx, models::Order order, std::shared_ptr<order_list::OrderListState> list) -> Task<void> {
        Task<std::optional<models::Order>> pay = ctx.dest().checkout.payPending(ctx, std::move(order));
        auto paid = co_await std::move(pay);
        if (paid && list->mounted()) list->reset();
      }(ctx_, o, list_));
    }), false, false);
  if (o.status == models::OrderStatus::completed && !o.hasReview)
    foot->pack_start(*kvButton("去评价", "outlined", [this, no = o.orderNo] { ctx_.dest().orders.open(ctx_, no); }),
                     false, false);
  // Independent of the review button: a completed order without a review that isn't an errand
  // shows both.
  if (o.status == models::OrderStatus::completed && !o.isErrand())
    foot->pack_start(*kvButton("再来一单", "outlined", [this, o] {
      detach([](PageContext ctx, models::Order order, std::shared_ptr<order_list::OrderListState> list) -> Task<void> {
        std::optional<models::Merchant> shop;
        std::string error;
        try {
          Task<models::Merchant> req = ctx.api().merchantDetail(order.merchantId);
          shop = co_await std::move(req);
        } catch (...) {
          error = order_detail::messageOf(std::current_exception());
        }
        // The failure was kept as text, so this one check stands before both outcomes, the message
        // and the reorder.
        if (!list->mounted()) co_return;
        if (!shop) ctx.snack(error, 4000);
        else ctx.dest().shop.reorder(ctx, *shop, order_layout::reorderOf(order));
      }(ctx_, o, list_));
    }), false, false);
  col->pack_start(*foot, false, false);
  return make<KvCard>(*col, [this, no = o.orderNo] { ctx_.dest().orders.open(ctx_, no); });
}

namespace {
// Its click is wired by the page, which exists only after its app bar.
Gtk::Button* vouchersButton() {
  auto* b = kvButton("券包", "text", {});
  b->set_valign(Gtk::ALIGN_CENTER);
  b->set_margin_end(8);
  return b;
}
}  // namespace

// Makes the button before the scaffold, since the base constructor puts it in the app bar and
// vouchers_ must hold the same one.
OrdersPage::OrdersPage(const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel)
    : OrdersPage(ctx, filter, std::move(channel), vouchersButton()) {}

OrdersPage::OrdersPage(const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel,
                       Gtk::Button* vouchers)
    : KvPageScaffold(*column(), [vouchers] {
        KvPageOpts o;
        o.appBar = backBar("我的订单", {vouchers});
        return o;
      }()),
      vouchers_(vouchers) {
  get_style_context()->add_class("orders-page");
  // The tab starts loading in its own constructor, before tab_ is assigned, so this callback must
  // not use tab_.
  tab_ = make<OrdersTab>(ctx, filter, std::move(channel), [this](const OrderCounts& c) {
    const int64_t n = c.ticketsUsable.value_or(0);
    // The count starts at 0 with the bare label, so a missing or zero count changes nothing at
    // first. A count of 3 gives "券包 · 3", and a return to 0 brings the bare label back.
    if (n == usableTickets_) return;
    usableTickets_ = n;
    voucherText_ = n >= 1 ? "券包 · " + std::to_string(n) : "券包";
    vouchers_->set_label(voucherText_);
  });
  static_cast<Gtk::Box&>(body()).pack_start(*tab_, true, true);
  vouchers_->signal_clicked().connect([ctx, alive = life_.guard()] {
    detach([](PageContext ctx, WeakGuard alive) -> Task<void> {
      Task<bool> ask = ctx.dest().account.ensureSignedIn(ctx);
      // The sign-in may outlast this page: push only onto a page still shown.
      if (co_await std::move(ask) && alive) ctx.dest().stays.myVouchers(ctx);
    }(ctx, alive));
  });
  show_all();
}
