/*
 * Decides which orders belong under each status filter and turns the server's count reply into
 * numbers per channel. Orders are tested by enum and stay bookings by status string, so the two
 * tests are written apart. fromJson maps each food entry's business type to a channel key, _add
 * accumulates it into that channel's row of four numbers, and _sum reads one column of a row or of
 * all rows.
 */
#include "shared/service/order_filter.h"

#include <cmath>

#include "shared/models/lenient.h"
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
    // A range test on the enum's declaration order: every status from paid to delivered counts, so
    // adding or moving one there changes this filter.
    case OrderFilter::active: return o.status >= OrderStatus::paid && o.status <= OrderStatus::delivered;
    case OrderFilter::toReview: return o.status == OrderStatus::completed && !o.hasReview;
    // A refund of any amount qualifies whatever the status, so a completed, unreviewed and partly
    // refunded order also matches toReview.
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
  // Tested first, so an errand's business type does not decide its channel.
  if (o.isErrand()) return "errand";
  return channelOfBizType(o.bizType);
}

}  // namespace order_filter

namespace {

// A number of any kind, truncated; none for anything else.
std::optional<int64_t> truncated(const OrderCounts::Json& j, const char* key) {
  if (auto n = lenient::integer(j, key)) return n;
  const auto d = lenient::number(j, key);
  // Casting NaN, an infinity or a value beyond the int64_t range is undefined, hence the bound
  // just below 2^63. In range, 3.7 gives 3 and -3.7 gives -3.
  if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9e18) return std::nullopt;
  return static_cast<int64_t>(std::trunc(*d));
}

}  // namespace

OrderCounts OrderCounts::fromJson(const Json& j) {
  OrderCounts c;
  // Several entries can share a channel, such as two unknown business types that both land in
  // "food"; their numbers are added.
  for (const Json& e : lenient::list(j, "food"))
    if (e.is_object()) c._add(order_filter::channelOfBizType(lenient::textOr(e, "biz_type")), e);
  if (const Json& stay = lenient::at(j, "stay"); stay.is_object()) c._add("stay", stay);
  c.couponsUsable = truncated(j, "coupons_usable");
  const Json& tickets = lenient::map(j, "tickets");
  c.ticketsTotal = truncated(tickets, "total");
  c.ticketsUsable = truncated(tickets, "usable");
  return c;
}

void OrderCounts::_add(const std::string& key, const Json& entry) {
  // The order of these keys fixes the indexes that of and total pass to _sum, so a change here
  // must be made there too.
  static constexpr const char* kKeys[4] = {"total", "pending_payment", "active", "to_review"};
  auto& list = byChannel[key];  // [0, 0, 0, 0] when new
  for (int i = 0; i < 4; ++i) list[i] += truncated(entry, kKeys[i]).value_or(0);
}

int64_t OrderCounts::_sum(const std::optional<std::string>& channel, int index) const {
  if (channel) {
    auto it = byChannel.find(*channel);
    // A channel with no entry counts as 0, while a filter that has no count gives none.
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
