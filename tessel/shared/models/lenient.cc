/*
 * Looks up one key and hands back its value only when the type fits. The readers go through at,
 * which answers with a shared null when there is nothing to find, so each needs only its own type
 * test. References returned here point into the given object or at a static empty value, so the
 * object must outlive their use.
 */
#include "shared/models/lenient.h"

#include <cmath>

namespace lenient {

namespace {
const Json& nullJson() {
  static const Json n;
  return n;
}
}  // namespace

const Json& at(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullJson();
  auto it = obj.find(key);
  return it == obj.end() ? nullJson() : *it;
}

std::optional<std::string> text(const Json& obj, const char* key) {
  const Json& v = at(obj, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<int64_t> integer(const Json& obj, const char* key) {
  const Json& v = at(obj, key);
  if (auto n = json_keys::integerOf(v)) return n;
  if (v.is_number_float()) {
    // The bound 9.2e18 lies just under 2^63, so the cast cannot overflow.
    const double d = v.get<double>();
    // Within int64 and whole: 3.0 is the integer 3, 2.5 is no integer.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return int64_t(d);
  }
  return std::nullopt;
}

std::optional<double> number(const Json& obj, const char* key) {
  const Json& v = at(obj, key);
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<bool> boolean(const Json& obj, const char* key) {
  const Json& v = at(obj, key);
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

const Json& list(const Json& obj, const char* key) {
  static const Json empty = Json::array();
  const Json& v = at(obj, key);
  return v.is_array() ? v : empty;
}

const Json& map(const Json& obj, const char* key) {
  static const Json empty = Json::object();
  const Json& v = at(obj, key);
  return v.is_object() ? v : empty;
}

}  // namespace lenient
