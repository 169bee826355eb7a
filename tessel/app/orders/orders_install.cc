/*
 * Fills the orders entries of the destinations table, so other pages reach these screens without
 * including them. The two page entries push a new page and detach the resulting task; the bar and
 * the banner are returned for the caller to place.
 */
#include "app/destinations.h"
#include "app/home_args.h"
#include "app/orders/active_orders_bar.h"
#include "app/orders/order_aftersale.h"
#include "app/orders/order_detail_page.h"
#include "app/orders/orders_page.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace orders_install {

namespace {

using page_kit::make;

void install(Destinations& d) {
  d.orders.open = [](const PageContext& ctx, std::string orderNo) {
    detach(ctx.push(make<OrderDetailPage>(ctx, std::move(orderNo))));
  };
  d.orders.list = [](const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel) {
    detach(ctx.push(make<OrdersPage>(ctx, filter, std::move(channel))));
  };
  d.orders.activeBar = [](const PageContext& ctx) -> Gtk::Widget* { return make<ActiveOrdersBar>(ctx); };
  d.orders.activeBanner = [](const PageContext& ctx, std::vector<models::Order> orders,
                              std::optional<int64_t> running) -> Gtk::Widget* {
    return make<ActiveOrdersBanner>(ctx, orders, 0, running);
  };
}

}  // namespace

// Nothing refers to this object by name: it works through its constructor, so this source must be
// linked in.
static destinations::Installer installer{&install};

}  // namespace orders_install
