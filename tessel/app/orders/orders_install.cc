#include "app/orders/orders_install.h"

#include "app/home_hooks.h"
#include "app/orders/orders_page.h"

namespace orders {

void install(HomeHooks& hooks) {
  hooks.ordersPage = [](ApiClient& client, OrderFilter filter, std::optional<std::string> channel) -> Gtk::Widget* {
    return Gtk::make_managed<OrdersPage>(client, filter, std::move(channel));
  };
}

}  // namespace orders
