// Helpers for the record tables: a base fixture, edits that set, null or drop keys,
// and a parse that reports FormatError as "no record".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/models/json_keys.h"

namespace record_table {

using Json = json_keys::Json;

// Put in an edit to remove the key instead of setting it.
inline const Json kMissing = "\x01<missing>";

using Edits = std::vector<std::pair<std::string, Json>>;

inline Json with(Json base, const Edits& edits) {
  for (const auto& [k, v] : edits) {
    if (v == kMissing) base.erase(k);
    else base[k] = v;
  }
  return base;
}

template <class R>
std::optional<R> parse(const Json& j) {
  try {
    return R::fromJson(j);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// One row: edits to the base fixture, and either a check of the parsed record or
// nothing (the parse must fail).
template <class R>
struct Row {
  const char* name;
  Edits edits;
  std::function<void(const R&)> check;  // empty: the parse must fail
};

template <class R>
void run(const Json& base, const std::vector<Row<R>>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = parse<R>(with(base, row.edits));
    if (!row.check) {
      EXPECT_FALSE(r.has_value()) << "parsed but should fail";
    } else if (!r) {
      ADD_FAILURE() << "failed to parse";
    } else {
      row.check(*r);
    }
  }
}

}  // namespace record_table
