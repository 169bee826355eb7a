#include "app/checkout/checkout_price.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/models/lenient.h"

namespace checkout_page {

std::string _money(int64_t cents) {
  const int64_t rest = ((cents % 100) + 100) % 100;
  if (rest == 0) return "¥" + std::to_string(cents / 100);
  const uint64_t abs = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  char frac[4];
  std::snprintf(frac, sizeof frac, "%02u", static_cast<unsigned>(abs % 100));
  return std::string("¥") + (cents < 0 ? "-" : "") + std::to_string(abs / 100) + "." + frac;
}

}  // namespace checkout_page

namespace {
using Json = CheckoutPrice::Json;
}  // namespace

int64_t CheckoutPrice::couponId(const Json& c) { return lenient::integerOr(c, "id"); }
int64_t CheckoutPrice::couponAmount(const Json& c) { return lenient::integerOr(c, "amount_cents"); }
int64_t CheckoutPrice::couponMinSpend(const Json& c) { return lenient::integerOr(c, "min_spend_cents"); }
bool CheckoutPrice::shopCoupon(const Json& c) { return lenient::text(c, "funder") == "merchant"; }

int64_t CheckoutPrice::_foodCents() const {
  int64_t sum = 0;
  for (const auto& l : lines) sum += l.unitCents() * l.quantity;
  return sum;
}

int64_t CheckoutPrice::_packingCents() const {
  int64_t sum = merchant.packingFeeCents;
  for (const auto& l : lines) sum += l.dish.packingFeeCents.value_or(0) * l.quantity;
  return sum;
}

int64_t CheckoutPrice::_manjianCents() const {
  std::vector<models::PromoRule> rules = merchant.promoRules;
  std::stable_sort(rules.begin(), rules.end(),
                   [](const auto& a, const auto& b) { return a.thresholdCents < b.thresholdCents; });
  const int64_t food = _foodCents(), cap = food + _packingCents();
  int64_t off = 0;
  for (const auto& r : rules)
    if (r.thresholdCents > 0 && food >= r.thresholdCents) off = std::min(r.offCents, cap);
  return off;
}

std::optional<models::GiftRule> CheckoutPrice::_giftRule() const {
  std::vector<models::GiftRule> rules = merchant.giftRules;
  std::stable_sort(rules.begin(), rules.end(),
                   [](const auto& a, const auto& b) { return a.thresholdCents < b.thresholdCents; });
  const int64_t food = _foodCents();
  std::optional<models::GiftRule> reached;
  for (const auto& r : rules)
    if (r.thresholdCents <= food) reached = r;
  return reached;
}

CouponVerdict CheckoutPrice::_judge(const Json& coupon) const {
  return judgeAt(coupon, _couponBasis(), _manjianCents());
}

CouponVerdict CheckoutPrice::judgeAt(const Json& coupon, int64_t basis, int64_t manjian) const {
  const int64_t amount = couponAmount(coupon), minSpend = couponMinSpend(coupon);
  CouponVerdict v;
  if (shopCoupon(coupon)) {
    // A shop coupon takes the place of 满减.
    if (basis < minSpend) {
      v.blockText = "还差" + checkout_page::_money(minSpend - basis);
      return v;
    }
    const int64_t value = std::min(amount, basis);
    if (manjian >= value) {
      v.blockText = "满减更划算";
      v.manjianWins = true;
      return v;
    }
    v.merchantCents = value;
    return v;
  }
  // A platform coupon stacks on 满减 and counts what is left after it.
  const int64_t rest = basis - manjian;
  if (rest < minSpend) {
    v.blockText = "还差" + checkout_page::_money(minSpend - rest);
    return v;
  }
  const int64_t value = std::min(amount, rest);
  if (value < 1) {
    v.blockText = "本单无可抵扣";
    return v;
  }
  v.merchantCents = manjian;
  v.platformCents = value;
  return v;
}

CouponVerdict CheckoutPrice::_verdictOf(const Json* coupon) const {
  if (coupon == nullptr) return CouponVerdict{_manjianCents(), 0, "", false};
  return _judge(*coupon);
}

std::vector<const Json*> CheckoutPrice::_sortedCoupons() const {
  std::vector<std::pair<bool, const Json*>> keyed;
  keyed.reserve(coupons.size());
  const int64_t basis = _couponBasis(), manjian = _manjianCents();
  for (const auto& c : coupons) keyed.emplace_back(judgeAt(c, basis, manjian).usable(), &c);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first;
    return couponAmount(*a.second) > couponAmount(*b.second);
  });
  std::vector<const Json*> out;
  out.reserve(keyed.size());
  for (const auto& [usable, c] : keyed) out.push_back(c);
  return out;
}

const CheckoutPrice::Json* CheckoutPrice::_bestCoupon() const {
  const int64_t basis = _couponBasis(), manjian = _manjianCents();
  int64_t best = manjian;
  const Json* pick = nullptr;
  for (const auto& c : coupons) {
    const CouponVerdict v = judgeAt(c, basis, manjian);
    if (!v.usable()) continue;
    if (v.merchantCents + v.platformCents > best) {
      best = v.merchantCents + v.platformCents;
      pick = &c;
    }
  }
  return pick;
}

const CheckoutPrice::Json* CheckoutPrice::_activeCoupon() const {
  if (couponOff) return nullptr;
  const Json* chosen = nullptr;
  if (chosenCouponId)
    for (const auto& c : coupons)
      if (lenient::integer(c, "id") == chosenCouponId) {
        chosen = &c;
        break;
      }
  if (chosen == nullptr || !_judge(*chosen).usable()) return _bestCoupon();
  return chosen;
}

void CheckoutPrice::tapCoupon(int64_t id) {
  const Json* active = _activeCoupon();
  if (active && couponId(*active) == id) {
    chosenCouponId.reset();
    couponOff = true;
  } else {
    chosenCouponId = id;
    couponOff = false;
  }
}

std::optional<int64_t> CheckoutPrice::_feeCents() const {
  if (pickup) return 0;
  if (!address || !feeQuote) return std::nullopt;
  return lenient::integer(*feeQuote, "fee_cents");
}

std::optional<int64_t> CheckoutPrice::_etaMin() const {
  if (pickup || !feeQuote) return std::nullopt;
  return lenient::integer(*feeQuote, "eta_minutes");
}

std::optional<int64_t> CheckoutPrice::total() const {
  const auto fee = _feeCents();
  if (!fee) return std::nullopt;
  const CouponVerdict v = _verdictOf(_activeCoupon());
  return _packingCents() + _foodCents() + *fee + appliedTip() - v.merchantCents - v.platformCents;
}

int64_t CheckoutPrice::commission() const {
  const double rate = merchant.commissionRate;
  return std::llround(rate * static_cast<double>(_packingCents() + _foodCents() - merchantDiscount()));
}

int64_t CheckoutPrice::merchantReceives() const {
  return _packingCents() + _foodCents() - merchantDiscount() - commission();
}

int64_t CheckoutPrice::riderReceives() const { return appliedTip() + (pickup ? 0 : _feeCents().value_or(0)); }

double CheckoutPrice::shareOf(int64_t cents) const {
  const auto t = total();
  if (!t || *t <= 0) return 0;
  return static_cast<double>(cents) / static_cast<double>(*t);
}
