#include "app/chat/models.h"

#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>

namespace chat {

using namespace lenient;

namespace {

// A list that must be a list or null; anything else fails the parse.
template <class T>
std::vector<T> strictListOf(const Json& v, const char* what) {
  if (!v.is_null() && !v.is_array()) throw FormatError(std::string("`") + what + "` is neither a list nor null");
  return recordsOf<T>(v);
}

// A number cut to an integer, or `def` for null/absent; anything else fails the parse.
int64_t strictNumber(const Json& v, const char* what, int64_t def = 0) {
  if (v.is_null()) return def;
  if (!v.is_number()) throw FormatError(std::string("`") + what + "` is neither a number nor null");
  // A number for which truncatedOf yields no integer ends as `def` too; only a value of another
  // type throws.
  return json_keys::truncatedOf(v).value_or(def);
}

// Rounds down to whole seconds, also before 1970, where plain division would round towards zero:
// -1 µs gives -1 and -1500000 µs gives -2, not 0 and -1. The caller owns the returned reference
// and must unref it.
GDateTime* localDt(WallTime t) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  return g_date_time_new_from_unix_local(us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000));
}

// Both times must be in the same zone, as localDt makes them. The year is compared too, since a
// day number recurs every year.
bool sameDay(GDateTime* a, GDateTime* b) {
  return g_date_time_get_year(a) == g_date_time_get_year(b) &&
         g_date_time_get_day_of_year(a) == g_date_time_get_day_of_year(b);
}

}  // namespace

// ---------------------------------------------------------------- message parts

Sender Sender::fromJson(const Json& value) {
  const Json& v = asMap(value);
  strictText(at(v, "username"), "sender.username");  // not held, but must be a text
  return {_int(at(v, "id")), _str(at(v, "name")), _str(at(v, "avatar"))};
}

MsgEntity MsgEntity::fromJson(const Json& value) {
  const Json& v = asMap(value);
  MsgEntity e;
  e.type = _str(at(v, "type"));
  e.offset = _int(at(v, "offset"));
  e.length = _int(at(v, "length"));
  // The strict keys throw on a wrong type, which fails the whole entity; draftOf relies on
  // catching that.
  e.url = strictText(at(v, "url"), "entity.url");
  e.userId = intOnly(at(v, "user_id"));
  e.language = strictText(at(v, "language"), "entity.language");
  return e;
}

// Unset optionals are left out rather than written as null, and the keys match those fromJson
// reads, so the result can be read back.
Json MsgEntity::toJson() const {
  Json j = {{"type", type}, {"offset", offset}, {"length", length}};
  if (url) j["url"] = *url;
  if (userId) j["user_id"] = *userId;
  if (language) j["language"] = *language;
  return j;
}

// Looks for a query parameter named exactly `u`, first or later in the query, or a path that
// starts with /img/. So "/a?x=1&u=2" counts, while "/a?user=2" does not, because `=` must follow
// the `u`.
bool MediaInfo::urlIsSigned(const std::string& url) {
  return url.find("?u=") != std::string::npos || url.find("&u=") != std::string::npos || url.starts_with("/img/");
}

MediaInfo MediaInfo::fromJson(const Json& value) {
  const Json& v = asMap(value);
  MediaInfo m;
  m.id = _int(at(v, "id"));
  m.kind = _str(at(v, "kind"));
  m.w = _int(at(v, "w"));
  m.h = _int(at(v, "h"));
  m.size = _int(at(v, "size"));
  m.mime = _str(at(v, "mime"));
  m.name = _str(at(v, "name"));
  m.durationMs = _int(at(v, "duration_ms"));
  m.waveform = intList(at(v, "waveform"));
  m.url = _str(at(v, "url"));
  m.thumb = strictText(at(v, "thumb"), "media.thumb");
  return m;
}

PollInfo PollInfo::fromJson(const Json& value) {
  const Json& v = asMap(value);
  PollInfo p;
  p.id = _int(at(v, "id"));
  p.question = _str(at(v, "question"));
  // Anything but a list leaves the poll without options. An option whose `votes` is no integer
  // keeps its count unset, which stays distinct from a count of 0.
  if (const Json& opts = at(v, "options"); opts.is_array()) {
    for (const auto& o : opts) {
      const Json& om = asMap(o);
      p.options.push_back({_str(at(om, "text")), intOnly(at(om, "votes"))});
    }
  }
  p.totalVoters = _int(at(v, "total_voters"));
  p.multiple = flag(at(v, "multiple"));
  p.quiz = flag(at(v, "quiz"));
  p.correct = intOnly(at(v, "correct"));
  p.explanation = _str(at(v, "explanation"));
  p.anonymous = flag(at(v, "anonymous"), true);
  p.closed = flag(at(v, "closed"));
  p.closeAt = _time(at(v, "close_at"));
  p.myVotes = intList(at(v, "my_votes"));
  return p;
}

// Works on a copy, so the poll in an already shared message stays as it is; the caller puts the
// result into a new message. Fields the update does not mention keep their values, and the user's
// own votes are not touched.
PollInfo PollInfo::mergeResults(const Json& update) const {
  PollInfo p = *this;
  const std::vector<int64_t> counts = intList(at(update, "counts"));
  // Counts are taken over only once the user has voted or when this very update closes the poll;
  // otherwise the options keep the votes they had.
  const bool revealed = voted() || at(update, "closed") == Json(true);
  for (size_t i = 0; i < p.options.size(); ++i) {
    // Counts match options by position, and the shorter list decides: with three options and
    // counts [4, 2], the first two become 4 and 2 and the third keeps its value.
    if (revealed && i < counts.size()) p.options[i].votes = counts[i];
  }
  p.totalVoters = _int(at(update, "total_voters"), totalVoters);
  if (auto c = intOnly(at(update, "correct"))) p.correct = c;
  // Only a real boolean changes the state, so an update without `closed` leaves a closed poll
  // closed.
  if (const Json& c = at(update, "closed"); c.is_boolean()) p.closed = c.get<bool>();
  return p;
}

ReplyPreview ReplyPreview::fromJson(const Json& value) {
  const Json& v = asMap(value);
  return {_int(at(v, "seq")), _str(at(v, "sender_name")), _str(at(v, "preview")), _str(at(v, "kind")),
          flag(at(v, "deleted"))};
}

// The local-only fields (localStatus, progress, localError) are not read, so a parsed message
// starts out as sent, with no progress or error.
ChatMessage ChatMessage::fromJson(const Json& value) {
  const Json& v = asMap(value);
  ChatMessage m;
  m.chatId = _int(at(v, "chat_id"));
  m.seq = _int(at(v, "seq"));
  m.kind = _str(at(v, "kind"), "text");
  // The null test keeps "no sender" distinct from a sender whose fields are all defaults; reply_to
  // and poll below do the same.
  if (const Json& s = at(v, "sender"); !s.is_null()) m.sender = Sender::fromJson(s);
  m.asChat = flag(at(v, "as_chat"));
  m.senderChat = mapOrNull(at(v, "sender_chat"));
  m.text = _str(at(v, "text"));
  m.entities = recordsOf<MsgEntity>(at(v, "entities"));
  m.media = recordsOf<MediaInfo>(at(v, "media"));
  if (const Json& r = at(v, "reply_to"); !r.is_null()) m.replyTo = ReplyPreview::fromJson(r);
  m.replyToSeq = intOnly(at(v, "reply_to_seq"));
  m.forward = mapOrNull(at(v, "forward"));
  m.groupedId = strictText(at(v, "grouped_id"), "grouped_id");
  if (const Json& p = at(v, "poll"); !p.is_null()) m.poll = PollInfo::fromJson(p);
  m.location = mapOrNull(at(v, "location"));
  m.contact = mapOrNull(at(v, "contact"));
  m.dice = mapOrNull(at(v, "dice"));
  m.service = mapOrNull(at(v, "service"));
  m.call = mapOrNull(at(v, "call"));
  m.preview = mapOrNull(at(v, "preview"));
  m.sticker = mapOrNull(at(v, "sticker"));
  m.card = mapOrNull(at(v, "card"));
  m.signature = strictText(at(v, "signature"), "signature");
  if (const Json& rs = at(v, "reactions"); rs.is_array()) {
    for (const auto& r : rs) {
      const Json& rm = asMap(r);
      m.reactions.push_back({_str(at(rm, "emoji")), _int(at(rm, "count")), flag(at(rm, "me"))});
    }
  }
  m.views = intOnly(at(v, "views"));
  m.silent = flag(at(v, "silent"));
  m.pinned = flag(at(v, "pinned"));
  m.editedAt = _time(at(v, "edited_at"));
  // createdAt is not optional and ChatInfo::sortTime reads it directly, so a message without a
  // readable time takes the current one.
  m.createdAt = _time(at(v, "created_at")).value_or(kv_clock::now());
  m.markup = mapOrNull(at(v, "markup"));
  m.randomId = strictText(at(v, "random_id"), "random_id");
  return m;
}

namespace {

// Messages are made and dropped by the hundred thousand, all of one size: their blocks
// come from slabs and go back on a free list instead of through malloc's bins.
class BlockPool {
 public:
  // Rounds up to a multiple of 16, for example 40 to 48. Blocks cut side by side from a slab then
  // start at multiples of 16 from its beginning, and each has room for the free-list pointer.
  explicit BlockPool(size_t size) : size_((size + 15) / 16 * 16) {}
  // Pops the head of the free list, whose first bytes hold the address of the next free block. The
  // memory comes back uninitialised, and the lock covers the refill as well as the pop.
  void* take() {
    std::lock_guard lock(mutex_);
    if (!free_) grow();
    void* p = free_;
    free_ = *static_cast<void**>(p);
    return p;
  }
  // The block must come from take() of this same pool and hold no live object, as its first bytes
  // are overwritten at once. It goes back on the list, not to the heap.
  void give(void* p) {
    std::lock_guard lock(mutex_);
    push(p);
  }

 private:
  // Called with mutex_ held; it does not lock by itself.
  void push(void* p) {
    *static_cast<void**>(p) = free_;
    free_ = p;
  }
  // Runs under the lock that take() holds, when the list is empty. If the allocation throws, the
  // list stays empty and the pool remains usable.
  void grow() {
    constexpr size_t kPerSlab = 128;
    slabs_.push_back(std::make_unique<std::byte[]>(size_ * kPerSlab));
    std::byte* slab = slabs_.back().get();
    // Pushes from the last block to the first, so the lowest address ends up at the head and fresh
    // blocks are handed out in ascending order.
    for (size_t i = kPerSlab; i-- > 0;) push(slab + i * size_);
  }

  const size_t size_;
  std::mutex mutex_;
  void* free_ = nullptr;
  // Owns the memory behind every block. Slabs are never released singly, so the pool stays at its
  // peak size.
  std::vector<std::unique_ptr<std::byte[]>> slabs_;
};

// std::allocate_shared rebinds this allocator to its own block type, which holds the reference
// counts together with the message. The pool in use is therefore sized for that type, not for
// ChatMessage alone.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  // Rebinding needs this conversion; there is no state to carry over, since the pool is static per
  // type.
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  // Never destroyed: a message may be dropped while statics are torn down.
  static BlockPool& pool() {
    // One pool per T, created at first use; the language makes that initialisation thread-safe.
    static BlockPool* p = new BlockPool(sizeof(T));
    return *p;
  }
  // Only single objects fit the pool's fixed block size; arrays go to the standard allocator.
  // deallocate must split on the same test of `n`, or a block would go back to the wrong owner.
  T* allocate(size_t n) { return n == 1 ? static_cast<T*>(pool().take()) : std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) {
    if (n == 1) pool().give(p);
    else std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    // Instances hold no state, so one can free what another allocated.
    return true;
  }
};

}  // namespace

MessagePtr ChatMessage::share(ChatMessage&& m) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer sees each message's own block (and its use after free).
  return std::make_shared<const ChatMessage>(std::move(m));
#else
  // Object and counts share one pooled block. The strings, vectors and boxed parts inside the
  // message still allocate from the heap.
  return std::allocate_shared<const ChatMessage>(PoolAllocator<ChatMessage>(), std::move(m));
#endif
}

// Copies the whole message, boxed parts included, so holders of the old pointer keep seeing the
// old values and must be given the new one. A set but empty reactions list counts as a change and
// leaves the message with no reactions.
MessagePtr ChatMessage::copyWith(Changes c) const {
  ChatMessage m = *this;
  if (c.pinned) m.pinned = *c.pinned;
  if (c.poll) m.poll = std::move(*c.poll);
  if (c.reactions) m.reactions = std::move(*c.reactions);
  if (c.views) m.views = c.views;
  if (c.localStatus) m.localStatus = *c.localStatus;
  if (c.progress) m.progress = c.progress;
  if (c.localError) m.localError = std::move(c.localError);
  return share(std::move(m));
}

// ---------------------------------------------------------------- users

LastSeen LastSeen::fromJson(const Json& value) {
  const Json& v = asMap(value);
  LastSeen l;
  l.online = flag(lenient::at(v, "online"));
  l.at = _time(lenient::at(v, "at"));
  l.approx = strictText(lenient::at(v, "approx"), "last_seen.approx");
  return l;
}

// Being online wins over any time, and an exact time wins over the approximate one. An unknown or
// missing `approx` gives the vaguest text.
std::string LastSeen::label() const {
  if (online) return "在线";
  if (!at) {
    if (approx == "recently") return "最近在线";
    if (approx == "week") return "一周内在线";
    if (approx == "month") return "一月内在线";
    return "很久以前在线";
  }
  const WallTime now = kv_clock::now();
  const int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *at).count();
  // A time ahead of the clock also reads as just now. Minutes are cut, not rounded: 59 seconds is
  // 0 and still just now, while 59 minutes 59 seconds shows 59.
  if (now < *at || minutes < 1) return "刚刚在线";
  if (minutes < 60) return std::to_string(minutes) + " 分钟前在线";
  GDateTime* when = localDt(*at);
  GDateTime* today = localDt(now);
  // Days are compared by local calendar date, not by elapsed hours: at 00:30, a visit at 23:20 is
  // 70 minutes old and shows as yesterday 23:20. Visits under an hour old have already returned
  // above, even across midnight.
  GDateTime* yesterday = localDt(now - std::chrono::hours(24));
  char buf[64];
  if (sameDay(when, today) || sameDay(when, yesterday)) {
    std::snprintf(buf, sizeof buf, "%s %02d:%02d 在线", sameDay(when, today) ? "今天" : "昨天",
                  g_date_time_get_hour(when), g_date_time_get_minute(when));
  } else {
    std::snprintf(buf, sizeof buf, "%d月%d日 在线", g_date_time_get_month(when), g_date_time_get_day_of_month(when));
  }
  // localDt handed over one reference for each of the three, released here once the text is in
  // `buf`.
  g_date_time_unref(when);
  g_date_time_unref(today);
  g_date_time_unref(yesterday);
  return buf;
}

ChatUser ChatUser::fromJson(const Json& value) {
  const Json& v = asMap(value);
  ChatUser u;
  u.id = _int(at(v, "id"));
  u.name = _str(at(v, "name"));
  u.username = strictText(at(v, "username"), "user.username");
  u.avatar = _str(at(v, "avatar"));
  u.bio = _str(at(v, "bio"));
  // Takes the whole user map, as the tag and badge keys sit beside the user's other keys.
  u.tagsBadges = TagsBadges::fromJson(v);
  u.publicId = strictText(at(v, "public_id"), "user.public_id");
  u.lastSeen = LastSeen::fromJson(at(v, "last_seen"));
  u.isContact = flag(at(v, "is_contact"));
  u.contactAlias = _str(at(v, "contact_alias"));
  u.blocked = flag(at(v, "blocked"));
  u.isBot = flag(at(v, "is_bot"));
  u.isSelf = flag(at(v, "is_self"));
  return u;
}

// ---------------------------------------------------------------- chats

namespace {

// A draft is read with its chat: an entity that does not read is dropped, never the draft,
// so the composer that later opens it has nothing left to throw on.
std::optional<Json> draftOf(const Json& v) {
  std::optional<Json> d = mapOrNull(v);
  if (!d) return d;
  // Collected apart because the loop still reads the draft's own list. It then replaces that list,
  // so a draft that was read always has an `entities` array, even if it came without one.
  Json kept = Json::array();
  if (const Json& entities = at(*d, "entities"); entities.is_array()) {
    for (const Json& e : entities) {
      try {
        // The round trip through MsgEntity also drops keys that toJson does not write.
        kept.push_back(MsgEntity::fromJson(e).toJson());
      } catch (const std::exception&) {
      }
    }
  }
  (*d)["entities"] = std::move(kept);
  return d;
}

}  // namespace

MyState MyState::fromJson(const Json& value) {
  const Json& v = asMap(value);
  MyState s;
  s.role = strictText(at(v, "role"), "my.role");
  s.rights = _map(at(v, "rights"));
  s.mutedUntil = _time(at(v, "muted_until"));
  s.pinned = flag(at(v, "pinned"));
  s.pinnedRank = intOnly(at(v, "pinned_rank"));
  s.archived = flag(at(v, "archived"));
  s.markedUnread = flag(at(v, "marked_unread"));
  s.draft = draftOf(at(v, "draft"));
  s.lastReadSeq = _int(at(v, "last_read_seq"));
  return s;
}

// contains() separates an absent key from a null one: {"draft": null} clears the draft, while {}
// keeps it. The same goes for muted_until and pinned_rank.
void MyState::merge(const Json& u) {
  if (!u.is_object()) return;
  if (u.contains("pinned")) pinned = flag(u["pinned"]);
  if (u.contains("pinned_rank")) pinnedRank = intOnly(u["pinned_rank"]);
  if (u.contains("archived")) archived = flag(u["archived"]);
  if (u.contains("muted_until")) mutedUntil = _time(u["muted_until"]);
  if (u.contains("marked_unread")) markedUnread = flag(u["marked_unread"]);
  if (u.contains("draft")) draft = draftOf(u["draft"]);
  // The read position only moves forward, so a late update cannot take it back: with 40 held, 35
  // is ignored and 42 is taken.
  if (auto seq = intOnly(at(u, "last_read_seq")); seq && *seq > lastReadSeq) lastReadSeq = *seq;
}

bool MyState::muted() const { return mutedAt(kv_clock::now()); }

ChatInfo ChatInfo::fromJson(const Json& value) {
  const Json& v = asMap(value);
  ChatInfo c;
  c.id = _int(at(v, "id"));
  c.type = _str(at(v, "type"), "private");
  c.title = _str(at(v, "title"));
  c.publicId = _str(at(v, "public_id"));
  c.about = _str(at(v, "about"));
  c.photo = _str(at(v, "photo"));
  c.username = strictText(at(v, "username"), "chat.username");
  c.memberCount = _int(at(v, "member_count"));
  c.lastSeq = _int(at(v, "last_seq"));
  c.pts = _int(at(v, "pts"));
  c.settings = _map(at(v, "settings"));
  c.my = MyState::fromJson(at(v, "my"));
  c.perms = _map(at(v, "perms"));
  c.readFloor = _int(at(v, "read_floor"));
  // Each parsed chat gets a ChatUser object of its own, not one shared with other chats.
  if (const Json& p = at(v, "peer"); !p.is_null()) c.peer = std::make_shared<ChatUser>(ChatUser::fromJson(p));
  c.peerReadSeq = _int(at(v, "peer_read_seq"));
  if (const Json& m = at(v, "last_message"); !m.is_null()) c.lastMessage = ChatMessage::parse(m);
  c.unread = _int(at(v, "unread"));
  c.unreadMentions = _int(at(v, "unread_mentions"));
  c.createdAt = _time(at(v, "created_at"));
  return c;
}

// Descriptive fields and the user's state are replaced outright, even by empty values. id, type,
// unread and unreadMentions are left alone.
void ChatInfo::absorb(const ChatInfo& f) {
  title = f.title;
  publicId = f.publicId;
  about = f.about;
  photo = f.photo;
  username = f.username;
  memberCount = f.memberCount;
  settings = f.settings;
  my = f.my;
  perms = f.perms;
  readFloor = f.readFloor;
  // These three only grow, so a copy fetched before the latest events cannot turn them back: 120
  // held against 118 fetched stays 120.
  lastSeq = std::max(lastSeq, f.lastSeq);
  pts = std::max(pts, f.pts);
  peerReadSeq = std::max(peerReadSeq, f.peerReadSeq);
  // A copy that lacks one of these parts does not erase the one already held.
  if (f.peer) peer = f.peer;
  if (f.lastMessage) lastMessage = f.lastMessage;
  if (f.createdAt) createdAt = f.createdAt;
}

// Only a literal true grants the permission; an absent key, null or a number such as 1 does not.
bool ChatInfo::can(const std::string& permission) const {
  auto it = perms.find(permission);
  return it != perms.end() && *it == Json(true);
}

// Falls back from the last message to the chat's creation and then to the start of 2000 in local
// time, which places a chat with no dates behind those dated later.
WallTime ChatInfo::sortTime() const {
  if (lastMessage) return lastMessage->createdAt;
  if (createdAt) return *createdAt;
  GDateTime* dt = g_date_time_new_local(2000, 1, 1, 0, 0, 0);
  const int64_t secs = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  return WallTime{} + std::chrono::seconds(secs);
}

ChatFolder ChatFolder::fromJson(const Json& value) {
  const Json& v = asMap(value);
  ChatFolder f;
  // Null or absent means a folder without an id, which toJson then leaves out. An id of the wrong
  // type throws, so that it is not mistaken for a folder without one.
  if (const Json& id = at(v, "id"); !id.is_null()) {
    f.id = intOnly(id);
    if (!f.id) throw FormatError("folder `id` is neither an integer nor null");
  }
  f.title = _str(at(v, "title"));
  f.rules = _map(at(v, "rules"));
  return f;
}

Json ChatFolder::toJson() const {
  Json j = Json::object();
  if (id) j["id"] = *id;
  j["title"] = title;
  j["rules"] = rules;
  return j;
}

// The order of the tests is the precedence: an explicit exclude beats an explicit include, and an
// include beats the archived, muted, read and type rules. A folder with neither includes nor types
// matches nothing.
bool ChatFolder::matches(const ChatInfo& chat) const {
  const std::vector<int64_t> include = intList(at(rules, "include"));
  const std::vector<int64_t> exclude = intList(at(rules, "exclude"));
  auto has = [](const std::vector<int64_t>& l, int64_t id) { return std::find(l.begin(), l.end(), id) != l.end(); };
  if (has(exclude, chat.id)) return false;
  if (has(include, chat.id)) return true;
  // Archived chats are left out unless the rule is literally false, so an absent key hides them.
  // The muted and read rules work the other way and need a literal true.
  if (at(rules, "exclude_archived") != Json(false) && chat.my.archived) return false;
  if (at(rules, "exclude_muted") == Json(true) && chat.my.muted()) return false;
  // A chat marked unread by hand stays in, even with an unread count of 0.
  if (at(rules, "exclude_read") == Json(true) && chat.unread == 0 && !chat.my.markedUnread) return false;
  std::set<std::string> types;
  if (const Json& t = at(rules, "types"); t.is_array())
    for (const auto& e : t) types.insert(_str(e));
  // A chat with a bot counts as "bot" here instead of as its own type, so a folder listing only
  // "private" does not take it. The contact tests below still use chat.type, so a bot among the
  // contacts matches "contacts".
  const std::string kind = chat.peer && chat.peer->isBot ? "bot" : chat.type;
  if (types.contains(kind)) return true;
  const bool contact = chat.peer && chat.peer->isContact;
  if (chat.type == "private" && types.contains("contacts") && contact) return true;
  // A contact gets this far only when "contacts" is not listed, so it is turned down here.
  if (chat.type == "private" && types.contains("non_contacts")) return !contact;
  return false;
}

// ---------------------------------------------------------------- bots, stickers, threads, notices

BotCommand BotCommand::fromJson(const Json& value) {
  const Json& v = asMap(value);
  return {_str(at(v, "command")), _str(at(v, "description"))};
}

BotInfo BotInfo::fromJson(const Json& value) {
  const Json& v = asMap(value);
  BotInfo b;
  b.name = _str(at(v, "name"));
  b.username = strictText(at(v, "username"), "bot.username");
  b.avatar = _str(at(v, "avatar"));
  b.about = _str(at(v, "about"));
  b.description = _str(at(v, "description"));
  // Unlike poll options, a commands value of the wrong type fails the whole parse instead of
  // giving an empty list.
  b.commands = strictListOf<BotCommand>(at(v, "commands"), "bot.commands");
  b.official = flag(at(v, "official"));
  const Json menu = _map(at(v, "menu_button"));
  // Any other type leaves menuType unset, so code that reads it has just two values to handle.
  if (const Json& t = at(menu, "type"); t == Json("commands") || t == Json("web_app")) b.menuType = t.get<std::string>();
  b.menuText = _str(at(menu, "text"));
  b.menuAppId = _str(at(menu, "app_id"));
  b.menuAppName = _str(at(_map(at(menu, "app")), "name"));
  return b;
}

StickerItem StickerItem::fromJson(const Json& value) {
  const Json& v = asMap(value);
  StickerItem s;
  s.id = _int(at(v, "id"));
  s.setId = _int(at(v, "set_id"));
  s.emoji = _str(at(v, "emoji"), "🙂");
  // The nested media map is flattened into the item's own fields; toJson nests it again under the
  // same keys, so a written item reads back the same.
  const Json media = _map(at(v, "media"));
  s.mediaId = _int(at(media, "id"));
  s.mediaUrl = _str(at(media, "url"));
  s.w = _int(at(media, "w"), 512);
  s.h = _int(at(media, "h"), 512);
  return s;
}

Json StickerItem::toJson() const {
  Json media = {{"id", mediaId}, {"url", mediaUrl}, {"w", w}, {"h", h}};
  return {{"id", id}, {"set_id", setId}, {"emoji", emoji}, {"media", media}};
}

StickerSetInfo StickerSetInfo::fromJson(const Json& value) {
  const Json& v = asMap(value);
  StickerSetInfo s;
  s.id = _int(at(v, "id"));
  s.title = _str(at(v, "title"));
  s.isOfficial = flag(at(v, "is_official"));
  s.isMine = flag(at(v, "is_mine"));
  s.installed = flag(at(v, "installed"));
  s.count = _int(at(v, "count"));
  if (const Json& c = at(v, "cover"); !c.is_null()) s.cover = StickerItem::fromJson(c);
  s.stickers = strictListOf<StickerItem>(at(v, "stickers"), "stickers");
  return s;
}

OrderThreadLast OrderThreadLast::fromJson(const Json& value) {
  const Json& v = asMap(value);
  OrderThreadLast l;
  l.from = _str(at(v, "from"));
  l.senderName = _str(at(v, "sender_name"));
  l.kind = _str(at(v, "kind"), "text");
  l.content = _str(at(v, "content"));
  l.createdAt = _time(at(v, "created_at"));
  return l;
}

OrderThread OrderThread::fromJson(const Json& value) {
  const Json& v = asMap(value);
  OrderThread t;
  t.orderNo = _str(at(v, "order_no"));
  t.title = _str(at(v, "title"));
  t.status = _str(at(v, "status"));
  t.statusLabel = _str(at(v, "status_label"));
  // A `last` that is not a map counts as no last message instead of failing the thread.
  if (const Json& l = at(v, "last"); l.is_object()) t.last = OrderThreadLast::fromJson(l);
  t.unread = strictNumber(at(v, "unread"), "thread.unread");
  t.readonly = flag(at(v, "readonly"));
  t.updatedAt = _time(at(v, "updated_at"));
  return t;
}

// Any status other than these two counts as active, including an empty or unfamiliar one; readonly
// overrides them all.
bool OrderThread::active() const { return !readonly && status != "completed" && status != "cancelled"; }

// With neither a last message time nor an update time, the result is the clock's epoch, so an
// undated thread counts as very old.
WallTime OrderThread::time() const {
  if (last && last->createdAt) return *last->createdAt;
  if (updatedAt) return *updatedAt;
  return WallTime{};
}

ServiceNotice ServiceNotice::fromJson(const Json& value) {
  const Json& v = asMap(value);
  ServiceNotice n;
  n.id = strictNumber(at(v, "id"), "notice.id");
  n.title = _str(at(v, "title"));
  n.content = _str(at(v, "content"));
  n.time = _time(at(v, "starts_at"));
  // The creation time stands in when starts_at is absent or does not read as a time; if both fail,
  // the notice stays undated.
  if (!n.time) n.time = _time(at(v, "created_at"));
  return n;
}

}  // namespace chat
