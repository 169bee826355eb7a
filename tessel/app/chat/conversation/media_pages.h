// The media viewer and the shared-media page as the conversation opens them. The viewer
// itself belongs to the media area; until it lands each opening is kept, with what it
// would show, for whoever asks (tests, the media area's own hook).
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/chat/models.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace media_viewer {

struct Opening {
  chat::MessagePtr tapped;
  std::vector<chat::MessagePtr> messages;  // sent ones with media only
  bool allowSave = true;
};

// Keeps the sent messages with media, starting at the tapped one; does nothing when
// none is left.
void openMediaViewer(const PageContext& ctx, chat::MessagePtr tapped, std::vector<chat::MessagePtr> messages,
                     bool allowSave);
// Every opening so far, oldest first.
std::vector<Opening>& openings();

}  // namespace media_viewer

namespace chat {

// "图片、文件和链接" of one chat, with its four tabs.
class SharedMediaPage : public KvPageScaffold {
 public:
  SharedMediaPage(const PageContext& ctx, int64_t chatId);
  const int64_t chatId;
};

}  // namespace chat
