// The group cart screen: the code or lock card with the members, the lines by person
// with the caller's steppers, the dishes to add, the member's summary of a locked cart
// and the bottom bar with lock and checkout. It draws GroupCartState and re-draws on
// every change; the dish page and the checkout open from here.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/group_cart/group_cart_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class GroupCartPage : public KvPageScaffold {
 public:
  GroupCartPage(const PageContext& ctx, const models::Merchant& merchant, const std::string& code);
  ~GroupCartPage() override;

  group_cart::GroupCartState& state() { return *state_; }
  // What the dish rows and the checkout button do (tests press them here too).
  Task<void> openDish(models::Dish dish);
  Task<void> checkout();

 private:
  GroupCartPage(const PageContext& ctx, std::shared_ptr<group_cart::GroupCartState> state, Gtk::Box& body, Gtk::Box& bar);
  void redraw();
  Gtk::Widget* codeCard();
  Gtk::Widget* lockedCard();
  Gtk::Widget* membersRow(bool withCount);
  Gtk::Widget* editable(bool locked);
  Gtk::Widget* dishRow(const models::Dish& d, bool locked);
  Gtk::Widget* specButton(const models::Dish& d);
  Gtk::Widget* lineRow(const group_cart::Json& line, bool editable);
  Gtk::Widget* companionLocked();
  void fillBottomBar();

  PageContext ctx_;
  ApiClient& api_;
  std::shared_ptr<group_cart::GroupCartState> state_;
  Gtk::Box& body_;
  Gtk::Box& bar_;
  // Redraws wait for the main loop: the checkout and retry buttons change the state from
  // their own clicks, and a redraw there would destroy the button under its handler.
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};
