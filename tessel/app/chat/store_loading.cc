// Message windows, read marks and media signing.
#include <glib.h>

#include <algorithm>

#include "app/chat/store.h"
#include "runtime/cancel_scope.h"
#include "shared/client/api_errors.h"

namespace chat {
namespace {

constexpr int64_t kPage = 50;
constexpr int64_t kAroundPage = 60;
constexpr auto kReadDelay = std::chrono::milliseconds(600);
constexpr auto kSignBatch = std::chrono::milliseconds(80);

ApiException notRunning() { return ApiException(0, api_errors::kOther); }

// A thumb that is absent or null is accepted and gives a pair without one; a thumb of another type
// rejects the entry.
std::optional<SignedPair> pairOf(const Json& entry) {
  const Json& thumb = lenient::at(entry, "thumb");
  if (!thumb.is_null() && !thumb.is_string()) return std::nullopt;
  return SignedPair{thumb.is_string() ? std::optional(thumb.get<std::string>()) : std::nullopt,
                    lenient::_str(lenient::at(entry, "url"))};
}

}  // namespace

ChatTimeline& ChatStore::timeline(int64_t chatId) { return *timelinePtr(chatId); }

// Creates an empty timeline on first use, so it never returns null. Coroutines hold the shared
// pointer rather than a reference, because the map entry may be erased while they wait.
std::shared_ptr<ChatTimeline> ChatStore::timelinePtr(int64_t chatId) {
  auto& slot = timelines[chatId];
  if (!slot) slot = std::make_shared<ChatTimeline>();
  return slot;
}

void ChatStore::putMessage(int64_t chatId, MessagePtr m) {
  ChatTimeline& tl = timeline(chatId);
  // Must be asked before the upsert, after which the seq would be found in either case.
  uint32_t bits = tl.indexOfSeq(m->seq) ? change::edited : change::added;
  if (ChatPtr c = chat(chatId); c && c->lastMessage && c->lastMessage->seq == m->seq) {
    c->lastMessage = m;
    bits |= change::preview;
  }
  tl.upsert(std::move(m));
  note(chatId, bits);
  notify();
}

void ChatStore::clearedHistory(int64_t chatId) {
  ChatPtr c = chat(chatId);
  if (!c) return;
  timeline(chatId).clearUpTo(c->lastSeq);
  c->lastMessage = nullptr;
  note(chatId, change::deleted | change::preview, change::order);
  notify();
}

// Replaces the window with the newest page, then puts back what the reply cannot know: messages
// that arrived during the wait and local ones not yet sent. If the generation changed meanwhile,
// the reply is dropped.
Task<void> ChatStore::loadLatest(int64_t chatId) {
  if (!api) throw notRunning();
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  std::shared_ptr<ChatTimeline> tl = timelinePtr(chatId);
  MessagePage page = co_await a->messages(chatId, kPage);
  if (!_current(gen)) co_return;
  // Fetched again because the timeline in the map may have been replaced during the wait.
  tl = timelinePtr(chatId);
  int64_t replyNewest = 0;
  for (const auto& m : page.messages) replyNewest = std::max(replyNewest, m->seq);
  std::vector<MessagePtr> later, locals;
  for (const auto& m : tl->items) {
    if (m->localStatus != LocalStatus::sent) locals.push_back(m);
    // Messages the socket brought after the reply was made are newer than all of it.
    else if (!tl->detached && tl->loaded && m->seq > replyNewest) later.push_back(m);
  }
  tl->items = std::move(page.messages);
  for (auto& m : later) tl->upsert(m);
  for (auto& local : locals) {
    // A local message whose randomId appears in the window has reached the server; keeping it too
    // would show it twice.
    const bool accepted = local->randomId && std::any_of(tl->items.begin(), tl->items.end(), [&](const MessagePtr& m) {
                            return m->randomId == local->randomId;
                          });
    if (!accepted) tl->items.push_back(local);
  }
  tl->hasOlder = page.hasOlder;
  tl->detached = false;
  tl->loaded = true;
  _rememberMedia(tl->items);
  note(chatId, change::window);
  notify();
}

Task<void> ChatStore::loadOlder(int64_t chatId) {
  std::shared_ptr<ChatTimeline> tl = timelinePtr(chatId);
  if (tl->loadingOlder || !tl->hasOlder) co_return;
  // Pages are requested by server position, so items without a positive seq are passed over. If
  // there are none with one, there is nothing to page back from.
  auto first = std::find_if(tl->items.begin(), tl->items.end(), [](const MessagePtr& m) { return m->seq > 0; });
  if (first == tl->items.end()) co_return;
  const int64_t before = (*first)->seq;
  const uint64_t gen = generation_;
  tl->loadingOlder = true;
  note(chatId, change::window);
  notify();
  std::exception_ptr failure;
  try {
    if (!api) throw notRunning();
    std::shared_ptr<ChatApi> a = api;
    MessagePage page = co_await a->messages(chatId, kPage, before);
    if (_current(gen)) {
      for (const auto& m : page.messages) tl->upsert(m);
      tl->hasOlder = page.hasOlder;
      _rememberMedia(page.messages);
    }
  } catch (...) {
    // The error is held until the loading flag is cleared and listeners are told. Left set, the
    // flag would make each later call return at once.
    failure = std::current_exception();
  }
  tl->loadingOlder = false;
  if (_current(gen)) {
    note(chatId, change::window | change::added);
    notify();
  }
  if (failure) std::rethrow_exception(failure);
}

// Jumps to a message outside the window by replacing the window, not extending it, since the two
// ranges may not touch. Unsent local messages are carried over. If newer messages exist beyond the
// page, the timeline becomes detached and live messages are kept out until loadLatest.
Task<void> ChatStore::loadAround(int64_t chatId, int64_t seq) {
  if (timelinePtr(chatId)->bySeq(seq)) co_return;
  if (!api) throw notRunning();
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  MessagePage page = co_await a->messages(chatId, kAroundPage, std::nullopt, seq);
  if (!_current(gen)) co_return;
  std::shared_ptr<ChatTimeline> tl = timelinePtr(chatId);
  std::vector<MessagePtr> items = std::move(page.messages);
  for (const auto& m : tl->items)
    if (m->localStatus != LocalStatus::sent) items.push_back(m);
  tl->items = std::move(items);
  tl->hasOlder = page.hasOlder;
  tl->detached = page.hasNewer;
  tl->loaded = true;
  _rememberMedia(tl->items);
  note(chatId, change::window);
  notify();
}

Task<void> ChatStore::refreshChat(int64_t chatId) {
  if (!api) co_return;
  co_await _quietly(api, api->chat(chatId), [this, chatId](ChatPtr& fresh) {
    // Read before the insertion below, so that the members bit is reported only for a chat that
    // was not in the list.
    const bool known = chats.contains(chatId);
    if (ChatPtr* held = chats.find(chatId)) (*held)->absorb(*fresh);
    else chats.put(chatId, fresh);
    note(chatId, change::refreshed, change::order | change::archive | (known ? 0u : uint32_t(change::members)));
    notify();
  });
}

void ChatStore::setOpenChat(std::optional<int64_t> chatId) {
  if (chatId == openChatId) return;
  if (openChatId) note(*openChatId, change::draft);
  if (chatId) note(*chatId, change::draft);
  openChatId = chatId;
  notify();
}

void ChatStore::markRead(int64_t chatId) {
  ChatPtr* held = chats.find(chatId);
  if (!held) return;
  ChatInfo& c = **held;
  int64_t position = c.lastSeq;
  // A detached window ends before the chat's newest message: the chat is read to last_seq.
  if (auto it = timelines.find(chatId); it != timelines.end() && !it->second->detached) {
    if (MessagePtr newest = it->second->newestServer()) position = newest->seq;
  }
  // All three must hold before nothing is done: a chat marked unread by hand has its position up
  // to date but still needs the mark cleared.
  if (c.my.lastReadSeq >= position && !c.my.markedUnread && c.unread == 0) return;
  c.unread = 0;
  c.unreadMentions = 0;
  c.my.markedUnread = false;
  c.my.lastReadSeq = std::max(c.my.lastReadSeq, position);
  note(chatId, change::read | change::badge);
  notify();
  const uint64_t gen = generation_;
  readTimers[chatId] = timer::after(kReadDelay, [this, chatId, position, gen] {
    readTimers.erase(chatId);
    if (!_current(gen)) return;
    // The values are passed as parameters, not captured: a coroutine keeps its parameters, while
    // captures would go with the lambda object as soon as this callback returns. A failed report
    // is ignored and the local read state stays.
    auto report = [](std::shared_ptr<ChatApi> a, int64_t id, int64_t seq) -> Task<void> {
      try {
        co_await a->read(id, seq);
      } catch (...) {
      }
    };
    detach(report(api, chatId, position));
  });
}

// ---------------------------------------------------------------- media signing

void ChatStore::_rememberMedia(const std::vector<MessagePtr>& messages) {
  for (const auto& m : messages)
    for (const auto& media : m->media)
      if (media.isSigned()) signedUrls[media.id] = SignedPair{media.thumb, media.url};
}

// Answers at once from the media itself or from signedUrls; otherwise it queues the id and returns
// nothing. Ids asked for within 80 ms share one request, and the notify() after it lets callers
// ask again.
std::optional<SignedPair> ChatStore::signedMedia(const MediaInfo& media) {
  if (media.isSigned()) return SignedPair{media.thumb, media.url};
  if (auto it = signedUrls.find(media.id); it != signedUrls.end()) return it->second;
  // An id the server left unsigned waits out its backoff instead of a request per redraw.
  if (auto b = signBackoff_.find(media.id); b != signBackoff_.end() && kv_clock::now() < b->second.retryAt) {
    return std::nullopt;
  }
  if (!signQueue.contains(media.id)) {
    signQueue.put(media.id, true);
    if (!signTimer.active()) signTimer = timer::after(kSignBatch, [this] { detach(_flushSigning()); });
  }
  return std::nullopt;
}

void ChatStore::_signFailed(int64_t mediaId) {
  SignBackoff& b = signBackoff_[mediaId];
  b.failures += 1;
  // Waits 2, 4, 8, 16 and 32 seconds after the first five failures, then 60, as 64 is cut down.
  // Limiting the exponent to 6 keeps the shift in range however many failures there are.
  const int64_t seconds = std::min<int64_t>(int64_t{1} << std::min(b.failures, 6), 60);
  b.retryAt = kv_clock::now() + std::chrono::seconds(seconds);
}

Task<void> ChatStore::_flushSigning() {
  signTimer.cancel();
  std::vector<int64_t> ids;
  for (const auto& [id, queued] : signQueue) ids.push_back(id);
  if (ids.empty() || !api) co_return;
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  try {
    SignedEntries entries = co_await a->signMedia(ids);
    if (!_current(gen)) co_return;
    for (const auto& [key, entry] : entries) {
      const int64_t id = lenient::_int(Json(key), -1);
      auto pair = pairOf(entry);
      if (id < 0 || !std::all_of(key.begin(), key.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) || key.empty() || !pair) break;
      signedUrls[id] = *pair;
      signBackoff_.erase(id);
    }
  } catch (...) {
    if (!_current(gen)) co_return;
  }
  // Runs after a failed request too: each id leaves the queue, and those still without a signed
  // pair get a longer wait.
  for (int64_t id : ids) {
    signQueue.erase(id);
    if (!signedUrls.contains(id)) _signFailed(id);
  }
  notify();
}

// Asks for a single id without the queue or its backoff, for a caller that can wait for the
// answer. Media is taken by value so that it outlives the wait; a failed request gives an empty
// result, not an exception.
Task<std::optional<SignedPair>> ChatStore::signMediaNow(MediaInfo media) {
  if (media.isSigned()) co_return SignedPair{media.thumb, media.url};
  if (auto it = signedUrls.find(media.id); it != signedUrls.end()) co_return it->second;
  if (!api) co_return std::nullopt;
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  try {
    std::vector<int64_t> ids{media.id};
    SignedEntries entries = co_await a->signMedia(std::move(ids));
    if (!_current(gen)) co_return std::nullopt;
    const std::string key = std::to_string(media.id);
    for (const auto& [k, entry] : entries) {
      if (k != key) continue;
      auto pair = pairOf(entry);
      if (pair) signedUrls[media.id] = *pair;
      co_return pair;
    }
  } catch (...) {
  }
  co_return std::nullopt;
}

}  // namespace chat
