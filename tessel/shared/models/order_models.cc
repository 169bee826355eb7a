/*
 * Maps order statuses to their wire values and Chinese labels, and builds an order's delivery-time
 * and item summary texts. One table serves both directions: parsing searches it by text, and the
 * status accessors index it by the enum's number.
 */
#include "shared/models/order_models.h"

#include <array>

namespace models {

namespace {
struct StatusRow {
  std::string_view value, label;
};
// Row order must equal the order of the OrderStatus enumerators, because a row's index is cast to
// the enum and back.
constexpr std::array<StatusRow, 8> kStatuses{{{"pending_payment", "待支付"},
                                               {"paid", "待接单"},
                                               {"accepted", "制作中"},
                                               {"ready", "待取餐"},
                                               {"picked_up", "配送中"},
                                               {"delivered", "已送达"},
                                               {"completed", "已完成"},
                                               {"cancelled", "已取消"}}};
}  // namespace

OrderStatus orderStatusFromValue(std::string_view value) {
  for (size_t i = 0; i < kStatuses.size(); ++i)
    if (kStatuses[i].value == value) return static_cast<OrderStatus>(i);
  // An unknown status reads as cancelled.
  return OrderStatus::cancelled;
}
// at() throws std::out_of_range for an enum value without a row.
std::string_view wireValue(OrderStatus s) { return kStatuses.at(static_cast<size_t>(s)).value; }
std::string_view label(OrderStatus s) { return kStatuses.at(static_cast<size_t>(s)).label; }

KV_RECORD_JSON(OrderItem)
KV_RECORD_JSON(Order)
KV_RECORD_JSON(OrderEvent)
KV_RECORD_JSON(RefundRecord)
KV_RECORD_JSON(AfterSale)
KV_RECORD_JSON(Review)
KV_RECORD_JSON(RiderLocation)

std::optional<std::string> Order::scheduledLabel() const {
  if (!scheduledAt) return std::nullopt;
  // A time that cannot be parsed gives no label, the same as none at all.
  const auto at = iso_time::parse(*scheduledAt);
  if (!at) return std::nullopt;
  const iso_time::Local l = iso_time::local(*at);
  const iso_time::Local today = iso_time::local(kv_clock::now());
  char hm[8];
  std::snprintf(hm, sizeof hm, "%02d:%02d", l.hour, l.minute);
  // An order for today shows only the time; another day adds the date, as in "预约 3/7 18:30 送达".
  if (l.year == today.year && l.month == today.month && l.day == today.day)
    return std::string("预约 ") + hm + " 送达";
  return "预约 " + std::to_string(l.month) + "/" + std::to_string(l.day) + " " + hm + " 送达";
}

std::string Order::summary() const {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += "、";
    out += item.name + "×" + std::to_string(item.quantity);
  }
  return out;
}

}  // namespace models
