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
// Writes only to the Secret Service, never to the preference store: false, with nothing
// written, where none answers. For keys that must not reach the file at all.
bool writeSecure(const std::string& name, const Fields& fields);
// Whether a Secret Service (or the tests' stand-in) holds the secrets.
bool secureAvailable();

// Which backend answered: "secret-service" or "prefs".
std::string backendName();
// Tests: skip the Secret Service and use the preference store.
void forceFallback(bool on);
// Tests: an in-memory stand-in for the Secret Service, empty each time it is turned on.
void useMemoryService(bool on);

}  // namespace secrets
