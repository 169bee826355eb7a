// Group-buy vouchers: the deals on sale with buying and paying, and the user's tickets.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

// The deal list as a plain box that any container can hold; DealsPage puts an app bar above it.
class VoucherListView : public Gtk::Box {
 public:
  explicit VoucherListView(const PageContext& ctx);
  ~VoucherListView() override;
  VoucherListState& state() { return *state_; }
  // The buy flow of one deal: sign-in, sheet, purchase, payment.
  Task<void> buy(models::VoucherDeal deal);

 private:
  void redraw();
  Gtk::Widget* dealCard(const models::VoucherDeal& d, int index);
  PageContext ctx_;
  std::shared_ptr<VoucherListState> state_;
  // Declared last, so it is destroyed first, before the state its callback reads.
  IdleRedraw redraw_{[this] { redraw(); }};
};

class DealsPage : public KvPageScaffold {
 public:
  explicit DealsPage(const PageContext& ctx);
  VoucherListView& list() { return *list_; }

 private:
  // Set in the constructor; a managed child that its container owns, so it is not deleted here.
  VoucherListView* list_;
};

class MyVouchersPage : public KvPageScaffold {
 public:
  explicit MyVouchersPage(const PageContext& ctx);
  ~MyVouchersPage() override;
  MyVouchersState& state() { return *state_; }
  // Takes the ticket by value because the coroutine can outlive the caller's copy.
  Task<void> showTicket(models::VoucherTicket t);

 private:
  void redraw();
  PageContext ctx_;
  std::shared_ptr<MyVouchersState> state_;
  // The scaffold's body box, bound once the base class is built; redraw() swaps its content and
  // leaves the app bar alone.
  Gtk::Box& column_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
