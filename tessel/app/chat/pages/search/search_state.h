// The chat search: the field's text, the chosen filter, the last global search and the
// loaded pages of the chosen tab, with the debounce between typing and asking.
//
// Every request carries the filter and query it was sent for: its reply counts only while
// that filter is still chosen and the field's trimmed text still equals that query, and
// busy follows the newest request, so a late reply of another chip or query changes
// nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/chat/api.h"
#include "app/chat/downloads.h"
#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace search_page {

struct Filter {
  std::string key, label, icon;
  bool outlined = false;
};
struct Icon {
  std::string name;
  bool outlined = false;
  bool operator==(const Icon&) const = default;
};
// A download row's icon by its kind, else its mime type.
Icon _iconFor(const chat::DownloadItem& item);
// The ten chips, in order.
const std::vector<Filter>& filters();
// Kinds that list without a query.
bool listsWithoutQuery(const std::string& key);

class SearchState : public ScreenState {
 public:
  static constexpr auto kDebounce = std::chrono::milliseconds(300);
  static constexpr size_t kLocalCap = 8;
  SearchState();
  ~SearchState() override;

  std::string field;   // the field's text as typed
  std::string filter;  // "" is "全部"
  bool busy = false;
  bool hasMore = false;
  std::optional<int64_t> nextBeforeId;
  std::vector<chat::Json> chatHits;
  std::vector<chat::ChatUser> userHits;
  std::vector<chat::MessageHit> messageHits;
  std::vector<chat::SearchItem> tabItems;
  std::string shownQuery;
  // Raised each time the global hits or the tab items are replaced (a page added to the
  // tab items keeps it): rows of the lists before are not those of the lists now.
  uint64_t hitsGeneration = 0, tabGeneration = 0;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  std::string query() const;  // the field's trimmed text
  // A change of the field: redraw at once, search after the debounce.
  void onChanged(std::string text);
  Task<void> run(std::string query);
  // Another chip: its first page at once, the field kept.
  Task<void> pick(std::string key);
  // The chosen tab's next page, for the query shown, only while the field still says it.
  Task<void> loadMore();
  void cancelDebounce() { debounce_.cancel(); }

  // What the body of "全部" lists, and the download rows.
  std::vector<chat::ChatPtr> localMatches() const;
  std::vector<chat::Json> serverChats() const;
  std::vector<chat::DownloadItem> downloads() const;
  // Whether the centred text shows below the rows, and which.
  bool showsEmpty() const;
  std::string emptyText() const;

 private:
  bool current(const std::string& key, const std::string& q) const {
    return mounted() && key == filter && q == query();
  }
  void ended(uint64_t serial);
  uint64_t serial_ = 0;
  timer::Handle debounce_;
  // The chats in the order matched, read from the store once until it changes, and the
  // last query's matches: a redraw asks for them several times, a keystroke once.
  mutable std::optional<std::vector<chat::ChatPtr>> pool_;
  mutable std::optional<std::pair<std::string, std::vector<chat::ChatPtr>>> matches_;
  sigc::connection store_;
};

}  // namespace search_page
