/*
 * Reads values from loosely typed JSON, mostly by putting a default in place of what is missing or
 * of the wrong kind, and writes times as ISO text. A lookup that finds nothing gives a shared
 * null, so its result can go straight into the other readers. The two strict readers are the
 * exception: they accept null but throw FormatError on a wrong kind.
 */
#include "shared/models/chat_lenient.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shared/models/iso_time.h"

namespace chat::lenient {
namespace {

// Takes the whole text or nothing: an optional sign, then decimal digits or 0x and hex digits,
// with white space around. " -0x10 " gives -16, while "12a" gives nothing.
std::optional<int64_t> parseInt(const std::string& raw) {
  size_t b = 0, e = raw.size();
  while (b < e && g_ascii_isspace(raw[b])) ++b;
  while (e > b && g_ascii_isspace(raw[e - 1])) --e;
  std::string s = raw.substr(b, e - b);
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A lone "+" or "0x" ends here, with no digits left.
  if (i >= s.size()) return std::nullopt;
  // Checked beforehand because strtoull would stop quietly at a bad character and would accept a
  // second sign, as in "--5".
  for (size_t k = i; k < s.size(); ++k) {
    if (base == 16 ? !g_ascii_isxdigit(s[k]) : !g_ascii_isdigit(s[k])) return std::nullopt;
  }
  errno = 0;
  const unsigned long long mag = std::strtoull(s.c_str() + i, nullptr, base);
  if (errno == ERANGE) return std::nullopt;
  constexpr unsigned long long kMax = 9223372036854775807ULL;
  if (neg) {
    // The negative range reaches one further than the positive. That last magnitude does not fit
    // in int64_t, so it is mapped to INT64_MIN instead of being negated.
    if (mag > kMax + 1) return std::nullopt;
    return mag == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(mag);
  }
  if (mag > kMax) return std::nullopt;
  return static_cast<int64_t>(mag);
}

const Json& nullJson() {
  static const Json n;
  return n;
}

std::string isoOf(WallTime t, bool utc) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  // Rounds down, also before 1970, so that the fraction is never negative: -1 µs gives second -1
  // and a fraction of 999999.
  const int64_t secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
  const int64_t frac = us - secs * 1000000;
  GDateTime* dt = utc ? g_date_time_new_from_unix_utc(secs) : g_date_time_new_from_unix_local(secs);
  // GLib returns null for a time outside its years; the text is then empty.
  if (!dt) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", g_date_time_get_year(dt),
                g_date_time_get_month(dt), g_date_time_get_day_of_month(dt), g_date_time_get_hour(dt),
                g_date_time_get_minute(dt), g_date_time_get_second(dt), static_cast<int>(frac / 1000));
  g_date_time_unref(dt);
  std::string out = buf;
  // Three more digits only when the microseconds need them: 1500 µs ends in .001500, 2000 µs in
  // .002.
  if (frac % 1000 != 0) {
    std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(frac % 1000));
    out += buf;
  }
  // Local time carries no offset, so its text alone does not say which zone it is in.
  if (utc) out += 'Z';
  return out;
}

}  // namespace

int64_t _int(const Json& v, int64_t fallback) {
  if (v.is_number()) return json_keys::truncatedOf(v).value_or(fallback);
  return parseInt(json_keys::textForm(v)).value_or(fallback);
}

std::string _str(const Json& v, const std::string& fallback) {
  if (v.is_null()) return fallback;
  return json_keys::textForm(v);
}

Json _map(const Json& v) { return v.is_object() ? v : Json::object(); }

// Returns a reference where _map copies: the result is `v` itself or a shared empty object, so `v`
// must outlive it.
const Json& asMap(const Json& v) {
  static const Json empty = Json::object();
  return v.is_object() ? v : empty;
}

// True only for a JSON true; the number 1 and the text "true" give false.
bool _bool(const Json& v) { return v.is_boolean() && v.get<bool>(); }

double _dbl(const Json& v) {
  if (v.is_number()) return v.get<double>();
  const std::string text = json_keys::textForm(v);
  // The whole text must be a number (surrounding white space aside), in the C locale.
  const char* begin = text.c_str();
  while (g_ascii_isspace(*begin)) ++begin;
  if (*begin == '\0') return 0;
  char* end = nullptr;
  const double d = g_ascii_strtod(begin, &end);
  while (end && g_ascii_isspace(*end)) ++end;
  // Trailing characters make the whole text count as 0: "3.5kg" gives 0, "3.5 " gives 3.5.
  if (end == begin || (end && *end != '\0')) return 0;
  return d;
}

std::optional<WallTime> _time(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return iso_time::parse(v.get_ref<const std::string&>());
}

// Wider than _time, which takes strings alone: any value but null is parsed from its text form.
std::optional<WallTime> timeText(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return iso_time::parse(json_keys::textForm(v));
}

// The opposite default of _bool: null, numbers and texts all count as true.
bool trueUnlessFalse(const Json& v) { return !(v.is_boolean() && !v.get<bool>()); }

std::vector<std::string> textList(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  for (const Json& e : v) out.push_back(e.is_string() ? e.get<std::string>() : json_keys::textForm(e));
  return out;
}

// The result points into `obj` or at the shared null, so it must not be kept longer than `obj`.
const Json& at(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullJson();
  // Keys are unique in an object; the length is measured once, not at every comparison.
  const std::string_view k(key);
  for (const auto& [name, value] : obj.get_ref<const Json::object_t&>())
    if (name == k) return value;
  return nullJson();
}

bool flag(const Json& v, bool def) { return v.is_boolean() ? v.get<bool>() : def; }

std::optional<int64_t> intOnly(const Json& v) { return json_keys::integerOf(v); }

// Only null gives nothing; another value that is not an object becomes an empty object.
std::optional<Json> mapOrNull(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return _map(v);
}

std::optional<std::string> strictText(const Json& v, const char* what) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw FormatError(std::string("`") + what + "` is neither a text nor null");
  return v.get<std::string>();
}

std::optional<bool> strictBool(const Json& v, const char* what) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_boolean()) throw FormatError(std::string("`") + what + "` is neither a boolean nor null");
  return v.get<bool>();
}

std::vector<int64_t> intList(const Json& v) {
  std::vector<int64_t> out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  // An unreadable entry becomes 0 and is not dropped, so positions still match the input.
  for (const auto& e : v) out.push_back(_int(e, 0));
  return out;
}

std::string utcIso(WallTime t) { return isoOf(t, true); }
std::string localIso(WallTime t) { return isoOf(t, false); }

}  // namespace chat::lenient
