// Orders as the server describes them: the order, its lines, its status and history,
// refunds, the after-sale case, reviews and the rider's position.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/models/credit_brief.h"
#include "shared/models/json_keys.h"

namespace models {

// Pages compare statuses by position, so the members stay in this order.
enum class OrderStatus : int { pendingPayment, paid, accepted, ready, pickedUp, delivered, completed, cancelled };

// The member whose wire value is `value`; cancelled for anything unknown.
OrderStatus orderStatusFromValue(std::string_view value);
// Keys() writes this text for the status. An unknown status is read as cancelled, so such an order
// is written back with the cancelled value, not with the text that came in.
std::string_view wireValue(OrderStatus s);
std::string_view label(OrderStatus s);

struct OrderItem {
  int64_t dishId = 0;
  std::string name;
  int64_t priceCents = 0;
  int64_t quantity = 0;

  // Lists each JSON key once for both directions: V is the visitor that reads or writes, and R is
  // deduced instead of named, so the same body also accepts a const record when writing.
  template <class V, class R>
  static void keys(V& v, R& r) {
    // The third argument is the fallback, so a line without a dish id reads as 0. Price and
    // quantity are given none.
    v.integer("dish_id", r.dishId, 0);
    v.text("name", r.name);
    v.integer("price_cents", r.priceCents);
    v.integer("quantity", r.quantity);
    // There is no member for this key, so its value cannot reach a caller or come back out of
    // toJson().
    v.notKept("is_alcohol", json_keys::Kind::boolean);
  }
  static OrderItem fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// Amounts are whole cents. Optional members keep a missing value apart from 0 or empty text; for
// plain members with a fallback, the two look the same after reading.
struct Order {
  using Kind = json_keys::Kind;
  std::string orderNo;
  int64_t id = 0;
  int64_t merchantId = 0;
  std::string merchantName, merchantAddress;
  // Optional because 0 is a valid coordinate and cannot stand for a missing one. Check both before
  // using them as a point.
  std::optional<double> merchantLat, merchantLng;
  std::string riderPhone, merchantPhone;
  std::optional<int64_t> riderId;
  // Matches the fallback for unknown wire values. Without this initializer a value-initialized
  // order would hold the enum's zero member, pendingPayment.
  OrderStatus status = OrderStatus::cancelled;
  std::vector<OrderItem> items;
  int64_t foodCents = 0, packingFeeCents = 0, discountCents = 0, subsidyCents = 0;
  int64_t deliveryFeeCents = 0, tipCents = 0, totalCents = 0, commissionCents = 0;
  std::string address;
  double lat = 0, lng = 0;
  std::string cancelReason;
  int64_t refundCents = 0;
  std::string refundNote;
  bool hasReview = false;
  std::optional<std::string> scheduledAt, etaAt;
  bool selfDelivery = false, noRiderAlerted = false, addrProtect = false, addrRevealed = false;
  std::string deliveryPhotoUrl;
  bool pickup = false;
  std::string pickupCode, parentOrderNo;
  std::optional<int64_t> billDistanceM;
  std::optional<std::string> payDeadline;
  std::string orderKind, bizType, errandNote, pickupAddress;
  int64_t goodsBudgetCents = 0;
  // Unlike the budget above, which falls back to 0, a missing actual cost stays distinct from a
  // cost of 0.
  std::optional<int64_t> goodsActualCents;
  std::string goodsReceiptUrl, goodsRaiseStatus;
  std::optional<int64_t> goodsRaiseCents;
  // A vector of pairs keeps the entries in sequence, where a std::map would sort them by key.
  // Finding a part by name is therefore a linear search, and the type itself does not rule out
  // repeated names.
  std::vector<std::pair<std::string, int64_t>> feeParts;
  std::vector<std::pair<std::string, std::string>> feePartLabels;
  // std::optional needs the complete type, so this header includes credit_brief.h; a forward
  // declaration would not be enough.
  std::optional<CreditBrief> customerCredit, merchantCredit, riderCredit;
  std::string createdAt;

  // A prefix test, so "errand_buy" and any other kind that begins with "errand" count, while the
  // fallback "food" does not.
  bool isErrand() const { return orderKind.starts_with("errand"); }
  // An exact match and narrower than isErrand(): whatever passes here passes there too.
  bool isErrandBuy() const { return orderKind == "errand_buy"; }
  // "预约 HH:MM 送达" today, "预约 M/D HH:MM 送达" on another day; none when unscheduled.
  std::optional<std::string> scheduledLabel() const;
  // "A×2、B×1".
  std::string summary() const;

  // The one list of an order's keys for reading and writing. A new member needs its line here, or
  // it will neither be filled from the server nor written out.
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("order_no", r.orderNo);
    v.integer("id", r.id, 0);
    v.integer("merchant_id", r.merchantId);
    v.text("merchant_name", r.merchantName, "");
    v.text("merchant_address", r.merchantAddress, "");
    v.number("merchant_lat", r.merchantLat);
    v.number("merchant_lng", r.merchantLng);
    v.text("rider_phone", r.riderPhone, "");
    v.text("merchant_phone", r.merchantPhone, "");
    v.integer("rider_id", r.riderId);
    // The enum has no JSON form of its own, so it travels as text. The choice is made at compile
    // time because the branches call different visitor methods and only the reading one assigns to
    // r, which may be const when writing.
    if constexpr (V::reading) {
      std::string s;
      v.text("status", s);
      r.status = models::orderStatusFromValue(s);
    } else {
      v.put("status", std::string(models::wireValue(r.status)));
    }
    // Marked as required, unlike the lists in other records that are passed without this argument.
    v.records("items", r.items, json_keys::required);
    v.integer("food_cents", r.foodCents);
    // A missing packing fee, discount or subsidy reads as 0, so it adds nothing to a sum. The
    // food, delivery and total amounts have no such fallback.
    v.integer("packing_fee_cents", r.packingFeeCents, 0);
    v.integer("discount_cents", r.discountCents, 0);
    v.integer("subsidy_cents", r.subsidyCents, 0);
    v.integer("delivery_fee_cents", r.deliveryFeeCents);
    v.integer("tip_cents", r.tipCents, 0);
    v.integer("total_cents", r.totalCents);
    v.integer("commission_cents", r.commissionCents, 0);
    v.text("address", r.address);
    v.number("lat", r.lat);
    v.number("lng", r.lng);
    v.text("cancel_reason", r.cancelReason, "");
    v.integer("refund_cents", r.refundCents, 0);
    v.text("refund_note", r.refundNote, "");
    v.boolean("has_review", r.hasReview, false);
    v.text("scheduled_at", r.scheduledAt);
    v.text("eta_at", r.etaAt);
    v.boolean("self_delivery", r.selfDelivery, false);
    v.boolean("no_rider_alerted", r.noRiderAlerted, false);
    v.boolean("addr_protect", r.addrProtect, false);
    v.boolean("addr_revealed", r.addrRevealed, false);
    v.text("delivery_photo_url", r.deliveryPhotoUrl, "");
    v.boolean("pickup", r.pickup, false);
    v.text("pickup_code", r.pickupCode, "");
    v.text("parent_order_no", r.parentOrderNo, "");
    v.numberAsInteger("bill_distance_m", r.billDistanceM);
    v.text("pay_deadline", r.payDeadline);
    // An order without a kind becomes "food", which makes isErrand() and isErrandBuy() false.
    v.anyText("order_kind", r.orderKind, "food");
    v.text("biz_type", r.bizType, "food");
    v.anyText("errand_note", r.errandNote, "");
    v.anyText("pickup_address", r.pickupAddress, "");
    v.numberAsInteger("goods_budget_cents", r.goodsBudgetCents, 0);
    v.numberAsInteger("goods_actual_cents", r.goodsActualCents);
    v.anyText("goods_receipt_url", r.goodsReceiptUrl, "");
    v.anyText("goods_raise_status", r.goodsRaiseStatus, "");
    v.numberAsInteger("goods_raise_cents", r.goodsRaiseCents);
    v.integerMap("fee_parts", r.feeParts);
    v.textMap("fee_part_labels", r.feePartLabels);
    // The briefs go through credit() and not straight to the visitor, so that a malformed one is
    // dropped without affecting the rest of the order.
    credit(v, "customer_credit", r.customerCredit);
    credit(v, "merchant_credit", r.merchantCredit);
    credit(v, "rider_credit", r.riderCredit);
    v.text("created_at", r.createdAt);
    // Grouped by kind because each notKept call takes one. Order has no members for these names; a
    // page that needs one must first get a member and a keyed line above.
    for (auto k : {"rider_name", "promo_note", "contact_name", "contact_phone", "privacy_phone", "remark",
                   "arrived_shop_at", "accepted_at", "hardship_note", "distance_source", "same_way_level",
                   "wait_source"})
      v.notKept(k, Kind::text);
    for (auto k : {"urge_count", "distance_m", "trip_m", "detour_m"}) v.notKept(k, Kind::integer);
    for (auto k : {"ready_late", "same_shop", "same_way", "to_door"}) v.notKept(k, Kind::boolean);
    // Declared as number, not integer, so the minutes here are not described as whole values.
    for (auto k : {"est_minutes", "est_wait_minutes", "cents_per_minute", "drop_minutes", "drop_p75_minutes",
                   "drop_sample"})
      v.notKept(k, Kind::number);
  }
  static Order fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;

 private:
  // A credit brief that is not an object with a numeric score is simply absent.
  template <class V, class C>
  static void credit(V& v, json_keys::Key k, C& c) {
    // When reading, a missing key gives a null pointer and hence nullopt, and a present value is
    // left to tryParse. The assignment runs either way, so an earlier brief in c never survives.
    if constexpr (V::reading) {
      const json_keys::Json* j = v.find(k);
      c = j ? CreditBrief::tryParse(*j) : std::nullopt;
    } else {
      v.record(k, c);
    }
  }
};

// One step in an order's history. The status stays raw text here, so a value unknown to
// OrderStatus is preserved.
struct OrderEvent {
  std::string toStatus, createdAt, note;

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("to_status", r.toStatus);
    // Declared as required although no member holds it: it is part of the expected input, not of
    // the data passed on.
    v.requiredNotKept("actor_role", json_keys::Kind::text);
    v.text("created_at", r.createdAt);
    v.text("note", r.note, "");
  }
  static OrderEvent fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct RefundRecord {
  int64_t amountCents = 0;
  std::string reason, status, createdAt;

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("amount_cents", r.amountCents);
    v.text("reason", r.reason, "");
    v.notKept("channel", json_keys::Kind::text);
    // A refund without a status is taken as "requested", while the amount has no fallback.
    v.text("status", r.status, "requested");
    v.text("created_at", r.createdAt, "");
  }
  static RefundRecord fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// Keeps only the texts to show. The id, the order number and the creation time are not stored, so
// code that must refer to the case has to get them elsewhere.
struct AfterSale {
  std::string reason, status, reply;

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.requiredNotKept("id", K::integer);
    v.text("reason", r.reason);
    v.text("status", r.status);
    v.text("reply", r.reply, "");
    v.notKept("order_no", K::text);
    v.notKept("order_summary", K::text);
    v.notKept("total_cents", K::integer);
    v.notKept("images", K::list);
    v.notKept("fault", K::text);
    v.requiredNotKept("created_at", K::text);
  }
  static AfterSale fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct Review {
  int64_t id = 0;
  int64_t merchantRating = 0;
  // Absent means there is no rider rating, which differs from a rating of 0; the merchant rating
  // is a plain number without a fallback.
  std::optional<int64_t> riderRating;
  std::string comment;
  std::vector<std::string> imageUrls, tags;
  std::string reply, appendContent;
  std::vector<std::string> appendImages;
  // Stays absent when there is no time, whereas the appended text and its reply fall back to "".
  std::optional<std::string> appendAt;
  std::string appendReply;
  bool hidden = false;
  std::string customerName, createdAt;

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.integer("id", r.id);
    v.integer("merchant_rating", r.merchantRating);
    v.integer("rider_rating", r.riderRating);
    v.text("comment", r.comment, "");
    v.texts("image_urls", r.imageUrls);
    v.texts("tags", r.tags);
    v.notKept("rider_tags", K::list);
    v.text("reply", r.reply, "");
    v.notKept("is_anonymous", K::boolean);
    v.text("append_content", r.appendContent, "");
    v.texts("append_images", r.appendImages);
    v.text("append_at", r.appendAt);
    v.text("append_reply", r.appendReply, "");
    v.boolean("hidden", r.hidden, false);
    v.text("customer_name", r.customerName, "");
    v.text("created_at", r.createdAt);
  }
  static Review fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The two coordinates are independently optional, so the type permits one without the other. Test
// both before placing the rider on a map.
struct RiderLocation {
  std::optional<double> lat, lng;

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.number("lat", r.lat);
    v.number("lng", r.lng);
  }
  static RiderLocation fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

}  // namespace models
