// "钱去哪了": one order's money split to the cent on a full page, what the platform does
// with its share and what it promises not to do; and the lookup that finds an order of
// the user's to explain.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/trust/money_split.h"
#include "runtime/task.h"
#include "shared/kit/kv_widgets.h"

class ApiClient;

namespace money_flow_page {

// The split's rows for the money-flow view; only a non-errand order's platform row
// carries `whyFivePercent`.
std::vector<KvFlowItem> flowItems(std::function<void()> whyFivePercent, const models::Order& order,
                                  const OrderSplit& split);
// The same with the five-percent sheet opened over `context`.
std::vector<KvFlowItem> flowItems(Gtk::Widget& context, const models::Order& order, const OrderSplit& split);

// Opens the page for that order, or the five-percent sheet when there is none;
// completes when it is closed.
Task<void> openMoneyFlow(Gtk::Widget& context, ApiClient& client);

}  // namespace money_flow_page

class MoneyFlowPage : public Gtk::Box {
 public:
  MoneyFlowPage(ApiClient& client, models::Order order);

 private:
  Gtk::Widget* build();
  ApiClient& client_;
  const models::Order order_;
};
