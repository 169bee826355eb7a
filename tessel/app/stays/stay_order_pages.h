// Stay bookings: the card of the order list and the detail screen with its actions
// (cancel, the two after-sale cases, the review).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"

class StayOrderCard : public Gtk::Box {
 public:
  StayOrderCard(const PageContext& ctx, models::StayOrder order, std::function<void()> onChanged);
  std::string _stayLine() const { return stays_text::stayLine(order_); }
  std::string _statusLine() const { return stays_text::statusLine(order_); }

 private:
  PageContext ctx_;
  models::StayOrder order_;
  std::function<void()> onChanged_;
};

class StayOrderDetailPage : public KvPageScaffold {
 public:
  StayOrderDetailPage(const PageContext& ctx, std::string orderNo);
  ~StayOrderDetailPage() override;
  StayOrderDetailState& state() { return *state_; }

  Task<void> cancel();
  Task<void> aftersaleSheet(std::string kind);
  Task<void> reviewSheet();

 private:
  void redraw();
  Gtk::Widget* content(const models::StayOrder& o);
  Gtk::Widget* timeline(const models::StayOrder& o);
  Gtk::Widget* moneyCard(const models::StayOrder& o);
  PageContext ctx_;
  std::shared_ptr<StayOrderDetailState> state_;
  Gtk::Box& column_;
  KvLabel* title_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

namespace stay_order_pages {
// One row of the money card: the amount of |cents|, "(平台收取)" after a negative one.
Gtk::Widget* moneyRow(const std::string& label, int64_t cents, bool bold = false, bool green = false);
// The review sheet's tags, in their order.
extern const char* const kReviewTags[8];
}  // namespace stay_order_pages
