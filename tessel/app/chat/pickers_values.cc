#include "app/chat/pickers_values.h"

#include <chrono>

#include "runtime/kv_clock.h"
#include "shared/start/remote_copy.h"

namespace pickers {

chat::Json muteParam(std::optional<chat::WallTime> until) {
  if (!until) return nullptr;
  // Whole seconds, rounded down; a time already past still mutes for a second.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(*until - kv_clock::now()).count();
  constexpr int64_t kForever = 315359940;
  if (left >= kForever) return "forever";
  return std::max<int64_t>(left, 1);
}

}  // namespace pickers

namespace chat_settings_page {
std::string chatSettingsTitle() { return RemoteCopy::text("nav.chat", "聊天") + "设置"; }
}  // namespace chat_settings_page
