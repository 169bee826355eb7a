/*
 * Reads typed values from a call's JSON arguments through one lookup, member(), which turns null
 * arguments, a missing key and a null value into the same null pointer, leaving each reader to
 * decide whether absence is allowed.
 */
#include "kvembed/args.h"

namespace kvembed::args {

namespace {
// The result points into args and is valid only while args lives unchanged.
const nlohmann::json* member(const nlohmann::json& args, const char* key) {
  if (args.is_null()) return nullptr;
  if (!args.is_object()) throw ArgumentError("the arguments must be an object");
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}
}  // namespace

std::optional<std::string> optionalString(const nlohmann::json& args, const char* key) {
  const auto* v = member(args, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) throw ArgumentError(std::string("'") + key + "' must be a string");
  return v->get<std::string>();
}

std::string requiredString(const nlohmann::json& args, const char* key) {
  auto v = optionalString(args, key);
  if (!v) throw ArgumentError(std::string("'") + key + "' is required");
  return *v;
}

std::vector<std::string> stringList(const nlohmann::json& args, const char* key) {
  const auto* v = member(args, key);
  std::vector<std::string> out;
  if (v == nullptr) return out;
  if (!v->is_array()) throw ArgumentError(std::string("'") + key + "' must be a list of strings");
  // One wrong item fails the whole list: ["a", 1] throws instead of returning "a".
  for (const auto& item : *v) {
    if (!item.is_string()) throw ArgumentError(std::string("'") + key + "' must be a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace kvembed::args
