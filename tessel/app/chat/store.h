// The chat state of the signed-in user: chats with their counters and newest messages,
// message windows, users, folders, the positions of the two ordered event streams, the
// socket's state, typing, signed media addresses and the streams through which chat
// tells the rest of the app what happened. Every change is noted against the chat it
// touched or the list, then told once: a chat's listeners hear only their chat, the list's
// listeners the order, folders, archive and the rows that moved.
//
// A run lasts from start() to stop(). Each run has a generation: every coroutine takes
// it before its first wait and drops its reply when the generation moved meanwhile, so
// a reply of a stopped run, or of another user's, never lands in the store.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/chat/api.h"
#include "app/chat/insertion_map.h"
#include "app/chat/models.h"
#include "app/chat/timeline.h"
#include "runtime/notifier.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/user_events.h"

class ApiClient;
class CancelScope;

namespace chat {

class ChatRealtime;
class Outbox;
struct EventFrame;

enum class ConnState { offline, connecting, online };

using UserEvent = user_events::UserEvent;

struct SignedPair {
  std::optional<std::string> thumb;
  std::string url;
  bool operator==(const SignedPair&) const = default;
};

struct Typing {
  std::string action;
  WallTime until;
};

// What one notification changed. A listener of one chat hears `ChatChange` bits, a
// listener of the list `ListChange`; a change the store cannot name sets every bit.
namespace change {
enum Chat : uint32_t {
  added = 1u << 0,     // messages came into the chat's window
  edited = 1u << 1,    // messages replaced in place (edit, reaction, poll, views, pin, send state)
  deleted = 1u << 2,   // messages left the window (deleted, hidden, cleared)
  read = 1u << 3,      // read marks, mine or the peer's
  window = 1u << 4,    // the window as a whole: reloaded, moved, loading older
  title = 1u << 5,     // what the chat is: title, photo, peer, settings, bots
  badge = 1u << 6,     // unread count, mentions, marked unread, mute
  draft = 1u << 7,
  typing = 1u << 8,
  preview = 1u << 9,   // the newest message its row shows
  removed = 1u << 10,  // the chat left the store
  anyChat = (1u << 11) - 1,
  messages = added | edited | deleted | window,
  // What the chat's row in the list shows.
  row = read | title | badge | draft | typing | preview | removed,
  // A chat taken again from the server.
  refreshed = read | title | badge | draft | preview,
};
enum List : uint32_t {
  order = 1u << 0,    // the chats' order (pins, newest messages)
  folders = 1u << 1,
  archive = 1u << 2,
  members = 1u << 3,  // chats came into the store or left it
  status = 1u << 4,   // connection, loaded, failure
  users = 1u << 5,    // contacts and their names
  anyList = (1u << 6) - 1,
};
}  // namespace change

struct ListChange {
  uint32_t list = 0;          // change::List bits
  std::vector<int64_t> rows;  // chats whose row changed, each once
  bool allRows = false;       // every row may have changed
};

class ChatStore {
 public:
  ChatStore();
  ~ChatStore();
  ChatStore(const ChatStore&) = delete;
  ChatStore& operator=(const ChatStore&) = delete;

  static ChatStore& instance();

  // ---- state, start and stop
  ApiClient* client = nullptr;
  std::shared_ptr<ChatApi> api;  // chat runs exactly while this is set
  int64_t myId = 0;
  std::optional<std::string> myUsername;
  InsertionMap<int64_t, ChatPtr> chats;
  std::unordered_map<int64_t, std::shared_ptr<ChatTimeline>> timelines;
  std::unordered_map<int64_t, UserPtr> users;
  std::vector<ChatFolder> folders;
  int64_t userPts = 0;
  bool loaded = false;
  std::exception_ptr error;
  ConnState connState = ConnState::offline;
  std::optional<int64_t> openChatId;
  std::unordered_map<int64_t, InsertionMap<int64_t, Typing>> typing;
  std::unordered_map<int64_t, SignedPair> signedUrls;
  InsertionMap<int64_t, bool> signQueue;
  timer::Handle signTimer;
  InsertionMap<std::string, bool> sentRandomIds;
  Broadcast<std::string> toasts;
  Broadcast<Json> sanctions;
  std::unordered_map<int64_t, timer::Handle> readTimers;
  std::unordered_map<int64_t, std::vector<BotInfo>> bots;
  bool syncing = false;
  bool syncAgain = false;
  Notifier<int64_t> pinsVersion{0};
  Broadcast<UserEvent>& userEvents = user_events::stream();  // the run's one stream
  timer::Handle cacheTimer;
  // Every notification, whatever it changed (for what must hear any change).
  sigc::signal<void()> changed;

  ChatRealtime& realtime();
  Outbox& outbox();

  // The run started (after the cache is read and the realtime channel opened) and is
  // stopping: the calls and stickers areas connect here from their installs.
  sigc::signal<void()> started;
  sigc::signal<void()> stopping;

  Task<void> start(ApiClient& client);
  void stop();
  static void installSessionHook();
  Task<void> refresh();
  void onConnState(ConnState state);
  Task<void> onReady();
  // Tells a change the store cannot name: every listener hears every bit.
  void notifyListeners();
  // The folder list replaced (a saved edit), and told.
  void setFolders(std::vector<ChatFolder> list);
  // Notes what changed; notify() then tells it once to those it concerns.
  void note(int64_t chatId, uint32_t chatBits, uint32_t listBits = 0);
  void noteList(uint32_t listBits);
  void notify();
  // The chat's listeners hear `change::Chat` bits of that chat only.
  sigc::connection listenChat(int64_t chatId, std::function<void(uint32_t)> fn);
  // The list's listeners hear the list's changes and the rows they touched; `mask`
  // picks the list bits wanted (a change of rows only reaches those asking for rows).
  sigc::connection listenList(std::function<void(const ListChange&)> fn, uint32_t mask = change::anyList,
                              bool rows = true);
  // The current run; bumped by start and stop.
  uint64_t generation() const { return generation_; }
  // Ends with the run: its calls and waits stop when chat stops.
  CancelScope& runScope();

  // ---- events and gap sync
  void handleFrame(const Json& frame);
  // A frame's text: an event frame read straight into the store (true), or false when
  // the text needs the full parser and handleFrame.
  bool handleEventText(std::string_view text);
  Task<void> sync();
  bool isMine(const ChatMessage& message) const;

  // ---- timelines and read marks
  ChatTimeline& timeline(int64_t chatId);
  // A message this device got back from a call (edit, vote, reaction) put in the chat's
  // window and told.
  void putMessage(int64_t chatId, MessagePtr message);
  // The chat's history cleared on this device up to its newest message, and told.
  void clearedHistory(int64_t chatId);
  std::shared_ptr<ChatTimeline> timelinePtr(int64_t chatId);
  Task<void> loadLatest(int64_t chatId);
  Task<void> loadOlder(int64_t chatId);
  Task<void> loadAround(int64_t chatId, int64_t seq);
  Task<void> refreshChat(int64_t chatId);
  void markRead(int64_t chatId);
  // The chat on screen (its row shows no draft), or none; told to the rows it touched.
  void setOpenChat(std::optional<int64_t> chatId);

  // ---- media signing
  std::optional<SignedPair> signedMedia(const MediaInfo& media);
  Task<std::optional<SignedPair>> signMediaNow(MediaInfo media);

  // ---- queries and chat opening
  ChatPtr chat(int64_t chatId) const;
  void putChat(ChatPtr chat);
  // The chat and its timeline gone from the store (left, dissolved, deleted), and told.
  void dropChat(int64_t chatId);
  Task<ChatPtr> ensureChat(int64_t chatId);
  Task<ChatPtr> openSaved();
  Task<ChatPtr> openPrivate(int64_t userId);
  std::vector<ChatPtr> sortedChats(bool archived = false, const ChatFolder* folder = nullptr) const;
  std::string nameOf(const std::optional<Sender>& sender, const std::string& fallback = "") const;
  std::vector<std::pair<int64_t, std::string>> typingIn(int64_t chatId);
  std::optional<std::string> typingLabel(const ChatInfo& chat);
  void rememberSent(const std::string& randomId);
  Task<std::vector<BotInfo>> loadBots(int64_t chatId);
  std::vector<BotInfo> botsOf(int64_t chatId) const;

  // ---- the cache
  static std::string cacheKey(int64_t userId);
  // The save the 2 s timer runs, and the read at start (public for the bench).
  void _saveCache();
  void _loadCache();
  static Task<void> clearCacheFor(int64_t userId);
  // The two conversation-list caches only (what the settings page's row promises).
  static void clearListCachesFor(int64_t userId);

 private:
  struct BotLoad;
  void _updateBadge();
  Task<void> _adopt(int64_t chatId);
  Task<void> _loadMe();
  Task<void> _loadContacts();
  Task<void> _loadFolders();
  static void _onSessionCleared();
  bool _current(uint64_t gen) const { return gen == generation_ && api != nullptr; }
  // Awaits a call of this run and hands its result to `apply` while the run is still
  // current; failures are swallowed. The first argument holds the client for the call's length.
  template <class T, class F>
  Task<void> _quietly(std::shared_ptr<ChatApi> /*keep*/, Task<T> call, F apply) {
    const uint64_t gen = generation_;
    try {
      T result = co_await call;
      if (_current(gen)) apply(result);
    } catch (...) {
    }
  }

  // `decoded` carries the message of a frame read from its text.
  bool _applyChat(int64_t chatId, int64_t pts, const std::string& type, const Json& data, bool force = false,
                  const EventFrame* decoded = nullptr);
  void _applyChatType(ChatInfo& chat, const std::string& type, const Json& data, const EventFrame* decoded);
  void _applyUser(int64_t pts, const std::string& type, const Json& data);
  bool _mentionsMe(const ChatMessage& message, const ChatTimeline* timeline) const;
  void _onService(ChatInfo& chat, const ChatMessage& message);
  void _removeChat(int64_t chatId, bool withTimeline = true);
  void _setPeer(int64_t userId, const UserPtr& user);
  Task<void> _syncPass(uint64_t gen);
  Task<void> _fetchUser(int64_t userId);

  void _rememberMedia(const std::vector<MessagePtr>& messages);
  Task<void> _flushSigning();
  void _signFailed(int64_t mediaId);
  Task<void> _runBotLoad(int64_t chatId, std::shared_ptr<BotLoad> load);

  void _scheduleCacheSave();
  void _cacheTimerFired();

  // Changes noted and not yet told.
  struct Pending {
    std::vector<std::pair<int64_t, uint32_t>> chats;  // in the order noted; mostly one
    uint32_t list = 0;
    bool everything = false;
    bool allRows = false;
  };
  void _noteAllRows(uint32_t chatBits);
  void _dispatch(const Pending& p);
  Pending pending_;
  Pending spare_;  // the last one told, kept for its room
  std::unordered_map<int64_t, sigc::signal<void(uint32_t)>> chatListeners_;
  struct ListListener {
    uint32_t mask = 0;
    bool rows = true;
    sigc::signal<void(const ListChange&)> signal;
  };
  std::vector<std::shared_ptr<ListListener>> listListeners_;

  // The tab's unread count is kept between notifications: one that follows a single
  // chat's event moves it by that chat alone; any other counts every chat again.
  struct BadgeMark {
    int64_t chatId = 0;
    const ChatInfo* chat = nullptr;
    bool counted = false;
    uint64_t afterCount = 0;  // the count this mark was taken against
    WallTime at{};
  };
  BadgeMark _badgeMark(const ChatInfo& chat) const;
  int64_t badgeCount_ = 0;
  uint64_t badgeCounts_ = 0;
  WallTime badgeAt_{};
  std::optional<WallTime> badgeUnmute_;  // the first mute to end after the count
  BadgeMark badgeChange_;                // the chat the coming notification is about

  uint64_t generation_ = 0;
  WallTime lastChangeAt_{};
  std::unique_ptr<CancelScope> runScope_;
  std::unique_ptr<ChatRealtime> realtime_;
  std::unique_ptr<Outbox> outbox_;
  std::vector<timer::Handle> typingTimers_;
  std::unordered_map<int64_t, std::shared_ptr<BotLoad>> botLoads_;
  // Ids the server left unsigned: not asked for again before `retryAt`.
  struct SignBackoff {
    WallTime retryAt;
    int failures = 0;
  };
  std::unordered_map<int64_t, SignBackoff> signBackoff_;
  inline static std::function<void()> previousHook_;
  inline static bool hookInstalled_ = false;
};

// The reduced form of a message kept in the chat cache.
Json messageToCache(const ChatMessage& message);

}  // namespace chat
