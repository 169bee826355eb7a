// Reading a method call's JSON arguments. A handler that throws ArgumentError is
// answered with kBadArguments and the error's text.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvembed {

inline constexpr const char* kBadArguments = "bad_arguments";

class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace args {
// args[key] as a string; missing, null or another type throws.
std::string requiredString(const nlohmann::json& args, const char* key);
// args[key] as a string, or nothing when missing or null; another type throws.
std::optional<std::string> optionalString(const nlohmann::json& args, const char* key);
// args[key] as a list of strings, empty when missing or null; another type throws.
std::vector<std::string> stringList(const nlohmann::json& args, const char* key);
}  // namespace args

}  // namespace kvembed
