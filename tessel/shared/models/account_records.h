// The signed-in user's profile, as "/auth/me" gives it. (The short credit record,
// CreditBrief, lives with the other shared records.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/models/credit_brief.h"
#include "shared/models/json_keys.h"

namespace models {

struct UserProfile {
  std::string phone;
  std::string name;
  bool identityVerified = false;
  std::optional<kv_clock::WallTime> createdAt;
  std::string birthday;
  bool marketingPush = true;
  std::string riskLevel;
  std::string riskNote;
  int64_t riskActionId = 0;
  std::string avatarUrl;

  static UserProfile fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.requiredNotKept("id", json_keys::Kind::integer);
    v.requiredNotKept("role", json_keys::Kind::text);
    v.text("phone", r.phone);
    v.text("name", r.name);
    v.boolean("identity_verified", r.identityVerified, false);
    if constexpr (V::reading) {
      // Whatever the server sends: its text form, when that is a date-time.
      const json_keys::Json* at = v.find("created_at");
      r.createdAt = at ? iso_time::parse(json_keys::textForm(*at)) : std::nullopt;
    } else {
      v.dateTime("created_at", r.createdAt);
    }
    v.text("birthday", r.birthday, "");
    v.boolean("marketing_push", r.marketingPush, true);
    v.text("risk_level", r.riskLevel, "");
    v.text("risk_note", r.riskNote, "");
    v.integer("risk_action_id", r.riskActionId, 0);
    v.text("avatar_url", r.avatarUrl, "");
  }
};

}  // namespace models
