/*
 * Keeps the search history and current query in memory, writing each change of the history through
 * to the preference store.
 */
#include "app/music/pages/search_state.h"

#include "app/music/pages/browse_state.h"
#include "runtime/prefs.h"

namespace music {

void MusicSearchState::loadHistory() {
  history_ = store_.getStringList(kSearchHistoryKey).value_or(std::vector<std::string>{});
}

std::optional<std::string> MusicSearchState::submit(const std::string& text) {
  const std::string q = trimmed(text);
  if (q.empty()) return std::nullopt;
  query_ = q;
  // Repeats count too: submitting the same text twice gives 2.
  ++searches_;
  history_ = withSearch(history_, q);
  store_.setStringList(kSearchHistoryKey, history_);  // a failure to store is not shown
  return q;
}

void MusicSearchState::clearHistory() {
  history_.clear();
  store_.remove(kSearchHistoryKey);
}

void MusicSearchState::edited(const std::string& text) {
  // Text of blanks alone is not empty, so it leaves the query standing.
  if (text.empty()) query_.clear();
}

}  // namespace music
