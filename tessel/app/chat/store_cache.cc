// The dialog-list cache: a compact copy of the user's member chats (at most 200) in the
// preference store, shown at start before the server answers. It carries no event
// positions; every cached chat starts at pts 0.
#include <glib.h>

#include "app/chat/downloads.h"
#include "app/chat/outbox.h"
#include "app/chat/store.h"
#include "runtime/prefs.h"

namespace chat {
namespace {

constexpr size_t kCacheCap = 200;
constexpr auto kSaveDelay = std::chrono::seconds(2);

Json optionalText(const std::optional<std::string>& s) { return s ? Json(*s) : Json(); }

Json myToCache(const MyState& my) {
  return {{"role", optionalText(my.role)},
          {"pinned", my.pinned},
          {"pinned_rank", my.pinnedRank ? Json(*my.pinnedRank) : Json()},
          {"archived", my.archived},
          {"muted_until", my.mutedUntil ? Json(lenient::utcIso(*my.mutedUntil)) : Json()},
          {"marked_unread", my.markedUnread},
          {"last_read_seq", my.lastReadSeq}};
}

Json chatToCache(const ChatInfo& c) {
  Json j = {{"id", c.id},
            {"type", c.type},
            {"title", c.title},
            {"photo", c.photo},
            {"username", optionalText(c.username)},
            {"member_count", c.memberCount},
            {"perms", c.perms},
            {"my", myToCache(c.my)},
            {"unread", c.unread},
            {"last_message", c.lastMessage ? messageToCache(*c.lastMessage) : Json()}};
  if (c.peer) {
    j["peer"] = {{"id", c.peer->id},
                 {"name", c.peer->name},
                 {"avatar", c.peer->avatar},
                 {"username", optionalText(c.peer->username)},
                 {"contact_alias", c.peer->contactAlias},
                 {"is_contact", c.peer->isContact}};
  }
  return j;
}

// Only the named keys of a map part, those it has.
Json pick(const Boxed<Json>& part, std::initializer_list<const char*> keys) {
  Json out = Json::object();
  for (const char* k : keys) out[k] = lenient::at(*part, k);
  return out;
}

}  // namespace

Json messageToCache(const ChatMessage& m) {
  Json j = {{"chat_id", m.chatId}, {"seq", m.seq}, {"kind", m.kind}, {"text", m.text},
            {"created_at", lenient::utcIso(m.createdAt)}};
  if (m.sender) j["sender"] = {{"id", m.sender->id}, {"name", m.sender->name}};
  if (m.service) j["service"] = *m.service;
  Json spoilers = Json::array();
  for (const auto& e : m.entities)
    if (e.type == "spoiler") spoilers.push_back(e.toJson());
  j["entities"] = std::move(spoilers);
  Json media = Json::array();
  for (const auto& x : m.media)
    media.push_back({{"id", x.id}, {"kind", x.kind}, {"name", x.name}, {"duration_ms", x.durationMs}});
  j["media"] = std::move(media);
  if (m.call) j["call"] = *m.call;
  if (m.poll) j["poll"] = {{"id", m.poll->id}, {"question", m.poll->question}};
  if (m.dice) j["dice"] = *m.dice;
  if (m.sticker) j["sticker"] = pick(m.sticker, {"emoji"});
  if (m.location) j["location"] = pick(m.location, {"title"});
  if (m.contact) j["contact"] = pick(m.contact, {"name"});
  if (m.card) j["card"] = pick(m.card, {"type", "title"});
  return j;
}

std::string ChatStore::cacheKey(int64_t userId) { return "chat_cache_v2_" + std::to_string(userId); }

void ChatStore::_scheduleCacheSave() {
  if (!api || !loaded) return;
  // A burst of events moves the save, not the timer: it is armed once and, when it
  // fires early, waits out the rest of the 2 quiet seconds.
  lastChangeAt_ = kv_clock::now();
  if (cacheTimer.active()) return;
  cacheTimer = timer::after(kSaveDelay, [this] { _cacheTimerFired(); });
}

void ChatStore::_cacheTimerFired() {
  const auto quiet = kv_clock::now() - lastChangeAt_;
  if (quiet < kSaveDelay) {
    cacheTimer = timer::after(std::chrono::duration_cast<kv_clock::Duration>(kSaveDelay - quiet), [this] { _cacheTimerFired(); });
    return;
  }
  _saveCache();
}

void ChatStore::_saveCache() {
  if (!api) return;
  try {
    Json list = Json::array();
    for (const auto& [id, c] : chats) {
      if (!c->can("in_chat")) continue;
      list.push_back(chatToCache(*c));
      if (list.size() >= kCacheCap) break;
    }
    Json top = {{"user_pts", 0}, {"chats", std::move(list)}};
    prefs::instance().setString(cacheKey(myId), top.dump(-1, ' ', false, Json::error_handler_t::replace));
  } catch (const std::exception& e) {
    g_debug("chat cache not saved: %s", e.what());
  }
}

void ChatStore::_loadCache() {
  try {
    auto text = prefs::instance().getString(cacheKey(myId));
    if (!text) return;
    const Json top = Json::parse(*text);
    const Json& list = lenient::at(top, "chats");
    if (!top.is_object() || !list.is_array()) return;
    for (const auto& entry : list) {
      ChatPtr c = ChatInfo::parse(entry);
      c->pts = 0;
      chats.put(c->id, c);
    }
    notifyListeners();
  } catch (const std::exception& e) {
    g_debug("chat cache not read: %s", e.what());
  }
}

namespace {
// In order; the first removal that fails ends it.
void removeCachesOf(int64_t userId) {
  const std::string id = std::to_string(userId);
  // The downloads list is the user's too.
  const std::string keys[] = {"chat_cache_v2_" + id, "chat_cache_v1_" + id, Outbox::keyFor(userId),
                              Downloads::keyFor(userId)};
  for (const std::string& key : keys)
    if (!prefs::instance().remove(key)) return;
}
}  // namespace

Task<void> ChatStore::clearCacheFor(int64_t userId) {
  removeCachesOf(userId);
  co_return;
}

void ChatStore::clearListCachesFor(int64_t userId) {
  // Only the lists: the unsent messages and the downloads are kept nowhere else.
  const std::string id = std::to_string(userId);
  for (const std::string& key : {"chat_cache_v2_" + id, "chat_cache_v1_" + id}) prefs::instance().remove(key);
}

}  // namespace chat
