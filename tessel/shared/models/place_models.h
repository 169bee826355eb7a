// Saved delivery addresses and geographic places (suggestions, nearby places, cities).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/json_keys.h"

namespace models {

// A saved address. The contact, address and coordinates are read without fallbacks; the detail,
// salutation and tag become "" when missing.
struct Address {
  int64_t id = 0;
  std::string contactName, contactPhone, address, detail;
  double lat = 0, lng = 0;
  bool isDefault = false;
  // Optional because 0 or a negative number can be a real floor, so neither could mark an unknown
  // one.
  std::optional<int64_t> floor;
  // Three states: yes, no and unknown. Testing the optional itself only asks whether the answer is
  // known; read its value to learn whether there is an elevator.
  std::optional<bool> hasElevator;
  bool protect = false;
  std::string salutation, tag;

  // The address, then one space and the detail when there is one.
  std::string fullAddress() const { return detail.empty() ? address : address + " " + detail; }

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("id", r.id);
    v.text("contact_name", r.contactName);
    v.text("contact_phone", r.contactPhone);
    v.text("address", r.address);
    // The empty fallback is what fullAddress() tests for, so a missing detail leaves no trailing
    // space after the address.
    v.text("detail", r.detail, "");
    v.number("lat", r.lat);
    v.number("lng", r.lng);
    v.boolean("is_default", r.isDefault);
    v.integer("floor", r.floor);
    v.boolean("has_elevator", r.hasElevator);
    v.boolean("protect", r.protect, false);
    v.text("salutation", r.salutation, "");
    v.text("tag", r.tag, "");
  }
  static Address fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// A suggestion can lack its district or city, which then read as "", but the name and coordinates
// have no fallback.
struct PoiTip {
  std::string name, district, city;
  double lat = 0, lng = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name);
    v.text("district", r.district, "");
    v.text("city", r.city, "");
    v.number("lat", r.lat);
    v.number("lng", r.lng);
  }
  static PoiTip fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct NearbyPlace {
  std::string name, address;
  int64_t distanceM = 0;  // whole metres, halves away from zero
  double lat = 0, lng = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name, "");
    v.text("address", r.address, "");
    // The incoming distance may have a fraction, so it is read as a double and then rounded: 12.5
    // becomes 13 and -12.5 becomes -13. Writing needs no such step because the member is already
    // whole.
    if constexpr (V::reading) {
      double d = 0;
      v.number("distance_m", d, 0);
      // The negated comparison also catches NaN, for which every ordering test is false. The bound
      // lies just under the int64_t maximum of about 9.22e18; beyond that range the result of
      // llround is unspecified, so this check has to come first.
      if (!(std::fabs(d) < 9e18)) v.fail("distance_m", "is out of range");
      r.distanceM = std::llround(d);
    } else {
      v.integer("distance_m", r.distanceM);
    }
    v.number("lat", r.lat);
    v.number("lng", r.lng);
  }
  static NearbyPlace fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct KvCity {
  std::string name, shortName, province, initial, pinyin;
  int64_t merchants = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name, "");
    // Must stay below the name line: placed above it, the fallback would be the still empty name.
    v.text("short", r.shortName, r.name);  // defaults to the name just read
    v.text("province", r.province, "");
    // A city without an initial gets "#", so the field is not left empty by a missing key.
    v.text("initial", r.initial, "#");
    v.text("pinyin", r.pinyin, "");
    v.integer("merchants", r.merchants, 0);
    v.notKept("lat", json_keys::Kind::number);
    v.notKept("lng", json_keys::Kind::number);
  }
  static KvCity fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// Three separate lists holding their own copies of the cities, so changing a city in one does not
// change it in the others.
struct KvCityCatalog {
  std::vector<KvCity> items, hot, all;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.records("items", r.items);
    v.records("hot", r.hot);
    v.records("all", r.all);
  }
  static KvCityCatalog fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The walking route between two points.
struct WalkRoute {
  int64_t distanceM = 0;
  // Optional because a route can have a distance without a walking time; absent does not mean 0
  // minutes.
  std::optional<int64_t> minutes;
  std::string source;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.integer("distance_m", r.distanceM);
    v.integer("minutes", r.minutes);
    // A route that names no source is taken as "straight".
    v.text("source", r.source, "straight");
  }
  static WalkRoute fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// A city where the platform operates, with its number of shops.
struct OpenCity {
  std::string name;
  int64_t merchants = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name);
    v.integer("merchants", r.merchants, 0);
  }
  static OpenCity fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

}  // namespace models
