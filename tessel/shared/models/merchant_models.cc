/*
 * Formats prices, commission, promotions and ratings for display, and prices and compares cart
 * lines. Money stays in integer cents until text is made, apart from a promotion's fractional
 * discount, which passes through a double. Holiday plans and flash prices depend on the current
 * clock, so the same record can answer differently from one call to the next. A cart line's unit
 * price builds on the dish's effective price, which in turn asks whether the flash offer still
 * runs.
 */
#include "shared/models/merchant_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/num_format.h"

namespace models {

std::string yuanShort(int64_t cents) {
  // Magnitude as unsigned so the most negative value stays well defined.
  const uint64_t mag = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string out = cents < 0 ? "¥-" : "¥";
  out += std::to_string(mag / 100);
  const uint64_t frac = mag % 100;
  if (frac == 0) return out;
  // A fraction of 50 prints as .5; one of 5 falls through to the last line and gets a leading
  // zero, as in ¥0.05.
  if (frac % 10 == 0) return out + "." + std::to_string(frac / 10);
  return out + "." + (frac < 10 ? "0" : "") + std::to_string(frac);
}

KV_RECORD_JSON(PromoRule)
KV_RECORD_JSON(GiftRule)
KV_RECORD_JSON(TopDish)
KV_RECORD_JSON(Merchant)
KV_RECORD_JSON(OptionChoice)
KV_RECORD_JSON(OptionGroup)
KV_RECORD_JSON(Dish)
KV_RECORD_JSON(ReviewOverview)
KV_RECORD_JSON(DishOrderReviews)

double Merchant::rateOf(const json_keys::Json* v) {
  constexpr double kDefault = 0.06;
  // A missing value takes the text null, which fails the number parse below and so yields the
  // default.
  std::string s = v ? json_keys::textForm(*v) : "null";
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return kDefault;
  const auto e = s.find_last_not_of(" \t\r\n");
  const char* first = s.data() + b;
  const char* last = s.data() + e + 1;
  double d = 0;
  auto [ptr, ec] = std::from_chars(first, last, d);
  // The whole trimmed text must be a number: "6%" stops at the sign and falls back. from_chars
  // also accepts inf and nan, hence the finite check.
  if (ec != std::errc() || ptr != last || !std::isfinite(d)) return kDefault;
  return d;
}

std::string Merchant::commissionPct() const {
  double scaled = commissionRate * 1000;
  // The bound keeps llround within the range of long long.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return num_format::shortest(commissionRate * 100);
  const long long t = std::llround(scaled);  // halves away from zero
  // t counts tenths of a percent: 0.06 gives 60 and prints 6, 0.045 gives 45 and prints 4.5.
  if (t % 10 == 0) return std::to_string(t / 10);
  return std::to_string(t / 10) + "." + std::to_string(std::llabs(t % 10));
}

std::vector<std::string> Merchant::promoLabels() const {
  std::vector<std::string> out;
  out.reserve(promoRules.size());
  for (const auto& p : promoRules) {
    const std::string off =
        p.offCents % 100 == 0 ? std::to_string(p.offCents / 100) : num_format::fixed(p.offCents / 100.0, 1);
    out.push_back("满" + std::to_string(p.thresholdCents / 100) + "减" + off);
  }
  return out;
}

std::string Merchant::ratingLabel() const {
  if (ratingCount == 0) return "暂无评分";
  const std::string count = std::to_string(ratingCount) + " 条评价";
  // Ratings without an average: show just the count rather than a made-up score.
  if (!ratingAvg) return count;
  return "★ " + num_format::shortest(*ratingAvg) + " · " + count;
}

std::optional<json_keys::Json> Merchant::todayHolidayPlan() const {
  const std::string today = iso_time::localDay(kv_clock::now());
  auto textOf = [](const json_keys::Json& plan, const char* key) -> std::string {
    auto it = plan.find(key);
    return it != plan.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& plan : holidayPlans) {
    if (!plan.is_object()) continue;  // not a plan at all: skipped
    const std::string from = textOf(plan, "from");
    std::string to = textOf(plan, "to");
    // A plan without an end covers its start day only.
    if (to.empty()) to = from;
    // Both ends are inclusive. Comparing as text follows the calendar only while the dates share
    // one zero-padded, year-first format.
    if (!from.empty() && from <= today && today <= to) return plan;
  }
  return std::nullopt;
}

bool Dish::flashActive() const { return flashPriceCents && flashUntil && *flashUntil > kv_clock::now(); }

int64_t CartLine::unitCents() const {
  // A dish at 1800 with a chosen option of 200 comes to 2000; a chosen name the dish does not
  // offer adds nothing.
  int64_t cents = dish.effectivePriceCents();
  for (const auto& group : dish.options)
    for (const auto& choice : group.choices)
      if (std::find(choices.begin(), choices.end(), choice.name) != choices.end()) cents += choice.deltaCents;
  return cents;
}

json_keys::Json CartLine::toOrderItem() const {
  json_keys::Json o = json_keys::Json::object();
  o["dish_id"] = dish.id;
  o["quantity"] = quantity;
  o["choices"] = choices;
  return o;
}

bool CartLine::sameAs(const Dish& other, const std::vector<std::string>& otherChoices) const {
  if (other.id != dish.id || otherChoices.size() != choices.size()) return false;
  // Sorting works on copies, so neither side's own order changes.
  auto a = choices;
  auto b = otherChoices;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

}  // namespace models
