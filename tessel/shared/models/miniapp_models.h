// Mini-apps of outside developers: cards, the catalogue, details and what each stores
// for the user. Every key has a default; only a present value of the wrong type fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/models/json_keys.h"

namespace models {

// Held by value inside MiniAppCard. Its texts default to empty and its flags to false, so a
// developer without data shows as neither verified nor official.
struct MiniAppDeveloper {
  std::string name, kind;
  bool verified = false, official = false;
  std::string label;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("name", r.name, "");
    v.text("kind", r.kind, "");
    v.boolean("verified", r.verified, false);
    v.boolean("official", r.official, false);
    v.text("label", r.label, "");
  }
  static MiniAppDeveloper fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct MiniAppCard {
  std::string appid;
  int64_t id = 0;
  // The initial "app" is repeated as the default of the kind key below; keep the two equal, or a
  // fresh card and one read without the key will differ.
  std::string name, icon, tagline, kind = "app";
  bool curated = false;
  MiniAppDeveloper developer;
  template <class V, class R>
  static void keys(V& v, R& r) {
    using K = json_keys::Kind;
    v.text("appid", r.appid, "");
    v.numberAsInteger("id", r.id, 0);
    v.text("name", r.name, "");
    v.text("icon", r.icon, "");
    v.text("tagline", r.tagline, "");
    v.text("kind", r.kind, "app");
    // Category, hosting and release date have no field, so a card cannot be grouped or sorted by
    // them after reading.
    for (auto k : {"category", "category_label", "hosting", "first_released_at"}) v.notKept(k, K::text);
    v.notKept("is_official", K::boolean);
    v.boolean("curated", r.curated, false);
    v.recordOr("developer", r.developer);
  }
  static MiniAppCard fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct MiniAppCategory {
  std::string key, label;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("key", r.key, "");
    v.text("label", r.label, "");
  }
  static MiniAppCategory fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// One reply of the catalogue. Total and next_cursor are named but not stored, so paging cannot be
// driven from this record; the categories come with the cards in the same object.
struct MiniAppCatalog {
  std::vector<MiniAppCard> items;
  std::vector<MiniAppCategory> categories;
  std::string sortRule;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.records("items", r.items);
    v.notKept("total", json_keys::Kind::number);
    v.notKept("next_cursor", json_keys::Kind::number);
    v.records("categories", r.categories);
    v.text("sort_rule", r.sortRule, "");
  }
  static MiniAppCatalog fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct MiniAppVersionInfo {
  std::string version;
  int64_t build = 0;
  std::string sha256;
  // Stays empty when there is no release time, so check it before formatting.
  std::optional<json_keys::WallTime> releasedAt;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.notKept("id", json_keys::Kind::number);
    v.text("version", r.version, "");
    v.numberAsInteger("build", r.build, 0);
    v.text("sha256", r.sha256, "");
    v.notKept("size", json_keys::Kind::number);
    v.dateTime("released_at", r.releasedAt);
  }
  static MiniAppVersionInfo fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// What data a mini-app uses and why.
struct MiniAppDataUse {
  std::string field, purpose;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.text("field", r.field, "");
    v.text("purpose", r.purpose, "");
  }
  static MiniAppDataUse fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The user's relation to a mini-app.
struct MiniAppMe {
  // Both flags start false: without data the user has neither starred the app nor granted the
  // profile.
  bool starred = false, profileGranted = false;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.boolean("starred", r.starred, false);
    v.boolean("profile_granted", r.profileGranted, false);
    v.notKept("tester", json_keys::Kind::boolean);
  }
  static MiniAppMe fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The full view of one mini-app: a card extended with status, texts, declared data use, an
// optional version and the user's own relation to it.
struct MiniAppDetail {
  MiniAppCard card;
  // A reply without status reads as "online", while available starts false. The two are
  // independent, so neither can stand in for the other.
  std::string status = "online", statusLabel;
  bool available = false;
  std::string description, privacyPolicy;
  std::vector<MiniAppDataUse> dataDeclaration;
  std::vector<std::string> capabilities, requestDomains;
  std::optional<MiniAppVersionInfo> version;
  std::string link;
  MiniAppMe me;
  template <class V, class R>
  static void keys(V& v, R& r) {
    // Card keys sit in the same JSON object as the detail's own, not under a nested card key. A
    // key added to MiniAppCard therefore must not clash with the names used below.
    MiniAppCard::keys(v, r.card);
    v.text("status", r.status, "online");
    v.text("status_label", r.statusLabel, "");
    v.boolean("available", r.available, false);
    v.text("description", r.description, "");
    v.notKept("screenshots", json_keys::Kind::list);
    v.text("privacy_policy", r.privacyPolicy, "");
    v.records("data_declaration", r.dataDeclaration);
    v.texts("capabilities", r.capabilities);
    v.texts("request_domains", r.requestDomains);
    // The lookup is needed only when reading, so the branch is chosen at compile time and the
    // writer takes the plain path.
    if constexpr (V::reading) {
      // Anything but an object is no version, not a failure.
      const json_keys::Json* ver = v.find("version");
      // A missing key gives a null pointer, tested before is_object. The reset matters when a
      // record is filled a second time: it stops an older version from staying behind.
      if (ver && ver->is_object()) v.record("version", r.version); else r.version.reset();
    } else {
      v.record("version", r.version);
    }
    v.text("link", r.link, "");
    v.recordOr("me", r.me);
  }
  static MiniAppDetail fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

struct MiniAppUsage {
  // Named storedKeys because a data member called keys would collide with the static keys
  // template; in the JSON it is still "keys".
  int64_t storedKeys = 0, bytes = 0;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.numberAsInteger("keys", r.storedKeys, 0);
    v.numberAsInteger("bytes", r.bytes, 0);
    v.notKept("max_bytes", json_keys::Kind::number);
  }
  static MiniAppUsage fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// A mini-app as seen from its stored data: the card plus the permissions granted and the space
// used.
struct MiniAppDataItem {
  MiniAppCard card;
  std::string status = "online", statusLabel;
  std::vector<std::string> grants;
  MiniAppUsage usage;
  template <class V, class R>
  static void keys(V& v, R& r) {
    // Flat like MiniAppDetail: the card's keys share this object with status, grants and usage.
    MiniAppCard::keys(v, r.card);
    v.text("status", r.status, "online");
    v.text("status_label", r.statusLabel, "");
    v.texts("grants", r.grants);
    v.recordOr("usage", r.usage);
    v.notKept("last_opened_at", json_keys::Kind::text);
  }
  static MiniAppDataItem fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

// The mini-app panel's three lists.
struct MiniAppMine {
  // The lists are read independently, so one app may appear in several of them as separate copies;
  // changing one copy leaves the others as they were.
  std::vector<MiniAppCard> frequent, recent, starred;
  template <class V, class R>
  static void keys(V& v, R& r) {
    v.records("frequent", r.frequent);
    v.records("recent", r.recent);
    v.records("starred", r.starred);
  }
  static MiniAppMine fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
};

}  // namespace models
