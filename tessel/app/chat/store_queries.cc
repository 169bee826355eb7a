// What screens ask of the chat state, and the calls that bring a chat into it.
#include <algorithm>

#include "app/chat/store.h"
#include "shared/client/api_errors.h"

namespace chat {
namespace {

// The most random ids rememberSent keeps: putting in a 501st makes it drop one, back to 500.
constexpr size_t kSentMemory = 500;

std::string actionWord(const std::string& action) {
  if (action == "record_voice") return "正在录音";
  if (action == "upload_photo") return "正在发图片";
  if (action == "upload_video") return "正在发视频";
  if (action == "upload_file") return "正在发文件";
  if (action == "choose_sticker") return "正在挑贴纸";
  return "正在输入";
}

}  // namespace

// One running bot request for one chat. Callers that ask while it runs add a waiter here, so they
// share its single reply.
struct ChatStore::BotLoad {
  std::vector<Completer<std::vector<BotInfo>>> waiters;
};

ChatPtr ChatStore::chat(int64_t chatId) const {
  const ChatPtr* held = chats.find(chatId);
  return held ? *held : nullptr;
}

// A chat already held takes over the new data in place, so pointers given out earlier go on
// showing the current state. known is read before the put, which would make it true for new chats
// too.
void ChatStore::putChat(ChatPtr c) {
  const bool known = chats.contains(c->id);
  if (ChatPtr* held = chats.find(c->id)) (*held)->absorb(*c);
  else chats.put(c->id, c);
  note(c->id, change::refreshed, change::order | change::archive | (known ? 0u : uint32_t(change::members)));
  notify();
}

Task<ChatPtr> ChatStore::ensureChat(int64_t chatId) {
  if (ChatPtr held = chat(chatId)) co_return held;
  if (!api) co_return nullptr;
  // Read before the wait and compared after it: when generation_ has changed meanwhile, the reply
  // is not put into the store.
  const uint64_t gen = generation_;
  // The local pointer keeps the API object alive through the wait, even if the member is replaced
  // or cleared.
  std::shared_ptr<ChatApi> a = api;
  try {
    ChatPtr fetched = co_await a->chat(chatId);
    if (!_current(gen)) co_return nullptr;
    chats.put(chatId, fetched);
    if (fetched->peer) users[fetched->peer->id] = fetched->peer;
    note(chatId, change::refreshed, change::members | change::order);
    notify();
    co_return fetched;
  } catch (...) {
  }
  co_return nullptr;
}

Task<ChatPtr> ChatStore::openSaved() {
  if (!api) throw ApiException(0, api_errors::kOther);
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  ChatPtr reply = co_await a->openSaved();
  if (!_current(gen)) co_return reply;
  if (!chats.contains(reply->id)) chats.put(reply->id, reply);
  note(reply->id, change::refreshed, change::members | change::order);
  notify();
  // Hands out the held object and not the reply, so the caller works on the same chat as the list.
  co_return chat(reply->id);
}

Task<ChatPtr> ChatStore::openPrivate(int64_t userId) {
  if (!api) throw ApiException(0, api_errors::kOther);
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  ChatPtr reply = co_await a->openPrivate(userId);
  if (!_current(gen)) co_return reply;
  if (ChatPtr* held = chats.find(reply->id)) (*held)->absorb(*reply);
  else chats.put(reply->id, reply);
  note(reply->id, change::refreshed, change::members | change::order);
  notify();
  co_return chat(reply->id);
}

// With a folder the archived argument is not looked at: the folder alone decides, besides in_chat.
std::vector<ChatPtr> ChatStore::sortedChats(bool archived, const ChatFolder* folder) const {
  // Each chat's time is read once, not at every comparison.
  struct Entry {
    WallTime time;
    ChatPtr chat;
  };
  std::vector<Entry> entries;
  for (const auto& [id, c] : chats) {
    if (!c->can("in_chat")) continue;
    if (folder ? !folder->matches(*c) : c->my.archived != archived) continue;
    entries.push_back({c->sortTime(), c});
  }
  // Pinned chats come first, by lower rank, then the newer time. Ranks 2, none and 1 come out as
  // 1, 2, none, whatever their times; full ties keep the order of chats.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const auto& ra = a.chat->my.pinnedRank;
    const auto& rb = b.chat->my.pinnedRank;
    if (ra.has_value() != rb.has_value()) return ra.has_value();
    if (ra && *ra != *rb) return *ra < *rb;
    return a.time > b.time;
  });
  std::vector<ChatPtr> out;
  out.reserve(entries.size());
  for (Entry& e : entries) out.push_back(std::move(e.chat));
  return out;
}

std::string ChatStore::nameOf(const std::optional<Sender>& sender, const std::string& fallback) const {
  if (!sender) return fallback;
  if (auto it = users.find(sender->id); it != users.end() && !it->second->contactAlias.empty()) {
    return it->second->contactAlias;
  }
  return sender->name.empty() ? fallback : sender->name;
}

std::vector<std::pair<int64_t, std::string>> ChatStore::typingIn(int64_t chatId) {
  std::vector<std::pair<int64_t, std::string>> out;
  auto it = typing.find(chatId);
  if (it == typing.end()) return out;
  const WallTime now = kv_clock::now();
  // Ended entries are collected first and erased after, since erasing inside the loop would
  // invalidate its iterator.
  std::vector<int64_t> stale;
  for (const auto& [user, t] : it->second)
    if (t.until < now) stale.push_back(user);
  for (int64_t user : stale) it->second.erase(user);
  for (const auto& [user, t] : it->second) out.emplace_back(user, t.action);
  return out;
}

std::optional<std::string> ChatStore::typingLabel(const ChatInfo& c) {
  const auto who = typingIn(c.id);
  if (who.empty()) return std::nullopt;
  const std::string word = actionWord(who.front().second);
  if (c.type == "private") return word + "…";
  std::string names;
  for (size_t i = 0; i < who.size() && i < 2; ++i) {
    if (i) names += "、";
    auto u = users.find(who[i].first);
    if (u == users.end()) names += "有人";
    else names += u->second->contactAlias.empty() ? u->second->name : u->second->contactAlias;
  }
  // Two names at most are spelled out: three users typing give "A、B 等 3 人正在输入…". The word is that
  // of the first user's action.
  if (who.size() <= 2) return names + " " + word + "…";
  return names + " 等 " + std::to_string(who.size()) + " 人" + word + "…";
}

void ChatStore::rememberSent(const std::string& randomId) {
  if (sentRandomIds.contains(randomId)) return;
  sentRandomIds.put(randomId, true);
  while (sentRandomIds.size() > kSentMemory) sentRandomIds.eraseFirst();
}

Task<std::vector<BotInfo>> ChatStore::loadBots(int64_t chatId) {
  if (!api) throw ApiException(0, api_errors::kOther);
  std::shared_ptr<BotLoad>& slot = botLoads_[chatId];
  const bool first = !slot;
  if (first) slot = std::make_shared<BotLoad>();
  // A copy, because slot refers into botLoads_ and _runBotLoad erases that entry when it ends.
  std::shared_ptr<BotLoad> load = slot;
  Completer<std::vector<BotInfo>> mine;
  // Joined before the run starts, so a run that ends at once still completes this waiter.
  load->waiters.push_back(mine);
  if (first) detach(_runBotLoad(chatId, load));
  co_return co_await mine;
}

Task<void> ChatStore::_runBotLoad(int64_t chatId, std::shared_ptr<BotLoad> load) {
  const uint64_t gen = generation_;
  std::shared_ptr<ChatApi> a = api;
  std::vector<BotInfo> result;
  try {
    result = co_await a->botInfo(chatId);
    if (_current(gen)) {
      bots[chatId] = result;
      note(chatId, change::title);
      notify();
    }
  } catch (...) {
    // A failed request answers with the bots held from before, or an empty list, and the waiters
    // get no error.
    result = botsOf(chatId);
  }
  // The entry goes before the waiters are completed, so one that asks again starts a new request.
  // The pointer check leaves a newer load for the same chat in place.
  if (auto it = botLoads_.find(chatId); it != botLoads_.end() && it->second == load) botLoads_.erase(it);
  for (auto& w : load->waiters) w.complete(result);
}

std::vector<BotInfo> ChatStore::botsOf(int64_t chatId) const {
  auto it = bots.find(chatId);
  return it == bots.end() ? std::vector<BotInfo>{} : it->second;
}

}  // namespace chat
