/*
 * Pages through one chat's messages of one search kind and turns a message into the strings its
 * row shows. The constructor hands the pager a fetch that searches before the last message held;
 * load() picks between the first page and the next, and shows() reduces error, items and loading
 * to one thing to display. The fetch reads the store's api at each call, so a missing connection
 * becomes an ordinary page failure.
 */
#include "app/chat/pages/media/shared_media_state.h"

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "runtime/text.h"

namespace shared_media_page {

namespace {
using Page = Paged<chat::MessagePtr>::Page;

// The parameters are taken by value so the coroutine frame owns them across the await.
Task<Page> searchPage(std::shared_ptr<chat::ChatApi> api, int64_t chatId, std::string kind,
                      std::optional<int64_t> before) {
  if (!api) throw ApiException(0, "聊天未连接");
  Task<chat::SearchPage> asking = api->searchIn(chatId, "", kind, before);
  chat::SearchPage page = co_await asking;
  co_return Page{std::move(page.items), page.hasMore};
}
}  // namespace

std::vector<std::string> linkAddresses(const chat::ChatMessage& m) {
  std::vector<std::string> out;
  // Entity offsets count UTF-16 units, not bytes. In a text of 10 units, offset 4 with length 6
  // ends at 10 and is kept; length 7 ends at 11 and is skipped.
  const size_t units = text::utf16Length(m.text);
  for (const chat::MsgEntity& e : m.entities) {
    if (e.type == "text_link" && e.url && !e.url->empty()) {
      out.push_back(*e.url);
    } else if (e.type == "url" && e.offset >= 0 && e.length > 0 && size_t(e.offset + e.length) <= units) {
      out.push_back(text::substringUtf16(m.text, size_t(e.offset), size_t(e.offset + e.length)));
    }
  }
  return out;
}

std::string openableAddress(const std::string& address) {
  return address.starts_with("http") ? address : "https://" + address;
}

std::string rowSubtitle(const chat::ChatMessage& m) {
  return chat::ChatStore::instance().nameOf(m.sender) + " · " + format::listTime(m.createdAt);
}

std::string fileTitle(const chat::ChatMessage& m) {
  if (m.media.empty() || m.media.front().name.empty()) return "文件";
  return m.media.front().name;
}

std::shared_ptr<MediaTabState> MediaTabState::create(int64_t chatId, std::string kind) {
  return std::shared_ptr<MediaTabState>(new MediaTabState(chatId, std::move(kind)));
}

MediaTabState::MediaTabState(int64_t chatId, std::string kind) : chatId_(chatId), kind_(std::move(kind)) {
  list_.fetch = [chatId, k = kind_](const Paged<chat::MessagePtr>::At& at) {
    std::optional<int64_t> before;
    // With nothing loaded yet, before stays unset and the search has no upper bound.
    if (at.last && *at.last) before = (*at.last)->seq;
    return searchPage(chat::ChatStore::instance().api, chatId, k, before);
  };
}

MediaTabState::Shows MediaTabState::shows() const {
  // An error wins only while there are no items, so loaded rows stay up.
  if (error() && items().empty()) return Shows::error;
  if (!items().empty()) return Shows::items;
  if (loading()) return Shows::spinner;
  return Shows::empty;
}

Task<void> MediaTabState::load() {
  // Holds the state alive until the awaited page is in, even if its tab lets go of it meanwhile.
  auto self = shared_from_this();
  if (loading() || !mounted()) co_return;
  if (!list_.loaded()) {
    Task<bool> first = list_.reset(*this, newGeneration());
    co_await first;
  } else {
    Task<bool> next = list_.next(*this);
    co_await next;
  }
}

}  // namespace shared_media_page
