#include "app/orders/order_filter.h"

#include <cmath>

#include "shared/models/order_models.h"
#include "shared/models/stay_models.h"
#include "shared/start/channels.h"

namespace order_filter {

using models::OrderStatus;

std::string_view label(OrderFilter f) {
  switch (f) {
    case OrderFilter::all: return "全部";
    case OrderFilter::pendingPayment: return "待支付";
    case OrderFilter::active: return "进行中";
    case OrderFilter::toReview: return "待评价";
    case OrderFilter::refund: return "退款售后";
  }
  return "";
}

std::string_view chipLabel(OrderFilter f) { return f == OrderFilter::all ? "全部状态" : label(f); }

bool matchesFood(OrderFilter f, const models::Order& o) {
  switch (f) {
    case OrderFilter::all: return true;
    case OrderFilter::pendingPayment: return o.status == OrderStatus::pendingPayment;
    case OrderFilter::active: return o.status >= OrderStatus::paid && o.status <= OrderStatus::delivered;
    case OrderFilter::toReview: return o.status == OrderStatus::completed && !o.hasReview;
    case OrderFilter::refund: return o.status == OrderStatus::cancelled || o.refundCents > 0;
  }
  return false;
}

bool matchesStay(OrderFilter f, const models::StayOrder& o) {
  const std::string& s = o.status;
  switch (f) {
    case OrderFilter::all: return true;
    case OrderFilter::pendingPayment: return s == "created";
    case OrderFilter::active: return s == "paid" || s == "confirmed" || s == "checked_in";
    case OrderFilter::toReview: return false;
    case OrderFilter::refund: return s == "cancelled" || s == "rejected" || s == "noshow" || o.refundCents > 0;
  }
  return false;
}

std::string channelOfBizType(std::string_view bizType) {
  const KvChannel* c = bizType.empty() ? nullptr : channels::channelOfBizType(bizType);
  return c ? c->key : "food";
}

std::string orderChannelKey(const models::Order& o) {
  if (o.isErrand()) return "errand";
  return channelOfBizType(o.bizType);
}

}  // namespace order_filter

namespace {

// A number of any kind, truncated; none for anything else.
std::optional<int64_t> truncated(const OrderCounts::Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<int64_t>(std::trunc(d));
  }
  return it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
}

}  // namespace

OrderCounts OrderCounts::fromJson(const Json& j) {
  OrderCounts c;
  if (!j.is_object()) return c;
  if (auto food = j.find("food"); food != j.end() && food->is_array()) {
    for (const Json& e : *food) {
      if (!e.is_object()) continue;
      auto biz = e.find("biz_type");
      const std::string bizType = biz != e.end() && biz->is_string() ? biz->get<std::string>() : "";
      c._add(order_filter::channelOfBizType(bizType), e);
    }
  }
  if (auto stay = j.find("stay"); stay != j.end() && stay->is_object()) c._add("stay", *stay);
  c.couponsUsable = truncated(j, "coupons_usable");
  if (auto t = j.find("tickets"); t != j.end() && t->is_object()) {
    c.ticketsTotal = truncated(*t, "total");
    c.ticketsUsable = truncated(*t, "usable");
  }
  return c;
}

void OrderCounts::_add(const std::string& key, const Json& entry) {
  static constexpr const char* kKeys[4] = {"total", "pending_payment", "active", "to_review"};
  auto& list = byChannel[key];  // [0, 0, 0, 0] when new
  for (int i = 0; i < 4; ++i) list[i] += truncated(entry, kKeys[i]).value_or(0);
}

int64_t OrderCounts::_sum(const std::optional<std::string>& channel, int index) const {
  if (channel) {
    auto it = byChannel.find(*channel);
    return it == byChannel.end() ? 0 : it->second[index];
  }
  int64_t sum = 0;
  for (const auto& [key, list] : byChannel) sum += list[index];
  return sum;
}

std::optional<int64_t> OrderCounts::of(const std::optional<std::string>& channel, OrderFilter f) const {
  switch (f) {
    case OrderFilter::pendingPayment: return _sum(channel, 1);
    case OrderFilter::active: return _sum(channel, 2);
    case OrderFilter::toReview: return _sum(channel, 3);
    case OrderFilter::all:
    case OrderFilter::refund: return std::nullopt;
  }
  return std::nullopt;
}
