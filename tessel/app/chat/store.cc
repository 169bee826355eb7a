#include "app/chat/store.h"

#include <glib.h>

#include <unordered_set>
#include <utility>

#include "app/chat/chat_tab_badges.h"
#include "app/chat/downloads.h"
#include "app/chat/outbox.h"
#include "app/chat/realtime.h"
#include "runtime/cancel_scope.h"
#include "shared/client/api_client.h"

namespace chat {

ChatStore::ChatStore() = default;

ChatStore::~ChatStore() {
  // Realtime and outbox hold a reference back to this store; they go first.
  realtime_.reset();
  outbox_.reset();
}

ChatStore& ChatStore::instance() {
  static ChatStore* store = new ChatStore();  // lives for the whole run
  return *store;
}

ChatRealtime& ChatStore::realtime() {
  if (!realtime_) realtime_ = std::make_unique<ChatRealtime>(*this);
  return *realtime_;
}

Outbox& ChatStore::outbox() {
  if (!outbox_) outbox_ = std::make_unique<Outbox>(*this);
  return *outbox_;
}

CancelScope& ChatStore::runScope() {
  if (!runScope_) runScope_ = std::make_unique<CancelScope>();
  return *runScope_;
}

// ---------------------------------------------------------------- start and stop

Task<void> ChatStore::start(ApiClient& newClient) {
  const int64_t id = newClient.userId().value_or(0);
  if (client == &newClient && api && id == myId) co_return;
  stop();
  ++generation_;
  const uint64_t gen = generation_;
  runScope_ = std::make_unique<CancelScope>();
  client = &newClient;
  api = std::make_shared<ChatApi>(newClient.within(*runScope_));
  myId = id;
  Downloads::instance().setUser(myId);
  _loadCache();
  if (!_current(gen)) co_return;
  detach(refresh());
  realtime().start();
  started.emit();
  detach(outbox().restore());
}

void ChatStore::stop() {
  ++generation_;
  // Only a run that was going is heard to stop (start stops first, running or not).
  if (client != nullptr) stopping.emit();
  realtime().stop();
  outbox().stop();
  if (runScope_) runScope_->cancel();
  bots.clear();
  chats.clear();
  timelines.clear();
  users.clear();
  folders = {};
  userPts = 0;
  loaded = false;
  api.reset();
  client = nullptr;
  myId = 0;
  // Signed addresses are the user's: another user's run starts without them.
  signedUrls.clear();
  signQueue.clear();
  signTimer.cancel();
  signBackoff_.clear();
  Downloads::instance().setUser(0);
  _updateBadge();
  notifyListeners();
}

void ChatStore::installSessionHook() {
  using Fn = void (*)();
  const Fn* current = ApiClient::onSessionCleared.target<Fn>();
  if (current && *current == &ChatStore::_onSessionCleared) return;
  previousHook_ = ApiClient::onSessionCleared;
  ApiClient::onSessionCleared = &ChatStore::_onSessionCleared;
}

void ChatStore::_onSessionCleared() {
  if (previousHook_) previousHook_();
  ChatStore& s = instance();
  const int64_t id = s.myId;
  s.cacheTimer.cancel();
  s.stop();
  if (id > 0) detach(clearCacheFor(id));
}

// ---------------------------------------------------------------- dialog list

Task<void> ChatStore::refresh() {
  if (!api) co_return;
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  try {
    DialogList list = co_await a->dialogs();
    if (!_current(gen)) co_return;
    std::unordered_set<int64_t> seen;
    for (auto& fresh : list.items) {
      seen.insert(fresh->id);
      if (ChatPtr* held = chats.find(fresh->id)) {
        ChatInfo& h = **held;
        h.absorb(*fresh);
        h.unread = fresh->unread;
        h.unreadMentions = fresh->unreadMentions;
        h.lastMessage = fresh->lastMessage;
      } else {
        chats.put(fresh->id, fresh);
      }
      if (fresh->peer) users[fresh->peer->id] = fresh->peer;
    }
    std::vector<int64_t> gone;
    for (const auto& [id, c] : chats)
      if (!seen.contains(id) && c->can("in_chat")) gone.push_back(id);
    for (int64_t id : gone) chats.erase(id);
    if (list.userPts > userPts) userPts = list.userPts;
    const bool wasLoaded = loaded;
    loaded = true;
    error = nullptr;
    if (!wasLoaded && connState == ConnState::online) detach(sync());
    detach(_loadFolders());
    detach(_loadMe());
    detach(_loadContacts());
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    if (!_current(gen)) co_return;
    error = std::current_exception();
  }
  notifyListeners();
}

void ChatStore::onConnState(ConnState state) {
  connState = state;
  notifyListeners();
}

Task<void> ChatStore::onReady() {
  if (loaded) co_await sync();
  else co_await refresh();
}

Task<void> ChatStore::_adopt(int64_t chatId) {
  if (!api) co_return;
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  try {
    ChatPtr fetched = co_await a->chat(chatId);
    if (!_current(gen)) co_return;
    chats.put(chatId, fetched);
    if (fetched->peer) users[fetched->peer->id] = fetched->peer;
    DialogList list = co_await a->dialogs();
    if (!_current(gen)) co_return;
    for (const auto& entry : list.items) {
      if (entry->id != chatId) continue;
      fetched->unread = entry->unread;
      fetched->unreadMentions = entry->unreadMentions;
      fetched->lastMessage = entry->lastMessage;
    }
    notifyListeners();
  } catch (...) {
    // An adoption that fails leaves the chat to the next dialog list.
  }
}

Task<void> ChatStore::_loadMe() {
  if (!api) co_return;
  co_await _quietly(api, api->me(), [this](const Json& me) {
    const Json& name = lenient::at(me, "username");
    myUsername = name.is_string() ? std::optional(name.get<std::string>()) : std::nullopt;
  });
}

Task<void> ChatStore::_loadContacts() {
  if (!api) co_return;
  co_await _quietly(api, api->contacts(), [this](std::vector<ChatUser>& list) {
    for (auto& u : list) users[u.id] = std::make_shared<ChatUser>(std::move(u));
    notifyListeners();
  });
}

Task<void> ChatStore::_loadFolders() {
  if (!api) co_return;
  co_await _quietly(api, api->folders(), [this](std::vector<ChatFolder>& list) {
    folders = std::move(list);
    notifyListeners();
  });
}

namespace {
bool countsForBadge(const ChatInfo& c, WallTime now) {
  return !c.my.mutedAt(now) && !c.my.archived && (c.unread > 0 || c.my.markedUnread);
}
}  // namespace

ChatStore::BadgeMark ChatStore::_badgeMark(const ChatInfo& chat) const {
  const WallTime now = kv_clock::now();
  return {chat.id, &chat, countsForBadge(chat, now), badgeCounts_, now};
}

void ChatStore::_updateBadge() {
  const BadgeMark change = std::exchange(badgeChange_, {});
  const WallTime now = kv_clock::now();  // one clock read per count, not one per chat
  // The mark holds when no count came between it and now, the clock did not go back and
  // no chat's mute ended meanwhile: then every other chat counts as it did.
  const bool markHolds = change.chat && badgeCounts_ > 0 && change.afterCount == badgeCounts_ && change.at >= badgeAt_ &&
                         now >= change.at && (!badgeUnmute_ || now < *badgeUnmute_);
  auto noteMute = [&](const ChatInfo& c) {
    if (c.my.mutedAt(now) && (!badgeUnmute_ || *c.my.mutedUntil < *badgeUnmute_)) badgeUnmute_ = c.my.mutedUntil;
  };
  const ChatPtr* held = markHolds ? chats.find(change.chatId) : nullptr;
  if (held && held->get() == change.chat) {
    badgeCount_ += static_cast<int64_t>(countsForBadge(**held, now)) - static_cast<int64_t>(change.counted);
    noteMute(**held);
  } else {
    badgeCount_ = 0;
    badgeUnmute_.reset();
    for (const auto& [id, c] : chats) {
      noteMute(*c);
      if (countsForBadge(*c, now)) ++badgeCount_;
    }
  }
  ++badgeCounts_;
  badgeAt_ = now;
  chat_tab::chatUnreadBadge().set(badgeCount_);
}

void ChatStore::notifyListeners() {
  _updateBadge();
  changed.emit();
  _scheduleCacheSave();
}

}  // namespace chat
