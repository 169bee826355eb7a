// Every amount the checkout shows or sends, in integer cents, from the shop, the cart
// lines, the user's coupons, the choices on the page and the delivery-fee quote. Nothing
// is cached: each getter is recomputed on every draw. No GTK here.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/merchant_models.h"
#include "shared/models/place_models.h"

namespace checkout_page {

// "¥12" for whole yuan, else two decimals: "¥12.50".
std::string _money(int64_t cents);

}  // namespace checkout_page

// One coupon judged against this cart.
struct CouponVerdict {
  int64_t merchantCents = 0;  // borne by the shop (满减 or the shop coupon)
  int64_t platformCents = 0;  // borne by the platform
  std::string blockText;      // why it cannot be used; empty when it can
  bool manjianWins = false;   // a shop coupon worth no more than the 满减 it would replace
  bool usable() const { return blockText.empty(); }
};

class CheckoutPrice {
 public:
  using Json = nlohmann::ordered_json;

  // Fixed while the page is open.
  models::Merchant merchant;
  std::vector<models::CartLine> lines;
  // Usable coupons for this shop, by face value, largest first (the loaded order).
  std::vector<Json> coupons;
  // The user's choices and the server's quote.
  bool pickup = false;
  std::optional<models::Address> address;
  int64_t tipCents = 0;
  std::optional<Json> feeQuote;
  std::optional<int64_t> chosenCouponId;
  bool couponOff = false;

  int64_t _foodCents() const;
  // The shop's packing fee plus each dish's, per unit.
  int64_t _packingCents() const;
  // The highest 满减 reached on food alone, capped at food + packing.
  int64_t _manjianCents() const;
  std::optional<models::GiftRule> _giftRule() const;
  int64_t _couponBasis() const { return _foodCents() + _packingCents(); }
  CouponVerdict _judge(const Json& coupon) const;
  // No coupon: 满减 alone.
  CouponVerdict _verdictOf(const Json* coupon) const;
  // Usable first, then by face value, largest first.
  std::vector<const Json*> _sortedCoupons() const;
  // The coupon that applies: the user's usable choice, else the best pick; none after
  // the user switched coupons off.
  const Json* _activeCoupon() const;
  // The first coupon worth strictly more than 满减, the most of all.
  const Json* _bestCoupon() const;
  std::optional<int64_t> _feeCents() const;
  std::optional<int64_t> _etaMin() const;
  int64_t _minOrder() const { return merchant.minOrderCents; }
  bool _belowMinOrder() const { return _foodCents() < _minOrder(); }
  bool _tipShown() const { return !pickup && !merchant.selfDelivery; }

  // A tap on a coupon chip: the coupon in use is switched off, another one chosen.
  void tapCoupon(int64_t id);

  // What a draw shows, from the getters above.
  int64_t merchantDiscount() const { return _verdictOf(_activeCoupon()).merchantCents; }
  int64_t platformDiscount() const { return _verdictOf(_activeCoupon()).platformCents; }
  int64_t appliedTip() const { return pickup ? 0 : tipCents; }
  // None until the fee is known.
  std::optional<int64_t> total() const;
  int64_t savings() const { return merchantDiscount() + platformDiscount(); }
  // rate × (packing + food − shop discount), halves away from zero.
  int64_t commission() const;
  int64_t merchantReceives() const;
  int64_t riderReceives() const;
  int64_t platformKeeps() const { return commission(); }
  // The amount's part of the total; 0 unless the total is above 0.
  double shareOf(int64_t cents) const;

  static int64_t couponId(const Json& coupon);
  static int64_t couponAmount(const Json& coupon);
  static int64_t couponMinSpend(const Json& coupon);
  static bool shopCoupon(const Json& coupon);

 private:
  // _judge with the cart's basis and 满减 worked out once for a walk over the coupons.
  CouponVerdict judgeAt(const Json& coupon, int64_t basis, int64_t manjian) const;
};
