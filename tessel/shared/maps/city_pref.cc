/*
 * Keeps the search city and a short list of recent ones in the preference store, and names the
 * city of the current position with the stored city as fallback.
 */
#include "shared/maps/city_pref.h"

#include <glib.h>

#include <algorithm>

#include "runtime/prefs.h"

std::string CityPref::load() const { return store_.getString(kCityKey).value_or(""); }

std::vector<std::string> CityPref::recent() const { return store_.getStringList(kRecentKey).value_or(prefs::StringList{}); }

void CityPref::save(const std::string& city) const {
  if (!store_.setString(kCityKey, city)) g_debug("city: the search city was not stored");
  if (city.empty()) return;
  std::vector<std::string> list = recent();
  // Removed before the insert, so a repeated choice moves to the front: A, B, C becomes C, A, B.
  const auto same = std::find(list.begin(), list.end(), city);
  if (same != list.end()) list.erase(same);
  list.insert(list.begin(), city);
  if (list.size() > kRecentMax) list.resize(kRecentMax);
  if (!store_.setStringList(kRecentKey, list)) g_debug("city: the recent cities were not stored");
}

Task<std::string> CityPref::resolve(Locate locate, CityAt cityAt) const {
  // Read before the awaits, so a save made meanwhile does not alter the fallback.
  const std::string saved = load();
  try {
    const std::optional<std::pair<double, double>> at = co_await locate();
    if (at) {
      std::string here = co_await cityAt(at->first, at->second);
      if (!here.empty()) co_return here;
    }
  } catch (const std::exception& e) {
    g_debug("city: the current city could not be found: %s", e.what());
  }
  co_return saved;
}
