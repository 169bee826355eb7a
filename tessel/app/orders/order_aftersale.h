// The order page's cancellation, refund and after-sale controls and their flows: the
// reason sheet, the cancel bill sheet, the split appeal, "退款 / 售后" with the self
// refund or the support centre, the after-sale kind sheet and form with photos, the
// case card and the refund card. Each flow reads the page's state and changes it only
// through its refresh, except the after-sale case the server answers.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/orders/order_detail_state.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/models/order_models.h"

namespace order_aftersale {

using State = std::shared_ptr<order_detail::OrderDetailState>;

// The controls; sheets, dialogs and snackbars show over `ctx`, the order page's.
Gtk::Widget* cancelButton(const PageContext& ctx, State s, const models::Order& o);
Gtk::Widget* cancelWithBillButton(const PageContext& ctx, State s, const models::Order& o);
Gtk::Widget* appealSplitButton(const PageContext& ctx, State s, const models::Order& o);
Gtk::Widget* refundOrSupportButton(const PageContext& ctx, State s, const models::Order& o);
// The slot of a delivered or completed order: the entry, or the case card.
// `applyFoodSafety` runs the food-safety complaint of the kind sheet.
Gtk::Widget* afterSaleSlot(const PageContext& ctx, State s, const models::Order& o, std::function<void()> applyFoodSafety);
// The refunded amount and each refund's progress; null without a refund.
Gtk::Widget* refundProgressCard(const models::Order& o, const std::vector<models::RefundRecord>& refunds);

// The flows behind them.
Task<void> cancelOrder(PageContext ctx, State s);
Task<void> cancelWithBill(PageContext ctx, State s);
Task<void> appealSplit(PageContext ctx, State s);
Task<void> refundOrSupport(PageContext ctx, State s);
Task<void> chooseAfterSaleKind(PageContext ctx, State s, std::function<void()> applyFoodSafety);
Task<void> applyAfterSale(PageContext ctx, State s);

// The bill sheet of a cancel quote: closes with true on "确认取消", false on "再想想".
Gtk::Widget* cancelBillSheet(const nlohmann::ordered_json& quote, Returns<bool> result);

}  // namespace order_aftersale
