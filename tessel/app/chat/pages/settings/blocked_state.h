// The blocked users: the last list the server gave, and unblocking one at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace blocked_page {

class BlockedState : public ScreenState {
 public:
  std::optional<std::vector<chat::ChatUser>> users;
  std::optional<std::string> error;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  // The list stays while a reload runs; the reload that ends last sets it.
  Task<void> load();
  // Reloads once the server agreed; a refusal keeps the row and says why.
  Task<void> unblock(int64_t userId);
};

}  // namespace blocked_page
