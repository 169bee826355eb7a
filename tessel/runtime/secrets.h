// Secrets (session token, device keys, model keys): the Secret Service where one
// answers, else the 0600 preference store. Never logged. A group of values that must
// change together is written as one item (or one store transaction).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace secrets {

using Fields = std::map<std::string, std::string>;

// Reads the item `name` (all its fields), or nothing.
std::optional<Fields> read(const std::string& name);
// Replaces the item `name` with `fields`, as one unit. False when it could not be stored.
bool write(const std::string& name, const Fields& fields);
bool remove(const std::string& name);

// Which backend answered: "secret-service" or "prefs".
std::string backendName();
// Tests: skip the Secret Service and use the preference store.
void forceFallback(bool on);

}  // namespace secrets
