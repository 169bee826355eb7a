// The search page's data, without GTK: the history kept on the device, the hot words, the
// term shown; per term the video results under three filters with their pages, and the
// people found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace prefs {
class Store;
}

namespace video_search {

inline constexpr const char* kHistoryKey = "video_search_history";
inline constexpr size_t kHistoryMax = 20;

// Both ends without white space (Unicode's, the ideographic space included).
std::string trim(const std::string& text);
// `term` first, then the earlier terms that differ from it, at most 20.
std::vector<std::string> withTerm(const std::vector<std::string>& history, const std::string& term);

// One option of a filter chip: its wire value and its text.
struct Option {
  std::string value, text;
};
std::vector<Option> orderOptions();
std::vector<Option> durationOptions();  // values "0" to "4"
// "全部分区", then one per zone map ("zone", "name") in order.
std::vector<Option> zoneOptions(const std::vector<video::Json>& zones);
// The chip's text: the option of `value`, else the chip's own name.
std::string chipText(const std::vector<Option>& options, const std::string& value, const std::string& name);

// A hot entry's row: position from 1 (accent for 1 to 3), term, "<users> 人在搜".
struct HotRow {
  int64_t position = 0;
  bool accent = false;
  std::string term, users;
};
HotRow hotRow(const video::Json& entry, size_t index);

// A result row's second line and a person's subtitle.
std::string resultSubtitle(const video::VideoCard& card);
std::string personSubtitle(const video::VPerson& person);

}  // namespace video_search

namespace video {

class _VideoSearchPageState : public ScreenState {
 public:
  static std::shared_ptr<_VideoSearchPageState> create(VideoApi& api, prefs::Store& store);

  const std::vector<std::string>& history() const { return history_; }
  const std::vector<Json>& hot() const { return hot_; }
  // Empty: the start view.
  const std::string& query() const { return query_; }

  // Reads the history and asks for the hot words (a failure leaves none).
  Task<void> start();
  // False for a blank text: nothing changes. Otherwise the trimmed term is shown and
  // goes to the front of the history.
  bool _search(const std::string& text);
  void _clearHistory();
  // The field was emptied while results showed.
  void clearQuery();

 private:
  _VideoSearchPageState(VideoApi& api, prefs::Store& store);
  ApiClient scoped_;
  VideoApi api_;
  prefs::Store& store_;
  std::vector<std::string> history_;
  std::vector<Json> hot_;
  std::string query_;
};

// The videos of one term: filters, pages from 0, one page load at a time. A reload
// supersedes a load still running: its cards never reach the list, and the new first
// page is asked at once.
class _ResultsState : public ScreenState {
 public:
  static std::shared_ptr<_ResultsState> create(VideoApi& api, std::string query);

  const std::string& query() const { return query_; }
  const std::string& order() const { return order_; }
  int64_t duration() const { return duration_; }
  const std::string& zone() const { return zone_; }
  const std::vector<Json>& zones() const { return zones_; }
  const std::vector<VideoCard>& items() const { return items_; }
  int64_t page() const { return page_; }
  bool hasMore() const { return hasMore_; }
  bool loading() const { return loading_; }
  const std::optional<ApiException>& error() const { return error_; }

  // The zone list (a failure leaves only "全部分区") and the first page.
  Task<void> start();
  Task<void> _reload();
  Task<void> _loadMore();
  // Each sets one filter and reloads.
  Task<void> setOrder(std::string order);
  Task<void> setDuration(int64_t duration);
  Task<void> setZone(std::string zone);

 private:
  _ResultsState(VideoApi& api, std::string query);
  ApiClient scoped_;
  VideoApi api_;
  const std::string query_;
  std::string order_ = "default";
  int64_t duration_ = 0;
  std::string zone_;
  std::vector<Json> zones_;
  std::vector<VideoCard> items_;
  int64_t page_ = 0;
  bool hasMore_ = true;
  bool loading_ = false;
  std::optional<ApiException> error_;
  Ticket ticket_ = newGeneration();
};

// The people of one term: the first page only.
class _UserResultsState : public ScreenState {
 public:
  static std::shared_ptr<_UserResultsState> create(VideoApi& api, std::string query);
  const std::string& query() const { return query_; }
  // None until the first reply.
  const std::optional<std::vector<VPerson>>& users() const { return users_; }
  const std::optional<ApiException>& error() const { return error_; }
  Task<void> _load();
  // The follow button's new card of a person.
  void replace(const VPerson& person);

 private:
  _UserResultsState(VideoApi& api, std::string query);
  ApiClient scoped_;
  VideoApi api_;
  const std::string query_;
  std::optional<std::vector<VPerson>> users_;
  std::optional<ApiException> error_;
};

}  // namespace video
