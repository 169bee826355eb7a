// The chat tab's navigation badges, app-wide listenable counts starting at 0: unread
// chats (kept by the chat store) and order threads, notices and interactions (kept by
// the chat extras). The tab shows their sum.
#pragma once

#include <cstdint>

#include "runtime/notifier.h"

namespace chat_tab {

Notifier<int64_t>& chatUnreadBadge();
Notifier<int64_t>& chatExtraBadge();

}  // namespace chat_tab
