// The feed header's banner of running orders, and the bar that keeps it current.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/orders/active_orders.h"
#include "app/stays/stays_ui.h"

// Draws a list of running orders; takes no space for none. A tap opens the one order,
// or the orders page on 进行中 for several.
class ActiveOrdersBanner : public Gtk::Box {
 public:
  ActiveOrdersBanner(ApiClient& client, const std::vector<models::Order>& orders, int padding = 0);
};

class ActiveOrdersBar : public Gtk::Box {
 public:
  explicit ActiveOrdersBar(ApiClient& client);
  ~ActiveOrdersBar() override;
  active_orders::ActiveOrdersState& state() { return *state_; }

 private:
  void redraw();
  std::shared_ptr<active_orders::ActiveOrdersState> state_;
  stays_ui::Redraw redraw_{[this] { redraw(); }};
};
