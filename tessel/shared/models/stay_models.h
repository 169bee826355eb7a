// Hotels, room offers and the user's stay bookings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/models/json_keys.h"

namespace models {

// "经济型", "舒适型", "高档型", "豪华型"; any other tier as its code.
std::string tierLabel(const std::string& tier);

// A hotel as shown in a list; HotelDetail adds the rooms and contact data. Its coordinates are not
// kept, so the distance has to come from the payload.
struct HotelCard {
  int64_t id = 0;
  std::string name, tier, address, logoUrl;
  std::vector<std::string> photoUrls;
  std::optional<double> ratingAvg;
  int64_t ratingCount = 0;
  // Each is absent when unknown, so a hotel without a price is not mistaken for one that costs 0.
  // distanceLabel() relies on this to leave out the parts it lacks.
  std::optional<int64_t> distanceM, driveMinutes, minNightPriceCents;
  bool full = false;

  // The models:: prefix is needed: inside the class the plain name finds this member, which takes
  // no argument, and the call would not compile.
  std::string tierLabel() const { return models::tierLabel(tier); }
  // "" without a distance; "1.2 公里 · 开车约 8 分钟" with both.
  std::string distanceLabel() const;

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("id", r.id);
    v.text("name", r.name);
    // A hotel without a tier counts as "economy", so tierLabel() gives "经济型" for it.
    v.text("tier", r.tier, "economy");
    v.text("address", r.address, "");
    v.notKept("lat", json_keys::Kind::number);
    v.notKept("lng", json_keys::Kind::number);
    v.text("logo_url", r.logoUrl, "");
    v.texts("photo_urls", r.photoUrls);
    v.number("rating_avg", r.ratingAvg);
    v.integer("rating_count", r.ratingCount, 0);
    v.integer("distance_m", r.distanceM);
    v.integer("drive_minutes", r.driveMinutes);
    v.integer("min_night_price_cents", r.minNightPriceCents);
    v.boolean("full", r.full, false);
  }
  static HotelCard fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct RoomType {
  int64_t id = 0;
  std::string name, bedType;
  // The 2 is repeated as the fallback in keys(): this one serves a RoomType built in code, the
  // other a payload without the key. Change both together.
  int64_t areaM2 = 0, maxGuests = 2;
  std::vector<std::string> imageUrls;
  std::string cancelPolicy;

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.integer("id", r.id);
    v.notKept("merchant_id", K::integer);
    v.text("name", r.name);
    v.text("bed_type", r.bedType, "");
    v.integer("area_m2", r.areaM2, 0);
    v.integer("max_guests", r.maxGuests, 2);
    v.texts("image_urls", r.imageUrls);
    v.notKept("facilities", K::list);
    // The same fallback is used by StayOrder, so a room and a booking that both lack a policy
    // agree. It applies only on reading; a RoomType built in code starts with an empty policy.
    v.text("cancel_policy", r.cancelPolicy, "limited_free");
    v.notKept("free_cancel_until", K::text);
    v.notKept("is_on_sale", K::boolean);
    v.notKept("sort", K::integer);
  }
  static RoomType fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The price of one night. The stock and closed keys are not stored, so availability has to be
// taken from the RoomQuote that holds the nights.
struct RoomDay {
  std::string date;
  int64_t priceCents = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("date", r.date);
    v.integer("price_cents", r.priceCents);
    v.notKept("total_qty", json_keys::Kind::integer);
    v.notKept("sold_qty", json_keys::Kind::integer);
    v.notKept("closed", json_keys::Kind::boolean);
  }
  static RoomDay fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// An offer for one room type, with its price per night and in total. It holds RoomType and RoomDay
// by value, so both must be defined above it.
struct RoomQuote {
  RoomType roomType;
  // Absent when there is no total, which a page must not show as a price of 0.
  std::optional<int64_t> totalCents;
  std::vector<RoomDay> nightly;
  bool bookable = false;
  // An absent count means the number left is unknown, not that the rooms are sold out.
  std::optional<int64_t> leftQty;
  std::string cancelPolicyText;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.record("room_type", r.roomType);
    v.integer("total_cents", r.totalCents);
    v.records("nightly", r.nightly);
    // A quote that lacks the flag reads as not bookable, so a missing key never opens a room for
    // booking.
    v.boolean("bookable", r.bookable, false);
    v.integer("left_qty", r.leftQty);
    v.text("cancel_policy_text", r.cancelPolicyText, "");
  }
  static RoomQuote fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct HotelDetail {
  int64_t id = 0;
  std::string name, description, tier, address;
  double lat = 0, lng = 0;
  std::string frontDeskPhone, checkinFrom, checkoutUntil;
  std::vector<std::string> facilities;
  std::string logoUrl;
  std::vector<std::string> photoUrls;
  std::optional<double> ratingAvg;
  int64_t ratingCount = 0;
  std::vector<RoomQuote> rooms;

  // Qualified for the same reason as in HotelCard: the member hides the free function of that
  // name.
  std::string tierLabel() const { return models::tierLabel(tier); }

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("id", r.id);
    v.text("name", r.name);
    v.text("description", r.description, "");
    v.text("tier", r.tier, "economy");
    v.text("address", r.address, "");
    // A hotel without coordinates reads as 0, 0, which looks the same as a real position there.
    // The rating below is optional and does keep the difference.
    v.number("lat", r.lat, 0);
    v.number("lng", r.lng, 0);
    v.text("front_desk_phone", r.frontDeskPhone, "");
    // Missing hours become these clock texts on reading; a HotelDetail built in code starts with
    // both empty.
    v.text("checkin_from", r.checkinFrom, "14:00");
    v.text("checkout_until", r.checkoutUntil, "12:00");
    v.texts("facilities", r.facilities);
    v.text("logo_url", r.logoUrl, "");
    v.texts("photo_urls", r.photoUrls);
    v.number("rating_avg", r.ratingAvg);
    v.integer("rating_count", r.ratingCount, 0);
    v.notKept("checkin_date", json_keys::Kind::text);
    v.notKept("checkout_date", json_keys::Kind::text);
    // Reading goes down from here: each room is a RoomQuote, which in turn reads its RoomType and
    // its list of RoomDay.
    v.records("rooms", r.rooms);
  }
  static HotelDetail fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// A booking with its dates, guest, amounts and hotel contact. The status is kept as the server's
// text, with no enum as in Order, so an unknown value survives reading and writing.
struct StayOrder {
  std::string orderNo, checkinDate, checkoutDate;
  int64_t nights = 1, roomsQty = 1;
  std::string guestName, guestPhone, arrivalNote, roomTypeName;
  int64_t totalCents = 0, feeCents = 0, netCents = 0;
  std::string cancelPolicy, freeCancelUntil, status, statusLabel, cancelPolicyText;
  // A rate and therefore a double, unlike the amounts around it, which are whole cents.
  double commissionRate = 0;
  std::string rejectReason;
  int64_t refundCents = 0;
  std::string refundNote, hotelName, hotelAddress, hotelPhone, createdAt;
  // Each is absent while its step has no recorded time, so test for a value before formatting one.
  std::optional<std::string> paidAt, confirmedAt, checkedInAt, completedAt;

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.text("order_no", r.orderNo);
    v.notKept("merchant_id", K::integer);
    v.notKept("room_type_id", K::integer);
    v.text("checkin_date", r.checkinDate);
    v.text("checkout_date", r.checkoutDate);
    // A booking that leaves out the nights or rooms counts as one of each, so neither count turns
    // into 0 through a missing key.
    v.integer("nights", r.nights, 1);
    v.integer("rooms_qty", r.roomsQty, 1);
    v.text("guest_name", r.guestName, "");
    v.text("guest_phone", r.guestPhone, "");
    v.text("arrival_note", r.arrivalNote, "");
    v.text("room_type_name", r.roomTypeName, "");
    v.notKept("nightly_prices", K::list);
    v.integer("total_cents", r.totalCents, 0);
    v.integer("fee_cents", r.feeCents, 0);
    v.integer("net_cents", r.netCents, 0);
    v.text("cancel_policy", r.cancelPolicy, "limited_free");
    v.text("free_cancel_until", r.freeCancelUntil, "18:00");
    // The status has no fallback, but its label has "": a page that shows the label must cope with
    // empty text.
    v.text("status", r.status);
    v.text("status_label", r.statusLabel, "");
    v.text("cancel_policy_text", r.cancelPolicyText, "");
    v.number("commission_rate", r.commissionRate, 0);
    v.text("reject_reason", r.rejectReason, "");
    v.integer("refund_cents", r.refundCents, 0);
    v.text("refund_note", r.refundNote, "");
    v.text("hotel_name", r.hotelName, "");
    v.text("hotel_address", r.hotelAddress, "");
    v.text("hotel_phone", r.hotelPhone, "");
    v.text("created_at", r.createdAt, "");
    v.text("paid_at", r.paidAt);
    v.text("confirmed_at", r.confirmedAt);
    v.text("checked_in_at", r.checkedInAt);
    v.text("completed_at", r.completedAt);
    // Not stored, unlike the four times above, so a cancelled booking has to be recognised by its
    // status.
    v.notKept("cancelled_at", K::text);
  }
  static StayOrder fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct StayReview {
  int64_t rating = 0;
  std::string comment;
  std::vector<std::string> tags;
  std::string reply, appendContent, reviewerName;
  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.requiredNotKept("id", K::integer);
    v.integer("rating", r.rating);
    v.text("comment", r.comment, "");
    // Named but not stored, so a StayReview carries no pictures; the tags next to it are kept.
    v.notKept("image_urls", K::list);
    v.texts("tags", r.tags);
    v.text("reply", r.reply, "");
    v.notKept("is_anonymous", K::boolean);
    v.text("append_content", r.appendContent, "");
    for (auto k : {"append_reply", "created_at", "order_no"}) v.notKept(k, K::text);
    v.text("reviewer_name", r.reviewerName, "");
  }
  static StayReview fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct StayAfterSale {
  std::string kind, status, merchantNote;
  int64_t refundCents = 0, penaltyCents = 0;

  // Only the exact kind "no_room" gets the first label. Every other kind, an unknown one included,
  // is shown as "协商退款".
  std::string kindLabel() const { return kind == "no_room" ? "到店无房" : "协商退款"; }
  // True for a case accepted either way. False covers all other statuses, so it does not by itself
  // mean that the case was refused.
  bool resolvedOk() const { return status == "accepted" || status == "auto_accepted"; }

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.requiredNotKept("id", K::integer);
    v.text("kind", r.kind);
    v.text("status", r.status);
    v.notKept("note", K::text);
    v.text("merchant_note", r.merchantNote, "");
    v.integer("refund_cents", r.refundCents, 0);
    v.integer("penalty_cents", r.penaltyCents, 0);
    for (auto k : {"order_no", "guest_name", "created_at"}) v.notKept(k, K::text);
    v.notKept("total_cents", K::integer);
  }
  static StayAfterSale fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// What cancelling would return and cost. Neither amount has a fallback, whereas in StayAfterSale a
// missing amount reads as 0.
struct StayCancelPreview {
  int64_t refundCents = 0, penaltyCents = 0;
  std::string note;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("refund_cents", r.refundCents);
    v.integer("penalty_cents", r.penaltyCents);
    v.text("note", r.note, "");
  }
  static StayCancelPreview fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

}  // namespace models
