// Pushed events applied in order: chat events at their chat's next pts, user events at
// the next user_pts; an old one is dropped, a hole starts the gap sync.
#include <glib.h>

#include <unordered_set>

#include "app/chat/frame_scan.h"
#include "app/chat/outbox.h"
#include "app/chat/realtime.h"
#include "app/chat/store.h"
#include "runtime/cancel_scope.h"
#include "runtime/text.h"

namespace chat {
namespace {

// The redraw fires at 6100 ms against a lifetime of 6000 ms, so the time stored with a typing
// entry has already passed when listeners are told to look again.
constexpr auto kTypingFor = std::chrono::seconds(6);
constexpr auto kTypingRedraw = std::chrono::milliseconds(6100);

// A number cut to an integer, or none.
std::optional<int64_t> eventNumber(const Json& obj, const char* key) { return json_keys::truncatedOf(lenient::at(obj, key)); }

// A payload number the event cannot do without: its absence ends the event's effects.
int64_t requiredNumber(const std::optional<int64_t>& n, const char* key) {
  // Inside _applyChatType this ends one event, whose position has already moved. Thrown from
  // _syncPass for a missing pts, it ends the whole pass and sync() swallows it.
  if (!n) throw FormatError(std::string("event field `") + key + "` is not a number");
  return *n;
}

int64_t needNumber(const Json& obj, const char* key) { return requiredNumber(eventNumber(obj, key), key); }

// A missing or non-array value counts as an empty list, but one element that is not a number
// rejects the whole list. Callers read the list before they touch the timeline, so a bad one
// leaves no messages half removed.
std::vector<int64_t> eventNumbers(const Json& obj, const char* key) {
  std::vector<int64_t> out;
  const Json& list = lenient::at(obj, key);
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    auto n = json_keys::truncatedOf(e);
    if (!n) throw FormatError(std::string("event field `") + key + "` holds a non-number");
    out.push_back(*n);
  }
  return out;
}

// What a dialog update changed in the chat's row and in the list.
uint32_t dialogBits(const MyState& a, const MyState& b) {
  uint32_t bits = 0;
  if (a.lastReadSeq != b.lastReadSeq || a.markedUnread != b.markedUnread) bits |= change::read | change::badge;
  if (a.mutedUntil != b.mutedUntil) bits |= change::badge;
  if (a.draft != b.draft) bits |= change::draft;
  if (a.pinnedRank != b.pinnedRank || a.pinned != b.pinned) bits |= change::badge;  // the pin icon shows where no badge does
  if (a.archived != b.archived || a.role != b.role) bits |= change::title;
  return bits;
}

// Counterpart of dialogBits for the list as a whole. A pinnedRank going from 1 to 2 gives order
// here and badge there; a new mutedUntil gives 0 here and badge there.
uint32_t dialogListBits(const MyState& a, const MyState& b) {
  uint32_t bits = 0;
  if (a.pinnedRank != b.pinnedRank || a.pinned != b.pinned) bits |= change::order;
  if (a.archived != b.archived) bits |= change::archive | change::order;
  return bits;
}

std::string lower(const std::string& s) {
  // GLib returns a newly allocated string, so it is copied into out and then released with g_free.
  gchar* d = g_utf8_strdown(s.c_str(), static_cast<gssize>(s.size()));
  std::string out = d ? d : "";
  g_free(d);
  return out;
}

}  // namespace

// The sender id does not settle it for a message with asChat set; such a message counts as the
// user's own only if its randomId is among sentRandomIds.
bool ChatStore::isMine(const ChatMessage& m) const {
  if (m.sender && m.sender->id == myId && !m.asChat) return true;
  return m.randomId && sentRandomIds.contains(*m.randomId);
}

// Three ways to match: a text_mention by user id, a written @name compared without regard to case,
// and a reply to one of the user's messages. The reply check needs the target in the given
// timeline, so with a null tl or a target outside the window it finds nothing.
bool ChatStore::_mentionsMe(const ChatMessage& m, const ChatTimeline* tl) const {
  std::optional<size_t> len16;  // counted only when a mention needs it
  for (const auto& e : m.entities) {
    if (e.type == "text_mention" && e.userId == myId) return true;
    if (e.type != "mention" || !myUsername) continue;
    if (!len16) len16 = text::utf16Length(m.text);
    // Offsets count UTF-16 units, not bytes. In "hi @Ann" a mention at offset 3 with length 4 ends
    // at 7, which equals the text's length and passes; length 5 would be skipped. Negatives are
    // ruled out first because the casts would turn them into huge values.
    if (e.offset < 0 || e.length < 0 || static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.length) > *len16) continue;
    std::string piece = text::substringUtf16(m.text, static_cast<size_t>(e.offset), static_cast<size_t>(e.offset + e.length));
    if (auto at = piece.find('@'); at != std::string::npos) piece.erase(at, 1);
    if (lower(piece) == lower(*myUsername)) return true;
  }
  if (m.replyToSeq && tl) {
    MessagePtr target = tl->bySeq(*m.replyToSeq);
    if (target && target->sender && target->sender->id == myId) return true;
  }
  return false;
}

// Dereferences m.service without a check, so the caller must have made sure it is set, as the
// "msg" branch does.
void ChatStore::_onService(ChatInfo& c, const ChatMessage& m) {
  const Json& action = lenient::at(*m.service, "action");
  const Json& title = lenient::at(*m.service, "title");
  if (action == Json("title_change") && title.is_string()) c.title = title.get<std::string>();
}

// Records the change but does not call notify(); the caller has to. With withTimeline false the
// chat leaves the list while its loaded messages stay in timelines.
void ChatStore::_removeChat(int64_t chatId, bool withTimeline) {
  if (chats.erase(chatId)) note(chatId, change::removed, change::members | change::order | change::archive);
  if (withTimeline) timelines.erase(chatId);
}

void ChatStore::dropChat(int64_t chatId) {
  _removeChat(chatId);
  notify();
}

void ChatStore::_setPeer(int64_t userId, const UserPtr& user) {
  for (auto& [id, c] : chats)
    if (c->peer && c->peer->id == userId) {
      // The pointer is shared, not copied: after _fetchUser the chat's peer and the entry in users
      // are the same object.
      c->peer = user;
      note(id, change::title);
    }
}

// ---------------------------------------------------------------- frames

void ChatStore::handleFrame(const Json& frame) {
  try {
    const std::string t = lenient::_str(lenient::at(frame, "t"));
    static const Json noData = Json::object();
    const Json& rawData = lenient::at(frame, "data");
    // Both arms are lvalues, so data is a reference and nothing is copied. That is why the empty
    // fallback is static: it must outlive the expression.
    const Json& data = rawData.is_object() ? rawData : noData;
    if (t == "ev") {
      auto chatId = eventNumber(frame, "chat_id");
      auto pts = eventNumber(frame, "pts");
      if (!chatId || !pts) return;
      _applyChat(*chatId, *pts, lenient::_str(lenient::at(frame, "type")), data);
    } else if (t == "uev") {
      auto pts = eventNumber(frame, "pts");
      // With userPts at 10, event 10 is dropped, 11 is applied, and 12 starts a sync without being
      // applied itself. Chat events get the same test later, in _applyChat, against their own
      // chat's position.
      if (!pts || *pts <= userPts) return;
      if (*pts > userPts + 1) {
        detach(sync());
        return;
      }
      _applyUser(*pts, lenient::_str(lenient::at(frame, "type")), data);
    } else if (t == "typing") {
      auto chatId = eventNumber(frame, "chat_id");
      auto userId = eventNumber(frame, "user_id");
      if (!chatId || !userId) return;
      const std::string action = lenient::_str(lenient::at(frame, "action"));
      auto& map = typing[*chatId];
      if (action == "cancel") {
        map.erase(*userId);
      } else {
        map.put(*userId, Typing{action, kv_clock::now() + kTypingFor});
        // Each typing frame adds a timer, so handles that have fired are dropped here; otherwise
        // the vector would grow for as long as people type.
        std::erase_if(typingTimers_, [](const timer::Handle& h) { return !h.active(); });
        typingTimers_.push_back(timer::after(kTypingRedraw, [this, id = *chatId] {
          note(id, change::typing);
          notify();
        }));
      }
      note(*chatId, change::typing);
      notify();
    } else if (t == "presence") {
      auto userId = eventNumber(frame, "user_id");
      if (!userId) return;
      const LastSeen seen = LastSeen::fromJson(frame);
      if (auto it = users.find(*userId); it != users.end()) it->second->lastSeen = seen;
      for (auto& [id, c] : chats)
        if (c->peer && c->peer->id == *userId) {
          c->peer->lastSeen = seen;
          note(id, change::title);
        }
      notify();
    } else {
      realtime().onOtherFrame(frame);
    }
  } catch (const std::exception& e) {
    g_debug("chat frame dropped: %s", e.what());
  }
}

// Shortcut for frames that readEventFrame can decode straight from the text. False means nothing
// was decoded and nothing changed. True means the frame is dealt with, even if its event was old,
// started a sync or threw, so it must not be passed on to handleFrame as well.
bool ChatStore::handleEventText(std::string_view text) {
  std::optional<EventFrame> ev = readEventFrame(text);
  if (!ev) return false;
  try {
    // The decoded frame is lent by pointer for the length of this call only; force stays false, so
    // a hole still leads to a sync.
    _applyChat(ev->chatId, ev->pts, ev->type, ev->data, false, &*ev);
  } catch (const std::exception& e) {
    g_debug("chat frame dropped: %s", e.what());
  }
  return true;
}

// Returns true once the chat's position has moved, even if some effects then failed. False means
// the event was not applied: store not loaded, chat unknown, event old, or a hole before it. With
// force set a hole is accepted, but an old event is still dropped.
bool ChatStore::_applyChat(int64_t chatId, int64_t pts, const std::string& type, const Json& data, bool force,
                           const EventFrame* decoded) {
  if (!loaded) return false;
  if (type == "msg") {
    // Done before the position checks, so a message that turns out to be a duplicate or to lie
    // beyond a hole still ends its sender's typing mark.
    if (auto senderId = decoded ? decoded->senderId : eventNumber(lenient::at(data, "sender"), "id")) {
      if (auto it = typing.find(chatId); it != typing.end() && it->second.erase(*senderId)) {
        note(chatId, change::typing);
        notify();
      }
    }
  }
  ChatPtr* held = chats.find(chatId);
  if (!held) {
    // An unknown chat has no position to compare with, so it is adopted instead of having the
    // event applied. Other event types for it are ignored.
    if (type == "msg" || type == "member") detach(_adopt(chatId));
    return false;
  }
  // Copies the pointer because the event may erase the chat from chats, as a "member" event with
  // role "left" does, while _applyChatType still works on it by reference. After such an erase,
  // held must not be used.
  ChatPtr c = *held;
  if (pts <= c->pts) return false;
  // With the chat at 7, event 7 is dropped above, 8 is applied, and 9 starts a sync, or is applied
  // directly when force is set.
  if (pts > c->pts + 1 && !force) {
    detach(sync());
    return false;
  }
  // Moved before the effects run, so an event that throws halfway is not applied a second time
  // when it is delivered again.
  c->pts = pts;
  // Has to be taken before the effects change the unread counts; it is handed over in badgeChange_
  // just before listeners are notified.
  const BadgeMark mark = _badgeMark(*c);
  try {
    _applyChatType(*c, type, data, decoded);
  } catch (const std::exception& e) {
    // The position has moved; the rest of this event's effects are lost.
    g_debug("chat event %s only partly applied: %s", type.c_str(), e.what());
    // Which effects took hold is unknown at this point, so each kind of change except removal is
    // reported. The check is needed because the event may have removed the chat before it threw.
    if (chats.contains(chatId)) note(chatId, change::anyChat & ~change::removed);
  }
  badgeChange_ = mark;
  notify();
  return true;
}

void ChatStore::_applyChatType(ChatInfo& c, const std::string& type, const Json& data, const EventFrame* decoded) {
  const int64_t chatId = c.id;
  // The payload's keys as read from the frame's text, when they were.
  const EventFields* f = decoded && decoded->fields ? &*decoded->fields : nullptr;
  auto tlIt = timelines.find(chatId);
  std::shared_ptr<ChatTimeline> tl = tlIt == timelines.end() ? nullptr : tlIt->second;
  // Messages are swapped for changed copies, not edited in place. Nothing happens if there is no
  // timeline, the seq is not in the window, or change returns null.
  auto replaceInTimeline = [&](int64_t seq, auto change) {
    if (!tl) return;
    if (MessagePtr m = tl->bySeq(seq)) {
      if (MessagePtr next = change(*m)) tl->upsert(next);
    }
  };

  if (type == "msg") {
    MessagePtr m = decoded ? decoded->message : ChatMessage::parse(data);
    note(chatId, change::added | change::preview | change::badge, change::order);
    if (m->seq > c.lastSeq) c.lastSeq = m->seq;
    c.lastMessage = m;
    // A detached window ends before the newest message, so adding this one there would leave a
    // hidden hole between them. The chat's lastMessage and lastSeq are updated either way.
    if (tl && tl->loaded && !tl->detached) tl->upsert(m);
    if (isMine(*m)) {
      if (m->seq > c.my.lastReadSeq) c.my.lastReadSeq = m->seq;
      note(chatId, change::read);
      c.unread = 0;
    } else if (openChatId == chatId) {
      // Relies on the lines above: markRead takes its position from the newest message in the
      // window or from lastSeq, and both must already include this message.
      markRead(chatId);
    } else {
      c.unread += 1;
      if (_mentionsMe(*m, tl.get())) c.unreadMentions += 1;
    }
    if (m->sender) {
      if (auto it = typing.find(chatId); it != typing.end() && it->second.erase(m->sender->id)) note(chatId, change::typing);
    }
    if (m->isService() && m->service) {
      _onService(c, *m);
      note(chatId, change::title);
    }
  } else if (type == "edit") {
    MessagePtr m = decoded ? decoded->message : ChatMessage::parse(data);
    note(chatId, change::edited);
    if (tl) tl->upsert(m);
    if (c.lastMessage && c.lastMessage->seq == m->seq) {
      c.lastMessage = m;
      note(chatId, change::preview);
    }
  } else if (type == "del") {
    const std::vector<int64_t> seqs = eventNumbers(data, "seqs");
    note(chatId, change::deleted);
    if (tl) tl->removeSeqs(seqs);
    if (c.lastMessage && std::find(seqs.begin(), seqs.end(), c.lastMessage->seq) != seqs.end()) {
      note(chatId, change::preview, change::order);
      // A detached window holds old messages only: none of them may become the preview.
      MessagePtr newest = tl && !tl->detached ? tl->newestServer() : nullptr;
      c.lastMessage = newest;
      // Reached when the window is detached or has no server message left to take over as preview;
      // the chat is then fetched from the server.
      if (tl && !newest) detach(refreshChat(chatId));
    }
  } else if (type == "clear") {
    // Without an upto the chat's whole known history is cleared, up to lastSeq.
    const int64_t upto = eventNumber(data, "upto").value_or(c.lastSeq);
    if (tl) tl->clearUpTo(upto);
    c.lastMessage = nullptr;
    c.unread = 0;
    note(chatId, change::deleted | change::preview | change::badge, change::order);
  } else if (type == "react") {
    const int64_t seq = f ? requiredNumber(f->seq, "seq") : needNumber(data, "seq");
    note(chatId, change::edited);
    // The event gives new totals but not which of them include the user, so that mark is rebuilt.
    // It starts from the old message's own marks and changes only if the actor is this user. If
    // "a" was marked and the user adds "b", totals of a 2 and b 1 both come out marked; had
    // someone else added "b", only "a" would be.
    replaceInTimeline(seq, [&](const ChatMessage& m) -> MessagePtr {
      std::unordered_set<std::string> mine;
      for (const auto& r : m.reactions)
        if (r.me) mine.insert(r.emoji);
      if ((f ? f->actor : eventNumber(data, "actor")) == myId) {
        const std::string emoji = f ? f->emoji : lenient::_str(lenient::at(data, "emoji"));
        if (f ? f->added : lenient::at(data, "added") == Json(true)) mine.insert(emoji);
        else mine.erase(emoji);
      }
      std::vector<ReactionCount> next;
      if (f) {
        for (const auto& [emoji, count] : f->reactions) next.push_back({emoji, count, mine.contains(emoji)});
      } else if (const Json& list = lenient::at(data, "reactions"); list.is_array()) {
        for (const auto& r : list) {
          const std::string emoji = lenient::_str(lenient::at(r, "emoji"));
          next.push_back({emoji, lenient::_int(lenient::at(r, "count")), mine.contains(emoji)});
        }
      }
      return m.copyWith({.reactions = std::move(next)});
    });
  } else if (type == "read") {
    // An absent user_id compares unequal to myId and so counts as somebody else's read. The mark
    // only moves forward: with peerReadSeq at 30, a late event for 28 changes nothing.
    if ((f ? f->userId : eventNumber(data, "user_id")) != myId) {
      const int64_t seq = f ? requiredNumber(f->seq, "seq") : needNumber(data, "seq");
      if (seq > c.peerReadSeq) {
        c.peerReadSeq = seq;
        note(chatId, change::read);
      }
    }
  } else if (type == "pin") {
    const std::vector<int64_t> seqs = f ? f->seqs : eventNumbers(data, "seqs");
    const bool pinned = f ? f->pinned : lenient::at(data, "pinned") == Json(true);
    note(chatId, change::edited);
    if (tl) {
      for (int64_t seq : seqs) replaceInTimeline(seq, [&](const ChatMessage& m) { return m.copyWith({.pinned = pinned}); });
      // An unpin event without seqs means all pins, so each pinned message in the window is
      // replaced by an unpinned copy.
      if (!pinned && seqs.empty()) {
        for (auto& m : tl->items)
          if (m->pinned) m = m->copyWith({.pinned = false});
      }
    }
    // Raised even when the chat has no timeline, since pins can change outside the loaded
    // messages.
    pinsVersion.set(pinsVersion.value() + 1);
  } else if (type == "poll") {
    const int64_t seq = needNumber(data, "seq");
    note(chatId, change::edited);
    replaceInTimeline(seq, [&](const ChatMessage& m) -> MessagePtr {
      if (!m.poll) return nullptr;
      return m.copyWith({.poll = m.poll->mergeResults(lenient::_map(lenient::at(data, "poll")))});
    });
  } else if (type == "views") {
    const int64_t seq = f ? requiredNumber(f->seq, "seq") : needNumber(data, "seq");
    note(chatId, change::edited);
    const int64_t views = f ? f->views.value_or(0) : lenient::_int(lenient::at(data, "views"));
    replaceInTimeline(seq, [&](const ChatMessage& m) { return m.copyWith({.views = views}); });
  } else if (type == "chat") {
    if (lenient::at(data, "deleted") == Json(true)) {
      // Copied first because the toast is sent after the chat has been removed.
      const std::string title = c.title;
      _removeChat(chatId);
      toasts.emit("「" + title + "」已经解散了");
      return;
    }
    note(chatId, change::title);
    for (auto [key, field] : {std::pair{"title", &c.title}, {"about", &c.about}, {"photo", &c.photo}}) {
      if (const Json& v = lenient::at(data, key); v.is_string()) *field = v.get<std::string>();
    }
    // A null username clears the name while an absent key leaves it alone, so presence is tested
    // on its own. The test also guards the next line: indexing a const object with a missing key
    // is undefined.
    if (data.contains("username")) {
      const Json& u = data["username"];
      if (u.is_string() || u.is_null()) c.username = u.is_string() ? std::optional(u.get<std::string>()) : std::nullopt;
    }
    if (const Json& s = lenient::at(data, "settings"); s.is_object()) {
      c.settings = s;
      detach(refreshChat(chatId));
    }
  } else if (type == "member") {
    if (eventNumber(data, "user_id") != myId) {
      detach(refreshChat(chatId));
      return;
    }
    const Json& role = lenient::at(data, "role");
    if (role == Json("left") || role == Json("banned")) {
      const std::string title = c.title;
      if (role == Json("banned")) toasts.emit("你已被移出「" + title + "」");
      _removeChat(chatId);
    } else {
      detach(refreshChat(chatId));
    }
  }
}

void ChatStore::_applyUser(int64_t pts, const std::string& type, const Json& data) {
  // As with chat events, the position moves before the effects, so a failing event is not
  // repeated. Subscribers of userEvents are told before the store itself has acted on the event.
  if (pts > userPts) userPts = pts;
  userEvents.emit(UserEvent{data, type});
  try {
    if (type == "chat_join") {
      auto id = eventNumber(lenient::at(data, "chat"), "id");
      if (id && lenient::at(data, "hidden") != Json(true)) detach(_adopt(*id));
    } else if (type == "chat_leave") {
      // A leave with role "hidden" takes the chat off the list but keeps its timeline.
      if (auto id = eventNumber(data, "chat_id")) _removeChat(*id, lenient::at(data, "role") != Json("hidden"));
    } else if (type == "dialog") {
      auto id = eventNumber(data, "chat_id");
      if (ChatPtr* held = id ? chats.find(*id) : nullptr) {
        ChatInfo& c = **held;
        const MyState before = c.my;
        const int64_t unreadBefore = c.unread, mentionsBefore = c.unreadMentions;
        c.my.merge(data);
        // Counts are cleared only if this event itself carries a read position that reaches the
        // newest message. With lastSeq at 40, a position of 40 zeroes both counts and 38 leaves
        // them; an event that only mutes the chat never touches them.
        if (lenient::intOnly(lenient::at(data, "last_read_seq")) && c.my.lastReadSeq >= c.lastSeq) {
          c.unread = 0;
          c.unreadMentions = 0;
        }
        const bool counted = c.unread != unreadBefore || c.unreadMentions != mentionsBefore;
        note(*id, dialogBits(before, c.my) | (counted ? change::badge : 0u), dialogListBits(before, c.my));
      }
    } else if (type == "hide") {
      auto id = eventNumber(data, "chat_id");
      if (auto it = id ? timelines.find(*id) : timelines.end(); it != timelines.end()) {
        it->second->removeSeqs(eventNumbers(data, "seqs"));
        note(*id, change::deleted);
      }
    } else if (type == "folders") {
      detach(_loadFolders());
    } else if (type == "block") {
      if (auto id = eventNumber(data, "user_id")) detach(_fetchUser(*id));
    } else if (type == "media") {
      outbox().onMediaEvent(data);
    } else if (type == "join_request") {
      toasts.emit("有人申请加入你管理的群");
    } else if (type == "join_decided") {
      const bool approved = lenient::at(data, "approved") == Json(true);
      toasts.emit(approved ? "入群申请通过了" : "入群申请没有通过");
      if (approved) detach(refresh());
    } else if (type == "scheduled_failed") {
      const Json& reason = lenient::at(data, "reason");
      toasts.emit("一条定时消息没发出去:" + (reason.is_null() ? std::string() : lenient::_str(reason)));
    }
  } catch (const std::exception& e) {
    g_debug("user event %s only partly applied: %s", type.c_str(), e.what());
  }
  notify();
}

Task<void> ChatStore::_fetchUser(int64_t userId) {
  if (!api) co_return;
  co_await _quietly(api, api->user(userId), [this, userId](ChatUser& u) {
    auto user = std::make_shared<ChatUser>(std::move(u));
    users[userId] = user;
    _setPeer(userId, user);
    noteList(change::users);
    notify();
  });
}

// ---------------------------------------------------------------- gap sync

Task<void> ChatStore::sync() {
  if (!api) co_return;
  // Runs do not overlap. Calls made during a pass only set the flag, so three holes found
  // meanwhile lead to one more pass, not three.
  if (syncing) {
    syncAgain = true;
    co_return;
  }
  syncing = true;
  const uint64_t gen = generation_;
  try {
    do {
      syncAgain = false;
      co_await _syncPass(gen);
    } while (syncAgain && _current(gen));
  } catch (...) {
    // A failed sync keeps what it applied; the next gap, ready frame or return to the
    // foreground starts another.
  }
  syncing = false;
  if (_current(gen)) notify();
}

Task<void> ChatStore::_syncPass(uint64_t gen) {
  std::vector<std::pair<int64_t, int64_t>> positions;
  for (const auto& [id, c] : chats) positions.emplace_back(id, c->pts);
  // The local copy keeps the client alive across the wait even if the store's api is replaced
  // meanwhile.
  std::shared_ptr<ChatApi> a = api;
  const Json reply = co_await a->sync(userPts, std::move(positions));
  // The store may have moved to another generation during the wait, and this reply belongs to the
  // old one. The exception ends the pass and is swallowed by sync(), which then skips its
  // notify().
  if (!_current(gen)) throw Cancelled();
  if (lenient::at(reply, "user_reset") == Json(true)) {
    co_await refresh();
    if (!_current(gen)) throw Cancelled();
  } else {
    if (const Json& events = lenient::at(reply, "user_events"); events.is_array()) {
      for (const auto& e : events) {
        const int64_t pts = needNumber(e, "pts");
        // The socket may have applied some of them already.
        if (pts <= userPts) continue;
        const Json& d = lenient::at(e, "data");
        _applyUser(pts, lenient::_str(lenient::at(e, "type")), d.is_object() ? d : Json::object());
      }
    }
    if (auto up = eventNumber(reply, "user_pts"); up && *up > userPts) userPts = *up;
  }
  const Json& chatsReply = lenient::at(reply, "chats");
  if (!chatsReply.is_object()) co_return;
  for (const auto& [key, entry] : chatsReply.items()) {
    const int64_t id = lenient::_int(Json(key), -1);
    if (lenient::at(entry, "gone") == Json(true)) {
      _removeChat(id);
      continue;
    }
    if (lenient::at(entry, "reset") == Json(true)) {
      co_await refreshChat(id);
      if (!_current(gen)) throw Cancelled();
      // Looked up only after the wait, since timelines may have changed during it. A window that
      // was never loaded is not fetched.
      auto tl = timelines.find(id);
      if (tl != timelines.end() && tl->second->loaded) {
        co_await loadLatest(id);
        if (!_current(gen)) throw Cancelled();
      }
      continue;
    }
    if (const Json& events = lenient::at(entry, "events"); events.is_array()) {
      for (const auto& e : events) {
        const Json& d = lenient::at(e, "data");
        // Forced, because the reply's numbers may skip some. A chat at 5 takes events 7 and 9 in
        // turn, while one the socket has already applied is still dropped as old.
        _applyChat(id, needNumber(e, "pts"), lenient::_str(lenient::at(e, "type")), d.is_object() ? d : Json::object(),
                   true);
      }
    }
    // Raises the position to the reply's end even if its last events were not listed; otherwise
    // the next live event would look like a hole and start another sync. The chat is looked up
    // again because an event above may have removed it.
    if (auto pts = eventNumber(entry, "pts")) {
      if (ChatPtr* held = chats.find(id); held && (*held)->pts < *pts) (*held)->pts = *pts;
    }
  }
}

}  // namespace chat
