/*
 * Runs the chat search behind the field and its chips. onChanged stores the text, redraws at once
 * and leaves run to a timer, while pick calls run directly; run asks for the global hits or a
 * tab's first page, and loadMore appends later pages from the cursor the last one left. Results
 * sit in public fields, changed tells listeners to redraw, and the const methods work out the rows
 * from those fields and the stores. The filter and field may move on during a wait, so server
 * replies pass current() before they are stored.
 */
#include "app/chat/pages/search/search_state.h"

#include <memory>
#include <set>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"

namespace search_page {

namespace lenient = chat::lenient;

const std::vector<Filter>& filters() {
  // Apart from "" and "downloads", a key goes to searchTab as it stands and is also compared by
  // text below, so renaming one changes the request too.
  static const std::vector<Filter> kFilters{{"", "全部", "search", false},
                                            {"chats", "对话", "forum", true},
                                            {"channels", "频道", "campaign", true},
                                            {"apps", "应用", "apps", true},
                                            {"media", "多媒体", "photo_library", true},
                                            {"downloads", "下载内容", "download", true},
                                            {"links", "链接", "link", false},
                                            {"files", "文件", "insert_drive_file", true},
                                            {"music", "音乐", "library_music", true},
                                            {"voice", "语音", "mic_none", false}};
  return kFilters;
}

// Kind is tested before mime: a "voice" item of type "audio/ogg" gets mic_none, while the same
// type under a kind not named here gets library_music. The rfind at position 0 is a prefix test.
Icon _iconFor(const chat::DownloadItem& item) {
  if (item.kind == "photo") return {"image", true};
  if (item.kind == "video" || item.kind == "video_note") return {"movie", true};
  if (item.kind == "gif") return {"gif_box", true};
  if (item.kind == "voice") return {"mic_none", false};
  if (item.mime.rfind("audio/", 0) == 0) return {"library_music", true};
  return {"insert_drive_file", true};
}

bool listsWithoutQuery(const std::string& key) {
  static const std::set<std::string> kKinds{"media", "downloads", "links", "files", "music", "voice"};
  return kKinds.contains(key);
}

SearchState::SearchState() {
  // matches_ is computed from pool_, so the two are dropped together; the next localMatches()
  // reads the store again.
  store_ = chat::ChatStore::instance().changed.connect([this] {
    pool_.reset();
    matches_.reset();
  });
}

// The slot holds a bare this, so it must not outlive the state.
SearchState::~SearchState() { store_.disconnect(); }

std::string SearchState::query() const { return text::trim(field); }

void SearchState::onChanged(std::string text) {
  field = std::move(text);
  changed.emit();
  // Each change restarts the wait: typing at 0 and 200 ms gives one search at 500 ms, for the text
  // the field holds by then.
  debounce_.cancel();
  // Weak, so a pending timer does not keep a closed search alive.
  std::weak_ptr<ScreenState> weak = weak_from_this();
  debounce_ = timer::after(
      kDebounce,
      [weak] {
        auto self = std::static_pointer_cast<SearchState>(weak.lock());
        if (self && self->mounted()) detach(self->run(self->query()));
      },
      cancelScope());
}

void SearchState::ended(uint64_t serial) {
  // With request 1 overtaken by request 2, the end of 1 leaves busy set, because 2 is still
  // running.
  if (!mounted() || serial != serial_) return;
  busy = false;
  changed.emit();
}

Task<void> SearchState::run(std::string q) {
  // Holds the state through the waits below, even if its page lets go of it.
  auto self = std::static_pointer_cast<SearchState>(shared_from_this());
  const std::string key = filter;
  // Downloads are listed by downloads() from this device's records, so this branch takes no serial
  // and leaves busy alone.
  if (key == "downloads") {
    Task<void> loading = chat::Downloads::instance().load();
    co_await loading;
    if (!mounted()) co_return;
    shownQuery = q;
    changed.emit();
    co_return;
  }
  // An empty field on "chats" clears the results and sends nothing, while on "media" it goes on
  // and asks with an empty query. A request still out for an earlier query fails current() when it
  // returns, so it cannot refill the lists.
  if (q.empty() && !listsWithoutQuery(key)) {
    chatHits.clear();
    userHits.clear();
    messageHits.clear();
    tabItems.clear();
    ++hitsGeneration;
    ++tabGeneration;
    shownQuery.clear();
    changed.emit();
    co_return;
  }
  const uint64_t serial = ++serial_;
  busy = true;
  changed.emit();
  // Ends the request on every way out, early return and exception included. It holds a bare
  // pointer, which stays valid because self is declared earlier and so destroyed later.
  struct Ends {
    SearchState* s;
    uint64_t serial;
    ~Ends() { s->ended(serial); }
  } ends{this, serial};
  try {
    std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
    // Thrown inside the try, so a missing connection is reported through message like a failed
    // request.
    if (!api) throw ApiException(0, "聊天还没连上");
    if (!key.empty()) {
      Task<chat::GlobalSearchPage> call = api->searchTab(key, q);
      chat::GlobalSearchPage page = co_await call;
      if (!current(key, q)) co_return;
      tabItems = std::move(page.items);
      ++tabGeneration;
      hasMore = page.hasMore;
      nextBeforeId = page.nextBeforeId;
      shownQuery = q;
    } else {
      Task<chat::SearchHits> call = api->search(q);
      chat::SearchHits reply = co_await call;
      if (!current(key, q)) co_return;
      chatHits = std::move(reply.chats);
      userHits = std::move(reply.users);
      messageHits = std::move(reply.messages);
      ++hitsGeneration;
      shownQuery = q;
    }
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
  }
}

Task<void> SearchState::pick(std::string key) {
  if (key == filter) co_return;
  auto self = shared_from_this();
  filter = std::move(key);
  // Rows and cursor belong to the tab being left. With hasMore false, loadMore refuses until the
  // new tab's first page has set both again.
  tabItems.clear();
  ++tabGeneration;
  hasMore = false;
  nextBeforeId.reset();
  changed.emit();
  Task<void> running = run(query());
  co_await running;
}

Task<void> SearchState::loadMore() {
  if (busy || !hasMore || filter.empty() || filter == "downloads" || !nextBeforeId) co_return;
  if (query() != shownQuery) co_return;  // the field moved on: its own search comes
  auto self = std::static_pointer_cast<SearchState>(shared_from_this());
  const std::string key = filter, q = shownQuery;
  const uint64_t serial = ++serial_;
  busy = true;
  changed.emit();
  struct Ends {
    SearchState* s;
    uint64_t serial;
    ~Ends() { s->ended(serial); }
  } ends{this, serial};
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) throw ApiException(0, "聊天还没连上");
  try {
    Task<chat::GlobalSearchPage> call = api->searchTab(key, q, nextBeforeId);
    chat::GlobalSearchPage page = co_await call;
    // This page continues the list shown for q; added to another query's list it would mix two
    // results.
    if (!current(key, q) || shownQuery != q) co_return;
    for (chat::SearchItem& item : page.items) tabItems.push_back(std::move(item));
    hasMore = page.hasMore;
    nextBeforeId = page.nextBeforeId;
  } catch (const ApiException&) {
    // the next scroll past the threshold asks again
  }
}

std::vector<chat::ChatPtr> SearchState::localMatches() const {
  const std::string q = query();
  if (!filter.empty() || q.empty()) return {};
  if (matches_ && matches_->first == q) return matches_->second;
  // Chats from the first call stay ahead of those from the second, so when eight of the first
  // match, the cap leaves no room for the second.
  if (!pool_) {
    const chat::ChatStore& store = chat::ChatStore::instance();
    pool_.emplace(store.sortedChats(false));
    for (chat::ChatPtr& c : store.sortedChats(true)) pool_->push_back(std::move(c));
  }
  std::vector<chat::ChatPtr> out;
  for (const chat::ChatPtr& c : *pool_) {
    if (out.size() == kLocalCap) break;
    if (c->title.find(q) != std::string::npos) out.push_back(c);
  }
  matches_.emplace(q, out);
  return out;
}

std::vector<chat::Json> SearchState::serverChats() const {
  // Only the chats listed locally are left out: a ninth local match, cut by the cap, still shows
  // if the server returned it.
  std::set<int64_t> local;
  for (const chat::ChatPtr& c : localMatches()) local.insert(c->id);
  std::vector<chat::Json> out;
  for (const chat::Json& hit : chatHits)
    if (!local.contains(lenient::_int(lenient::at(hit, "id")))) out.push_back(hit);
  return out;
}

std::vector<chat::DownloadItem> SearchState::downloads() const {
  // Both sides are lowered, so "pdf" finds "Report.PDF".
  const std::string q = text::lower(query());
  std::vector<chat::DownloadItem> out;
  for (chat::DownloadItem& d : chat::Downloads::instance().items())
    if (q.empty() || text::lower(d.name).find(q) != std::string::npos) out.push_back(std::move(d));
  return out;
}

// A tab waits until it is not busy, so the text does not flash before its first page. "全部" waits
// for a non-empty shownQuery, which means a search has been answered.
bool SearchState::showsEmpty() const {
  if (filter == "downloads") return downloads().empty();
  if (!filter.empty()) return tabItems.empty() && !busy && (!query().empty() || listsWithoutQuery(filter));
  return !shownQuery.empty() && localMatches().empty() && serverChats().empty() && userHits.empty() &&
         messageHits.empty();
}

std::string SearchState::emptyText() const {
  const std::string q = query();
  if (filter == "downloads") return q.empty() ? "还没有下载过什么" : "下载记录里没有「" + q + "」";
  if (!q.empty()) return "没有找到「" + q + "」";
  if (filter == "media") return "这里还没有图片和视频";
  if (filter == "links") return "这里还没有链接";
  if (filter == "files") return "这里还没有文件";
  if (filter == "music") return "这里还没有音乐";
  if (filter == "voice") return "这里还没有语音";
  // Reached under "全部", for one, when the field is cleared after a search without hits, until the
  // debounced run clears shownQuery.
  return "搜点什么";
}

}  // namespace search_page
