// Merchant search: suggestions while typing (250 ms after the last change), the recent
// searches kept on the device, the server's hot keywords, and results that can be
// re-sorted and filtered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/weak_guard.h"
#include "shared/client/api_client.h"
#include "shared/client/paged.h"
#include "shared/models/merchant_models.h"

namespace prefs {
class Store;
}

namespace feed {

inline constexpr const char* kSearchHistoryKey = "search_history";
inline constexpr size_t kHistoryMax = 10;
inline constexpr auto kSuggestDelay = std::chrono::milliseconds(250);

struct SearchSortKey {
  const char* key;
  const char* label;
};
inline constexpr SearchSortKey kSearchSorts[] = {
    {"comprehensive", "综合"}, {"distance", "距离最近"}, {"rating", "评分最高"}, {"sales", "销量最高"}};

class SearchState : public ScreenState {
 public:
  SearchState(ApiClient& client, prefs::Store& store, double lat, double lng);
  ~SearchState() override;

  ApiClient& client() const { return client_; }
  // History from the store, hot keywords from the server.
  void start();
  // The page closed: the debounce ends with it.
  void close();

  // The field's text changed (`immediate`: the user submitted it).
  void onChanged(const std::string& text, bool immediate = false);
  // The field's current text, as the view has it.
  std::function<std::string()> fieldText;

  Task<void> runSearch(std::string q);
  void rerunIfSearched();
  Task<void> remember(std::string q);
  void clearHistory();

  void setSort(std::string key);
  bool filterActive() const { return promoOnly || minRating || maxDistanceM; }
  // "筛选·已启用" or "筛选".
  std::string filterLabel() const { return filterActive() ? "筛选·已启用" : "筛选"; }
  void resetFilters();

  // The results in view; none before a search or once the field is emptied. A failed
  // search keeps the ones before it.
  const std::vector<models::Merchant>* results() const { return shown_ ? &found_.items() : nullptr; }
  bool loading() const { return found_.loading(); }
  const std::vector<std::string>& history() const { return history_; }
  const std::vector<std::string>& hotKeywords() const { return hot_; }
  const std::vector<std::string>& suggestions() const { return suggestions_; }
  const std::string& sort() const { return sort_; }
  const std::string& query() const { return query_; }
  bool debouncing() const { return debounce_.active(); }

  // Filters; the sheet changes them directly.
  bool promoOnly = false;
  std::optional<double> minRating;
  std::optional<int64_t> maxDistanceM;

 private:
  using Page = Paged<models::Merchant>::Page;
  Task<Page> search(std::string q, MerchantSearch s);
  Task<void> suggest(std::string text, WeakGuard typing);

  ApiClient& client_;
  ApiClient api_;  // ends with the page
  prefs::Store& store_;
  double lat_, lng_;
  timer::Handle debounce_;
  // One page: the search has no further pages, but a newer search drops an older reply.
  Paged<models::Merchant> found_;
  bool shown_ = false;
  std::vector<std::string> history_, hot_, suggestions_;
  std::string sort_ = "comprehensive";
  std::string query_;
  // Renewed by every keystroke and search: a suggestion reply from before either is stale.
  LifeToken typing_;
};

}  // namespace feed
