// The chat records: messages and their parts, chats with the user's own state, users
// and presence, folders, bots, stickers, order threads and notices. All are read by
// lenient fromJson readers (lenient.h); a strict key of the wrong type fails the parse
// with a FormatError. Messages are immutable and shared (MessagePtr); a change makes a
// copy. ChatInfo and MyState are held once per chat by the store and changed in place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared/models/chat_lenient.h"
#include "shared/models/tags_badges.h"

namespace chat {

using Json = lenient::Json;
using WallTime = lenient::WallTime;

enum class LocalStatus { sending, sent, failed };

struct Sender {
  int64_t id = 0;
  std::string name;
  std::string avatar;
  static Sender fromJson(const Json& v);
};

struct MsgEntity {
  std::string type = {};
  int64_t offset = 0;
  int64_t length = 0;
  std::optional<std::string> url = {};
  std::optional<int64_t> userId = {};
  std::optional<std::string> language = {};
  static MsgEntity fromJson(const Json& v);
  Json toJson() const;
};

struct MediaInfo {
  int64_t id = 0;
  std::string kind = {};
  int64_t w = 0, h = 0;
  int64_t size = 0;
  std::string mime = {};
  std::string name = {};
  int64_t durationMs = 0;
  std::vector<int64_t> waveform = {};
  std::string url = {};
  std::optional<std::string> thumb = {};
  static MediaInfo fromJson(const Json& v);
  // The address carries the server's signature already.
  bool isSigned() const { return urlIsSigned(url); }
  static bool urlIsSigned(const std::string& url);
};

struct PollOption {
  std::string text;
  std::optional<int64_t> votes;
};

struct PollInfo {
  int64_t id = 0;
  std::string question;
  std::vector<PollOption> options;
  int64_t totalVoters = 0;
  bool multiple = false;
  bool quiz = false;
  std::optional<int64_t> correct;
  std::string explanation;
  bool anonymous = true;
  bool closed = false;
  std::optional<WallTime> closeAt;
  std::vector<int64_t> myVotes;
  static PollInfo fromJson(const Json& v);
  bool voted() const { return !myVotes.empty(); }
  // The results of a realtime "poll" event applied.
  PollInfo mergeResults(const Json& update) const;
};

struct ReactionCount {
  std::string emoji;
  int64_t count = 0;
  bool me = false;
};

struct ReplyPreview {
  int64_t seq = 0;
  std::string senderName;
  std::string preview;
  std::string kind;
  bool deleted = false;
  static ReplyPreview fromJson(const Json& v);
};

// An optional part kept on the heap, used like std::optional: few messages carry it, and
// inline it would make every message larger (a store holds a great many of them).
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}
  Boxed(T v) : p_(std::make_unique<T>(std::move(v))) {}
  Boxed(const std::optional<T>& v) : p_(v ? std::make_unique<T>(*v) : nullptr) {}
  Boxed(std::optional<T>&& v) : p_(v ? std::make_unique<T>(std::move(*v)) : nullptr) {}
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) { return *this = Boxed(o); }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *p_; }
  T& operator*() { return *p_; }
  const T* operator->() const { return p_.get(); }
  T* operator->() { return p_.get(); }
  const T& value() const { return p_ ? *p_ : throw std::bad_optional_access(); }
  void reset() { p_.reset(); }
  operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }
  template <class U>
  T value_or(U&& fallback) const {
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }
  bool operator==(std::nullopt_t) const { return !p_; }
  bool operator==(const Boxed& o) const { return p_ && o.p_ ? *p_ == *o.p_ : p_ == o.p_; }
  template <class U>
    requires(!std::is_same_v<U, Boxed> && !std::is_same_v<U, std::nullopt_t> &&
             requires(const T& a, const U& b) { a == b; })
  bool operator==(const U& v) const {
    return p_ && *p_ == v;
  }

 private:
  std::unique_ptr<T> p_;
};

struct ChatMessage;
using MessagePtr = std::shared_ptr<const ChatMessage>;

// The parts most messages lack are boxed: a store holds a great many messages.
struct ChatMessage {
  int64_t chatId = 0;
  int64_t seq = 0;
  std::string kind = "text";
  std::optional<Sender> sender;
  Boxed<Json> senderChat;
  std::string text;
  std::vector<MsgEntity> entities;
  std::vector<MediaInfo> media;
  Boxed<ReplyPreview> replyTo;
  std::optional<int64_t> replyToSeq;
  Boxed<Json> forward;
  Boxed<std::string> groupedId;
  Boxed<PollInfo> poll;
  Boxed<Json> location, contact, dice, service, call, preview, sticker, card;
  Boxed<std::string> signature;
  std::vector<ReactionCount> reactions;
  std::optional<int64_t> views;
  std::optional<WallTime> editedAt;
  WallTime createdAt{};
  Boxed<Json> markup;
  std::optional<std::string> randomId;
  std::optional<double> progress;
  Boxed<std::string> localError;
  LocalStatus localStatus = LocalStatus::sent;
  bool asChat = false;
  bool silent = false;
  bool pinned = false;

  static ChatMessage fromJson(const Json& v);
  static MessagePtr parse(const Json& v) { return share(fromJson(v)); }
  // The message shared, its block from the messages' own pool.
  static MessagePtr share(ChatMessage&& m);
  bool isService() const { return kind == "service"; }

  // Every field left unset keeps its value: copyWith can set but never clear.
  struct Changes {
    std::optional<bool> pinned = std::nullopt;
    std::optional<PollInfo> poll = std::nullopt;
    std::optional<std::vector<ReactionCount>> reactions = std::nullopt;
    std::optional<int64_t> views = std::nullopt;
    std::optional<LocalStatus> localStatus = std::nullopt;
    std::optional<double> progress = std::nullopt;
    std::optional<std::string> localError = std::nullopt;
  };
  MessagePtr copyWith(Changes c) const;
};

struct LastSeen {
  bool online = false;
  std::optional<WallTime> at;
  std::optional<std::string> approx;
  static LastSeen fromJson(const Json& v);
  // The presence line ("在线", "5 分钟前在线", "今天 09:05 在线" ...), against now.
  std::string label() const;
};

struct ChatUser {
  int64_t id = 0;
  std::string name = {};
  std::optional<std::string> username = {};
  std::string avatar = {};
  std::string bio = {};
  TagsBadges tagsBadges = {};
  std::optional<std::string> publicId = {};
  LastSeen lastSeen = {};
  bool isContact = false;
  std::string contactAlias = {};
  bool blocked = false;
  bool isBot = false;
  bool isSelf = false;
  static ChatUser fromJson(const Json& v);
  const std::string& displayName() const { return contactAlias.empty() ? name : contactAlias; }
};
using UserPtr = std::shared_ptr<ChatUser>;

struct MyState {
  std::optional<std::string> role;
  Json rights = Json::object();
  std::optional<WallTime> mutedUntil;
  bool pinned = false;
  std::optional<int64_t> pinnedRank;
  bool archived = false;
  bool markedUnread = false;
  std::optional<Json> draft;
  int64_t lastReadSeq = 0;
  static MyState fromJson(const Json& v);
  // A per-chat state update: only the keys present change (role and rights never).
  void merge(const Json& update);
  bool muted() const;
  bool mutedAt(WallTime now) const { return mutedUntil && *mutedUntil > now; }
};

struct ChatInfo {
  int64_t id = 0;
  std::string type = "private";
  std::string title;
  std::string publicId;
  std::string about;
  std::string photo;
  std::optional<std::string> username;
  int64_t memberCount = 0;
  int64_t lastSeq = 0;
  int64_t pts = 0;
  Json settings = Json::object();
  MyState my;
  Json perms = Json::object();
  int64_t readFloor = 0;
  UserPtr peer;
  int64_t peerReadSeq = 0;
  MessagePtr lastMessage;
  int64_t unread = 0;
  int64_t unreadMentions = 0;
  std::optional<WallTime> createdAt;

  static ChatInfo fromJson(const Json& v);
  static std::shared_ptr<ChatInfo> parse(const Json& v) { return std::make_shared<ChatInfo>(fromJson(v)); }
  // A fresher copy of the same chat merged in (the counters are the store's).
  void absorb(const ChatInfo& fresh);
  bool can(const std::string& permission) const;
  bool isGroup() const { return type == "group"; }
  bool isChannel() const { return type == "channel"; }
  bool isSaved() const { return type == "saved"; }
  WallTime sortTime() const;
};
using ChatPtr = std::shared_ptr<ChatInfo>;

struct ChatFolder {
  std::optional<int64_t> id = {};
  std::string title = {};
  Json rules = Json::object();
  static ChatFolder fromJson(const Json& v);
  Json toJson() const;
  bool matches(const ChatInfo& chat) const;
};

struct BotCommand {
  std::string command, description;
  static BotCommand fromJson(const Json& v);
};

struct BotInfo {
  std::string name;
  std::optional<std::string> username;
  std::string avatar, about, description;
  std::vector<BotCommand> commands;
  bool official = false;
  std::optional<std::string> menuType;  // "commands" or "web_app"
  std::string menuText, menuAppId, menuAppName;
  static BotInfo fromJson(const Json& v);
};

struct StickerItem {
  int64_t id = 0;
  int64_t setId = 0;
  std::string emoji = "🙂";
  int64_t mediaId = 0;
  std::string mediaUrl;
  int64_t w = 512, h = 512;
  static StickerItem fromJson(const Json& v);
  Json toJson() const;
  bool operator==(const StickerItem&) const = default;
};

struct StickerSetInfo {
  int64_t id = 0;
  std::string title;
  bool isOfficial = false, isMine = false, installed = false;
  int64_t count = 0;
  std::optional<StickerItem> cover;
  std::vector<StickerItem> stickers;
  static StickerSetInfo fromJson(const Json& v);
};

struct OrderThreadLast {
  std::string from, senderName, kind = "text", content;
  std::optional<WallTime> createdAt;
  static OrderThreadLast fromJson(const Json& v);
};

struct OrderThread {
  std::string orderNo, title, status, statusLabel;
  std::optional<OrderThreadLast> last;
  int64_t unread = 0;
  bool readonly = false;
  std::optional<WallTime> updatedAt;
  static OrderThread fromJson(const Json& v);
  bool active() const;
  WallTime time() const;
};

struct ServiceNotice {
  int64_t id = 0;
  std::string title, content;
  std::optional<WallTime> time;
  static ServiceNotice fromJson(const Json& v);
};

}  // namespace chat
