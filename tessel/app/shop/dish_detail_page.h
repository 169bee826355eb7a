// The full page of one dish: photo, introduction, options, quantity, the price
// breakdown and the dish's order reviews. It closes with a pick; it changes no cart.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/shop/dish_detail_state.h"
#include "runtime/result_slot.h"
#include "shared/kit/responsive.h"

class KvStepper;

class DishDetailPage : public KvPageScaffold {
 public:
  // `result` is the handle the opener pushes the page with.
  DishDetailPage(ApiClient& api, const models::Merchant& merchant, const models::Dish& dish, int64_t inCart,
                 std::function<void()> onShare, bool groupMode, Returns<DishPick> result);
  ~DishDetailPage() override;

  DishDetailState& state() { return *state_; }
  // The add button, as a user would press it (tests).
  void pressAdd();

 private:
  DishDetailPage(std::shared_ptr<DishDetailState> state, Gtk::Box& body, Gtk::Box& bar, std::function<void()> onShare,
                 Returns<DishPick> result);
  void redraw();
  Gtk::Widget* hero();
  Gtk::Widget* intro();
  Gtk::Widget* group(size_t i);
  Gtk::Widget* breakdownBox();
  Gtk::Widget* reviewsBlock();
  void redrawBar();

  std::shared_ptr<DishDetailState> state_;
  Gtk::Box& body_;
  Gtk::Box& bar_;
  std::function<void()> onShare_;
  Returns<DishPick> result_;
  Gtk::Entry* note_ = nullptr;
  std::string noteText_;
};
