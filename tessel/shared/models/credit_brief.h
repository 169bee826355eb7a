// The short credit record of a person (the user; attached to orders for the shop and
// the rider).
#pragma once

#include <optional>

#include "shared/models/json_keys.h"

namespace models {

struct CreditBrief {
  int64_t score = 0;
  std::string levelLabel;

  template <class V, class R>
  static void keys(V& v, R& r) {
    v.numberAsInteger("score", r.score, 0);
    v.text("level_label", r.levelLabel, "");
    v.notKept("level", json_keys::Kind::text);
  }
  static CreditBrief fromJson(const json_keys::Json& j);
  json_keys::Json toJson() const;
  // No value unless `v` is an object whose `score` is a number; never fails otherwise
  // except on a wrong-typed key inside such an object.
  static std::optional<CreditBrief> tryParse(const json_keys::Json& v);
};

}  // namespace models
