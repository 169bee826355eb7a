// What the two city sheets load when they open (once; no retry but closing and opening
// again) and what they show from it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "shared/maps/city_catalog.h"
#include "shared/maps/city_pref.h"
#include "shared/models/place_models.h"

// "拿不到城市列表:" and the failure's message (an ApiException's, else its text).
std::string citiesFailedText(const std::exception& e);

// The simple sheet: the open cities with their shop counts.
class CitySheetState : public ScreenState {
 public:
  using Loader = std::function<Task<std::vector<models::OpenCity>>()>;
  CitySheetState(Loader loader, std::string current);
  Task<void> load();

  const std::optional<std::vector<models::OpenCity>>& cities() const { return cities_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& current() const { return current_; }

 private:
  Loader loader_;
  std::string current_;
  std::optional<std::vector<models::OpenCity>> cities_;
  std::optional<std::string> error_;
};

// The catalogue sheet: sections, the letter index and a search over names and pinyin.
class CityCatalogSheetState : public ScreenState {
 public:
  using Loader = std::function<Task<models::KvCityCatalog>()>;
  CityCatalogSheetState(Loader loader, CityPref pref, std::string current, std::string located);
  Task<void> load();

  // Every change of the search field.
  void setQuery(const std::string& text);
  const std::string& query() const { return query_; }
  // The rows for the catalogue and query as they stand (none before the catalogue).
  city_catalog::Body body() const;

  bool loading() const { return !catalog_ && !error_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& current() const { return current_; }
  const std::vector<std::string>& recent() const { return recent_; }

 private:
  Loader loader_;
  CityPref pref_;
  std::string current_, located_;
  std::optional<models::KvCityCatalog> catalog_;
  std::optional<std::string> error_;
  std::vector<std::string> recent_;
  std::string query_;
};
