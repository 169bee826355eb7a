#include "app/chat/store.h"

#include <glib.h>

#include <algorithm>

#include <unordered_set>
#include <utility>

#include "app/chat/chat_tab_badges.h"
#include "app/chat/downloads.h"
#include "app/chat/outbox.h"
#include "app/chat/realtime.h"
#include "runtime/cancel_scope.h"
#include "shared/client/api_client.h"
#include "shared/service/notify_prefs.h"

namespace chat {

ChatStore::ChatStore() = default;

ChatStore::~ChatStore() {
  // Realtime and outbox hold a reference back to this store; they go first.
  realtime_.reset();
  outbox_.reset();
}

ChatStore& ChatStore::instance() {
  static ChatStore* store = [] {
    auto* made = new ChatStore();  // lives for the whole run
    // The inbox settings live on the social profile, reached while a session runs.
    video::VideoNotifyPrefs::instance().sessionProfile = [made]() -> std::optional<video::VideoNotifyPrefs::ProfileCalls> {
      std::shared_ptr<ChatApi> api = made->api;
      if (!api) return std::nullopt;
      return video::VideoNotifyPrefs::ProfileCalls{[api] { return api->me(); },
                                                   [api](Json fields) { return api->patchMe(std::move(fields)); }};
    };
    return made;
  }();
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
  // A save still waiting is this run's: it is written now, never into the next run.
  if (cacheTimer.active()) {
    cacheTimer.cancel();
    _saveCache();
  }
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
  // Who was typing belongs to the run that heard it.
  typing.clear();
  typingTimers_.clear();
  // Signed addresses are the user's: another user's run starts without them.
  signedUrls.clear();
  signQueue.clear();
  signTimer.cancel();
  signBackoff_.clear();
  Downloads::instance().setUser(0);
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
    for (int64_t id : gone) {
      chats.erase(id);
      note(id, change::removed);
    }
    _noteAllRows(change::refreshed);
    noteList(change::order | change::members | change::archive);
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
  noteList(change::status);
  notify();
}

void ChatStore::onConnState(ConnState state) {
  connState = state;
  noteList(change::status);
  notify();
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
    note(chatId, change::refreshed, change::members | change::order | change::archive);
    notify();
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
    // Contact names show in the rows' previews and the conversations' bars.
    _noteAllRows(change::title | change::preview);
    noteList(change::users);
    notify();
  });
}

Task<void> ChatStore::_loadFolders() {
  if (!api) co_return;
  co_await _quietly(api, api->folders(), [this](std::vector<ChatFolder>& list) { setFolders(std::move(list)); });
}

void ChatStore::setFolders(std::vector<ChatFolder> list) {
  folders = std::move(list);
  noteList(change::folders);
  notify();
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

// ---------------------------------------------------------------- notifications

void ChatStore::note(int64_t chatId, uint32_t chatBits, uint32_t listBits) {
  pending_.list |= listBits;
  if (chatBits == 0) return;
  for (auto& [id, bits] : pending_.chats)
    if (id == chatId) {
      bits |= chatBits;
      return;
    }
  pending_.chats.emplace_back(chatId, chatBits);
}

void ChatStore::noteList(uint32_t listBits) { pending_.list |= listBits; }

void ChatStore::_noteAllRows(uint32_t chatBits) {
  pending_.allRows = true;
  for (const auto& [id, listeners] : chatListeners_) note(id, chatBits);
}

void ChatStore::notifyListeners() {
  pending_.everything = true;
  notify();
}

void ChatStore::notify() {
  // Events come one after another: the buffers go back and forth instead of being made anew.
  Pending p = std::exchange(pending_, std::move(spare_));
  pending_.chats.clear();
  pending_.list = 0;
  pending_.everything = pending_.allRows = false;
  _dispatch(p);
  spare_ = std::move(p);
}

sigc::connection ChatStore::listenChat(int64_t chatId, std::function<void(uint32_t)> fn) {
  return chatListeners_[chatId].connect(std::move(fn));
}

sigc::connection ChatStore::listenList(std::function<void(const ListChange&)> fn, uint32_t mask, bool rows) {
  std::erase_if(listListeners_, [](const auto& l) { return l->signal.empty(); });
  auto l = std::make_shared<ListListener>();
  l->mask = mask;
  l->rows = rows;
  listListeners_.push_back(l);
  return l->signal.connect(std::move(fn));
}

void ChatStore::_dispatch(const Pending& p) {
  // Listeners may note and notify again: what they change is told after this.
  const bool badgeMoved = p.everything || p.allRows || (p.list & (change::archive | change::members)) ||
                          std::any_of(p.chats.begin(), p.chats.end(), [](const auto& e) {
                            return (e.second & (change::badge | change::read | change::removed)) != 0;
                          });
  if (badgeMoved) _updateBadge();
  else badgeChange_ = {};
  if (p.everything) {
    std::vector<sigc::signal<void(uint32_t)>> all;
    for (auto it = chatListeners_.begin(); it != chatListeners_.end();) {
      if (it->second.empty()) it = chatListeners_.erase(it);
      else all.push_back((it++)->second);
    }
    for (auto& signal : all) signal.emit(change::anyChat);
  } else {
    for (const auto& [id, bits] : p.chats) {
      auto it = chatListeners_.find(id);
      if (it == chatListeners_.end()) continue;
      if (it->second.empty()) {
        chatListeners_.erase(it);
        continue;
      }
      auto signal = it->second;
      signal.emit(bits);
    }
  }
  if (!listListeners_.empty()) {
    ListChange list;
    list.list = p.everything ? uint32_t(change::anyList) : p.list;
    list.allRows = p.everything || p.allRows;
    if (!list.allRows)
      for (const auto& [id, bits] : p.chats)
        if (bits & change::row) list.rows.push_back(id);
    const bool anyRows = list.allRows || !list.rows.empty();
    if (list.list != 0 || anyRows) {
      const auto listeners = listListeners_;
      for (const auto& l : listeners)
        if ((list.list & l->mask) || (l->rows && anyRows)) l->signal.emit(list);
    }
  }
  changed.emit();
  _scheduleCacheSave();
}

}  // namespace chat
