// The checkout screen's texts, from its state and the price model. No GTK here, so each
// text is tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/checkout/checkout_price.h"
#include "shared/models/merchant_models.h"
#include "runtime/kv_clock.h"

namespace checkout_page {

using Json = CheckoutPrice::Json;

// "尽快送达", or "预约 今天 18:30" / "预约 5/2 09:00".
std::string _scheduleLabel(const std::optional<kv_clock::WallTime>& at, kv_clock::WallTime now);
// now + minutes as local "HH:MM".
std::string _clockAfter(int64_t minutes, kv_clock::WallTime now);
// The walking line of the pickup card; none without a route.
std::optional<std::string> _walkLine(const std::optional<models::WalkRoute>& walk);
// "¥5 无门槛", "¥10 满¥30可用 · 还差¥3".
std::string couponChipLabel(const CheckoutPrice& p, const Json& coupon);
std::string _couponHint(const CheckoutPrice& p, const Json* active);

// The to-door question, when the quote carries a door fee in delivery mode.
struct ToDoorCard {
  std::string title, text, doorLabel, groundLabel;
};
std::optional<ToDoorCard> toDoorCard(const CheckoutPrice& p);

// One indented line under the delivery fee.
struct FeeLine {
  std::string text;
  std::string amount;  // "" for the hardship lines
  int indent = 1;
};
std::vector<FeeLine> _feeBreakdownRows(const std::optional<Json>& quote);

// A row of the price card.
struct PriceRow {
  std::string label;
  int64_t cents = 0;
  std::optional<std::string> note;
  bool discount = false;
};
// Rows 1 to 4 of the price card: lines, packing, the shop's discount, the gift.
std::vector<PriceRow> goodsRows(const CheckoutPrice& p);
// "宫保鸡丁(大份+加辣) ×2".
std::string lineLabel(const models::CartLine& l);

struct FlowRow {
  std::string label;
  int64_t cents = 0;
  double share = 0;
  std::string note;
  bool amber = false;
};
std::vector<FlowRow> moneyFlowRows(const CheckoutPrice& p);

// The bottom bar: the total, the line under it and the button.
std::string barTotal(const CheckoutPrice& p);
std::string barSubline(const CheckoutPrice& p);
std::string submitLabel(const CheckoutPrice& p, bool submitting);
bool submitEnabled(const CheckoutPrice& p, bool submitting);

// "🕐 预计 32 分钟送达(约 18:42)" while nothing is scheduled and the quote gives a time.
std::optional<std::string> arrivalLine(const CheckoutPrice& p, const std::optional<kv_clock::WallTime>& scheduledAt,
                                       kv_clock::WallTime now);

}  // namespace checkout_page
