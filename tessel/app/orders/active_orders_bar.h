// The feed header's banner of running orders, and the bar that keeps it current.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/orders/active_orders.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"

// Draws a list of running orders; takes no space for none. A tap opens the one order,
// or the orders page on 进行中 for several (`running`: how many run in all, when known).
class ActiveOrdersBanner : public Gtk::Box {
 public:
  ActiveOrdersBanner(const PageContext& ctx, const std::vector<models::Order>& orders, int padding = 0,
                     std::optional<int64_t> running = {});
};

class ActiveOrdersBar : public Gtk::Box {
 public:
  explicit ActiveOrdersBar(const PageContext& ctx);
  ~ActiveOrdersBar() override;
  active_orders::ActiveOrdersState& state() { return *state_; }

 private:
  void redraw();
  PageContext ctx_;
  std::shared_ptr<active_orders::ActiveOrdersState> state_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
