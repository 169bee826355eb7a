/*
 * Turns the field's text into either a delayed suggestion request or a search, and announces new
 * state through changed. Searches run through found_, whose fetch reads the query, sort and
 * filters held here, so these must be set before a run. Replies can arrive late: typing_ rejects
 * stale suggestions, found_ superseded results, and mounted() those for a closed page.
 */
#include "app/feed/search_state.h"

#include <glib.h>

#include <algorithm>

#include "runtime/prefs.h"
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "runtime/text.h"
#include "shared/start/analytics.h"

namespace feed {

SearchState::SearchState(ApiClient& client, prefs::Store& store, double lat, double lng)
    : client_(client), api_(client.within(cancelScope())), store_(store), lat_(lat), lng_(lng) {
  found_.fetch = [this](const Paged<models::Merchant>::At&) {
    MerchantSearch s{.hasPromo = promoOnly, .lat = lat_, .lng = lng_, .maxDistanceM = maxDistanceM, .minRating = minRating,
                     .sort = sort_};
    return search(query_, std::move(s));
  };
}

SearchState::~SearchState() { debounce_.cancel(); }

void SearchState::start() {
  history_ = store_.getStringList(kSearchHistoryKey).value_or(std::vector<std::string>{});
  changed.emit();
  auto self = std::static_pointer_cast<SearchState>(shared_from_this());
  // The coroutine takes the state as a parameter because a capture would die with the temporary
  // lambda at the end of this statement.
  detach([](std::shared_ptr<SearchState> s) -> Task<void> {
    try {
      std::vector<std::string> hot = co_await s->api_.hotKeywords();
      if (!s->mounted()) co_return;
      s->hot_ = std::move(hot);
      s->changed.emit();
    } catch (const std::exception&) {
      // No hot keywords: the section stays away.
    }
  }(self));
}

void SearchState::close() {
  debounce_.cancel();
  unmount();
}

void SearchState::onChanged(const std::string& text, bool immediate) {
  // Both steps are needed: cancel stops a timer that has not fired, renew makes a reply already
  // under way stale.
  debounce_.cancel();
  typing_.renew();
  const std::string t = text::trim(text);
  if (t.empty()) {
    shown_ = false;
    suggestions_.clear();
    changed.emit();
    return;
  }
  if (immediate) {
    detach(runSearch(t));
    return;
  }
  std::weak_ptr<ScreenState> weak = weak_from_this();
  // The weak pointer lets a pending timer leave the state free to die; `this` is used only once
  // the lock succeeds.
  debounce_ = timer::after(kSuggestDelay, [this, weak, t, typing = typing_.guard()] {
    if (auto keep = weak.lock()) detach(suggest(t, typing));
  });
}

Task<void> SearchState::suggest(std::string text, WeakGuard typing) {
  auto self = shared_from_this();
  try {
    const SearchSuggestions s = co_await api_.searchSuggest(text);
    // Dropped after a newer keystroke or a search: suggestions would hide its results.
    if (!mounted() || !typing) co_return;
    if (fieldText && text::trim(fieldText()) != text) co_return;
    suggestions_ = s.shops;
    suggestions_.insert(suggestions_.end(), s.dishes.begin(), s.dishes.end());
    changed.emit();
  } catch (const std::exception&) {
  }
}

Task<void> SearchState::runSearch(std::string q) {
  auto self = shared_from_this();
  // Set before the reset, since fetch reads query_ and not q.
  query_ = q;
  typing_.renew();
  suggestions_.clear();
  // A failed search says nothing: the previous view stays.
  const bool took = co_await found_.reset(*this, newGeneration(), false);
  // A reply not taken adds nothing to history or analytics.
  if (!took) co_return;
  shown_ = true;
  changed.emit();
  co_await remember(q);
  Analytics::track("search", {{"q", q}, {"hits", found_.items().size()}});
}

Task<SearchState::Page> SearchState::search(std::string q, MerchantSearch s) {
  std::vector<models::Merchant> found = co_await api_.searchMerchants(q, std::move(s));
  co_return Page{std::move(found), false};
}

void SearchState::rerunIfSearched() {
  if (!query_.empty()) detach(runSearch(query_));
}

Task<void> SearchState::remember(std::string q) {
  // Erasing first moves a repeated query to the front. With 10 entries, a repeat leaves 10, while
  // a new query makes 11 and the oldest is cut.
  history_.erase(std::remove(history_.begin(), history_.end(), q), history_.end());
  history_.insert(history_.begin(), q);
  if (history_.size() > kHistoryMax) history_.resize(kHistoryMax);
  store_.setStringList(kSearchHistoryKey, history_);
  changed.emit();
  co_return;
}

void SearchState::clearHistory() {
  history_.clear();
  changed.emit();
  store_.remove(kSearchHistoryKey);
}

void SearchState::setSort(std::string key) {
  sort_ = std::move(key);
  changed.emit();
  rerunIfSearched();
}

// Clears and announces only; results change once a search is run again.
void SearchState::resetFilters() {
  promoOnly = false;
  minRating.reset();
  maxDistanceM.reset();
  changed.emit();
}

}  // namespace feed
