/*
 * Loads and changes the data behind the chat management pages through the chat store's running
 * client. The page state watches the store and announces changes by signal, while its requests run
 * as coroutines that can outlast the page. Such a request holds a shared pointer to the state
 * across its wait, and the member and invite loads test mounted() before they touch the fields.
 * Loading and muting swallow failures; uploads, added members and member actions let them reach
 * the caller.
 */
#include "app/chat/pages/admin/chat_admin_state.h"

#include "app/chat/pages/admin/chat_admin_rules.h"
#include "app/chat/store.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/service/evidence_photo.h"

#include <glib.h>

namespace chat_admin {

std::shared_ptr<chat::ChatApi> storeApi() { return chat::ChatStore::instance().api; }

chat::ChatPtr heldChat(int64_t chatId) { return chat::ChatStore::instance().chat(chatId); }

Task<std::string> uploadChatPhoto(std::string path) {
  ApiClient* client = chat::ChatStore::instance().client;
  if (!client) throw ApiException(0, "聊天未连接");
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) throw ApiException(0, "读取图片失败");
  // The bytes are copied so that the GLib buffer is freed before the JPEG step, which could
  // otherwise leak it by throwing.
  ApiClient::Bytes raw(reinterpret_cast<const uint8_t*>(contents), reinterpret_cast<const uint8_t*>(contents) + length);
  g_free(contents);
  evidence_photo::Jpeg jpeg = evidence_photo::toJpeg(raw, 1024, 88);
  std::string name = evidence_photo::jpegName(path);
  Task<Json> upload = client->uploadMediaBytes(std::move(jpeg.bytes), std::move(name), "chat_photo", "chat_photo");
  const Json reply = co_await upload;
  co_return chat::lenient::_str(chat::lenient::at(reply, "public_url"));
}

// ---- ChatInfoState

std::shared_ptr<ChatInfoState> ChatInfoState::create(int64_t chatId) {
  return std::shared_ptr<ChatInfoState>(new ChatInfoState(chatId));
}

// The store's handlers capture a bare this, so they must be cut before the object goes.
ChatInfoState::~ChatInfoState() {
  chatWatch_.disconnect();
  listWatch_.disconnect();
}

void ChatInfoState::open() {
  auto& store = chat::ChatStore::instance();
  chatWatch_ = store.listenChat(chatId, [this](uint32_t) { onStore(); });
  listWatch_ = store.listenList([this](const chat::ListChange&) { onStore(); }, chat::change::members, false);
  // The watches are already connected, so the refresh's outcome can reach onStore(). The three
  // tasks are detached and none waits for another; the member and invite loads end at once if the
  // store does not hold the chat yet.
  if (store.api) detach(store.refreshChat(chatId));
  detach(loadMembers());
  detach(loadInvite());
}

void ChatInfoState::onStore() {
  if (!mounted()) return;
  if (!chat()) {
    // The exchange sets the flag before emitting, so further store events for a missing chat stay
    // silent.
    if (!std::exchange(goneTold_, true)) gone.emit();
    return;
  }
  changed.emit();
}

Task<void> ChatInfoState::loadMembers() {
  auto self = shared_from_this();
  const chat::ChatPtr c = chat();
  std::shared_ptr<chat::ChatApi> api = storeApi();
  if (!c || !api || !showsMembers(*c)) co_return;
  loading_ = true;
  ++membersVersion_;
  changed.emit();
  try {
    Task<std::vector<chat::ChatMember>> call = api->memberRows(chatId);
    std::vector<chat::ChatMember> rows = co_await call;
    if (mounted()) {
      members_ = std::move(rows);
      ++membersVersion_;
    }
  } catch (...) {
  }
  if (!mounted()) co_return;
  loading_ = false;
  // Success and failure both end here. Starting from version 0, a lone successful load passes 1, 2
  // and 3, a failed one 1 and 2.
  ++membersVersion_;
  changed.emit();
}

Task<void> ChatInfoState::loadInvite() {
  auto self = shared_from_this();
  const chat::ChatPtr c = chat();
  std::shared_ptr<chat::ChatApi> api = storeApi();
  // A chat with a username already has a public link, so its invite is not fetched.
  if (!c || !api || c->username || !c->can("invite_users")) co_return;
  try {
    Task<std::vector<Json>> call = api->invites(chatId);
    const std::vector<Json> links = co_await call;
    const std::optional<std::string> url = primaryInvite(links);
    if (url && mounted()) {
      invite_ = url;
      changed.emit();
    }
  } catch (...) {
  }
}

Task<void> ChatInfoState::setMuted(Json value) {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = storeApi();
  if (!api) co_return;
  Json body = Json::object();
  body["muted_until"] = std::move(value);
  try {
    Task<chat::ChatPtr> call = api->patchDialog(chatId, std::move(body));
    chat::ChatPtr fresh = co_await call;
    // The client may have been stopped or replaced during the wait; a reply from the old one must
    // not enter the store.
    if (chat::ChatStore::instance().api == api) chat::ChatStore::instance().putChat(fresh);
  } catch (...) {
  }
}

Task<std::optional<std::string>> ChatInfoState::addMembers(std::vector<int64_t> userIds) {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = storeApi();
  if (!api) co_return std::nullopt;
  Task<Json> call = api->addMembers(chatId, std::move(userIds));
  const Json reply = co_await call;
  const std::optional<std::string> notice = skippedNotice(reply);
  // The reload swallows its own failure, so the notice is still returned once the add has
  // succeeded.
  Task<void> reload = loadMembers();
  co_await reload;
  co_return notice;
}

// Call it only inside a catch block, where there is a current exception to read.
std::string failureText() { return api_errors::messageOf(std::current_exception()); }

// ---- member actions

Task<void> sendMemberAction(int64_t chatId, int64_t userId, std::string key, chat::MemberChange change) {
  std::shared_ptr<chat::ChatApi> api = storeApi();
  if (!api) co_return;
  if (key == "transfer") {
    Task<void> call = api->transfer(chatId, userId);
    co_await call;
    // Reached only when the transfer succeeded, since a failure throws past it. The change
    // argument plays no part in a transfer.
    Task<void> refresh = chat::ChatStore::instance().refreshChat(chatId);
    co_await refresh;
    co_return;
  }
  Task<Json> call = api->memberAction(chatId, userId, std::move(key), std::move(change));
  co_await call;
}

}  // namespace chat_admin
