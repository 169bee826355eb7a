// The checkout's amounts over worked examples: 满减, coupon verdicts, the automatic pick,
// the coupon in use, fees and totals, commission and money texts.
#include <gtest/gtest.h>

#include <functional>

#include "app/checkout/checkout_price.h"

namespace {

using Json = CheckoutPrice::Json;

models::PromoRule promo(int64_t threshold, int64_t off) { return {threshold, off}; }

// A usable coupon, paid for by the platform unless `funder` says otherwise. No `minSpend` becomes
// a JSON null, meaning no minimum.
Json coupon(int64_t id, int64_t amount, std::optional<int64_t> minSpend, const std::string& funder = "platform") {
  return Json{{"id", id}, {"amount_cents", amount}, {"min_spend_cents", minSpend ? Json(*minSpend) : Json(nullptr)},
              {"funder", funder}, {"merchant_id", 7}, {"usable", true}};
}

// One line of `food` cents and the shop's packing fee.
CheckoutPrice cart(int64_t food, int64_t packing = 0, std::vector<models::PromoRule> rules = {}) {
  CheckoutPrice p;
  // The same id as the merchant_id in coupon(), so shop coupons belong to this shop.
  p.merchant.id = 7;
  p.merchant.packingFeeCents = packing;
  p.merchant.promoRules = std::move(rules);
  models::CartLine line;
  line.dish.id = 1;
  line.dish.name = "招牌饭";
  line.dish.priceCents = food;
  p.lines.push_back(line);
  return p;
}

// One worked example. `make` builds a fresh cart for each row, so rows cannot affect each other.
// `manjian` is what the shop's rule yields even when a shop coupon takes its place; `merchantOff`
// is what the shop really gives in the end.
struct Case {
  const char* name;
  std::function<CheckoutPrice()> make;
  int64_t manjian;
  int64_t activeId;  // 0: no coupon applies
  int64_t merchantOff, platformOff;
  std::vector<std::string> blocks;  // of each coupon, in loaded order
};

// The order of reckoning behind the rows: 满减 comes first, a shop coupon competes with it, and a
// platform coupon applies to what is left after it. The ladder is listed out of order with a zero
// threshold: 2500 cents reaches 2000 but not 3000, giving 300.
TEST(CheckoutPrice, DiscountsAndCoupons) {
  const std::vector<models::PromoRule> ladder{promo(3000, 500), promo(2000, 300), promo(0, 100)};
  const Case cases[] = {
      {"highest threshold reached; 0 never applies", [&] { return cart(2500, 0, ladder); }, 300, 0, 300, 0, {}},
      {"top rule reached", [&] { return cart(3500, 0, ladder); }, 500, 0, 500, 0, {}},
      {"capped at food + packing", [] { return cart(1200, 100, {promo(1000, 2000)}); }, 1300, 0, 1300, 0, {}},
      {"packing does not count to the threshold", [] { return cart(900, 200, {promo(1000, 300)}); }, 0, 0, 0, 0, {}},
      {"equal thresholds: the later rule", [] { return cart(2500, 0, {promo(2000, 300), promo(2000, 400)}); }, 400, 0, 400, 0, {}},
      {"shop coupon no better than 满减",
       [] {
         // A tie at 500 goes to 满减, and the coupon is blocked with the reason.
         auto p = cart(2000, 0, {promo(1000, 500)});
         p.coupons = {coupon(1, 500, std::nullopt, "merchant")};
         return p;
       },
       500, 0, 500, 0, {"满减更划算"}},
      {"shop coupon replaces 满减",
       [] {
         // 600 beats 500, so the coupon replaces 满减 and the shop gives 600, not 1100.
         auto p = cart(2000, 0, {promo(1000, 500)});
         p.coupons = {coupon(1, 600, std::nullopt, "merchant")};
         return p;
       },
       500, 1, 600, 0, {""}},
      {"platform coupon measured after 满减: short by a whole yuan",
       [] {
         // 3200 − 500 leaves 2700, which is 300 short of the 3000 minimum although the food alone
         // would reach it. Whole yuan are written without decimals.
         auto p = cart(3200, 0, {promo(3000, 500)});
         p.coupons = {coupon(1, 1000, 3000)};
         return p;
       },
       500, 0, 500, 0, {"还差¥3"}},
      {"platform coupon stacks, capped at what is left",
       [] {
         // 800 − 300 leaves 500, so the 1000 coupon takes off only 500 and the total cannot go
         // below zero.
         auto p = cart(800, 0, {promo(500, 300)});
         p.coupons = {coupon(1, 1000, std::nullopt)};
         return p;
       },
       300, 1, 300, 500, {""}},
      {"nothing left after 满减",
       [] {
         // The 1000 rule is capped at the 800 of food, which leaves nothing for the coupon to
         // reduce.
         auto p = cart(800, 0, {promo(500, 1000)});
         p.coupons = {coupon(1, 300, std::nullopt)};
         return p;
       },
       800, 0, 800, 0, {"本单无可抵扣"}},
      {"missing amount with decimals",
       [] {
         // With no 满减, 2000 − 1750 = 250 is missing, which needs decimals.
         auto p = cart(1750);
         p.coupons = {coupon(1, 300, 2000, "merchant")};
         return p;
       },
       0, 0, 0, 0, {"还差¥2.50"}},
      {"equal after capping: the earlier coupon",
       [] {
         // Both coupons are worth 500 on a 500 cart, so their face values of 800 and 600 no longer
         // decide and the first in loaded order wins.
         auto p = cart(500);
         p.coupons = {coupon(1, 800, std::nullopt), coupon(2, 600, std::nullopt)};
         return p;
       },
       0, 1, 0, 500, {"", ""}},
      {"a usable choice beats a better pick",
       [] {
         // The automatic pick would be coupon 1 with 800; the customer's choice of 300 stands
         // because it is usable.
         auto p = cart(2000);
         p.coupons = {coupon(1, 800, std::nullopt), coupon(2, 300, std::nullopt)};
         p.chosenCouponId = 2;
         return p;
       },
       0, 2, 0, 300, {"", ""}},
      {"a blocked choice falls back to the pick",
       [] {
         // Coupon 2 is 5000 − 2000 = 3000 short, so choosing it has no effect and the best usable
         // coupon applies.
         auto p = cart(2000);
         p.coupons = {coupon(1, 800, std::nullopt), coupon(2, 900, 5000)};
         p.chosenCouponId = 2;
         return p;
       },
       0, 1, 0, 800, {"", "还差¥30"}},
      {"coupons off: 满减 alone",
       [] {
         // couponOff outranks even a chosen coupon. Both coupons are still judged usable, so their
         // texts stay empty though neither is applied.
         auto p = cart(2000, 0, {promo(1000, 200)});
         p.coupons = {coupon(1, 800, std::nullopt), coupon(2, 900, std::nullopt, "merchant")};
         p.chosenCouponId = 2;
         p.couponOff = true;
         return p;
       },
       200, 0, 200, 0, {"", ""}},
  };
  for (const Case& c : cases) {
    const CheckoutPrice p = c.make();
    EXPECT_EQ(p._manjianCents(), c.manjian) << c.name;
    // No active coupon is a null pointer, mapped to 0 to match the table.
    const Json* active = p._activeCoupon();
    EXPECT_EQ(active ? CheckoutPrice::couponId(*active) : 0, c.activeId) << c.name;
    EXPECT_EQ(p.merchantDiscount(), c.merchantOff) << c.name;
    EXPECT_EQ(p.platformDiscount(), c.platformOff) << c.name;
    EXPECT_EQ(p.savings(), c.merchantOff + c.platformOff) << c.name;
    // Must stop here on a mismatch, because the loop below indexes both lists together.
    ASSERT_EQ(p.coupons.size(), c.blocks.size()) << c.name;
    for (size_t i = 0; i < c.blocks.size(); ++i) EXPECT_EQ(p._judge(p.coupons[i]).blockText, c.blocks[i]) << c.name << " #" << i;
  }
  // Only a shop coupon that loses to 满减 says so.
  auto p = cart(2000, 0, {promo(1000, 500)});
  // The three calls differ in one respect each: a shop coupon that ties with 满减, one already
  // blocked by its 9000 minimum, and a platform coupon, which never competes with 满减.
  EXPECT_TRUE(p._judge(coupon(1, 500, std::nullopt, "merchant")).manjianWins);
  EXPECT_FALSE(p._judge(coupon(1, 100, 9000, "merchant")).manjianWins);
  EXPECT_FALSE(p._judge(coupon(1, 100, std::nullopt)).manjianWins);
}

// Coupons 2 and 4 are usable on 1000 cents and come first, 500 before 300. Coupons 1 and 3 miss
// their minimums and follow, 900 before 700, even though their amounts are larger.
TEST(CheckoutPrice, ChipOrderUsableFirstThenLargest) {
  auto p = cart(1000);
  p.coupons = {coupon(1, 900, 5000), coupon(2, 500, std::nullopt), coupon(3, 700, 6000), coupon(4, 300, std::nullopt)};
  std::vector<int64_t> ids;
  for (const Json* c : p._sortedCoupons()) ids.push_back(CheckoutPrice::couponId(*c));
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 4, 1, 3}));
}

// Each row starts from 2000 of food, 100 of packing and a tip of 500. Pickup drops both fee and
// tip, so 2100 remains. Delivery needs address and quote for a fee, and without a fee the total
// stays empty rather than too low. The arrival time needs only the quote, so it is 32 even without
// an address.
TEST(CheckoutPrice, FeesTotalsAndShares) {
  const Json quote{{"fee_cents", 400}, {"eta_minutes", 32}};
  const struct {
    const char* name;
    bool pickup, withAddress, withQuote;
    std::optional<int64_t> fee, eta, total;
    int64_t rider;
  } rows[] = {
      {"pickup: no fee, no tip, no arrival", true, false, false, 0, std::nullopt, 2000 + 100, 0},
      {"pickup ignores a quote", true, true, true, 0, std::nullopt, 2100, 0},
      {"delivery without address", false, false, true, std::nullopt, 32, std::nullopt, 500},
      {"delivery without quote", false, true, false, std::nullopt, std::nullopt, std::nullopt, 500},
      {"delivery with quote: fee and tip", false, true, true, 400, 32, 2100 + 400 + 500, 900},
  };
  for (const auto& r : rows) {
    auto p = cart(2000, 100);
    p.tipCents = 500;
    p.pickup = r.pickup;
    if (r.withAddress) p.address = models::Address{};
    if (r.withQuote) p.feeQuote = quote;
    EXPECT_EQ(p._feeCents(), r.fee) << r.name;
    EXPECT_EQ(p._etaMin(), r.eta) << r.name;
    EXPECT_EQ(p.total(), r.total) << r.name;
    EXPECT_EQ(p.riderReceives(), r.rider) << r.name;
    EXPECT_EQ(p.appliedTip(), r.pickup ? 0 : 500) << r.name;
  }
  // A quote without a fee leaves the total open; shares only of a positive total.
  auto p = cart(2000);
  p.address = models::Address{};
  // A null fee counts as unknown, not as free delivery. With no total to divide by, shareOf gives
  // 0.
  p.feeQuote = Json{{"fee_cents", nullptr}};
  EXPECT_EQ(p.total(), std::nullopt);
  EXPECT_EQ(p.shareOf(1000), 0);
  p.feeQuote = quote;
  // The total is 2000 + 400 = 2400 with no packing or tip, so 1200 is half of it.
  EXPECT_DOUBLE_EQ(p.shareOf(1200), 0.5);
}

// 1258 × 0.06 = 75.48 goes down to 75, while 1275 × 0.06 = 76.5 goes up to 77. Merchant and
// platform amounts must always add up to the basis, so no cent is lost in rounding.
TEST(CheckoutPrice, CommissionRoundsHalvesAwayFromZero) {
  const struct {
    int64_t basis;
    double rate;
    int64_t commission;
  } rows[] = {{1250, 0.06, 75}, {1258, 0.06, 75}, {1275, 0.06, 77}, {1250, 0.08, 100}, {0, 0.06, 0}};
  for (const auto& r : rows) {
    auto p = cart(r.basis);
    p.merchant.commissionRate = r.rate;
    EXPECT_EQ(p.commission(), r.commission) << r.basis << " × " << r.rate;
    EXPECT_EQ(p.merchantReceives(), r.basis - r.commission);
    EXPECT_EQ(p.platformKeeps(), r.commission);
  }
  // The shop's discount comes off first; a platform coupon does not.
  auto p = cart(2000, 0, {promo(1000, 500)});
  p.coupons = {coupon(1, 300, std::nullopt)};
  // The commission is taken on 2000 − 500 = 1500, and 90 is 6% of that, the rate a merchant has
  // when none is set. Taking off the 300 platform coupon as well would give 72.
  EXPECT_EQ(p.commission(), 90);
  EXPECT_EQ(p.merchantReceives(), 1500 - 90);
}

TEST(CheckoutPrice, GiftsMinimumAndTip) {
  auto p = cart(4000);
  // 4000 reaches the 3000 rule but not the 5000 one, although the latter is listed first.
  p.merchant.giftRules = {{5000, 2, "可乐"}, {3000, 1, "酸梅汤"}};
  ASSERT_TRUE(p._giftRule());
  EXPECT_EQ(p._giftRule()->name, "酸梅汤");
  // A gift threshold of 0 applies, unlike a 满减 threshold of 0, which is ignored.
  p.merchant.giftRules = {{0, 3, "小菜"}};
  EXPECT_EQ(p._giftRule()->name, "小菜");
  p.merchant.giftRules = {{5000, 2, "可乐"}};
  EXPECT_FALSE(p._giftRule());

  // Reaching the minimum exactly is enough: 4000 is below 4001 but not below 4000.
  p.merchant.minOrderCents = 4001;
  EXPECT_TRUE(p._belowMinOrder());
  p.merchant.minOrderCents = 4000;
  EXPECT_FALSE(p._belowMinOrder());

  // The tip is offered only when a platform rider delivers, so either self-delivery or pickup
  // hides it.
  EXPECT_TRUE(p._tipShown());
  p.merchant.selfDelivery = true;
  EXPECT_FALSE(p._tipShown());
  p.merchant.selfDelivery = false;
  p.pickup = true;
  EXPECT_FALSE(p._tipShown());
}

TEST(CheckoutPrice, FoodAndPackingPerUnit) {
  CheckoutPrice p;
  p.merchant.packingFeeCents = 100;
  models::CartLine a;
  a.dish.priceCents = 1500;
  a.dish.packingFeeCents = 50;
  // Options are chosen by name, and 加蛋 adds 200, making each unit 1700. The second line has no
  // options or packing fee of its own.
  a.dish.options = {models::OptionGroup{"辣度", false, false, {{"微辣", 0}, {"加蛋", 200}}}};
  a.choices = {"加蛋"};
  a.quantity = 2;
  models::CartLine b;
  b.dish.priceCents = 300;
  b.quantity = 3;
  p.lines = {a, b};
  EXPECT_EQ(p._foodCents(), 2 * 1700 + 3 * 300);
  // The shop's packing fee of 100 is charged once for the order, the dish's 50 for each of its two
  // units.
  EXPECT_EQ(p._packingCents(), 100 + 2 * 50);
}

// Decimals appear only when the cents are not whole yuan, and then there are two of them, so 5
// becomes ¥0.05. The minus sign goes after the ¥.
TEST(CheckoutPrice, MoneyTexts) {
  const std::pair<int64_t, const char*> rows[] = {{1200, "¥12"}, {1250, "¥12.50"}, {250, "¥2.50"}, {5, "¥0.05"},
                                                  {0, "¥0"},     {-300, "¥-3"},    {-250, "¥-2.50"}};
  for (const auto& [cents, text] : rows) EXPECT_EQ(checkout_page::_money(cents), text) << cents;
}

}  // namespace
