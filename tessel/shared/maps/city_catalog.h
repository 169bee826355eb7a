// The catalogue sheet's body as data: which cities match a query, their order, the
// sections above them and the letter index. The sheet draws these rows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shared/models/place_models.h"

namespace city_catalog {


// True for an empty query; otherwise when the short name or the name contains the
// query as typed, or the pinyin starts with the query in lower case.
bool matches(const models::KvCity& city, const std::string& query);
// The catalogue's `all` list (its `items` when `all` is empty), matched and sorted by
// initial, then pinyin (UTF-16 code units).
std::vector<models::KvCity> shown(const models::KvCityCatalog& catalog, const std::string& query);
// The first city whose name or short name is `name`, or null.
const models::KvCity* find(const std::vector<models::KvCity>& cities, const std::string& name);
// A city the catalogue does not know: listed under "#", with no shops.
models::KvCity standalone(const std::string& name);

struct Row {
  enum class Kind { section, city, chips, letter, noMatch };
  Kind kind;
  std::string text;                    // section title, letter, or the no-match note
  std::vector<models::KvCity> cities;  // one for a city row, several for chips
};

struct Body {
  std::vector<Row> rows;
  // Each index letter and the row of its heading; only with an empty query.
  std::map<std::string, size_t> letterIndex;
};

// `query` is trimmed; `located` is the city of the current position or "".
Body body(const models::KvCityCatalog& catalog, const std::string& query, const std::string& located,
          const std::vector<std::string>& recent);

}  // namespace city_catalog
