/*
 * Divides an order's cents between merchant, rider and platform and words the notes beside the
 * amounts. orderSplit() sends errands to errandSplit(); other orders get a merchant row and a
 * platform row, with a rider row between them when the rider's share is above zero. The amounts
 * are integer cents taken from the order; only the percentage in platformNote() is rounded.
 * orderToExplain() picks an order that has both a commission and a total.
 */
#include "shared/trust/money_split.h"

#include <glib.h>

#include <cmath>
#include <cstdio>

#include "shared/client/api_client.h"
#include "shared/kit/kv_format.h"
#include "shared/models/iso_time.h"

namespace money_flow_page {

namespace {

OrderSplit errandSplit(const models::Order& o) {
  std::vector<SplitPart> parts{
      {"骑手所得", "骑手", o.deliveryFeeCents + o.tipCents - o.commissionCents, "跑腿费扣掉平台服务费,余下全归骑手", false},
      {"平台服务费", "平台", o.commissionCents, "跑腿费的 2%。跑腿没有商家,这是平台在这条业务上唯一的收入", true},
  };
  if (o.isErrandBuy()) {
    // Without a receipt the budget stands in, which also makes the refund zero. A budget of 5000
    // and a receipt of 4200 give 4200 for goods and 800 back.
    const int64_t goods = o.goodsActualCents.value_or(o.goodsBudgetCents);
    parts.push_back({"商品款", "商品款", goods,
                     o.goodsActualCents ? "骑手替你垫付,按小票实付结给他,平台一分不抽"
                                        : "骑手替你垫付,按小票实付结给他;小票还没传,先按预付算",
                     false});
    if (o.goodsBudgetCents - goods > 0)
      parts.push_back({"退回给你", "退回", o.goodsBudgetCents - goods, "预付的商品款比小票多出的部分,原路退回", false});
  }
  OrderSplit out;
  // Zero parts are dropped; a negative one would stay.
  for (auto& p : parts)
    if (p.cents != 0) out.parts.push_back(std::move(p));
  return out;
}

}  // namespace

std::string platformNote(int64_t commission, int64_t goodsBase) {
  // Stands when the goods base is 0, where the division has no result.
  std::string rate = "5";
  if (goodsBase != 0)
    rate = std::to_string(std::llround(static_cast<double>(commission) / static_cast<double>(goodsBase) * 100.0));
  return "服务器、客服与赔付池 · 按商家侧口径 " + kv_widgets::yuanOf(commission) + " / " + kv_widgets::yuanOf(goodsBase) +
         " = " + rate + "%";
}

OrderSplit orderSplit(const models::Order& o) {
  if (o.isErrand()) return errandSplit(o);
  const bool byRider = !o.selfDelivery;
  const int64_t rider = byRider ? o.deliveryFeeCents + o.tipCents : 0;
  const int64_t merchantDelivery = byRider ? 0 : o.deliveryFeeCents;
  const int64_t goodsBase = o.foodCents + o.packingFeeCents - o.discountCents;
  OrderSplit out;
  // With food 2500, packing 300, discount 200, delivery 500 and commission 130 the base is 2600;
  // the merchant gets 2470, or 2970 when delivering itself.
  out.parts.push_back({"商家实收", "商家", goodsBase + merchantDelivery - o.commissionCents,
                       byRider ? "菜品 + 打包 − 满减,只扣 5% 服务费"
                               : "菜品 + 打包 − 满减,加上配送费(商家自己送),只扣 5% 服务费",
                       false});
  if (rider > 0)
    out.parts.push_back({"骑手所得", "骑手", rider,
                         o.tipCents <= 0 ? "配送费 100% 归骑手,平台分文不取" : "配送费 + 小费 100% 归骑手,平台分文不取",
                         false});
  out.parts.push_back({"平台留存", "平台", o.commissionCents, platformNote(o.commissionCents, goodsBase), true});
  return out;
}

std::vector<std::string> promisesFor(const models::Order& o) {
  return {"不做竞价排名,钱买不到靠前的位置",
          o.isErrand() ? "跑腿只收跑腿费的 2%,账单上单列;帮买的商品款一分不抽" : "不抽配送费和小费,这两项 100% 归骑手",
          "不做大数据杀熟,同一时刻同一家店,所有人同价", "不靠补贴换增长,也就不会有断补后的涨价"};
}

std::string dateOf(const models::Order& o) {
  const auto t = iso_time::parse(o.createdAt);
  if (!t) return "";
  const iso_time::Local l = iso_time::local(*t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d", l.year, l.month, l.day);
  return buf;
}

Task<std::optional<models::Order>> orderToExplain(ApiClient& client) {
  std::vector<models::Order> orders;
  try {
    orders = co_await client.myOrders();
  } catch (const std::exception& e) {
    g_debug("money flow: no orders to explain: %s", e.what());
  }
  // A failed request left orders empty, so the loop finds nothing.
  for (auto& o : orders)
    if (o.commissionCents > 0 && o.totalCents > 0) co_return std::move(o);
  co_return std::nullopt;
}

}  // namespace money_flow_page
