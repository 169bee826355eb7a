// The order page: loading, error and the full page of one food or errand order, with
// its delivery actions.
#pragma once

#include <memory>
#include <string>

#include "app/orders/order_detail_state.h"
#include "runtime/task.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class OrderDetailPage : public KvPageScaffold {
 public:
  OrderDetailPage(const PageContext& ctx, std::string orderNo);
  ~OrderDetailPage() override;
  order_detail::OrderDetailState& state() { return *state_; }
  const PageContext& ctx() const { return ctx_; }

  // The delivery actions (also what the page's buttons run).
  Task<void> call(std::string phone);
  Task<void> urge();
  Task<void> boostTip();
  Task<void> changeAddress();
  Task<void> revealAddress();
  Task<void> confirmReceipt();
  Task<void> decideRaise(bool agree);
  Task<void> orderAgain();
  // Opens the add-dishes page and loads the order again once this page is back on top.
  void addDishes(const models::Order& o);

 private:
  void redraw();
  Gtk::Widget* content(const models::Order& o);
  Gtk::Widget* header(const models::Order& o);
  Gtk::Widget* timeline(const models::Order& o);
  Gtk::Widget* pickupCard(const models::Order& o);
  Gtk::Widget* raiseCard(const models::Order& o);
  Gtk::Widget* receiptCard(const models::Order& o);
  Gtk::Widget* contact(const models::Order& o);
  Gtk::Widget* items(const models::Order& o);
  Gtk::Widget* money(const models::Order& o);
  void snack(const std::string& text, int ms = 4000) { ctx_.snack(text, ms); }
  // Runs an action's call; false (and its message shown) when it failed or the page closed.
  template <class T>
  Task<bool> attempt(Task<T> call);
  PageContext ctx_;
  std::shared_ptr<order_detail::OrderDetailState> state_;
  Gtk::Box& column_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
