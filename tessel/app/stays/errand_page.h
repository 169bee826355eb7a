// Errands: deliver for me ("帮我送") and buy for me ("帮我买"), with live quotes.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "runtime/result_slot.h"
#include "shared/kit/responsive.h"

class KvSegmented;
class KvSwitch;

// The constructor sets each widget pointer below before the first redraw, so the other methods use
// them without a null test.
class ErrandPage : public KvPageScaffold {
 public:
  // Closes `result` with the created order.
  ErrandPage(const PageContext& ctx, Returns<models::Order> result = {});
  ~ErrandPage() override;
  ErrandState& state() { return *state_; }
  Gtk::Entry& whatField() { return *what_; }
  Gtk::Entry& budgetField() { return *budget_; }
  Gtk::Button& orderButton() { return *order_; }
  void setMode(bool buy);
  Task<void> pick(bool pickup);
  void submit();

 private:
  void redraw();
  void redrawMode();
  Gtk::Widget* placeRow(bool pickup);
  Gtk::Widget* quoteCard(const stays_text::ErrandQuote& q);
  PageContext ctx_;
  // submit() closes it with the order while it is open, and otherwise pops the page.
  Returns<models::Order> result_;
  // Shared with the coroutines of pick() and submit(), which may outlast the page; the destructor
  // unmounts it so that they stop after their wait.
  std::shared_ptr<ErrandState> state_;
  KvLabel* title_ = nullptr;
  KvSegmented* modes_ = nullptr;
  // Emptied and refilled by each redraw(), as is quoteBox_, so pointers to their children must not
  // be kept.
  Gtk::Box* places_ = nullptr;
  KvLabel* whatLabel_ = nullptr;
  KvLabel* whatHelp_ = nullptr;
  Gtk::Entry* what_ = nullptr;
  Gtk::Box* budgetBox_ = nullptr;
  Gtk::Entry* budget_ = nullptr;
  Gtk::Entry* remark_ = nullptr;
  KvLabel* doorNote_ = nullptr;
  KvSwitch* door_ = nullptr;
  Gtk::CheckButton* allowed_ = nullptr;
  KvLabel* allowedTitle_ = nullptr;
  KvLabel* allowedNote_ = nullptr;
  Gtk::Box* quoteBox_ = nullptr;
  Gtk::Button* order_ = nullptr;
  KvLabel* closing_ = nullptr;
  // Declared last, so it is destroyed before the fields that redraw() uses.
  IdleRedraw redraw_{[this] { redraw(); }};
};
