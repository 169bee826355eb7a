// The search city (place search on the server looks inside one city) and the recently
// chosen cities, kept in the preference store; and the rule that prefers the city of
// the current position. Keeps nothing in memory: every call reads the store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/task.h"

namespace prefs {
class Store;
}

class CityPref {
 public:
  static constexpr const char* kCityKey = "addr_search_city";
  static constexpr const char* kRecentKey = "addr_search_city_recent";
  static constexpr size_t kRecentMax = 6;

  explicit CityPref(prefs::Store& store) : store_(store) {}

  // The stored search city, or "".
  std::string load() const;
  // Recently chosen cities, newest first.
  std::vector<std::string> recent() const;
  // Stores the search city and puts it at the front of the recent list ("" is stored
  // but never listed). Failures to write are swallowed.
  void save(const std::string& city) const;

  // A position (latitude, longitude), or nothing when none can be had.
  using Locate = std::function<Task<std::optional<std::pair<double, double>>>()>;
  // The city at a point, "" when unnamed.
  using CityAt = std::function<Task<std::string>(double lat, double lng)>;
  // The city of the current position when it can be named, else the stored one.
  Task<std::string> resolve(Locate locate, CityAt cityAt) const;

 private:
  prefs::Store& store_;
};
