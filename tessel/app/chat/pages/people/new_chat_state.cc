/*
 * Runs the photo upload and the creation of a chat, and supplies the texts that depend on its
 * type. The two operations share the busy flag, so neither starts while the other runs, and each
 * emits changed when it sets or clears the flag. An uploaded photo is kept as an address and
 * attached by a second request after the chat has been created. Results reach the page through
 * changed, message and the returned id, each held back once the state is unmounted.
 */
#include "app/chat/pages/people/new_chat_state.h"

#include <memory>

#include "app/chat/api.h"
#include "app/chat/pages/admin/chat_admin_state.h"
#include "app/chat/store.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"

namespace new_chat_page {

// A type other than "channel" gets the group texts. The count appears in the group note alone: 3
// members give "已选 3 位成员。" at its start.
Wording wordingOf(const std::string& type, size_t memberCount) {
  if (type == "channel")
    return {"新建频道", "频道名称", "给频道起个名字",
            "频道只有管理员能发帖,订阅的人只能看和回应。建好之后在资料页里可以设成公开频道。"};
  return {"新建群组", "群名称", "给群起个名字",
          "已选 " + std::to_string(memberCount) + " 位成员。群最多 20 万人;建好之后可以生成邀请链接。"};
}

std::optional<std::string> skippedNotice(size_t skipped) {
  if (skipped == 0) return std::nullopt;
  return "有 " + std::to_string(skipped) + " 人设置了不让直接拉进群,在群资料里把邀请链接发给他们";
}

NewChatState::NewChatState(std::string t, std::vector<int64_t> ids) : type(std::move(t)), memberIds(std::move(ids)) {}

Task<void> NewChatState::uploadPhoto(std::string path) {
  // Keeps this object alive across the awaits even if the page drops its pointer meanwhile.
  auto self = shared_from_this();
  if (busy) co_return;
  busy = true;
  changed.emit();
  try {
    Task<std::string> upload = chat_admin::uploadChatPhoto(std::move(path));
    std::string url = co_await upload;
    // Assigned after the upload has succeeded, so an exception leaves the earlier address in
    // place.
    if (mounted()) photo = std::move(url);
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
  }
  if (!mounted()) co_return;
  busy = false;
  changed.emit();
}

Task<std::optional<int64_t>> NewChatState::create(std::string title, std::string about) {
  auto self = shared_from_this();
  if (busy) co_return std::nullopt;
  const std::string name = text::trim(title);
  // Checked after trimming and before busy is set, so a title of spaces is refused and the form
  // stays usable.
  if (name.empty()) {
    if (message) message(wordingOf(type, memberIds.size()).refusal);
    co_return std::nullopt;
  }
  chat::ChatStore& store = chat::ChatStore::instance();
  // The local copy keeps one api for the creation, the re-read and the photo, even if the store's
  // pointer changes during an await.
  std::shared_ptr<chat::ChatApi> api = store.api;
  if (!api) co_return std::nullopt;
  busy = true;
  changed.emit();
  std::optional<chat::NewChat> made;
  try {
    Task<chat::NewChat> call = api->createChat(type, name, text::trim(about), memberIds);
    made = co_await call;
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
  }
  // Busy is cleared on this failed path alone. After a success it stays true, so a second create
  // returns none at its first check.
  if (!made || !made->chat) {
    if (mounted()) {
      busy = false;
      changed.emit();
    }
    co_return std::nullopt;
  }
  // The chat exists from here on: a failed photo is told, never a reason to create again.
  const std::optional<std::string> skipped = skippedNotice(made->skippedUserIds.size());
  std::optional<std::string> photoFailure;
  chat::ChatPtr chat = made->chat;
  // The creator's own role and rights come with the chat; a reply without them is read
  // again from the chat itself, so the creator is never left unable to write.
  if (!chat->my.role) {
    try {
      Task<chat::ChatPtr> fetch = api->chat(chat->id);
      chat::ChatPtr fetched = co_await fetch;
      if (fetched) chat = std::move(fetched);
    } catch (const std::exception&) {
    }
  }
  if (!photo.empty()) {
    try {
      const chat::Json body = {{"photo", photo}};
      Task<chat::ChatPtr> patch = api->patchChat(chat->id, body);
      chat::ChatPtr patched = co_await patch;
      if (patched) chat = std::move(patched);
    } catch (const std::exception&) {
      photoFailure = api_errors::messageOf(std::current_exception(), "头像没设置上");
    }
  }
  // Stored before the mounted check: the chat exists on the server, so it belongs in the store
  // even if the page was closed meanwhile.
  store.putChat(chat);
  if (!mounted()) co_return std::nullopt;
  // Both are told: the photo that failed and the people who were not added.
  std::optional<std::string> notice = photoFailure;
  // With both problems the texts are joined by ";", the photo first; with one, that text stands
  // alone.
  if (skipped) notice = notice ? *notice + ";" + *skipped : *skipped;
  if (notice && message) message(*notice);
  co_return chat->id;
}

}  // namespace new_chat_page
