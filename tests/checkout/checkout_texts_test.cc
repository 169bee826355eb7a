// What the checkout screen says, from its state: the bottom bar and its button, coupon
// chips and hints, fee lines, the to-door question, the money flow and the time texts.
#include <gtest/gtest.h>

#include "app/checkout/checkout_texts.h"
#include "shared/models/iso_time.h"

namespace {

using Json = CheckoutPrice::Json;
using namespace checkout_page;

// Builds a bare price object with one dish and no server behind it, in delivery mode with neither
// address nor quote. Tests then set the public fields by hand and check the texts worked out from
// them, so nothing here waits on a loop. Amounts are in cents.
std::unique_ptr<CheckoutPrice> page(int64_t food, int64_t packing = 0) {
  auto p = std::make_unique<CheckoutPrice>();
  p->merchant.id = 7;
  p->merchant.name = "蜀香小厨";
  p->merchant.packingFeeCents = packing;
  models::CartLine l;
  l.dish.name = "宫保鸡丁";
  l.dish.priceCents = food;
  p->lines = {l};
  return p;
}

// A missing minimum becomes JSON null, which the chips show as no threshold. Both branches are
// wrapped in `Json` because the conditional needs one common type.
Json offer(int64_t id, int64_t amount, std::optional<int64_t> minSpend, const char* funder = "platform") {
  return Json{{"id", id}, {"amount_cents", amount}, {"min_spend_cents", minSpend ? Json(*minSpend) : Json(nullptr)},
              {"funder", funder}};
}

TEST(CheckoutTexts, BottomBarAndButton) {
  const Json quote{{"fee_cents", 400}, {"eta_minutes", 30}};
  // The shortfall is measured on the food alone: with 1250 of food and a minimum of 2000 it is
  // 7.50, although the total with the 400 fee already reads 16.50. A delivery without a quote has
  // no total, even with an address. Pickup needs neither. In the promotion row 2500 − 300 + 400
  // gives 26.00. Submitting changes the button and leaves the total alone.
  const struct {
    const char* name;
    int64_t food, minOrder;
    bool pickup, address, quote, submitting;
    std::vector<models::PromoRule> rules;
    std::string total, sub, button;
    bool enabled;
  } rows[] = {
      {"no address yet", 2500, 0, false, false, false, false, {}, "—", "请先选择地址", "提交订单", false},
      {"address, quote pending", 2500, 0, false, true, false, false, {}, "—", "请先选择地址", "提交订单", false},
      {"below the minimum", 1250, 2000, false, true, true, false, {}, "¥16.50", "差 ¥7.50 起送", "¥20 起送", false},
      {"below the minimum, half yuan", 1250, 1850, false, true, true, false, {}, "¥16.50", "差 ¥6.00 起送", "¥18.5 起送", false},
      {"delivery, nothing saved", 2500, 2000, false, true, true, false, {}, "¥29.00", "含配送费", "提交订单", true},
      {"pickup, nothing saved", 2500, 0, true, false, false, false, {}, "¥25.00", "到店自取", "提交订单", true},
      {"saved by 满减", 2500, 0, false, true, true, false, {{2000, 300}}, "¥26.00", "已省 ¥3.00", "提交订单", true},
      {"submitting", 2500, 0, false, true, true, true, {}, "¥29.00", "含配送费", "下单中…", false},
  };
  for (const auto& r : rows) {
    auto s = page(r.food);
    s->merchant.minOrderCents = r.minOrder;
    s->merchant.promoRules = r.rules;
    s->pickup = r.pickup;
    // A default address is enough, since these texts depend on whether there is one and not on
    // what it contains.
    if (r.address) s->address = models::Address{};
    if (r.quote) s->feeQuote = quote;
    EXPECT_EQ(barTotal(*s), r.total) << r.name;
    EXPECT_EQ(barSubline(*s), r.sub) << r.name;
    EXPECT_EQ(submitLabel(*s, r.submitting), r.button) << r.name;
    EXPECT_EQ(submitEnabled(*s, r.submitting), r.enabled) << r.name;
  }
}

TEST(CheckoutTexts, CouponChipsAndHints) {
  auto s = page(2000);
  // The promotion takes 2000 down to 1500, and minimums are compared with that. The coupon from
  // 1800 therefore still lacks 3 yuan, and the one from 3000 lacks 15.
  s->merchant.promoRules = {{1000, 500}};
  s->coupons = {offer(1, 1000, 3000), offer(2, 500, std::nullopt, "merchant"), offer(3, 300, std::nullopt),
                offer(4, 250, 1800)};
  EXPECT_EQ(couponChipLabel(*s, s->coupons[0]), "¥10 满¥30可用 · 还差¥15");
  // The shop's own coupon competes with the promotion instead of adding to it. At 500 against 500
  // the tie goes to the promotion.
  EXPECT_EQ(couponChipLabel(*s, s->coupons[1]), "¥5 无门槛 · 满减更划算");
  EXPECT_EQ(couponChipLabel(*s, s->coupons[2]), "¥3 无门槛");
  EXPECT_EQ(couponChipLabel(*s, s->coupons[3]), "¥2.50 满¥18可用 · 还差¥3");

  // The promotion set above stays in force for these rows, and the fourth one depends on it.
  const struct {
    const char* name;
    std::vector<Json> coupons;
    std::optional<int64_t> chosen;
    bool off;
    std::string hint;
  } rows[] = {
      {"picked for the user", {offer(3, 300, std::nullopt), offer(5, 200, std::nullopt)}, std::nullopt, false,
       "已按本单金额比过价,自动选了最省的一张,点一下可取消"},
      {"the user's own choice", {offer(3, 300, std::nullopt), offer(5, 200, std::nullopt)}, 5, false, "按你选的这张算,点一下可取消"},
      {"switched off", {offer(3, 300, std::nullopt)}, std::nullopt, true, "已取消用券,点上面的券可以重新选"},
      {"满减 wins", {offer(2, 500, std::nullopt, "merchant")}, std::nullopt, false, "本单满减比手上的券更划算,券先留着"},
      {"none usable", {offer(1, 1000, 3000)}, std::nullopt, false, "本单暂无可用券 —— 灰掉的券上写着还差多少"},
  };
  for (const auto& r : rows) {
    // All three fields are overwritten for every row, so no choice carries over from the row
    // before.
    s->coupons = r.coupons;
    s->chosenCouponId = r.chosen;
    s->couponOff = r.off;
    EXPECT_EQ(_couponHint(*s, s->_activeCoupon()), r.hint) << r.name;
  }
}

TEST(CheckoutTexts, TappingCoupons) {
  auto s = page(2000);
  s->coupons = {offer(3, 300, std::nullopt), offer(5, 200, std::nullopt)};
  // With nothing tapped the larger saving is picked, 300 over 200.
  ASSERT_EQ(CheckoutPrice::couponId(*s->_activeCoupon()), 3);
  s->tapCoupon(3);  // the one in use: off
  EXPECT_EQ(s->_activeCoupon(), nullptr);
  EXPECT_TRUE(s->couponOff);
  // Choosing a coupon switches coupons back on, and the choice holds although coupon 3 would save
  // more.
  s->tapCoupon(5);
  EXPECT_EQ(CheckoutPrice::couponId(*s->_activeCoupon()), 5);
  EXPECT_FALSE(s->couponOff);
  s->tapCoupon(5);
  // Tapping the coupon in use turns coupons off altogether; it does not fall back to coupon 3.
  EXPECT_EQ(s->_activeCoupon(), nullptr);
}

TEST(CheckoutTexts, FeeLines) {
  // Four parts give two rows: the base fee is left out and so is the zero amount. Hardship has no
  // label and appears under its key. Its two lines and the sample count then follow, which makes
  // five.
  const Json quote = Json::parse(R"({"fee_cents":450,"parts":{"base":300,"night":100,"zero":0,"hardship":50},
      "labels":{"base":"基础配送费","night":"夜间"},"hardship_lines":["老小区没电梯","楼道窄"],"hardship_samples":12})");
  const auto lines = _feeBreakdownRows(quote);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "· 夜间");
  EXPECT_EQ(lines[0].amount, "¥1.00");
  EXPECT_EQ(lines[1].text, "· hardship");
  EXPECT_EQ(lines[1].amount, "¥0.50");
  EXPECT_EQ(lines[2].text, "· 老小区没电梯");
  EXPECT_EQ(lines[2].indent, 2);
  EXPECT_EQ(lines[3].text, "· 楼道窄");
  EXPECT_EQ(lines[4].text, "（12 位骑手实地反馈，这笔钱全归骑手）");
  // Hardship lines only follow a listed hardship part; odd shapes give nothing.
  EXPECT_TRUE(_feeBreakdownRows(Json::parse(R"({"parts":{"base":300},"hardship_lines":["x"]})")).empty());
  EXPECT_TRUE(_feeBreakdownRows(Json::parse(R"({"parts":[1,2]})")).empty());
  EXPECT_TRUE(_feeBreakdownRows(std::nullopt).empty());
  // A sample count of 0 adds no closing line, so only the part itself remains.
  EXPECT_EQ(_feeBreakdownRows(Json::parse(R"({"parts":{"hardship":80},"hardship_samples":0})")).size(), 1u);
}

TEST(CheckoutTexts, ToDoorCard) {
  auto s = page(2000);
  models::Address a;
  a.floor = 5;
  s->address = a;
  s->feeQuote = Json{{"fee_cents", 700}, {"door_fee_cents", 450}};
  auto card = toDoorCard(*s);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->title, "5 楼无电梯,要送上门吗?");
  EXPECT_EQ(card->text, "这笔钱**全额归骑手** —— 背着餐爬 5 层楼,不该由他自己承担。选送到楼下则不收。");
  // The door fee is shown in whole yuan: 450 cents rounds up to 5.
  EXPECT_EQ(card->doorLabel, "送上门 +¥5");
  EXPECT_EQ(card->groundLabel, "送到楼下 免费");
  s->feeQuote = Json{{"fee_cents", 300}, {"door_fee_cents", 0}};
  EXPECT_FALSE(toDoorCard(*s));
  // The fee is positive again, so only pickup can be the reason why the card is missing below.
  s->feeQuote = Json{{"fee_cents", 700}, {"door_fee_cents", 400}};
  s->pickup = true;
  EXPECT_FALSE(toDoorCard(*s));
}

TEST(CheckoutTexts, PriceRowsAndMoneyFlow) {
  auto s = page(1500, 100);
  s->lines[0].choices = {"大份", "加辣"};
  s->lines[0].quantity = 2;
  s->merchant.giftRules = {{2000, 9, "酸梅汤"}};
  s->merchant.promoRules = {{2000, 300}};
  s->merchant.commissionRate = 0.08;
  s->address = models::Address{};
  s->feeQuote = Json{{"fee_cents", 400}};
  s->tipCents = 200;
  // The shop coupon of 500 beats the promotion of 300 and replaces it, so the goods rows hold one
  // deduction and not two. The gift depends on the food reaching 2000, which two portions at 1500
  // do.
  s->coupons = {offer(1, 500, std::nullopt, "merchant")};
  const auto rows = goodsRows(*s);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].label, "宫保鸡丁(大份+加辣) ×2");
  EXPECT_EQ(rows[0].cents, 3000);
  EXPECT_EQ(rows[1].label, "打包费");
  EXPECT_EQ(rows[2].label, "店铺券抵扣");
  EXPECT_EQ(rows[2].note, "商家承担 · 已取代满减");
  EXPECT_EQ(rows[3].label, "满20赠酸梅汤");

  const auto flow = moneyFlowRows(*s);
  ASSERT_EQ(flow.size(), 3u);
  // 3100 − 500 = 2600 on the shop's side; 8 % of it is 208.
  EXPECT_EQ(flow[0].label, "商家实收");
  EXPECT_EQ(flow[0].cents, 2600 - 208);
  EXPECT_EQ(flow[0].note, "菜品 + 打包 − 店铺券,只扣 8% 服务费");
  // The delivery fee of 400 plus the tip of 200.
  EXPECT_EQ(flow[1].cents, 600);
  EXPECT_EQ(flow[1].note, "配送费 + 小费 100% 归骑手,平台分文不取");
  EXPECT_EQ(flow[2].note, "服务器、客服与赔付池 · 按商家侧口径 ¥2.08 / ¥26.00 = 8%");
  EXPECT_TRUE(flow[2].amber);
  // The share is taken of everything the customer pays: 2600 on the shop's side plus 600 for the
  // rider.
  EXPECT_DOUBLE_EQ(flow[2].share, 208.0 / 3200.0);

  s->pickup = true;
  EXPECT_EQ(moneyFlowRows(*s).size(), 2u) << "no rider in pickup mode";
}

TEST(CheckoutTexts, TimesAndWalking) {
  // The labels below show this moment as 18:05, so they rely on local time being +08:00.
  const kv_clock::WallTime now = *iso_time::parse("2030-05-01T18:05:00+08:00");
  EXPECT_EQ(_scheduleLabel(std::nullopt, now), "尽快送达");
  EXPECT_EQ(_scheduleLabel(*iso_time::parse("2030-05-01T19:30:00+08:00"), now), "预约 今天 19:30");
  // Another day is written as month and day without padding, while hour and minute keep two
  // digits.
  EXPECT_EQ(_scheduleLabel(*iso_time::parse("2030-05-02T09:05:00+08:00"), now), "预约 5/2 09:05");
  EXPECT_EQ(_clockAfter(32, now), "18:37");

  EXPECT_FALSE(_walkLine(std::nullopt));
  // Without a walking time the line falls back to the distance in metres. With one, the time leads
  // and 1500 metres is written as 1.5 kilometres.
  EXPECT_EQ(_walkLine(models::WalkRoute{850, std::nullopt, "straight"}), "离你约 850 米,走过去");
  EXPECT_EQ(_walkLine(models::WalkRoute{1500, 18, "amap"}), "走过去 18 分钟(1.5 公里)");

  auto s = page(2000);
  s->feeQuote = Json{{"fee_cents", 400}, {"eta_minutes", 32}};
  EXPECT_EQ(arrivalLine(*s, std::nullopt, now), "🕐 预计 32 分钟送达(约 18:37)");
  // A scheduled order gets no estimate, although the quote still carries its 32 minutes.
  EXPECT_FALSE(arrivalLine(*s, now + std::chrono::hours(2), now));
}

}  // namespace
