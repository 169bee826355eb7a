// Booking one room type for one stay range, paying at once, and the result page.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

// The widget pointers start as null and are set in the constructor, so redraw() and the field
// accessors rely on a finished page. Edits live in the shared state, not in the page, which lets a
// running submit() go on after the page has closed.
class StayCheckoutPage : public KvPageScaffold {
 public:
  StayCheckoutPage(const PageContext& ctx, models::HotelDetail hotel, models::RoomQuote quote, StayRange range);
  ~StayCheckoutPage() override;
  StayCheckoutState& state() { return *state_; }
  Gtk::Entry& nameField() { return *name_; }
  Gtk::Entry& phoneField() { return *phone_; }
  void submit();

 private:
  void redraw();
  PageContext ctx_;
  models::HotelDetail hotel_;
  std::shared_ptr<StayCheckoutState> state_;
  Gtk::Entry* name_ = nullptr;
  Gtk::Entry* phone_ = nullptr;
  KvLabel* count_ = nullptr;
  Gtk::Widget* minus_ = nullptr;
  Gtk::Widget* plus_ = nullptr;
  Gtk::Box* prices_ = nullptr;
  Gtk::Button* submit_ = nullptr;
  // Declared last so that it is destroyed first, before the pointers and the state that redraw()
  // reads.
  IdleRedraw redraw_{[this] { redraw(); }};
};

// "支付成功" / "订单已提交".
class StaySubmittedPage : public KvPageScaffold {
 public:
  StaySubmittedPage(const models::StayOrder& order, bool paid);
};
