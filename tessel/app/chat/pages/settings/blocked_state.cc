/*
 * Fetches the blocked users from the chat store's api and unblocks one on request; unblock() ends
 * in load(), so the list shown is the server's answer and no row is removed locally.
 */
#include "app/chat/pages/settings/blocked_state.h"

#include <memory>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "shared/client/api_errors.h"

namespace blocked_page {

Task<void> BlockedState::load() {
  // Keeps this object alive across the await, since the page can drop its own reference meanwhile.
  auto self = shared_from_this();
  std::optional<std::string> failed;
  try {
    std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
    if (!api) throw ApiException(0, "聊天还没连上");
    Task<std::vector<chat::ChatUser>> call = api->blocks();
    std::vector<chat::ChatUser> list = co_await call;
    if (!mounted()) co_return;
    users = std::move(list);
  } catch (const std::exception&) {
    failed = api_errors::messageOf(std::current_exception());
  }
  if (!mounted()) co_return;
  // A failed load sets the error and leaves users as they were.
  if (failed) error = failed;
  changed.emit();
}

Task<void> BlockedState::unblock(int64_t userId) {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  try {
    Task<void> call = api->unblock(userId);
    co_await call;
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
    co_return;
  }
  if (!mounted()) co_return;
  Task<void> reload = load();
  co_await reload;
}

}  // namespace blocked_page
