// The one way into a conversation: a chat row, an app link, a search hit or a
// profile's "message" button all open the screen through these two calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace chat_page {

// The route name of a conversation screen ("/chat/<id>").
std::string routeName(int64_t chatId);

// Gets the chat (cached, else fetched) and pushes its screen on `ctx`, jumping to
// `jumpTo` when given; completes when the screen is closed. A chat that cannot be had
// shows "这个会话打不开了" and opens nothing.
Task<void> openChat(PageContext ctx, int64_t chatId, std::optional<int64_t> jumpTo = std::nullopt);

// Opens (creating it when needed) the private chat with `userId`. A refused request is
// shown with its message.
Task<void> openPrivateWith(PageContext ctx, int64_t userId);

}  // namespace chat_page
