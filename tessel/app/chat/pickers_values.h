// The chat settings page's title, which texts that send the user there build in.
#pragma once

#include <optional>

#include "app/chat/models.h"

namespace chat_settings_page {
// The remote "nav.chat" text (fallback "聊天") followed by "设置".
std::string chatSettingsTitle();
}  // namespace chat_settings_page
