/*
 * Loads the cities for the two sheets and holds either the result or an error text. A load awaits
 * its loader once, stores the outcome and emits changed, on which the sheet redraws; if the sheet
 * has gone meanwhile, nothing is stored or emitted.
 */
#include "shared/maps/city_sheet_state.h"

#include <glib.h>

#include "shared/client/api_errors.h"
#include "runtime/text.h"

std::string citiesFailedText(const std::exception& e) {
  // The server's message after the colon; never a library's own English.
  const auto* api = dynamic_cast<const ApiException*>(&e);
  if (!api) g_debug("cities: %s", e.what());
  return std::string("拿不到城市列表:") + (api ? api->message : api_errors::kOther);
}

CitySheetState::CitySheetState(Loader loader, std::string current)
    : loader_(std::move(loader)), current_(std::move(current)) {}

Task<void> CitySheetState::load() {
  // Keeps the state alive across the await, as the sheet may drop its own reference first.
  auto self = shared_from_this();
  try {
    std::vector<models::OpenCity> list = co_await loader_();
    if (!mounted()) co_return;
    cities_ = std::move(list);
  } catch (const std::exception& e) {
    if (!mounted()) co_return;
    error_ = citiesFailedText(e);
  }
  changed.emit();
}

CityCatalogSheetState::CityCatalogSheetState(Loader loader, CityPref pref, std::string current, std::string located)
    : loader_(std::move(loader)), pref_(pref), current_(std::move(current)), located_(std::move(located)) {}

Task<void> CityCatalogSheetState::load() {
  auto self = shared_from_this();
  try {
    models::KvCityCatalog catalog = co_await loader_();
    if (!mounted()) co_return;
    // Read once per load, so later queries work with the same recent cities.
    recent_ = pref_.recent();
    catalog_ = std::move(catalog);
  } catch (const std::exception& e) {
    if (!mounted()) co_return;
    error_ = citiesFailedText(e);
  }
  changed.emit();
}

// Emits even when trimming leaves the query unchanged, as after a typed space.
void CityCatalogSheetState::setQuery(const std::string& text) {
  query_ = text::trim(text);
  changed.emit();
}

city_catalog::Body CityCatalogSheetState::body() const {
  if (!catalog_) return {};
  return city_catalog::body(*catalog_, query_, located_, recent_);
}
