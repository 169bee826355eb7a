// The music search page's state: the history kept under its preference key (read and
// write failures are silent), the current query, and a count of queries so the results
// start afresh on each. GTK-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prefs {
class Store;
}

namespace music {

class MusicSearchState {
 public:
  explicit MusicSearchState(prefs::Store& store) : store_(store) {}
  void loadHistory();
  // The trimmed query made current and put first in the history; none for a blank text.
  std::optional<std::string> submit(const std::string& text);
  // Empties the history on screen, then forgets the key.
  void clearHistory();
  // The field's text changed by editing: an empty field leaves the results.
  void edited(const std::string& text);

  const std::vector<std::string>& history() const { return history_; }
  const std::string& query() const { return query_; }
  uint64_t searches() const { return searches_; }

 private:
  prefs::Store& store_;
  std::vector<std::string> history_;
  std::string query_;
  uint64_t searches_ = 0;
};

}  // namespace music
