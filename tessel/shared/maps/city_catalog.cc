/*
 * Turns a city catalog, a search text, a located name and recent names into the flat rows of a
 * city list. body() takes the filtered, sorted cities from shown() and, only when the search is
 * empty, adds the leading sections and letter headings. No state is kept between calls, so each
 * change of input means building the rows again.
 */
#include "shared/maps/city_catalog.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "runtime/text.h"

namespace city_catalog {

namespace {

std::string lowerCase(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// `lower` is the query in lower case, taken once per keystroke.
bool matchesLowered(const models::KvCity& city, const std::string& query, const std::string& lower) {
  if (query.empty()) return true;
  // Names match anywhere, in the case typed; pinyin matches only from its start, against the
  // lowered query. So "SH" finds the pinyin "shanghai", but "hai" does not.
  return city.shortName.find(query) != std::string::npos || city.name.find(query) != std::string::npos ||
         startsWith(city.pinyin, lower);
}

}  // namespace


bool matches(const models::KvCity& city, const std::string& query) {
  return matchesLowered(city, query, lowerCase(query));
}

std::vector<models::KvCity> shown(const models::KvCityCatalog& catalog, const std::string& query) {
  const std::vector<models::KvCity>& base = catalog.all.empty() ? catalog.items : catalog.all;
  const std::string lower = lowerCase(query);
  // Sort keys are converted once per city, not in each comparison. The pointers lead into the
  // catalog, which outlives this call.
  struct Keyed {
    std::u16string initial, pinyin;
    const models::KvCity* city;
  };
  std::vector<Keyed> keyed;
  for (const auto& c : base)
    if (matchesLowered(c, query, lower)) keyed.push_back({text::toUtf16(c.initial), text::toUtf16(c.pinyin), &c});
  // Stable, so cities with equal initial and pinyin keep their catalog order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.initial != b.initial ? a.initial < b.initial : a.pinyin < b.pinyin;
  });
  std::vector<models::KvCity> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(*k.city);
  return out;
}

// The result points into `cities` and is valid only as long as that vector is unchanged.
const models::KvCity* find(const std::vector<models::KvCity>& cities, const std::string& name) {
  for (const auto& c : cities)
    if (c.name == name || c.shortName == name) return &c;
  return nullptr;
}

models::KvCity standalone(const std::string& name) {
  models::KvCity c;
  c.name = name;
  c.shortName = name;
  c.initial = "#";
  return c;
}

Body body(const models::KvCityCatalog& catalog, const std::string& query, const std::string& located,
          const std::vector<std::string>& recent) {
  const std::vector<models::KvCity>& base = catalog.all.empty() ? catalog.items : catalog.all;
  // A name the catalog lacks still gets an entry, made from the name alone.
  auto known = [&](const std::string& name) {
    const models::KvCity* c = find(base, name);
    return c ? *c : standalone(name);
  };
  Body b;
  const std::vector<models::KvCity> list = shown(catalog, query);
  if (query.empty()) {
    if (!located.empty()) {
      b.rows.push_back({Row::Kind::section, "当前定位", {}});
      b.rows.push_back({Row::Kind::city, "", {known(located)}});
    }
    if (!recent.empty()) {
      b.rows.push_back({Row::Kind::section, "最近访问", {}});
      Row chips{Row::Kind::chips, "", {}};
      for (const auto& name : recent) chips.cities.push_back(known(name));
      b.rows.push_back(std::move(chips));
    }
    if (!catalog.hot.empty()) {
      b.rows.push_back({Row::Kind::section, "已开通(有商家)", {}});
      b.rows.push_back({Row::Kind::chips, "", catalog.hot});
    }
    b.rows.push_back({Row::Kind::section, "全部城市", {}});
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const models::KvCity& c = list[i];
    if (query.empty() && (i == 0 || c.initial != list[i - 1].initial)) {
      // Taken before the push, so it is the heading's own row. With only the section row ahead,
      // initials A, A, B put A at 1 and B at 4.
      b.letterIndex[c.initial] = b.rows.size();
      b.rows.push_back({Row::Kind::letter, c.initial, {}});
    }
    b.rows.push_back({Row::Kind::city, "", {c}});
  }
  if (list.empty()) b.rows.push_back({Row::Kind::noMatch, "没有匹配的城市", {}});
  return b;
}

}  // namespace city_catalog
