// How every order list of the app is cut: the status filters with their labels and
// membership tests, the channel key of an order, and the parsed order counts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace models {
struct Order;
struct StayOrder;
}  // namespace models

// In the order of the status chips.
enum class OrderFilter { all, pendingPayment, active, toReview, refund };

namespace order_filter {

inline constexpr std::array<OrderFilter, 5> kAll = {OrderFilter::all, OrderFilter::pendingPayment, OrderFilter::active,
                                                    OrderFilter::toReview, OrderFilter::refund};

// "全部", "待支付", "进行中", "待评价", "退款售后".
std::string_view label(OrderFilter f);
// The chip's text: "全部状态" for all, else the label.
std::string_view chipLabel(OrderFilter f);

// A food, retail or errand order under the filter.
bool matchesFood(OrderFilter f, const models::Order& order);
// A stay booking under the filter (its status is a plain string).
bool matchesStay(OrderFilter f, const models::StayOrder& order);

// The channel key of a business type: the first channel table row with it, else "food".
std::string channelOfBizType(std::string_view bizType);
// "errand" for any errand kind, else the channel of the order's business type.
std::string orderChannelKey(const models::Order& order);

}  // namespace order_filter

// The reply of the order-count endpoint, by channel key.
struct OrderCounts {
  using Json = nlohmann::ordered_json;
  // [0] total, [1] pending payment, [2] active, [3] to review.
  std::map<std::string, std::array<int64_t, 4>> byChannel;
  std::optional<int64_t> couponsUsable, ticketsTotal, ticketsUsable;

  bool operator==(const OrderCounts&) const = default;

  // Reads what it can: a malformed part counts as absent.
  static OrderCounts fromJson(const Json& j);
  // The count shown for a channel (none: all channels) under a filter; none for all and refund.
  std::optional<int64_t> of(const std::optional<std::string>& channel, OrderFilter f) const;
  int64_t total(const std::optional<std::string>& channel) const { return _sum(channel, 0); }
  int64_t _sum(const std::optional<std::string>& channel, int index) const;
  void _add(const std::string& key, const Json& entry);
};
