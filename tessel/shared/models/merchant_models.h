// What a shop sells and what the customer is about to buy: shops, menu items with
// their options, cart lines, review statistics, and the short price text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/json_keys.h"
#include "shared/models/order_models.h"

namespace models {

// "¥12", "¥12.5", "¥12.34", "¥0.05"; a negative amount as "¥-3".
std::string yuanShort(int64_t cents);

// A discount step: spending thresholdCents takes offCents off. Both are in cents, and promoLabels
// turns 3000 and 500 into "满30减5".
struct PromoRule {
  int64_t thresholdCents = 0, offCents = 0;
  // Lists the JSON keys once for both directions: V decides whether they are read or written, and
  // R is deduced, so a const record can be passed for writing. A new field needs its own line
  // here, or reading leaves it at its initial value and writing omits it.
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("threshold_cents", r.thresholdCents);
    v.integer("off_cents", r.offCents);
  }
  static PromoRule fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// A gift step, where the reward is a dish named by id instead of an amount off. The two integers
// share a declaration but not a unit: only thresholdCents is money.
struct GiftRule {
  int64_t thresholdCents = 0, dishId = 0;
  std::string name;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("threshold_cents", r.thresholdCents);
    v.integer("dish_id", r.dishId);
    v.text("name", r.name, "");
  }
  static GiftRule fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct TopDish {
  std::string name;
  int64_t priceCents = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name);
    v.integer("price_cents", r.priceCents);
    // The image key has no field to land in, so its value is lost once the record has been read.
    v.notKept("image_url", json_keys::Kind::text);
  }
  static TopDish fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct Merchant {
  int64_t id = 0;
  std::string name, description, address;
  // Optional so that an unknown distance stays apart from a distance of zero.
  std::optional<double> distanceM;
  double lat = 0, lng = 0;
  bool isOpen = false;
  // Matches kDefault in rateOf, so a default-constructed shop and one read without a rate agree;
  // change the two together.
  double commissionRate = 0.06;
  // Separate from ratingCount because reviews can exist without an average, a case that
  // ratingLabel handles by showing the count alone.
  std::optional<double> ratingAvg;
  int64_t ratingCount = 0;
  std::string announcement, logoUrl, openTime, closeTime;
  int64_t monthlySales = 0;
  std::optional<int64_t> avgSpendCents;
  bool selfDelivery = false;
  std::vector<TopDish> topDishes;
  std::optional<int64_t> effectiveMinOrderCents;
  int64_t minOrderCents = 0;  // effective_min_order_cents, else min_order_cents, else 0
  int64_t packingFeeCents = 0;
  std::vector<std::string> photoUrls;
  std::vector<PromoRule> promoRules;
  std::vector<GiftRule> giftRules;
  std::optional<json_keys::WallTime> closedUntil;
  // Kept as raw JSON, so an element's shape is checked on use: todayHolidayPlan skips non-objects
  // and treats a missing or non-text date as empty.
  std::vector<json_keys::Json> holidayPlans;
  std::string category, kitchenCamLabel, dineInStatus, dineInLabel, bizType;
  bool kitchenCam = false, foodSeal = false, busyActive = false;

  // "6", "4.5", "12.5": the rate as a percentage without the sign.
  std::string commissionPct() const;
  // "满30减5", "满20减2.5".
  std::vector<std::string> promoLabels() const;
  // "暂无评分" or "★ 4.5 · 12 条评价".
  std::string ratingLabel() const;
  // The first plan covering today's local date, if any.
  std::optional<json_keys::Json> todayHolidayPlan() const;

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.integer("id", r.id);
    v.text("name", r.name);
    v.text("description", r.description, "");
    v.text("address", r.address, "");
    v.number("distance_m", r.distanceM);
    v.number("lat", r.lat);
    v.number("lng", r.lng);
    v.boolean("is_open", r.isOpen);
    // Reading goes through rateOf because the rate may arrive as a number or as text, and a bad
    // value must become the default instead of an error. Writing puts out the plain number.
    if constexpr (V::reading) {
      r.commissionRate = rateOf(v.find("commission_rate"));
    } else {
      v.put("commission_rate", r.commissionRate);
    }
    v.notKept("status", K::text);
    v.notKept("reject_reason", K::text);
    v.number("rating_avg", r.ratingAvg);
    v.integer("rating_count", r.ratingCount, 0);
    v.text("announcement", r.announcement, "");
    v.text("logo_url", r.logoUrl, "");
    v.text("open_time", r.openTime, "");
    v.text("close_time", r.closeTime, "");
    v.integer("monthly_sales", r.monthlySales, 0);
    v.integer("avg_spend_cents", r.avgSpendCents);
    v.notKept("promise_ready_minutes", K::integer);
    v.boolean("self_delivery", r.selfDelivery, false);
    v.records("top_dishes", r.topDishes);
    // The effective minimum wins over the shop's own. With 2000 in min_order_cents and 1500 in
    // effective_min_order_cents, minOrderCents becomes 1500. Writing then puts 1500 under both
    // keys: the 2000 is gone, but reading that output again gives the same minimum.
    if constexpr (V::reading) {
      std::optional<int64_t> own;
      v.integer("min_order_cents", own);
      v.integer("effective_min_order_cents", r.effectiveMinOrderCents);
      r.minOrderCents = r.effectiveMinOrderCents.value_or(own.value_or(0));
    } else {
      v.integer("min_order_cents", r.minOrderCents);
      v.integer("effective_min_order_cents", r.effectiveMinOrderCents);
    }
    v.integer("packing_fee_cents", r.packingFeeCents, 0);
    v.texts("photo_urls", r.photoUrls);
    v.records("promo_rules", r.promoRules);
    v.records("gift_rules", r.giftRules);
    v.dateTime("closed_until", r.closedUntil);
    v.objects("holiday_plans", r.holidayPlans);
    // These keys are only named with their expected kind. Code that needs one of them must first
    // add a field and replace notKept with a reading call.
    for (auto k : {"viewer_is_staff", "viewer_is_owner", "auto_accept", "food_safety_hold"}) v.notKept(k, K::boolean);
    for (auto k : {"license_stage", "license_expires_at", "created_at", "busy_until", "license_no", "license_image_url",
                   "special_license_no", "special_license_image_url", "hygiene_image_url"})
      v.notKept(k, K::text);
    v.notKept("license_days_left", K::integer);
    v.notKept("busy_extra_minutes", K::integer);
    v.text("category", r.category, "fast_food");
    v.boolean("kitchen_cam", r.kitchenCam, false);
    v.text("kitchen_cam_label", r.kitchenCamLabel, "无明厨亮灶");
    v.text("dine_in_status", r.dineInStatus, "unknown");
    v.text("dine_in_label", r.dineInLabel, "未填报");
    v.text("biz_type", r.bizType, "food");
    v.boolean("food_seal", r.foodSeal, false);
    v.boolean("busy_active", r.busyActive, false);
  }
  static Merchant fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;

 private:
  // The value's text form read as a decimal number; 0.06 when that fails.
  static double rateOf(const json_keys::Json* v);
};

// The name doubles as the identifier: CartLine stores chosen names and looks them up here, so
// renaming a choice detaches it from existing cart lines. The delta is signed, and a negative one
// lowers the price.
struct OptionChoice {
  std::string name;
  int64_t deltaCents = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name);
    v.integer("delta_cents", r.deltaCents, 0);
  }
  static OptionChoice fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The required and multi flags are only carried along. CartLine does not enforce them when it
// prices a line or builds an order item, so whoever collects the choices has to respect them.
struct OptionGroup {
  std::string name;
  bool required = false, multi = false;
  std::vector<OptionChoice> choices;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name);
    v.boolean("required", r.required, false);
    v.boolean("multi", r.multi, false);
    v.records("choices", r.choices);
  }
  static OptionGroup fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct Dish {
  int64_t id = 0;
  std::string name, category;
  int64_t priceCents = 0;
  // No value is distinct from 0 here, which lets a reader tell a dish without its own fee from one
  // whose fee is zero.
  std::optional<int64_t> packingFeeCents;
  int64_t stock = 0;
  std::optional<int64_t> dailyStock;
  // isOnSale starts true and its key repeats that default, so a dish that omits the key counts as
  // on sale. servableNow follows the same pattern.
  bool soldOutToday = false, isOnSale = true, isAlcohol = false;
  std::string imageUrl;
  std::vector<json_keys::Json> comboItems, comboDishes;
  int64_t comboOriginalCents = 0;
  std::string serveWindow;
  bool servableNow = true;
  std::string description;
  std::vector<std::string> badges;
  std::vector<OptionGroup> options;
  // The flash price counts only together with flashUntil; with either one missing, flashActive is
  // false and the normal price applies.
  std::optional<int64_t> flashPriceCents;
  std::optional<json_keys::WallTime> flashUntil;
  int64_t monthlySales = 0;

  // A flash price with an end that lies after now.
  bool flashActive() const;
  // The dereference relies on flashActive having checked that a flash price exists. The clock is
  // read on every call, so keep the result if one screen or sum must use a single price.
  int64_t effectivePriceCents() const { return flashActive() ? *flashPriceCents : priceCents; }
  bool hasOptions() const { return !options.empty(); }
  // Decided by comboItems alone; filling only comboDishes does not make a dish a combo.
  bool isCombo() const { return !comboItems.empty(); }
  // Works from the normal price, not the flash price. An original of 5000 against a price of 4200
  // saves 800; an original at or below the price gives 0, never a negative saving.
  int64_t comboSaveCents() const {
    return isCombo() && priceCents < comboOriginalCents ? comboOriginalCents - priceCents : 0;
  }

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.integer("id", r.id);
    // The record holds no shop id, so code that needs a dish's shop must carry that id alongside
    // it.
    v.requiredNotKept("merchant_id", K::integer);
    v.text("name", r.name);
    v.text("category", r.category, "");
    v.integer("price_cents", r.priceCents);
    v.notKept("cost_cents", K::integer);
    v.integer("packing_fee_cents", r.packingFeeCents);
    v.integer("stock", r.stock);
    v.integer("daily_stock", r.dailyStock);
    v.boolean("sold_out_today", r.soldOutToday, false);
    v.boolean("is_on_sale", r.isOnSale, true);
    v.boolean("is_alcohol", r.isAlcohol, false);
    v.text("image_url", r.imageUrl, "");
    v.notKept("sort", K::integer);
    v.objects("combo_items", r.comboItems);
    v.objects("combo_dishes", r.comboDishes);
    v.integer("combo_original_cents", r.comboOriginalCents, 0);
    v.text("serve_window", r.serveWindow, "");
    v.boolean("servable_now", r.servableNow, true);
    v.text("description", r.description, "");
    v.texts("badges", r.badges);
    v.records("options", r.options);
    v.integer("flash_price_cents", r.flashPriceCents);
    v.dateTime("flash_until", r.flashUntil);
    v.integer("monthly_sales", r.monthlySales, 0);
    v.notKept("today_sold", K::integer);
    for (auto k : {"barcode", "brand", "spec", "unit"}) v.notKept(k, K::text);
  }
  static Dish fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// One line of a cart. Only the quantity changes after the line is made.
struct CartLine {
  // A full copy held by the line. Later changes to the menu do not reach it, yet its flash price
  // still expires with the clock.
  Dish dish;
  // Choice names without their groups, as matched by unitCents and sent by toOrderItem.
  std::vector<std::string> choices;
  int64_t quantity = 1;

  // The dish's current price plus the deltas of every chosen choice.
  int64_t unitCents() const;
  // {dish_id, quantity, choices}: an element of a cart's or an order's items.
  json_keys::Json toOrderItem() const;
  // Same dish and the same choice names, counted as a multiset (order does not matter,
  // a repeated name must be repeated on both sides).
  bool sameAs(const Dish& other, const std::vector<std::string>& otherChoices) const;
};

struct ReviewOverview {
  int64_t count = 0;
  std::optional<double> avg;
  // Seeded with all five ratings so that a lookup finds an entry even before anything has been
  // read.
  std::map<int, int64_t> stars{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  int64_t photo = 0, good = 0, bad = 0, append = 0;

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("count", r.count, 0);
    v.number("avg", r.avg);
    // JSON object keys are text while the field is keyed by int, so this list of pairs carries the
    // counts between the two forms. It shadows nothing in r: the field is always reached as
    // r.stars.
    std::vector<std::pair<std::string, int64_t>> stars;
    if constexpr (V::reading) {
      v.integerMap("stars", stars);
      // Clears counts left from an earlier read, so a rating missing from the reply ends at 0.
      for (int s = 1; s <= 5; ++s) r.stars[s] = 0;
      // Accepts only the one-character keys 1 to 5: "4" becomes '4' - '0' = 4, while "0", "10" or
      // "4.5" is dropped without an error.
      for (const auto& [k, n] : stars)
        if (k.size() == 1 && k[0] >= '1' && k[0] <= '5') r.stars[k[0] - '0'] = n;
    } else {
      // The map iterates in ascending order, so the pairs are handed over from the lowest rating
      // to the highest.
      for (const auto& [s, n] : r.stars) stars.emplace_back(std::to_string(s), n);
      v.integerMap("stars", stars);
    }
    v.integer("photo", r.photo, 0);
    v.integer("good", r.good, 0);
    v.integer("bad", r.bad, 0);
    v.integer("append", r.append, 0);
  }
  static ReviewOverview fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The counts and the recent list are read independently; count is not derived from the length of
// recent.
struct DishOrderReviews {
  int64_t count = 0, good = 0;
  std::vector<Review> recent;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("count", r.count, 0);
    v.integer("good", r.good, 0);
    v.records("recent", r.recent);
  }
  static DishOrderReviews fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

}  // namespace models
