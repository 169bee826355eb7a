/*
 * Holds the data and actions behind the hotel, booking, voucher, errand, rider-map and food-safety
 * screens. A state calls the API through a client bound to its cancel scope, stores the outcome in
 * its fields and emits changed or snack for the page. Its coroutines first take
 * shared_from_this(), so the object outlives their waits; afterwards mounted() or a generation
 * ticket decides whether the fields may still be written. Cancelled produces no message, while
 * other failures are mostly turned into text by failureText().
 */
#include "app/stays/stays_states.h"

#include <glib.h>

#include "runtime/cancel_scope.h"
#include "runtime/easing.h"
#include "runtime/kv_clock.h"
#include "runtime/lifecycle.h"
#include "shared/client/api_errors.h"
#include "shared/models/format_error.h"

using models::StayOrder;
using Json = json_keys::Json;

namespace stays_states {

std::string failureText(std::exception_ptr e) { return api_errors::friendly(e).message; }

}  // namespace stays_states

using stays_states::failureText;

namespace {

template <class T>
std::optional<std::string> errorText(const Loadable<T>& l) {
  if (const auto& e = l.error()) return e->message;
  return std::nullopt;
}

}  // namespace

// ---- hotel list ----

HotelListState::HotelListState(const ApiClient& root, double lat, double lng)
    : api_(root.within(cancelScope())), lat_(lat), lng_(lng) {}

// Only the position is a parameter, so search() can ask for the demo city with exactly the same
// dates, filters and sort order.
HotelQuery HotelListState::request(double lat, double lng) const {
  HotelQuery q;
  q.lat = lat;
  q.lng = lng;
  q.checkin = range.checkinStr();
  q.checkout = range.checkoutStr();
  q.keyword = stays_text::trim(query);
  q.sort = sort;
  q.tier = tier;
  q.minPriceCents = minPriceCents;
  q.maxPriceCents = maxPriceCents;
  return q;
}

Task<void> HotelListState::search() {
  auto self = shared_from_this();
  loading_ = true;
  changed.emit();
  // Both queries are built before the first wait, so a filter changed while the first one runs
  // cannot slip into the fallback.
  const HotelQuery first = request(lat_, lng_);
  const HotelQuery demoCity = request(kDemoLat, kDemoLng);
  std::optional<std::string> failure;
  std::vector<models::HotelCard> found;
  bool demo = false;
  try {
    found = co_await api_.hotels(first);
    // Only a search without a keyword falls back to the demo city; no match for typed words is an
    // answer in itself and stays empty. If the demo city has nothing either, demo remains false.
    if (found.empty() && first.keyword.empty()) {
      found = co_await api_.hotels(demoCity);
      demo = !found.empty();
    }
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (!mounted()) co_return;
  loading_ = false;
  // A failure leaves hotels_ and demo_ of the last good search as they were and only sets the
  // error.
  if (failure) {
    error_ = failure;
  } else {
    hotels_ = std::move(found);
    demo_ = demo;
    error_.reset();
  }
  changed.emit();
}

// ---- hotel detail ----

HotelDetailState::HotelDetailState(const ApiClient& root, int64_t hotelId, StayRange range)
    : api_(root.within(cancelScope())), id_(hotelId), range_(range) {}

Task<void> HotelDetailState::load() {
  auto self = shared_from_this();
  // The date strings are locals of this coroutine, so they live until the awaited call has ended.
  const std::string in = range_.checkinStr(), out = range_.checkoutStr();
  Task<models::HotelDetail> call = api_.hotelDetail(id_, in, out);
  co_await detail_.load(*this, newGeneration(), std::move(call));
}

// Answers none during a load even if detail_ still holds something, so after changeRange() the
// detail for the old dates is not shown under the new ones. kNone is static because a reference is
// returned.
const std::optional<models::HotelDetail>& HotelDetailState::detail() const {
  static const std::optional<models::HotelDetail> kNone;
  return detail_.loading() ? kNone : detail_.data();
}

std::optional<std::string> HotelDetailState::error() const { return errorText(detail_); }

void HotelDetailState::changeRange(StayRange r) {
  range_ = r;
  detach(load());
}

// A failure gives an empty list, which the caller cannot tell from a hotel without reviews.
// Cancelled is passed on instead, so that the awaiting caller stops too.
Task<std::vector<models::StayReview>> HotelDetailState::reviews() {
  auto self = shared_from_this();
  try {
    co_return co_await api_.hotelReviews(id_);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    co_return std::vector<models::StayReview>{};
  }
}

// ---- stay checkout ----

StayCheckoutState::StayCheckoutState(const ApiClient& root, models::RoomQuote quote, StayRange range,
                                     std::string name)
    : guestName(std::move(name)), api_(root.within(cancelScope())), quote_(std::move(quote)), range_(range) {}

void StayCheckoutState::addRoom() {
  if (rooms_ < maxQty()) ++rooms_;
  changed.emit();
}

void StayCheckoutState::removeRoom() {
  if (rooms_ > 1) --rooms_;
  changed.emit();
}

StayBooking StayCheckoutState::booking() const {
  StayBooking b;
  b.roomTypeId = quote_.roomType.id;
  b.checkinDate = range_.checkinStr();
  b.checkoutDate = range_.checkoutStr();
  b.roomsQty = rooms_;
  b.guestName = stays_text::trim(guestName);
  b.guestPhone = stays_text::trim(guestPhone);
  b.arrivalNote = arrivalNote;
  return b;
}

// Works in two stages: create the order, then hand it to pay. None means that no order was made or
// the screen is gone; otherwise the flag in Submitted tells whether pay returned an order.
Task<std::optional<StayCheckoutState::Submitted>> StayCheckoutState::submit(Pay pay) {
  auto self = shared_from_this();
  if (submitting_) co_return std::nullopt;
  if (!stays_text::validGuest(guestName, guestPhone)) {
    snack.emit({"请填写入住人姓名和 11 位手机号", 4000});
    co_return std::nullopt;
  }
  // Cleared again only when creating the order fails. Once an order exists it stays set, so the
  // check at the top refuses a second call.
  submitting_ = true;
  changed.emit();
  const StayBooking b = booking();
  std::optional<StayOrder> created;
  try {
    StayOrder o = co_await api_.createStayOrder(b);
    created = std::move(o);
  } catch (const Cancelled&) {
    co_return std::nullopt;
  } catch (...) {
    if (mounted()) {
      snack.emit({failureText(std::current_exception()), 4000});
      submitting_ = false;
      changed.emit();
    }
    co_return std::nullopt;
  }
  if (!mounted()) co_return std::nullopt;
  std::optional<StayOrder> paid;
  try {
    paid = co_await pay(*created);
  } catch (const Cancelled&) {
    co_return std::nullopt;
  } catch (...) {
    // The order exists now: the form must not offer to create a second one. It goes
    // on to the result page unpaid, after saying what went wrong.
    if (mounted()) snack.emit({failureText(std::current_exception()), 4000});
  }
  if (!mounted()) co_return std::nullopt;
  // paid is empty both when pay returned none and when it threw; either way the created order goes
  // back marked as unpaid.
  if (paid) co_return Submitted{*paid, true};
  co_return Submitted{*created, false};
}

// ---- stay order detail ----

StayOrderDetailState::StayOrderDetailState(const ApiClient& root, std::string orderNo)
    : api_(root.within(cancelScope())), orderNo_(std::move(orderNo)) {}

void StayOrderDetailState::start() {
  detach(load());
  // A weak pointer keeps the timer from holding the state alive. The timer goes on ticking in
  // every status, but a tick loads only while the order is created or paid.
  std::weak_ptr<ScreenState> weak = shared_from_this();
  timer_ = timer::every(
      std::chrono::seconds(10),
      [weak] {
        auto self = std::static_pointer_cast<StayOrderDetailState>(weak.lock());
        if (!self || !self->order_) return;
        if (self->order_->status == "created" || self->order_->status == "paid") detach(self->load());
      },
      cancelScope());
}

namespace {

// A fetch whose 404 means "none": any other failure keeps `shown`.
template <class T>
Task<std::optional<T>> noneOn404(Task<T> call, std::optional<T> shown) {
  try {
    T value = co_await call;
    co_return std::optional<T>(std::move(value));
  } catch (const ApiException& e) {
    // Only ApiException is handled here; anything else leaves through the task and reaches the
    // handlers of load(). Keeping the shown value matters for the review: if a passing server
    // error dropped it, canReview() would offer to write another.
    if (e.status == 404) co_return std::nullopt;
    co_return shown;
  }
}

}  // namespace

Task<void> StayOrderDetailState::load() {
  auto self = shared_from_this();
  const Ticket ticket = newGeneration();
  const std::string no = orderNo_;
  try {
    StayOrder o = co_await api_.stayOrderDetail(no);
    std::optional<models::StayReview> rev;
    // The review is fetched for completed orders alone, the one status in which canReview() can be
    // true.
    if (o.status == "completed") {
      // Another order number would not be the same review.
      std::optional<models::StayReview> shown = order_ && order_->orderNo == o.orderNo ? review_ : std::nullopt;
      rev = co_await noneOn404(api_.myStayReview(no), shown);
    }
    std::optional<models::StayAfterSale> sale = co_await noneOn404(api_.myStayAftersale(no), aftersale_);
    // Order, review and case are gathered in locals and stored together with no wait in between,
    // so changed announces a matching set. A load overtaken by a newer one stores nothing, not
    // even its error.
    if (!isCurrent(ticket)) co_return;
    order_ = std::move(o);
    review_ = std::move(rev);
    aftersale_ = std::move(sale);
    error_.reset();
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    if (!isCurrent(ticket)) co_return;
    // order_ is left alone, so the last good order remains available beside the error.
    error_ = failureText(std::current_exception());
  }
  changed.emit();
}

bool StayOrderDetailState::canCancel() const {
  return order_ && (order_->status == "paid" || order_->status == "confirmed");
}

// Compares whole dates: with check-in on 2024-03-05 the answer is no on March 4 and yes from March
// 5 on. A check-in date that does not parse gives no.
bool StayOrderDetailState::canClaimNoRoom(Day today) const {
  if (!order_ || order_->status != "confirmed" || pendingCase()) return false;
  const auto checkin = stay_range::parseDate(order_->checkinDate);
  return checkin && today >= *checkin;
}

// canCancel() has to come first: it is what guarantees that order_ is set before its policy is
// read.
bool StayOrderDetailState::canNegotiate() const {
  return canCancel() && order_->cancelPolicy == "strict" && !pendingCase();
}

bool StayOrderDetailState::canReview() const { return order_ && order_->status == "completed" && !review_; }

// Awaits a request the caller has already built. True means the request succeeded, even if the
// screen closed meanwhile; false covers failure and cancellation. The reload is detached, so the
// caller gets its answer before the new status has arrived.
Task<bool> StayOrderDetailState::act(Task<void> call, std::string done) {
  auto self = shared_from_this();
  try {
    co_await call;
  } catch (const Cancelled&) {
    co_return false;
  } catch (...) {
    if (mounted()) snack.emit({failureText(std::current_exception()), 4000});
    co_return false;
  }
  if (!mounted()) co_return true;
  if (!done.empty()) snack.emit({done, 4000});
  detach(load());
  co_return true;
}

// ---- vouchers ----

VoucherListState::VoucherListState(const ApiClient& root) : api_(root.within(cancelScope())) {}

Task<void> VoucherListState::load() {
  auto self = shared_from_this();
  Task<std::vector<models::VoucherDeal>> call = api_.voucherDeals();
  co_await deals_.load(*this, newGeneration(), std::move(call));
}

std::optional<std::string> VoucherListState::error() const { return errorText(deals_); }

MyVouchersState::MyVouchersState(ApiClient& root) : root_(root), api_(root.within(cancelScope())) {}

Task<void> MyVouchersState::load() {
  auto self = shared_from_this();
  try {
    auto tickets = co_await api_.myVoucherTickets();
    if (!mounted()) co_return;
    tickets_ = std::move(tickets);
    changed.emit();
  } catch (const Cancelled&) {
  } catch (...) {
    // The tickets loaded earlier stay in place; a failure only adds a message.
    if (mounted()) snack.emit({failureText(std::current_exception()), 4000});
  }
}

Task<void> MyVouchersState::refund(std::string purchaseNo) {
  auto self = shared_from_this();
  try {
    // Sent through root_ rather than api_, which is bound to the cancel scope: closing the screen
    // must not cut off a refund already under way.
    co_await root_.refundVoucher(purchaseNo);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    if (mounted()) snack.emit({failureText(std::current_exception()), 4000});
    co_return;
  }
  if (!mounted()) co_return;
  snack.emit({"已退款,款项原路返回", 4000});
  // Reads the list again instead of editing tickets_, so the tickets show what the server now
  // says.
  co_await load();
}

// ---- errands ----

ErrandPlace ErrandPlace::from(const models::Address& a) {
  return {a.fullAddress(), a.lat, a.lng, a.contactName, a.contactPhone};
}

ErrandState::ErrandState(const ApiClient& root) : api_(root.within(cancelScope())) {}

// Used for both the quote and the order, so the two describe the errand in the same form. None
// until both places are chosen. A floor or lift that is not known goes out as null, and the goods
// budget is added in buy mode only.
std::optional<Json> ErrandState::body() const {
  if (!pickup_ || !dropoff_) return std::nullopt;
  const std::string note = stays_text::trim(what);
  Json b{{"pickup_address", pickup_->label},
         {"pickup_lat", pickup_->lat},
         {"pickup_lng", pickup_->lng},
         {"pickup_contact_name", pickup_->contactName},
         {"pickup_contact_phone", pickup_->contactPhone},
         {"address", dropoff_->label},
         {"lat", dropoff_->lat},
         {"lng", dropoff_->lng},
         {"contact_name", dropoff_->contactName},
         {"contact_phone", dropoff_->contactPhone},
         {"floor", floor_ ? Json(*floor_) : Json(nullptr)},
         {"has_elevator", hasElevator_ ? Json(*hasElevator_) : Json(nullptr)},
         {"to_door", toDoor},
         {"errand_note", note.empty() ? "物品" : note},
         {"remark", stays_text::trim(remark)},
         {"no_forbidden", noForbidden}};
  if (buy_) b["goods_budget_cents"] = stays_text::budgetCents(budget);
  return b;
}

void ErrandState::setMode(bool buy) {
  buy_ = buy;
  // The old price belongs to the other mode. Dropping it before the new request keeps canSubmit()
  // false until a fresh quote is in.
  quote_.reset();
  changed.emit();
  detach(refreshQuote());
}

void ErrandState::setPlace(bool pickup, const models::Address& a) {
  if (pickup) {
    pickup_ = ErrandPlace::from(a);
  } else {
    dropoff_ = ErrandPlace::from(a);
    // Floor and lift describe the drop-off alone, so a new pickup address leaves them untouched.
    floor_ = a.floor;
    hasElevator_ = a.hasElevator;
  }
  changed.emit();
  detach(refreshQuote());
}

Task<void> ErrandState::refreshQuote() {
  auto self = shared_from_this();
  const auto b = body();
  if (!b) co_return;
  const Ticket ticket = newGeneration();
  quoting_ = true;
  changed.emit();
  std::optional<stays_text::ErrandQuote> q;
  std::optional<std::string> failure;
  try {
    Task<Json> call = buy_ ? api_.errandBuyQuote(*b) : api_.errandQuote(*b);
    Json reply = co_await std::move(call);
    q = stays_text::ErrandQuote::fromJson(reply);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  // A newer request (another keystroke, another mode) decides what shows.
  if (!isCurrent(ticket)) co_return;
  // On failure q is empty, which also removes the previous price and thereby blocks submitting.
  // quoting_ is cleared only by the newest request; an overtaken one returns above and leaves it
  // set for its successor.
  quote_ = std::move(q);
  quoting_ = false;
  if (failure) snack.emit({*failure, 4000});
  changed.emit();
}

// The trimmed note needs at least two UTF-16 units, not bytes: one Chinese character is 3 bytes
// but 1 unit and is too short, two pass, and a single emoji outside the basic plane counts as 2.
// If the conversion fails, u16 is null, which g_free accepts.
bool ErrandState::canSubmit() const {
  GError* err = nullptr;
  glong units = 0;
  const std::string w = stays_text::trim(what);
  gunichar2* u16 = g_utf8_to_utf16(w.c_str(), -1, nullptr, &units, &err);
  g_free(u16);
  if (err) g_error_free(err);
  return pickup_ && dropoff_ && noForbidden && units >= 2 && quote_ && !submitting_;
}

std::string ErrandState::buttonText() const {
  if (submitting_) return "提交中…";
  if (!quote_) return "先选好取送地址";
  return "下单 " + stays_text::yuan2(quote_->totalCents) + " 元";
}

// Checks only that both places are set. The note length, the forbidden-goods consent, the quote
// and a submit already running are conditions of canSubmit(), which the caller must ask first.
Task<std::optional<models::Order>> ErrandState::submit() {
  auto self = shared_from_this();
  const auto b = body();
  if (!b) co_return std::nullopt;
  submitting_ = true;
  changed.emit();
  std::optional<models::Order> created;
  try {
    Task<models::Order> call = buy_ ? api_.createErrandBuy(*b) : api_.createErrand(*b);
    models::Order o = co_await std::move(call);
    created = std::move(o);
  } catch (const Cancelled&) {
    co_return std::nullopt;
  } catch (...) {
    if (mounted()) snack.emit({failureText(std::current_exception()), 6000});
  }
  if (!mounted()) co_return std::nullopt;
  // Reached after success and failure alike, so the form is usable again; after a failure created
  // is empty and the caller gets none.
  submitting_ = false;
  changed.emit();
  co_return created;
}

// ---- rider map ----

RiderMapState::RiderMapState(const ApiClient& root, models::Order order)
    : api_(root.within(cancelScope())), order_(std::move(order)), statusLabel_(models::label(order_.status)) {}

// The listener is registered with lifecycle::state(), outside this object, so it has to be
// disconnected explicitly.
RiderMapState::~RiderMapState() { life_.disconnect(); }

void RiderMapState::start() {
  std::weak_ptr<ScreenState> weak = shared_from_this();
  life_ = lifecycle::state().listen([weak] {
    if (auto self = weak.lock()) static_cast<RiderMapState&>(*self).lifecycleChanged();
  });
  // The first poll runs at once; the timer alone would leave the map without a position for a
  // whole kPeriod.
  detach(poll());
  restartTimer();
}

void RiderMapState::restartTimer() {
  std::weak_ptr<ScreenState> weak = shared_from_this();
  timer_ = timer::every(
      kPeriod,
      [weak] {
        if (auto self = weak.lock()) detach(static_cast<RiderMapState&>(*self).poll());
      },
      cancelScope());
}

// Hiding the app stops the polling. On return one poll runs immediately, because the position may
// be old, and a new full period starts from there. The other lifecycle states leave the timer as
// it is.
void RiderMapState::lifecycleChanged() {
  if (!mounted()) return;
  switch (lifecycle::state().value()) {
    case lifecycle::State::resumed:
      detach(poll());
      restartTimer();
      break;
    case lifecycle::State::hidden:
      timer_.cancel();
      break;
    default:
      break;
  }
}

Task<void> RiderMapState::poll() {
  auto self = shared_from_this();
  const Ticket ticket = newGeneration();
  const std::string no = order_.orderNo;
  std::optional<models::RiderLocation> reply;
  try {
    reply = co_await api_.riderLocation(no);
  } catch (...) {
    co_return;  // a poll fails silently; the next tick tries again
  }
  // A reply to an older poll would put an older position back.
  if (!isCurrent(ticket)) co_return;
  // last_ takes the reply even if it is none or has no coordinates; to_ then keeps the last known
  // position, so the marker stays where it was.
  last_ = reply;
  if (reply && reply->lat && reply->lng) {
    const GeoPos p{*reply->lat, *reply->lng};
    // The first position is taken without a glide, as there is nothing to move from. An unchanged
    // position does not restart a glide in progress.
    if (!to_) {
      to_ = p;
    } else if (!(p == *to_)) {
      // Must run before to_ and glideStartUs_ change, since animatedPos() reads both. Starting
      // from the drawn point avoids a jump: halfway from latitude 10 to 20 the marker is at 15, so
      // a new target of 30 glides from 15 to 30.
      from_ = animatedPos().value_or(*to_);
      to_ = p;
      glideStartUs_ = kv_clock::monotonicUs();
      glideRunning_ = true;
    }
  }
  changed.emit();
}

// Elapsed time ends the glide; glideRunning_ is not reset here. kGlide has to count microseconds,
// because its bare count is compared with a microsecond clock.
bool RiderMapState::gliding() const {
  return glideRunning_ && kv_clock::monotonicUs() - glideStartUs_ < kGlide.count();
}

// None before the first position. Without a glide v is 1 and the result is to_. With half of
// kGlide elapsed v is 0.5, and the symmetric curve gives t = 0.5, the midpoint; the clamp holds
// the marker at to_ once the time is over.
std::optional<GeoPos> RiderMapState::animatedPos() const {
  if (!to_) return std::nullopt;
  const GeoPos from = from_.value_or(*to_);
  double v = 1;
  if (glideRunning_) v = std::clamp(double(kv_clock::monotonicUs() - glideStartUs_) / double(kGlide.count()), 0.0, 1.0);
  static constexpr Cubic kEaseInOut{0.42, 0, 0.58, 1};
  const double t = kEaseInOut.at(v);
  return GeoPos{from.lat + (to_->lat - from.lat) * t, from.lng + (to_->lng - from.lng) * t};
}

// ---- food-safety records ----

FoodSafetyState::FoodSafetyState(const ApiClient& root) : api_(root.within(cancelScope())) {}

Task<void> FoodSafetyState::load() {
  auto self = shared_from_this();
  Task<std::vector<Json>> call = api_.myFoodSafetyReports();
  co_await records_.load(*this, newGeneration(), std::move(call));
}

// After a failed load this answers none, so an older list is not shown in place of the error.
// Unlike HotelDetailState::detail(), it does not hide the data while a load is running.
const std::optional<std::vector<Json>>& FoodSafetyState::records() const {
  static const std::optional<std::vector<Json>> kNone;
  return records_.error() ? kNone : records_.data();
}

std::optional<std::string> FoodSafetyState::error() const { return errorText(records_); }
