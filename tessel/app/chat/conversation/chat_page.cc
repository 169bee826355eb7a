#include "app/chat/conversation/chat_page.h"

#include "app/chat/conversation/conversation_page.h"
#include "app/chat/store.h"
#include "shared/client/api_errors.h"

namespace chat_page {

std::string routeName(int64_t chatId) { return "/chat/" + std::to_string(chatId); }

Task<void> openChat(PageContext ctx, int64_t chatId, std::optional<int64_t> jumpTo) {
  auto& store = chat::ChatStore::instance();
  chat::ChatPtr found = co_await store.ensureChat(chatId);
  if (!found) {
    ctx.snack("这个会话打不开了");
    co_return;
  }
  auto* page = Gtk::make_managed<chat::ChatPage>(ctx, chatId, jumpTo);
  const std::string route = routeName(chatId);
  co_await ctx.push(page, route);
}

Task<void> openPrivateWith(PageContext ctx, int64_t userId) {
  chat::ChatPtr opened;
  try {
    opened = co_await chat::ChatStore::instance().openPrivate(userId);
  } catch (const ApiException& e) {
    ctx.snack(e.message);
    co_return;
  }
  if (!opened) co_return;
  co_await openChat(ctx, opened->id);
}

}  // namespace chat_page
