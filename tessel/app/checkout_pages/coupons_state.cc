#include "app/checkout_pages/coupons_state.h"

#include "shared/client/api_client.h"
#include "shared/kit/kv_format.h"
#include "shared/models/iso_time.h"

namespace coupons_state {

namespace {

std::optional<int64_t> integer(const Json& c, const char* key) {
  auto it = c.find(key);
  if (it == c.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// Only a JSON true counts.
bool flag(const Json& c, const char* key) {
  auto it = c.find(key);
  return it != c.end() && it->is_boolean() && it->get<bool>();
}

std::string textOf(const Json& c, const char* key) {
  auto it = c.find(key);
  return it != c.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

CouponCard cardOf(const Json& coupon) {
  static const Json none = Json::object();
  const Json& c = coupon.is_object() ? coupon : none;
  CouponCard card;
  card.amount = kv_widgets::yuanOf(integer(c, "amount_cents").value_or(0));
  const int64_t minSpend = integer(c, "min_spend_cents").value_or(0);
  card.title = minSpend < 1 ? "无门槛" : "满 " + kv_widgets::yuanOf(minSpend) + " 可用";
  card.usable = flag(c, "usable");
  card.state = card.usable ? "可用" : flag(c, "used") ? "已使用" : "已过期";
  std::string expiry;
  if (auto at = iso_time::parse(textOf(c, "expires_at"))) {
    const iso_time::Local d = iso_time::local(*at);
    expiry = "有效期至 " + std::to_string(d.month) + "/" + std::to_string(d.day);
  }
  const std::string note = textOf(c, "note");
  // A coupon without a note shows its expiry alone.
  card.subtitle = note.empty() ? expiry : expiry.empty() ? note : note + "\n" + expiry;
  return card;
}

Task<void> CouponsState::load() {
  auto self = shared_from_this();
  Task<Json> call = api_.myCoupons();
  co_await coupons_.load(*this, ticket_, std::move(call));
}

}  // namespace coupons_state
