#include "app/checkout/checkout_state.h"

#include <algorithm>
#include <cstdio>

#include "app/checkout/payment_service.h"
#include "shared/client/api_errors.h"
#include "shared/start/locate.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"
#include "shared/start/analytics.h"

namespace checkout_state {

std::string remarkText(const std::string& note, int utensils) {
  const char* space = " \t\r\n";
  const size_t from = note.find_first_not_of(space);
  const std::string trimmed = from == std::string::npos ? "" : note.substr(from, note.find_last_not_of(space) - from + 1);
  const std::string sets = "餐具 " + std::to_string(utensils) + " 份";
  return trimmed.empty() ? sets : trimmed + ";" + sets;
}

bool scheduleAllowed(kv_clock::WallTime picked, kv_clock::WallTime now) { return picked >= now + kScheduleLead; }

std::optional<kv_clock::WallTime> localTime(int year, int month, int day, int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", year, month, day, hour, minute);
  return iso_time::parse(text);
}

}  // namespace checkout_state

using checkout_state::SubmitOutcome;

CheckoutPageState::CheckoutPageState(ApiClient& client, models::Merchant m, std::vector<models::CartLine> l,
                                     std::string groupCode)
    : root_(client), api_(client.within(cancelScope())), groupCode_(std::move(groupCode)) {
  merchant = std::move(m);
  lines = std::move(l);
}

std::shared_ptr<CheckoutPageState> CheckoutPageState::create(ApiClient& client, models::Merchant merchant,
                                                             std::vector<models::CartLine> lines, std::string groupCode) {
  return std::shared_ptr<CheckoutPageState>(
      new CheckoutPageState(client, std::move(merchant), std::move(lines), std::move(groupCode)));
}

void CheckoutPageState::start() {
  ticket_ = newGeneration();
  detach(_loadDefaultAddress());
  detach(_loadCoupons());
  Analytics::track("checkout_view", {{"merchant_id", merchant.id}});
}

Task<void> CheckoutPageState::_loadDefaultAddress() {
  auto self = std::static_pointer_cast<CheckoutPageState>(shared_from_this());
  if (!co_await addresses_.load(*this, ticket_, api_.addresses())) co_return;
  // A failed load leaves the address to pick by hand.
  if (const auto& list = addresses_.data(); !addresses_.error() && list && !list->empty()) {
    auto def = std::find_if(list->begin(), list->end(), [](const models::Address& a) { return a.isDefault; });
    address = def != list->end() ? *def : list->front();
    changed.emit();
  }
  if (!address) co_return;
  auto fee = _refreshFee();
  co_await std::move(fee);
}

Task<void> CheckoutPageState::_loadCoupons() {
  auto self = shared_from_this();
  // A failed load leaves no coupons and says nothing.
  if (!co_await couponList_.load(*this, ticket_, api_.myCoupons()) || couponList_.error()) co_return;
  const Json& all = *couponList_.data();
  if (!all.is_array()) co_return;
  std::vector<Json> kept;
  for (const auto& c : all) {
    // A coupon without an integer id and face value cannot be judged or sent: left out,
    // as is one not plainly usable; an odd field never drops the others.
    if (!lenient::integer(c, "id") || !lenient::integer(c, "amount_cents")) continue;
    if (!lenient::flag(c, "usable")) continue;
    const bool forThisShop = lenient::integer(c, "merchant_id") == merchant.id;
    if (shopCoupon(c) && !forThisShop) continue;
    kept.push_back(c);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Json& a, const Json& b) { return couponAmount(a) > couponAmount(b); });
  coupons = std::move(kept);
  changed.emit();
}

Task<void> CheckoutPageState::_refreshFee() {
  auto self = shared_from_this();
  if (pickup || !address) {
    feeQuote.reset();
    changed.emit();
    co_return;
  }
  DeliveryFeeQuery q;
  q.merchantId = merchant.id;
  q.lat = address->lat;
  q.lng = address->lng;
  q.floor = address->floor;
  q.hasElevator = address->hasElevator;
  q.toDoor = toDoor;
  q.scheduledAt = scheduledAt;
  // Quotes may overlap: the last to arrive wins; a failed one shows no fee.
  if (!co_await quote_.load(*this, ticket_, api_.previewDeliveryFee(std::move(q)))) co_return;
  feeQuote = quote_.error() ? std::nullopt : quote_.data();
  changed.emit();
}

Task<void> CheckoutPageState::_refreshWalk() {
  auto self = shared_from_this();
  if (walk || walkBusy) co_return;
  walkBusy = true;
  changed.emit();
  try {
    auto last = locate::geolocation().lastKnownPosition();
    std::optional<locate::Position> fix = co_await std::move(last);
    if (!fix) {
      auto current = locate::deviceCurrentPosition(locate::LocationAccuracy::best);
      fix = co_await std::move(current);
    }
    const coord_utils::LatLngPair from = coord_utils::wgs84ToGcj02(fix->latitude, fix->longitude);
    if (mounted()) {
      auto call = api_.geoRoute(from.first, from.second, merchant.lat, merchant.lng);
      models::WalkRoute route = co_await std::move(call);
      if (mounted()) walk = route;
    }
  } catch (...) {
    // No position or no route: the walking line stays absent.
  }
  if (!mounted()) co_return;
  walkBusy = false;
  changed.emit();
}

void CheckoutPageState::choosePickup(bool p) {
  pickup = p;
  changed.emit();
  detach(_refreshFee());
  if (p) detach(_refreshWalk());
}

void CheckoutPageState::chooseAddress(models::Address a) {
  address = std::move(a);
  changed.emit();
  detach(_refreshFee());
}

void CheckoutPageState::chooseToDoor(bool d) {
  toDoor = d;
  changed.emit();
  detach(_refreshFee());
}

void CheckoutPageState::chooseSchedule(std::optional<kv_clock::WallTime> at) {
  scheduledAt = at;
  changed.emit();
  detach(_refreshFee());
}

void CheckoutPageState::chooseTip(int64_t cents) {
  tipCents = cents;
  changed.emit();
}

void CheckoutPageState::addUtensil(int delta) {
  utensils = std::clamp(utensils + delta, 0, checkout_state::kMaxUtensils);
  changed.emit();
}

void CheckoutPageState::tapCoupon(int64_t id) {
  CheckoutPrice::tapCoupon(id);
  changed.emit();
}

NewOrder CheckoutPageState::orderBody() const {
  NewOrder o;
  o.merchantId = merchant.id;
  for (const auto& l : lines) o.items.push_back(l.toOrderItem());
  o.pickup = pickup;
  o.tipCents = appliedTip();
  if (const Json* c = _activeCoupon()) o.couponId = couponId(*c);
  o.groupCode = groupCode_;
  if (!pickup) o.address = address;
  o.toDoor = toDoor;
  o.remark = checkout_state::remarkText(remark, utensils);
  o.scheduledAt = scheduledAt;
  return o;
}

void CheckoutPageState::emptyCart() {
  // Not waited for; a failure leaves nothing to mend.
  detach([](ApiClient& client, int64_t shop) -> Task<void> {
    try {
      auto put = client.putCart(shop, Json::array());
      co_await std::move(put);
    } catch (...) {
    }
  }(root_, merchant.id));
}

Task<SubmitOutcome> CheckoutPageState::_submit(PayFn pay) {
  auto self = shared_from_this();
  submitting = true;
  changed.emit();
  SubmitOutcome out;
  // Once the server has an order for this cart the page never asks for another: a failure
  // after it still leaves for that order's page.
  if (!created_) {
    NewOrder body = orderBody();
    std::exception_ptr failed;
    try {
      auto call = root_.createOrder(std::move(body));
      created_ = co_await std::move(call);
    } catch (...) {
      failed = std::current_exception();
    }
    if (failed) {
      if (!mounted()) co_return SubmitOutcome{std::nullopt, "", true};
      submitting = false;
      changed.emit();
      co_return SubmitOutcome{std::nullopt, api_errors::messageOf(failed, "加载失败,请重试"), false};
    }
  }
  out.order = created_;
  if (mounted()) {
    std::exception_ptr failed;
    try {
      auto paying = pay(*created_);
      out.order = co_await std::move(paying);
    } catch (...) {
      failed = std::current_exception();
    }
    if (failed) out.message = api_errors::messageOf(failed, payment_service::kPayFailed);
  }
  emptyCart();
  out.closed = !mounted();
  if (mounted()) {
    submitting = false;
    changed.emit();
  }
  co_return out;
}
