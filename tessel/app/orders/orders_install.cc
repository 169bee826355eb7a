#include "app/orders/orders_install.h"

#include "app/destinations.h"
#include "app/home_hooks.h"
#include "app/orders/active_orders_bar.h"
#include "app/orders/order_aftersale.h"
#include "app/orders/order_detail_page.h"
#include "app/orders/orders_page.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/prefs.h"
#include "shared/kit/page_context.h"

namespace orders_install {

PageContext oldCallerContext(ApiClient& client) {
  static HomeHooks spare;
  static Destinations table = destinations::installed(spare);
  const PageContext::Roots roots{navigator::root(), overlay::root()};
  return PageContext(client, prefs::instance(), table, roots, roots);
}

namespace {

template <class W, class... A>
W* make(A&&... a) {
  return Gtk::make_managed<W>(std::forward<A>(a)...);
}

void install(Destinations& d, HomeHooks& home) {
  d.orders.open = [](const PageContext& ctx, std::string orderNo) {
    detach(ctx.push(make<OrderDetailPage>(ctx, std::move(orderNo))));
  };
  d.orders.list = [](const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel) {
    detach(ctx.push(make<OrdersPage>(ctx, filter, std::move(channel))));
  };
  d.orders.activeBar = [](const PageContext& ctx) -> Gtk::Widget* { return make<ActiveOrdersBar>(ctx); };
  d.afterSale.support = [](const PageContext& ctx, std::string ticketText) {
    detach(ctx.push(order_aftersale::SupportPage(ticketText)));
  };
  home.ordersPage = [](ApiClient& client, OrderFilter filter, std::optional<std::string> channel) -> Gtk::Widget* {
    return make<OrdersPage>(oldCallerContext(client), filter, std::move(channel));
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace orders_install
