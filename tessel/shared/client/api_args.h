// The argument sets of ApiClient's business calls (orders, shops, places, stays,
// vouchers, mini-apps, service), and the records they carry. The calls themselves are
// declared in api_calls.inc, inside the class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kv_clock.h"
#include "shared/models/json_keys.h"
#include "shared/models/place_models.h"

// A new order (checkout, append order). `items` are CartLine::toOrderItem objects.
struct NewOrder {
  int64_t merchantId = 0;
  // Starts as [] because a default Json is null, not an empty list.
  json_keys::Json items = json_keys::Json::array();
  std::optional<models::Address> address;
  std::string appendTo;
  std::optional<int64_t> couponId;
  std::string groupCode;
  bool pickup = false;
  std::string remark;
  std::optional<kv_clock::WallTime> scheduledAt;
  int64_t tipCents = 0;
  bool toDoor = true;
};

// The optionals tell "not given" from a real value: floor 0 or hasElevator false differs from
// unset. lat and lng start at 0 and cannot show that no position was given.
struct DeliveryFeeQuery {
  int64_t merchantId = 0;
  double lat = 0, lng = 0;
  std::optional<int64_t> floor;
  std::optional<bool> hasElevator;
  bool toDoor = true;
  std::optional<kv_clock::WallTime> scheduledAt;
};

struct ReviewForm {
  // A form left untouched carries 5 here, while riderRating stays unset until a score is chosen.
  int64_t merchantRating = 5;
  std::optional<int64_t> riderRating;
  std::string comment;
  std::vector<std::string> imageUrls, tags, riderTags;
  bool anonymous = false;
};

// The merchant feed's request.
struct MerchantQuery {
  std::string bizType = "food";
  std::optional<std::string> category;
  bool promoOnly = false;
  // Unset means no limit was given, which differs from a limit of 0.
  std::optional<int64_t> maxMinOrderCents;
  std::optional<double> minRating;
  double lat = 0, lng = 0;
  std::optional<int64_t> radiusM;
  std::string sort = "comprehensive";
  int64_t offset = 0;
};

struct MerchantSearch {
  bool hasPromo = false;
  // Optional here, unlike in MerchantQuery, so a search can go without a position.
  std::optional<double> lat, lng;
  std::optional<int64_t> maxDistanceM;
  std::optional<double> minRating;
  std::string sort = "comprehensive";
};

struct SearchSuggestions {
  std::vector<std::string> dishes, shops;
};

struct MenuQuery {
  std::optional<std::string> category;
  std::vector<int64_t> ids;
  std::optional<int64_t> limit;
};

struct DishCategory {
  int64_t count = 0;
  std::string name;
};

struct HotelQuery {
  // Plain text: this type checks neither the format of the dates nor that checkout follows
  // checkin.
  std::string checkin, checkout;
  double lat = 0, lng = 0;
  std::string keyword;
  std::string sort = "comprehensive";
  std::optional<std::string> tier;
  std::optional<int64_t> minPriceCents, maxPriceCents;
};

struct StayBooking {
  // Starts at 0, so the caller has to fill in the room type; roomsQty already stands at one room.
  int64_t roomTypeId = 0;
  std::string checkinDate, checkoutDate;
  int64_t roomsQty = 1;
  std::string guestName, guestPhone, arrivalNote;
};

struct MiniAppCatalogQuery {
  std::optional<std::string> kind, category;
  std::string q;
  int64_t limit = 100;
};
