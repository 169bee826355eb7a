/*
 * Holds the data behind the search page and the text rules for showing it. The page state turns
 * submitted text into a query and a stored history, the results state gathers video pages under
 * three filters, and the user state fetches people for the same term. Each changes its fields
 * first and then emits `changed`, on which the view reads them back. Coroutines keep their state
 * alive with `self` and check after a wait whether the reply is still wanted.
 */
#include "app/video/pages/video_search_state.h"

#include <glib.h>

#include <algorithm>

#include "runtime/prefs.h"
#include "shared/models/lenient.h"

namespace video_search {

// Works on characters, not bytes, so a full-width space is cut as well as an ASCII one. The GLib
// calls need valid UTF-8, hence other text is returned untouched. Text of spaces only becomes
// empty, which `_search` refuses.
std::string trim(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* prev = g_utf8_find_prev_char(begin, end);
    if (prev == nullptr || !g_unichar_isspace(g_utf8_get_char(prev))) break;
    end = prev;
  }
  return std::string(begin, end);
}

// Newest first and without repeats: a, b, c with the term b gives b, a, c. The new term counts
// towards `kHistoryMax`, so the oldest entries fall off the end.
std::vector<std::string> withTerm(const std::vector<std::string>& history, const std::string& term) {
  std::vector<std::string> out{term};
  for (const auto& h : history)
    if (h != term && out.size() < kHistoryMax) out.push_back(h);
  return out;
}

std::vector<Option> orderOptions() {
  return {{"default", "综合"}, {"views", "最多播放"}, {"new", "最新"}, {"danmaku", "最多弹幕"}};
}

std::vector<Option> durationOptions() {
  return {{"0", "全部时长"}, {"1", "10 分钟以下"}, {"2", "10–30 分钟"}, {"3", "30–60 分钟"}, {"4", "60 分钟以上"}};
}

// The empty value stands for all zones; `_loadMore` turns it into no zone at all in the request.
std::vector<Option> zoneOptions(const std::vector<video::Json>& zones) {
  std::vector<Option> out{{"", "全部分区"}};
  for (const auto& z : zones) out.push_back({lenient::textOr(z, "zone"), lenient::textOr(z, "name")});
  return out;
}

std::string chipText(const std::vector<Option>& options, const std::string& value, const std::string& name) {
  for (const auto& o : options)
    if (o.value == value) return o.text;
  return name;
}

// `index` counts from 0 and the position from 1, so indexes 0 to 2 are accented and index 3,
// position 4, is plain. A count of 12 reads "12 人在搜" whichever form it came in.
HotRow hotRow(const video::Json& entry, size_t index) {
  HotRow r;
  r.position = static_cast<int64_t>(index) + 1;
  r.accent = r.position <= 3;
  r.term = lenient::textOr(entry, "term");
  // The users count may come as a number or a text.
  if (const auto n = lenient::integer(entry, "users")) r.users = std::to_string(*n);
  else r.users = lenient::textOr(entry, "users");
  r.users += " 人在搜";
  return r;
}

std::string resultSubtitle(const video::VideoCard& c) {
  return models::vCount(c.views) + " 播放 · " + models::vCount(c.danmakuCount) + " 弹幕 · " + models::vAgo(c.publishedAt);
}

std::string personSubtitle(const video::VPerson& p) {
  std::string s;
  // A person without a username gets no "@" part, and the line starts with the fans.
  if (p.username) s = "@" + *p.username + " · ";
  return s + models::vCount(p.fans) + " 粉丝 · " + std::to_string(p.videos) + " 个视频";
}

}  // namespace video_search

namespace video {

// ---------------------------------------------------------------- the page

std::shared_ptr<_VideoSearchPageState> _VideoSearchPageState::create(VideoApi& api, prefs::Store& store) {
  // A state must be owned by a `shared_ptr` from the start, because its coroutines call
  // `shared_from_this`.
  return std::shared_ptr<_VideoSearchPageState>(new _VideoSearchPageState(api, store));
}

_VideoSearchPageState::_VideoSearchPageState(VideoApi& api, prefs::Store& store)
    : scoped_(api.client().within(cancelScope())), api_(scoped_), store_(store) {}

Task<void> _VideoSearchPageState::start() {
  auto self = shared_from_this();
  // The stored history is shown before the request goes out, so it does not wait for the network.
  // Nothing stored yet gives an empty list.
  history_ = store_.getStringList(video_search::kHistoryKey).value_or(std::vector<std::string>{});
  changed.emit();
  try {
    Task<std::vector<Json>> call = api_.hotSearch();
    std::vector<Json> hot = co_await std::move(call);
    if (!mounted()) co_return;
    hot_ = std::move(hot);
    changed.emit();
  } catch (...) {
    // Hot words are a nicety: without them the start view says there are none.
  }
}

// Returns false for blank text and changes nothing. Otherwise it emits even when the term is the
// same, since the history order may have changed.
bool _VideoSearchPageState::_search(const std::string& text) {
  const std::string term = video_search::trim(text);
  if (term.empty()) return false;
  query_ = term;
  history_ = video_search::withTerm(history_, term);
  store_.setStringList(video_search::kHistoryKey, history_);
  changed.emit();
  return true;
}

void _VideoSearchPageState::_clearHistory() {
  history_.clear();
  store_.remove(video_search::kHistoryKey);
  changed.emit();
}

void _VideoSearchPageState::clearQuery() {
  // The field calls this whenever it becomes empty, also when no search was made; then there is
  // nothing to redraw.
  if (query_.empty()) return;
  query_.clear();
  changed.emit();
}

// ---------------------------------------------------------------- video results

std::shared_ptr<_ResultsState> _ResultsState::create(VideoApi& api, std::string query) {
  return std::shared_ptr<_ResultsState>(new _ResultsState(api, std::move(query)));
}

_ResultsState::_ResultsState(VideoApi& api, std::string query)
    : scoped_(api.client().within(cancelScope())), api_(scoped_), query_(std::move(query)) {}

Task<void> _ResultsState::start() {
  auto self = shared_from_this();
  // Detached, so the videos and the zones load side by side and a failure of the zones leaves the
  // videos alone.
  detach(_reload());
  try {
    Task<std::vector<Json>> call = api_.zones();
    std::vector<Json> zones = co_await std::move(call);
    if (!mounted()) co_return;
    zones_ = std::move(zones);
    changed.emit();
  } catch (...) {
    // Without the list the zone chip offers only "全部分区".
  }
}

Task<void> _ResultsState::_reload() {
  auto self = shared_from_this();
  ticket_ = newGeneration();  // a page still on its way is dropped when it lands
  items_.clear();
  page_ = 0;
  hasMore_ = true;
  // The load being dropped will not reset this flag itself, and `_loadMore` below would return at
  // once if it were still set. `hasMore_` is set again for the same reason, in case the old list
  // had reached its end.
  loading_ = false;
  changed.emit();
  co_await _loadMore();
}

// Appends one page. At most one request per ticket runs at a time, however often the view asks.
Task<void> _ResultsState::_loadMore() {
  auto self = shared_from_this();
  if (loading_ || !hasMore_) co_return;
  loading_ = true;
  changed.emit();
  const Ticket ticket = ticket_;
  const std::optional<std::string> zone = zone_.empty() ? std::nullopt : std::optional(zone_);
  std::optional<VPage<VideoCard>> reply;
  std::optional<ApiException> failure;
  try {
    Task<VPage<VideoCard>> call = api_.search(query_, page_, order_, duration_, zone);
    reply = co_await std::move(call);
  } catch (const ApiException& e) {
    failure = e;
  }
  // A reply from before a reload leaves without touching anything, not even `loading_`, which by
  // now belongs to the newer load.
  if (!isCurrent(ticket)) co_return;
  if (reply) {
    items_.insert(items_.end(), reply->items.begin(), reply->items.end());
    hasMore_ = reply->hasMore;
    // Counted up only on success, so after a failure the next call asks for the same page again;
    // the items already loaded stay.
    ++page_;
    error_.reset();
  } else {
    error_ = std::move(failure);
  }
  loading_ = false;
  changed.emit();
}

// Not a coroutine itself: the filter is set during the call, and the caller awaits the reload,
// which starts again from page 0.
Task<void> _ResultsState::setOrder(std::string order) {
  order_ = std::move(order);
  return _reload();
}

Task<void> _ResultsState::setDuration(int64_t duration) {
  duration_ = duration;
  return _reload();
}

Task<void> _ResultsState::setZone(std::string zone) {
  zone_ = std::move(zone);
  return _reload();
}

// ---------------------------------------------------------------- people

std::shared_ptr<_UserResultsState> _UserResultsState::create(VideoApi& api, std::string query) {
  return std::shared_ptr<_UserResultsState>(new _UserResultsState(api, std::move(query)));
}

_UserResultsState::_UserResultsState(VideoApi& api, std::string query)
    : scoped_(api.client().within(cancelScope())), api_(scoped_), query_(std::move(query)) {}

Task<void> _UserResultsState::_load() {
  auto self = shared_from_this();
  try {
    Task<VPage<VPerson>> call = api_.searchUsers(query_);
    VPage<VPerson> page = co_await std::move(call);
    if (!mounted()) co_return;
    users_ = std::move(page.items);
    error_.reset();
  } catch (const ApiException& e) {
    // The failure path needs this test too, because a request can also fail after the view has
    // gone.
    if (!mounted()) co_return;
    error_ = e;
  }
  changed.emit();
}

// Overwrites the entry with the same id in place, so the order holds. Before the first successful
// load there is no list and nothing happens.
void _UserResultsState::replace(const VPerson& person) {
  if (!users_) return;
  for (auto& u : *users_)
    if (u.id == person.id) u = person;
  changed.emit();
}

}  // namespace video
