#include "app/orders/order_layout.h"

#include "app/orders/active_orders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/client/url_build.h"
#include "shared/kit/kv_format.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"

namespace order_layout {

using models::OrderStatus;
using S = OrderStatus;

namespace {

bool oneOf(S s, std::initializer_list<S> set) { return std::find(set.begin(), set.end(), s) != set.end(); }

std::string twoDecimals(int64_t cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(std::llabs(cents) / 100),
                static_cast<long long>(std::llabs(cents) % 100));
  return buf;
}

// Whole minutes from `now` to `t`, truncated toward zero.
int64_t minutesTo(kv_clock::WallTime t, kv_clock::WallTime now) {
  return std::chrono::duration_cast<std::chrono::minutes>(t - now).count();
}

}  // namespace

std::optional<std::string> etaLabel(const models::Order& o, kv_clock::WallTime now) {
  if (!oneOf(o.status, {S::paid, S::accepted, S::ready, S::pickedUp})) return std::nullopt;
  if (auto scheduled = o.scheduledLabel()) return "⏰ " + *scheduled;
  std::optional<kv_clock::WallTime> eta = o.etaAt ? iso_time::parse(*o.etaAt) : std::nullopt;
  if (!eta) {
    const auto created = iso_time::parse(o.createdAt);
    if (!created || !o.merchantLat || !o.merchantLng) return std::nullopt;
    const double metres = coord_utils::distanceMeters(*o.merchantLat, *o.merchantLng, o.lat, o.lng);
    const auto minutes = static_cast<int64_t>(std::ceil(metres / 250)) + 20;
    eta = *created + std::chrono::minutes(minutes);
  }
  const int64_t m = minutesTo(*eta, now);
  // Less than a minute late still reads as on time, with 0 minutes left.
  if (m < 0) return "抱歉,比预计(" + active_orders::clockText(*eta) + ")晚了一些";
  return "预计 " + active_orders::clockText(*eta) + " 前送达 · 还有约 " + std::to_string(std::max<int64_t>(m, 0)) + " 分钟";
}

int64_t borneCents(const models::Order& o) {
  const int64_t food = std::clamp<int64_t>(o.foodCents + o.packingFeeCents - o.discountCents, 0, int64_t(1) << 30);
  return o.deliveryFeeCents + food + o.tipCents - o.refundCents;
}

Steps stepsOf(const models::Order& o) {
  Steps st;
  const S s = o.status;
  auto at = [&](std::initializer_list<std::pair<S, int>> map) {
    for (auto [k, v] : map)
      if (k == s) st.current = v;
  };
  if (o.isErrand()) {
    st.labels = {"已接单", "已取件", "送件中", "送达"};
    at({{S::paid, -1}, {S::ready, o.riderId ? 0 : -1}, {S::pickedUp, 2}, {S::delivered, 3}});
  } else if (o.pickup) {
    st.labels = {"已接单", "已出餐", "已取餐"};
    at({{S::paid, -1}, {S::accepted, 0}, {S::ready, 1}});
  } else if (o.selfDelivery) {
    st.labels = {"已接单", "已出餐", "配送中", "送达"};
    at({{S::paid, -1}, {S::accepted, 0}, {S::ready, 1}, {S::pickedUp, 2}, {S::delivered, 3}});
  } else {
    st.labels = {"已接单", "已取餐", "配送中", "送达"};
    at({{S::paid, -1}, {S::accepted, 0}, {S::ready, 0}, {S::pickedUp, 2}, {S::delivered, 3}});
  }
  return st;
}

std::string feePartsLine(const models::Order& o) {
  std::string out;
  for (const auto& [key, cents] : o.feeParts) {
    if (cents <= 0) continue;
    std::string label = key;
    for (const auto& [k, l] : o.feePartLabels)
      if (k == key) label = l;
    if (!out.empty()) out += " · ";
    out += label + " " + twoDecimals(cents);
  }
  return out;
}

std::string itemPrice(const models::OrderItem& item) {
  return "¥" + twoDecimals(item.priceCents) + " ×" + std::to_string(item.quantity);
}

ReceiptLines receiptLines(const models::Order& o) {
  ReceiptLines r;
  const int64_t budget = o.goodsBudgetCents, actual = o.goodsActualCents.value_or(0);
  r.compare = "你预估 " + kv_widgets::yuanOf(budget) + " · 小票实付 " + kv_widgets::yuanOf(actual);
  const int64_t d = actual - budget;
  if (d < 0) {
    r.diff = "少花了 " + kv_widgets::yuanOf(-d) + ",已原路退给你";
    r.saved = true;
  } else if (d > 0) {
    r.diff = "多花了 " + kv_widgets::yuanOf(d);
  }
  return r;
}

RaiseLines raiseLines(const models::Order& o) {
  const int64_t budget = o.goodsBudgetCents, raise = o.goodsRaiseCents.value_or(0);
  return {"你预估 " + kv_widgets::yuanOf(budget) + ",实际要 " + kv_widgets::yuanOf(raise) + "(多 " +
              kv_widgets::yuanOf(raise - budget) + ")。",
          "同意,花到 " + kv_widgets::yuanOf(raise)};
}

std::vector<Section> sectionsOf(const models::Order& o, const PageFacts& f) {
  std::vector<Section> out;
  const S s = o.status;
  auto add = [&](bool when, Section sec) {
    if (when) out.push_back(sec);
  };
  const bool running = oneOf(s, {S::paid, S::accepted, S::ready, S::pickedUp});
  add(s == S::pendingPayment, Section::pay);
  add(o.isErrandBuy() && o.goodsRaiseStatus == "pending", Section::raiseAsk);
  add(o.isErrandBuy() && o.goodsActualCents.has_value(), Section::receipt);
  add(o.pickup && !o.pickupCode.empty() && !oneOf(s, {S::pendingPayment, S::completed, S::cancelled}),
      Section::pickupCard);
  add(!oneOf(s, {S::completed, S::cancelled}), Section::progress);
  add(s == S::completed, Section::share);
  add(o.addrProtect && !o.addrRevealed && running, Section::addressRelease);
  add(!o.deliveryPhotoUrl.empty(), Section::deliveryProof);
  add(!oneOf(s, {S::pendingPayment, S::cancelled}), Section::contact);
  out.push_back(Section::items);
  add(o.commissionCents >= 1, Section::money);
  out.push_back(Section::address);
  add(o.riderId.has_value() && oneOf(s, {S::ready, S::pickedUp}), Section::riderMap);
  add(s == S::delivered, Section::confirmReceipt);
  add(s == S::completed, Section::completedBlock);
  add(oneOf(s, {S::delivered, S::completed}), Section::afterSale);
  add(running && !(o.pickup && s == S::ready), Section::urge);
  add(o.commissionCents >= 1, Section::moneyFlowButton);
  add(f.boostTipOn && o.noRiderAlerted && !o.riderId && !o.pickup && !o.selfDelivery, Section::boostTip);
  add(!o.pickup && o.parentOrderNo.empty() && oneOf(s, {S::paid, S::accepted}), Section::addDishes);
  add(!o.pickup && oneOf(s, {S::paid, S::accepted, S::ready}), Section::changeAddress);
  add(oneOf(s, {S::paid, S::accepted}), Section::cancelFree);
  add(oneOf(s, {S::ready, S::pickedUp}), Section::cancelWithBill);
  add(s == S::cancelled && borneCents(o) > 0, Section::appealSplit);
  add(oneOf(s, {S::accepted, S::ready, S::pickedUp, S::delivered}), Section::refundOrSupport);
  return out;
}

std::string pickupHint(const models::Order& o) {
  return o.status == S::ready ? "餐已备好,到店报取餐码即可取餐" : "出餐后到店报取餐码取餐";
}

std::string cancelLabel(const models::Order& o) {
  return o.status == S::paid ? "取消订单(商家接单前免费)" : "取消订单(接单 2 分钟内可反悔)";
}

std::string boostTipLabel(const models::Order& o) {
  if (o.tipCents < 1) return "加急小费,更快有人接";
  return "加急小费(已加 ¥" + std::to_string(static_cast<int64_t>(std::llround(o.tipCents / 100.0))) + ")";
}

std::string urgeSnack(const nlohmann::ordered_json& reply) {
  // An odd field reads as absent: the snack shows whatever the reply says.
  const bool rider = lenient::text(reply, "target") == "rider";
  const int64_t left = lenient::integerOr(reply, "times_left");
  return std::string("已帮你催") + (rider ? "骑手" : "商家") + "(本单还可催 " + std::to_string(left) + " 次)";
}

std::string boostTipSnack(int64_t addCents) {
  return "已加急 ¥" + std::to_string(addCents / 100) + ",已通知附近骑手";
}

std::string callNumber(const models::Order& o) { return !o.riderPhone.empty() ? o.riderPhone : o.merchantPhone; }

std::vector<std::pair<int64_t, int64_t>> reorderOf(const models::Order& o) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& item : o.items) {
    if (item.dishId <= 0) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == item.dishId; });
    if (it != out.end()) it->second = item.quantity;
    else out.emplace_back(item.dishId, item.quantity);
  }
  return out;
}

std::string telUri(const std::string& phone) { return "tel:" + url_build::encodeComponent(phone); }

}  // namespace order_layout
