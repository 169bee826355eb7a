// Group-buy vouchers: deals on sale and the tickets the user bought.
#pragma once

#include <optional>
#include <string>

#include "shared/models/json_keys.h"

namespace models {

// A voucher on sale. The merchant's id and the total count are expected in the input but not
// stored, so the number left cannot be worked out from a VoucherDeal.
struct VoucherDeal {
  int64_t id = 0;
  std::string title, description;
  // The limit of 5 and the 90 days appear again as fallbacks in keys(). Keep each pair equal, or a
  // deal built in code will differ from one read without those keys.
  int64_t sellPriceCents = 0, faceValueCents = 0, soldCount = 0, perUserLimit = 5, validDays = 90;
  std::string merchantName, merchantLogo;

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.integer("id", r.id);
    v.requiredNotKept("merchant_id", K::integer);
    v.text("title", r.title);
    v.text("description", r.description, "");
    v.integer("sell_price_cents", r.sellPriceCents);
    v.integer("face_value_cents", r.faceValueCents);
    v.requiredNotKept("total_count", K::integer);
    v.integer("sold_count", r.soldCount, 0);
    v.integer("per_user_limit", r.perUserLimit, 5);
    v.integer("valid_days", r.validDays, 90);
    v.notKept("is_active", K::boolean);
    v.text("merchant_name", r.merchantName, "");
    v.text("merchant_logo", r.merchantLogo, "");
  }
  static VoucherDeal fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct VoucherTicket {
  std::string purchaseNo;
  int64_t sellPriceCents = 0;
  std::string code, status, title, merchantName, merchantAddress;
  // Absent when the shop's position is unknown; both are needed before a map can be offered.
  std::optional<double> merchantLat, merchantLng;
  bool expired = false;

  // "已过期" when expired; else by status, "已关闭" for an unknown one.
  std::string statusLabel() const;
  // Holds exactly when statusLabel() returns "待使用": a paid ticket that has expired is not usable.
  // Keep the two in step when a status is added.
  bool usable() const { return status == "paid" && !expired; }
  // The code in groups of four joined by single spaces: "ABCD EFGH IJ".
  std::string prettyCode() const;

  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.text("purchase_no", r.purchaseNo);
    v.requiredNotKept("voucher_id", K::integer);
    v.requiredNotKept("merchant_id", K::integer);
    v.integer("sell_price_cents", r.sellPriceCents);
    v.requiredNotKept("face_value_cents", K::integer);
    v.notKept("commission_cents", K::integer);
    v.notKept("net_cents", K::integer);
    v.text("code", r.code);
    v.text("status", r.status);
    // The expiry time is not stored, so expiry rests on the expired flag alone. The flag does not
    // change as time passes; only a newly read ticket can show it.
    v.notKept("expires_at", K::text);
    v.notKept("redeemed_at", K::text);
    v.text("title", r.title, "");
    v.text("merchant_name", r.merchantName, "");
    v.text("merchant_address", r.merchantAddress, "");
    v.number("merchant_lat", r.merchantLat);
    v.number("merchant_lng", r.merchantLng);
    // A missing flag reads as not expired, which leaves the decision in usable() to the status.
    v.boolean("expired", r.expired, false);
  }
  static VoucherTicket fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

}  // namespace models
