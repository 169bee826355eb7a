/*
 * Parses and writes the short credit record, and screens values that may not hold one at all.
 */
#include "shared/models/credit_brief.h"

namespace models {

KV_RECORD_JSON(CreditBrief)

std::optional<CreditBrief> CreditBrief::tryParse(const json_keys::Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find("score");
  if (it == v.end() || !it->is_number()) return std::nullopt;
  return fromJson(v);
}

}  // namespace models
