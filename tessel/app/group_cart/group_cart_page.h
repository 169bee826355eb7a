// The group cart screen: the code or lock card with the members, the lines by person
// with the caller's steppers, the dishes to add, the member's summary of a locked cart
// and the bottom bar with lock and checkout. It draws GroupCartState and re-draws on
// every change; the dish page and the checkout open from here.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/group_cart/group_cart_state.h"
#include "shared/kit/keyed_parts.h"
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
  // The parts of the lines and dishes a member may still edit (all of them for the owner).
  void editableParts(std::vector<keyed::Parts::Part>& parts, bool locked);
  void showPersonBlocks(bool locked);
  std::vector<keyed::Parts::Part> personRows(const group_cart::PersonGroup& g, bool editable, bool first);
  void showDishRows(bool locked);
  Gtk::Widget* dishRow(const models::Dish& d, bool locked);
  Gtk::Widget* specButton(const models::Dish& d);
  Gtk::Widget* lineRow(const group_cart::Json& line, bool editable);
  Gtk::Widget* companionLocked();
  Gtk::Widget* bottomBar();
  std::string cardPrint() const;

  PageContext ctx_;
  ApiClient& api_;
  std::shared_ptr<group_cart::GroupCartState> state_;
  Gtk::Box& body_;
  Gtk::Box& bar_;
  // The body (the cart or what stands for it), the cart's column, the members' blocks,
  // the dishes and the bar, each kept by key between redraws.
  keyed::Parts bodyParts_, columnParts_, personParts_, dishParts_, barParts_;
  std::map<std::string, keyed::Parts> personLines_;  // each member's rows, by uid
  bool blocksShown_ = false, dishesShown_ = false;
  // Redraws wait for the main loop: the checkout and retry buttons change the state from
  // their own clicks, and a redraw there would destroy the button under its handler.
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};
