/*
 * Turns the price model, a fee quote and the user's choices into the words and rows of the
 * checkout screen. The functions keep no state, and the current time is passed in instead of being
 * read here. Amounts stay in cents until they are formatted. The goods rows and the money-flow
 * rows both ask the model for its active coupon, so the two cards name the same discount. In the
 * bottom bar a missed minimum order takes precedence over the other texts, and it also disables
 * the button.
 */
#include "app/checkout/checkout_texts.h"

#include <cmath>
#include <cstdio>

#include "shared/kit/kv_format.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"

using kv_widgets::yuanOf;

namespace checkout_page {

namespace {

// Pads both parts, so five past nine reads "09:05". Five characters and the terminating zero fit
// the buffer.
std::string hhmm(kv_clock::WallTime t) {
  const iso_time::Local l = iso_time::local(t);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", l.hour, l.minute);
  return text;
}

}  // namespace

std::string _scheduleLabel(const std::optional<kv_clock::WallTime>& at, kv_clock::WallTime now) {
  if (!at) return "尽快送达";
  // Both instants become local time before the comparison, because "今天" means the local calendar
  // day: 00:10 tomorrow gets its date even when it is minutes away.
  const iso_time::Local a = iso_time::local(*at), n = iso_time::local(now);
  const std::string day =
      a.day == n.day && a.month == n.month ? "今天" : std::to_string(a.month) + "/" + std::to_string(a.day);
  return "预约 " + day + " " + hhmm(*at);
}

// The result carries no day: 20 minutes after 23:50 reads "00:10".
std::string _clockAfter(int64_t minutes, kv_clock::WallTime now) { return hhmm(now + std::chrono::minutes(minutes)); }

std::optional<std::string> _walkLine(const std::optional<models::WalkRoute>& walk) {
  if (!walk) return std::nullopt;
  // A route whose source is "straight" is marked as approximate with "约". Without minutes the line
  // falls back to the distance alone.
  const std::string prefix = walk->source == "straight" ? "约" : "";
  const std::string distance = coord_utils::distanceLabel(static_cast<double>(walk->distanceM));
  if (!walk->minutes) return "离你" + prefix + " " + distance + ",走过去";
  return "走过去" + prefix + " " + std::to_string(*walk->minutes) + " 分钟(" + distance + ")";
}

std::string couponChipLabel(const CheckoutPrice& p, const Json& coupon) {
  const int64_t minSpend = CheckoutPrice::couponMinSpend(coupon);
  // A minimum below one cent counts as no condition. A coupon that cannot be used keeps its amount
  // and condition and gets the verdict's reason appended.
  const std::string condition = minSpend < 1 ? "无门槛" : "满" + _money(minSpend) + "可用";
  std::string label = _money(CheckoutPrice::couponAmount(coupon)) + " " + condition;
  const CouponVerdict v = p._judge(coupon);
  if (!v.usable()) label += " · " + v.blockText;
  return label;
}

std::string _couponHint(const CheckoutPrice& p, const Json* active) {
  // Without an active coupon the order of the checks matters: switching coupons off is the user's
  // own act and explains the state first. Next, one coupon beaten by the shop's own discount is
  // enough for the second text. The last text covers the rest, including an empty coupon list.
  if (active == nullptr) {
    if (p.couponOff) return "已取消用券,点上面的券可以重新选";
    for (const auto& c : p.coupons)
      if (p._judge(c).manjianWins) return "本单满减比手上的券更划算,券先留着";
    return "本单暂无可用券 —— 灰掉的券上写着还差多少";
  }
  // The choice is credited to the user only if the active coupon is the chosen one; a choice that
  // is not active gets the automatic text.
  if (p.chosenCouponId && CheckoutPrice::couponId(*active) == *p.chosenCouponId) return "按你选的这张算,点一下可取消";
  return "已按本单金额比过价,自动选了最省的一张,点一下可取消";
}

std::optional<ToDoorCard> toDoorCard(const CheckoutPrice& s) {
  if (s.pickup || !s.feeQuote) return std::nullopt;
  const int64_t fee = lenient::integerOr(*s.feeQuote, "door_fee_cents");
  // A zero or negative fee means there is nothing to ask, so the card is left out.
  if (fee <= 0) return std::nullopt;
  ToDoorCard c;
  if (s.address && s.address->floor) {
    const std::string floor = std::to_string(*s.address->floor);
    c.title = floor + " 楼无电梯,要送上门吗?";
    c.text = "这笔钱**全额归骑手** —— 背着餐爬 " + floor + " 层楼,不该由他自己承担。选送到楼下则不收。";
  } else {
    // The address gives no floor: the same question without the count.
    c.title = "楼里没有电梯,要送上门吗?";
    c.text = "这笔钱**全额归骑手** —— 背着餐爬楼,不该由他自己承担。选送到楼下则不收。";
  }
  // The fee is in cents and shown in whole yuan: 300 becomes "+¥3".
  c.doorLabel = "送上门 +¥" + std::to_string(std::llround(static_cast<double>(fee) / 100.0));
  c.groundLabel = "送到楼下 免费";
  return c;
}

std::vector<FeeLine> _feeBreakdownRows(const std::optional<Json>& quote) {
  std::vector<FeeLine> out;
  if (!quote) return out;
  const Json& parts = lenient::map(*quote, "parts");
  const Json& labels = lenient::map(*quote, "labels");
  for (const auto& [key, value] : parts.items()) {
    // Skips the base part, values that are not integers and amounts under one cent, so the list
    // holds only surcharges that cost something. A part without a label is shown under its key.
    if (key == "base" || !value.is_number_integer() || value.get<int64_t>() < 1) continue;
    const std::string label = lenient::textOr(labels, key.c_str(), key);
    out.push_back({"· " + label, yuanOf(value.get<int64_t>()), 1});
    // Only the hardship part has explanations. They follow its row directly at indent 2 with no
    // amount, so they read as belonging to it.
    if (key != "hardship") continue;
    for (const auto& l : lenient::list(*quote, "hardship_lines"))
      if (l.is_string()) out.push_back({"· " + l.get<std::string>(), "", 2});
    if (const int64_t samples = lenient::integerOr(*quote, "hardship_samples"); samples >= 1)
      out.push_back({"（" + std::to_string(samples) + " 位骑手实地反馈，这笔钱全归骑手）", "", 2});
  }
  return out;
}

std::string lineLabel(const models::CartLine& l) {
  std::string label = l.dish.name;
  if (!l.choices.empty()) {
    label += "(";
    // The separator goes before each choice except the first: two choices a and b give "(a+b)".
    for (size_t i = 0; i < l.choices.size(); ++i) label += (i ? "+" : "") + l.choices[i];
    label += ")";
  }
  return label + " ×" + std::to_string(l.quantity);
}

std::vector<PriceRow> goodsRows(const CheckoutPrice& p) {
  std::vector<PriceRow> rows;
  for (const auto& l : p.lines) rows.push_back({lineLabel(l), l.unitCents() * l.quantity, std::nullopt, false});
  if (const int64_t packing = p._packingCents(); packing > 0) rows.push_back({"打包费", packing, std::nullopt, false});
  const Json* active = p._activeCoupon();
  // The verdict is asked for even when active is null, since the shop's discount can apply without
  // a coupon. A shop coupon replaces that discount, so at most one of the two rows appears.
  if (const int64_t off = p._verdictOf(active).merchantCents; off > 0) {
    if (active != nullptr && CheckoutPrice::shopCoupon(*active))
      rows.push_back({"店铺券抵扣", off, "商家承担 · 已取代满减", true});
    else
      rows.push_back({"满减优惠", off, "商家承担", true});
  }
  // The gift costs nothing, so its row has 0 cents and is not flagged as a discount. The threshold
  // is cut to whole yuan: 3000 cents reads "满30".
  if (const auto gift = p._giftRule())
    rows.push_back({"满" + std::to_string(gift->thresholdCents / 100) + "赠" + gift->name, 0, "商家承担", false});
  return rows;
}

std::vector<FlowRow> moneyFlowRows(const CheckoutPrice& p) {
  const Json* active = p._activeCoupon();
  const bool shop = active != nullptr && CheckoutPrice::shopCoupon(*active);
  const std::string pct = p.merchant.commissionPct();
  std::vector<FlowRow> rows;
  const int64_t merchantGets = p.merchantReceives();
  rows.push_back({"商家实收", merchantGets, p.shareOf(merchantGets),
                  "菜品 + 打包 − " + std::string(shop ? "店铺券" : "满减") + ",只扣 " + pct + "% 服务费"});
  // A pickup order has no rider, so the card then has two rows instead of three.
  if (!p.pickup) {
    const int64_t rider = p.riderReceives();
    rows.push_back({"骑手所得", rider, p.shareOf(rider),
                    p.appliedTip() < 1 ? "配送费 100% 归骑手,平台分文不取" : "配送费 + 小费 100% 归骑手,平台分文不取"});
  }
  const int64_t keeps = p.platformKeeps();
  // The base of the platform's share, as printed in the note: with 200 packing, 3000 food and a
  // 500 discount it is 2700 cents. The delivery fee and the tip stay out of it. The percentage
  // printed is the merchant's rate, not a division done here.
  const int64_t basis = p._packingCents() + p._foodCents() - p.merchantDiscount();
  rows.push_back({"平台留存", keeps, p.shareOf(keeps),
                  "服务器、客服与赔付池 · 按商家侧口径 " + yuanOf(keeps) + " / " + yuanOf(basis) + " = " + pct + "%", true});
  return rows;
}

std::string barTotal(const CheckoutPrice& p) {
  const auto total = p.total();
  return total ? yuanOf(*total) : "—";
}

// The first matching case wins. The shortfall is measured on food alone: a 2000 minimum with 1700
// of food leaves 300 cents to go. A missing total is explained as a missing address.
std::string barSubline(const CheckoutPrice& p) {
  if (p._belowMinOrder()) return "差 " + yuanOf(p._minOrder() - p._foodCents()) + " 起送";
  if (!p.total()) return "请先选择地址";
  if (p.savings() < 1) return p.pickup ? "到店自取" : "含配送费";
  return "已省 " + yuanOf(p.savings());
}

// The minimum-order text wins even while submitting.
std::string submitLabel(const CheckoutPrice& p, bool submitting) {
  if (p._belowMinOrder()) return models::yuanShort(p._minOrder()) + " 起送";
  return submitting ? "下单中…" : "提交订单";
}

// All three conditions must hold; the second keeps an order without a known total from being sent.
bool submitEnabled(const CheckoutPrice& p, bool submitting) {
  return !submitting && p.total().has_value() && !p._belowMinOrder();
}

std::optional<std::string> arrivalLine(const CheckoutPrice& p, const std::optional<kv_clock::WallTime>& scheduledAt,
                                       kv_clock::WallTime now) {
  const auto eta = p._etaMin();
  // A scheduled order hides the estimate, which counts from now and would contradict the picked
  // time.
  if (!eta || scheduledAt) return std::nullopt;
  return "🕐 预计 " + std::to_string(*eta) + " 分钟送达(约 " + _clockAfter(*eta, now) + ")";
}

}  // namespace checkout_page
