/*
 * Turns one coupon's JSON into the texts of its card, and loads the list those cards are drawn
 * from.
 */
#include "app/checkout_pages/coupons_state.h"

#include "shared/kit/kv_format.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"

namespace coupons_state {

CouponCard cardOf(const Json& c) {
  CouponCard card;
  card.amount = kv_widgets::yuanOf(lenient::integerOr(c, "amount_cents"));
  const int64_t minSpend = lenient::integerOr(c, "min_spend_cents");
  card.title = minSpend < 1 ? "无门槛" : "满 " + kv_widgets::yuanOf(minSpend) + " 可用";
  card.usable = lenient::flag(c, "usable");
  // The flags are tried in order: usable wins over used, and a coupon with neither reads as
  // expired.
  card.state = card.usable ? "可用" : lenient::flag(c, "used") ? "已使用" : "已过期";
  std::string expiry;
  // A date that does not parse leaves expiry empty, and the subtitle then shows the note alone or
  // nothing.
  if (auto at = iso_time::parse(lenient::textOr(c, "expires_at"))) {
    const iso_time::Local d = iso_time::local(*at);
    expiry = "有效期至 " + std::to_string(d.month) + "/" + std::to_string(d.day);
  }
  const std::string note = lenient::textOr(c, "note");
  // A coupon without a note shows its expiry alone.
  card.subtitle = note.empty() ? expiry : expiry.empty() ? note : note + "\n" + expiry;
  return card;
}

CouponsState::CouponsState(ApiClient& api) : api_(api.within(cancelScope())) {}

Task<void> CouponsState::load() {
  // Keeps the state alive while the request is pending, even if the page is destroyed.
  auto self = shared_from_this();
  Task<Json> call = api_.myCoupons();
  co_await coupons_.load(*this, newGeneration(), std::move(call));
}

}  // namespace coupons_state
