// The JSON readers of the chat records and of the records read by the same rules (the video
// notifications). Read leniently: a missing key or a value of another type falls back to a
// default, except for the few strict keys each record names, whose wrong type fails the
// whole parse with a FormatError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kv_clock.h"
#include "shared/models/format_error.h"
#include "shared/models/json_keys.h"

namespace chat::lenient {

using Json = json_keys::Json;
using WallTime = kv_clock::WallTime;

// An integer as is, another number cut toward zero, anything else parsed from its text
// form (white space, a sign and a 0x prefix allowed); the fallback when that fails.
int64_t _int(const Json& v, int64_t fallback = 0);
// A text as is; null gives the fallback; any other value its text form.
std::string _str(const Json& v, const std::string& fallback = "");
// A map as is; anything else an empty map.
Json _map(const Json& v);
// The same without a copy: `v` itself, or an empty map that lives for the run.
const Json& asMap(const Json& v);
// True only for the JSON literal true (the text "true", 1 and null are false).
bool _bool(const Json& v);
// A number as a double; anything else parsed from its text form; 0 when that fails.
double _dbl(const Json& v);
// An ISO-8601 text as an instant; anything else, or a text that does not parse, none.
std::optional<WallTime> _time(const Json& v);

// Null stays absent; anything else is read as an ISO-8601 text from its text form.
std::optional<WallTime> timeText(const Json& v);
// True unless the value is the literal false.
bool trueUnlessFalse(const Json& v);
// Each element's text form; an empty list when the value is not a list.
std::vector<std::string> textList(const Json& v);

// The value under `key` of an object (null when absent or not an object).
const Json& at(const Json& obj, const char* key);
// True only for the boolean true; `def` when the value is not a boolean.
bool flag(const Json& v, bool def = false);
// The value only when it is an integer literal.
std::optional<int64_t> intOnly(const Json& v);
// A map or none: none when absent or null, else _map.
std::optional<Json> mapOrNull(const Json& v);
// Strict: a text, or none when absent or null; any other type fails the parse.
std::optional<std::string> strictText(const Json& v, const char* what);
// Strict: a boolean, or none when absent or null; any other type fails the parse.
std::optional<bool> strictBool(const Json& v, const char* what);
// Each element read like a waveform sample: integer, number cut, text parsed, else 0.
std::vector<int64_t> intList(const Json& v);

// Each element through T::fromJson, in order; an empty list when the value is not a list.
template <class T>
std::vector<T> recordsOf(const Json& v) {
  std::vector<T> out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  for (const Json& e : v) out.push_back(T::fromJson(e));
  return out;
}

// An instant as UTC ISO-8601 with "Z": milliseconds always, microseconds only when they
// are not zero (2025-03-07T01:05:00.000Z, 2025-03-07T01:05:00.000250Z).
std::string utcIso(WallTime t);
// The same in local time without a zone designator.
std::string localIso(WallTime t);

}  // namespace chat::lenient
