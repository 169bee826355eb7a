// "钱去哪了": one order's money split to the cent on a full page, what the platform does
// with its share and what it promises not to do; and the lookup that finds an order of
// the user's to explain.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "shared/trust/money_split.h"
#include "runtime/task.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/page_context.h"

namespace money_flow_page {

// The split's rows with the five-percent sheet behind the platform's row.
std::vector<KvFlowItem> flowItems(const PageContext& ctx, const models::Order& order, const OrderSplit& split);
// Opens the page for that order, or the five-percent sheet when there is none;
// completes when it is closed.
Task<void> openMoneyFlow(PageContext ctx);

}  // namespace money_flow_page

class MoneyFlowPage : public Gtk::Box {
 public:
  MoneyFlowPage(const PageContext& ctx, models::Order order);

 private:
  Gtk::Widget* build();
  PageContext ctx_;
  const models::Order order_;
};
