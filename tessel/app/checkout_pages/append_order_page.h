// "加菜": dishes added to a delivery order under way, sent as an order of their own that
// travels with it; after paying, the page gives way to the new order's page.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/checkout_pages/append_order_state.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class AppendOrderPage : public KvPageScaffold {
 public:
  AppendOrderPage(const PageContext& ctx, const models::Order& order);
  ~AppendOrderPage() override;
  append_order::AppendOrderState& state() { return *state_; }
  // What the submit button runs.
  Task<void> submit();

 private:
  AppendOrderPage(const PageContext& ctx, const models::Order& order, Gtk::Button* button);
  struct Row {
    models::Dish dish;
    Gtk::Button* minus;
    Gtk::Label* count;
    Gtk::Button* plus;
  };
  void redraw();
  void buildList();
  Gtk::Widget* dishRow(const models::Dish& d);
  std::shared_ptr<append_order::AppendOrderState> state_;
  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Button* submit_;
  std::vector<Row> rows_;
  bool built_ = false, errorShown_ = false;
};
