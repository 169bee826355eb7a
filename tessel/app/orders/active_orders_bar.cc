/*
 * Draws the running orders as one tappable card, or as nothing when there are none. The bar owns
 * the polling state: each changed signal schedules a redraw, which throws the old banner away and
 * builds a new one from the current list. The banner itself is never updated in place.
 */
#include "app/orders/active_orders_bar.h"

#include "app/destinations.h"
#include "shared/service/order_filter.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

using namespace page_kit;

ActiveOrdersBanner::ActiveOrdersBanner(const PageContext& ctx, const std::vector<models::Order>& orders, int padding,
                                       std::optional<int64_t> running)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("active-orders-banner");
  const auto text = active_orders::bannerText(orders, running);
  if (!text) {
    // Set as well as hide(), so that a later show_all() on a parent does not bring the empty
    // banner back.
    set_no_show_all(true);
    hide();
    return;
  }
  // Mirrors the count rule in bannerText(): one listed order with `running` 3 reads as several, so
  // the tap must open the list and not that order.
  const bool one = orders.size() == 1 && running.value_or(1) <= 1;
  const std::string single = one ? orders.front().orderNo : "";
  // The order number is copied because the handler outlives the `orders` reference.
  auto* tap = make<KvTap>([ctx, single] {
    if (!single.empty()) ctx.dest().orders.open(ctx, single);
    else ctx.dest().orders.list(ctx, OrderFilter::active, std::nullopt);
  });
  tap->get_style_context()->add_class("kv-accent-soft");
  auto* r = row(10);
  r->set_margin_start(12);
  r->set_margin_end(12);
  r->set_margin_top(10);
  r->set_margin_bottom(10);
  r->pack_start(*make<KvIcon>("delivery_dining", 24, KvRole::accent), false, false);
  auto* texts = column(2);
  auto* title = make<KvLabel>(text->title, brand::kvSans(15, {KvRole::ink, 600, {}}));
  title->oneLine().align(0);
  auto* subtitle = make<KvLabel>(text->subtitle, brand::kvSans(12, {KvRole::secondary, 400, {}}));
  subtitle->oneLine().align(0);
  texts->pack_start(*title, false, false);
  texts->pack_start(*subtitle, false, false);
  r->pack_start(*texts, true, true);
  r->pack_start(*make<KvIcon>("chevron_right", 20, KvRole::secondary), false, false);
  tap->add(*r);
  auto* card = make<KvCard>(*tap, nullptr, 0);
  card->get_style_context()->add_class("kv-accent-soft");
  set_margin_start(padding);
  set_margin_end(padding);
  set_margin_top(padding / 2);
  set_margin_bottom(padding / 2);
  pack_start(*card, false, false);
  show_all();
}

ActiveOrdersBar::ActiveOrdersBar(const PageContext& ctx)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), state_(active_orders::ActiveOrdersState::create(ctx.api())) {
  get_style_context()->add_class("active-orders-bar");
  state_->changed.connect([this] { redraw_.schedule(); });
  // The first redraw sees an empty list and so hides the bar until a load brings orders. start()
  // comes last, when the changed handler is already connected.
  redraw();
  state_->start();
}

// Dropping state_ alone would not be enough: a load in progress holds its own reference and would
// keep the state and its timer alive.
ActiveOrdersBar::~ActiveOrdersBar() { state_->close(); }

void ActiveOrdersBar::redraw() {
  kvClear(*this);
  auto* banner = make<ActiveOrdersBanner>(ctx_, state_->orders(), 16);
  pack_start(*banner, false, false);
  if (state_->orders().empty()) {
    set_no_show_all(true);
    hide();
  } else {
    // The flag has to be cleared first, since GTK's show_all() does nothing on a widget that has
    // it set.
    set_no_show_all(false);
    show_all();
  }
}
