// Reading server JSON that has no record of its own: each reader takes an object and a
// key, and a value of the wrong type reads as absent, exactly as a missing key or null
// does. Nothing here throws, so one odd field never drops the rest of a reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/models/json_keys.h"

namespace lenient {

using Json = json_keys::Json;

// The value under `key`; null when `obj` is not an object or has no such key.
const Json& at(const Json& obj, const char* key);

// A text.
std::optional<std::string> text(const Json& obj, const char* key);
// An integer: an integer literal within int64, or a number with no fraction (3.0).
std::optional<int64_t> integer(const Json& obj, const char* key);
// Any number.
std::optional<double> number(const Json& obj, const char* key);
// A boolean.
std::optional<bool> boolean(const Json& obj, const char* key);
// A list; an empty list when absent or of another type.
const Json& list(const Json& obj, const char* key);
// An object; an empty object when absent or of another type.
const Json& map(const Json& obj, const char* key);

inline std::string textOr(const Json& obj, const char* key, std::string def = {}) {
  auto v = text(obj, key);
  return v ? std::move(*v) : std::move(def);
}
inline int64_t integerOr(const Json& obj, const char* key, int64_t def = 0) { return integer(obj, key).value_or(def); }
inline double numberOr(const Json& obj, const char* key, double def = 0) { return number(obj, key).value_or(def); }
inline bool flag(const Json& obj, const char* key, bool def = false) { return boolean(obj, key).value_or(def); }

}  // namespace lenient
