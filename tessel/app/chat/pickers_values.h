// The values the chat sends or shows for the chat management pages: the mute parameter
// sent to the server and the settings page's title.
#pragma once

#include <optional>

#include "app/chat/models.h"

namespace pickers {

// Null for null; the whole seconds from now to `until` (at least 1) below 315359940;
// "forever" from there on.
chat::Json muteParam(std::optional<chat::WallTime> until);

}  // namespace pickers

namespace chat_settings_page {
// The remote "nav.chat" text (fallback "聊天") followed by "设置".
std::string chatSettingsTitle();
}  // namespace chat_settings_page
