#include "app/chat/pages/settings/blocked_state.h"

#include <memory>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "shared/client/api_errors.h"

namespace blocked_page {

Task<void> BlockedState::load() {
  auto self = shared_from_this();
  std::optional<std::string> failed;
  try {
    std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
    if (!api) throw std::runtime_error("聊天还没连上");
    Task<std::vector<chat::ChatUser>> call = api->blocks();
    std::vector<chat::ChatUser> list = co_await call;
    if (!mounted()) co_return;
    users = std::move(list);
  } catch (const ApiException& e) {
    failed = e.message;
  } catch (const std::exception& e) {
    failed = e.what();
  }
  if (!mounted()) co_return;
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
  } catch (const ApiException& e) {
    if (mounted() && message) message(e.message);
    co_return;
  }
  if (!mounted()) co_return;
  Task<void> reload = load();
  co_await reload;
}

}  // namespace blocked_page
