/*
 * Joins the title anew at each call and caches nothing here.
 */
#include "app/chat/pickers_values.h"

#include "shared/start/remote_copy.h"

namespace chat_settings_page {
std::string chatSettingsTitle() { return RemoteCopy::text("nav.chat", "聊天") + "设置"; }
}  // namespace chat_settings_page
