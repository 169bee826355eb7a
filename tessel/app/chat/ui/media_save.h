// The two doors to a chat file: open it (the file row, the shared-media page) or save it
// (the media viewer). Both download it first when needed, with the page's snackbars.
#pragma once

#include <cstdint>
#include <string>

#include "app/chat/models.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

namespace overlay {
class Host;
}

namespace media_save {

// The chat the file belongs to, for the saved-media list ("" when not in the store).
struct ChatMeta {
  int64_t chatId = 0;
  std::string chatTitle;
};

// `page` is alive while the asking page is shown: closed during the address lookup, nothing runs.
Task<void> openChatFile(PageContext ctx, WeakGuard page, chat::MediaInfo media, ChatMeta meta);
Task<void> saveChatMedia(PageContext ctx, WeakGuard page, chat::MediaInfo media, ChatMeta meta);
Task<void> _run(PageContext ctx, WeakGuard page, chat::MediaInfo media, ChatMeta meta, bool open);

// The meta of a chat the store holds.
ChatMeta metaOf(int64_t chatId);
// False for a protected chat (its media is seen, never saved) and for one the store does not
// hold: not known is not allowed. The open and save flows ask the server for such a chat.
bool savingAllowed(int64_t chatId);

}  // namespace media_save
