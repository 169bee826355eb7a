#include "app/chat/pages/people/user_profile_state.h"

#include <charconv>
#include <memory>

#include "app/chat/store.h"
#include "runtime/num_format.h"
#include "shared/client/api_config.h"
#include "shared/client/api_errors.h"
#include "shared/client/url_build.h"

namespace user_profile_page {

namespace lenient = chat::lenient;
using chat::Json;

std::string vCount(const Json& value) {
  int64_t n = 0;
  if (value.is_number_integer()) {
    n = value.get<int64_t>();
  } else if (!value.is_null()) {
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    int64_t parsed = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (err == std::errc() && end == text.data() + text.size()) n = parsed;
  }
  if (n < 10000) return std::to_string(n);
  const double x = static_cast<double>(n) / 10000.0;
  return num_format::fixed(x, x < 100 ? 1 : 0) + " 万";
}

std::optional<std::string> profileLink(const chat::ChatUser& u) {
  try {
    if (u.publicId && !u.publicId->empty()) return api_config::webOrigin() + "/u/" + url_build::segment(*u.publicId);
    if (u.username && !u.username->empty()) return api_config::webOrigin() + "/@" + url_build::segment(*u.username);
  } catch (const url_build::BadSegment&) {
  }
  return std::nullopt;
}

UserProfileState::UserProfileState(int64_t userId, bool fromChat, ArtistOf artistOf)
    : userId(userId), fromChat(fromChat), artistOf_(std::move(artistOf)) {}

void UserProfileState::told(const std::string& text) {
  if (mounted() && snack && !text.empty()) snack(text);
}

std::string UserProfileState::displayName() const { return user ? user->displayName() : ""; }

bool UserProfileState::followed() const {
  return followStats && lenient::at(*followStats, "followed") == Json(true);
}

Task<void> UserProfileState::load() {
  auto self = std::static_pointer_cast<UserProfileState>(shared_from_this());
  chat::ChatStore& store = chat::ChatStore::instance();
  std::shared_ptr<chat::ChatApi> api = store.api;
  try {
    if (!api) throw ApiException(0, "聊天还没连上");
    Task<chat::ChatUser> call = api->user(userId);
    chat::ChatUser fresh = co_await call;
    if (store.api == api) store.users[fresh.id] = std::make_shared<chat::ChatUser>(fresh);
    if (mounted()) {
      user = std::move(fresh);
      error.reset();
      changed.emit();
    }
  } catch (const ApiException& e) {
    if (mounted()) {
      error = e.message;
      changed.emit();
    }
  }
  Task<void> follow = loadFollow();
  co_await follow;
  Task<void> artistLoad = loadArtist();
  co_await artistLoad;
}

Task<void> UserProfileState::loadFollow() {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  const std::string path = url_build::path({"social", "v1", "users", userId, "follow-stats"});
  try {
    Task<Json> call = api->client().requestJson("GET", path);
    Json reply = co_await call;
    if (reply.is_object() && mounted()) {
      followStats = std::move(reply);
      changed.emit();
    }
  } catch (const ApiException&) {
  }
}

Task<void> UserProfileState::loadArtist() {
  auto self = shared_from_this();
  if (!artistOf_) co_return;
  Task<std::optional<Json>> call = artistOf_(userId);
  std::optional<Json> found = co_await call;
  if (found && found->is_object() && mounted()) {
    artist = std::move(found);
    changed.emit();
  }
}

Task<void> UserProfileState::act(std::function<Task<void>()> action, std::string message) {
  auto self = shared_from_this();
  busy = true;
  changed.emit();
  try {
    Task<void> running = action();
    co_await running;
    Task<void> reload = load();
    co_await reload;
    told(message);
  } catch (const ApiException& e) {
    told(e.message);
  }
  if (mounted()) {
    busy = false;
    changed.emit();
  }
}

Task<void> UserProfileState::toggleFollow() {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  const bool was = followed();
  busy = true;
  changed.emit();
  const std::string path = url_build::path({"social", "v1", "users", userId, "follow"});
  try {
    Task<Json> call = api->client().requestJson(was ? "DELETE" : "POST", path);
    const Json reply = co_await call;
    if (reply.is_object() && mounted()) {
      Json stats = followStats.value_or(Json::object());
      stats["followed"] = lenient::at(reply, "followed") == Json(true);
      stats["fans"] = lenient::at(reply, "fans");
      followStats = std::move(stats);
      changed.emit();
    }
    if (!was) told("已关注:他的视频、动态和歌都会出现在你的关注里");
  } catch (const ApiException& e) {
    told(e.message);
  }
  if (mounted()) {
    busy = false;
    changed.emit();
  }
}

namespace {
// The store's chat client for the length of an action; the session may stop meanwhile.
std::shared_ptr<chat::ChatApi> chatApi() {
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) throw ApiException(0, "聊天还没连上");
  return api;
}
}  // namespace

Task<void> UserProfileState::toggleContact() {
  const bool contact = user && user->isContact;
  const int64_t id = userId;
  auto action = [contact, id]() -> Task<void> {
    std::shared_ptr<chat::ChatApi> api = chatApi();
    if (contact) {
      Task<void> call = api->removeContact(id);
      co_await call;
    } else {
      Task<chat::ChatUser> call = api->addContact(id, "");
      co_await call;
    }
  };
  return act(action, contact ? "已从联系人删除" : "已加为联系人");
}

Task<void> UserProfileState::toggleBlock() {
  const bool blocked = user && user->blocked;
  const int64_t id = userId;
  auto action = [blocked, id]() -> Task<void> {
    std::shared_ptr<chat::ChatApi> api = chatApi();
    Task<void> call = blocked ? api->unblock(id) : api->block(id);
    co_await call;
  };
  return act(action, blocked ? "已解除拉黑" : "已拉黑");
}

Task<void> UserProfileState::saveAlias(std::string alias) {
  auto self = shared_from_this();
  const int64_t id = userId;
  auto action = [id, alias]() -> Task<void> {
    std::shared_ptr<chat::ChatApi> api = chatApi();
    Task<chat::ChatUser> call = api->addContact(id, alias);
    co_await call;
  };
  Task<void> acting = act(action, "");
  co_await acting;
  chat::ChatStore& store = chat::ChatStore::instance();
  if (store.api) {
    Task<void> refreshing = store.refresh();
    co_await refreshing;
  }
}

Task<void> UserProfileState::addBotTo(int64_t chatId, std::string chatTitle) {
  const int64_t id = userId;
  auto action = [chatId, id]() -> Task<void> {
    std::shared_ptr<chat::ChatApi> api = chatApi();
    Task<Json> call = api->addMembers(chatId, {id});
    co_await call;
  };
  return act(action, "已加到「" + chatTitle + "」");
}

chat::ChatPtr UserProfileState::privateChat() const {
  for (const auto& [id, c] : chat::ChatStore::instance().chats)
    if (c->type == "private" && c->peer && c->peer->id == userId) return c;
  return nullptr;
}

std::vector<chat::ChatPtr> UserProfileState::inviteGroups() const {
  std::vector<chat::ChatPtr> out;
  for (const chat::ChatPtr& c : chat::ChatStore::instance().sortedChats())
    if (c->type == "group" && c->can("invite_users")) out.push_back(c);
  return out;
}

}  // namespace user_profile_page
