// One chat's pending scheduled messages: the last list the server gave, and sending one
// now or deleting it, each followed by a reload.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace scheduled_page {

// What a row shows of an item.
std::string titleOf(const chat::Json& item);
std::string subtitleOf(const chat::Json& item);

class ScheduledState : public ScreenState {
 public:
  explicit ScheduledState(int64_t chatId) : chatId(chatId) {}
  const int64_t chatId;
  std::optional<std::vector<chat::Json>> items;
  std::optional<std::string> error;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  // A failure keeps the list shown.
  Task<void> load();
  // `action` is "now" or "delete"; a refusal says why and does not reload.
  Task<void> act(int64_t scheduledId, std::string action);
};

}  // namespace scheduled_page
