#include "shared/maps/city_sheet_state.h"

// An ApiException's what() is its message, so one text serves every failure.
std::string citiesFailedText(const std::exception& e) { return std::string("拿不到城市列表:") + e.what(); }

CitySheetState::CitySheetState(Loader loader, std::string current)
    : loader_(std::move(loader)), current_(std::move(current)) {}

Task<void> CitySheetState::load() {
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
    recent_ = pref_.recent();
    catalog_ = std::move(catalog);
  } catch (const std::exception& e) {
    if (!mounted()) co_return;
    error_ = citiesFailedText(e);
  }
  changed.emit();
}

void CityCatalogSheetState::setQuery(const std::string& text) {
  query_ = city_catalog::trimmed(text);
  changed.emit();
}

city_catalog::Body CityCatalogSheetState::body() const {
  if (!catalog_) return {};
  return city_catalog::body(*catalog_, query_, located_, recent_);
}
