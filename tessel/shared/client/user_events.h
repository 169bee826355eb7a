// The account's user events (settings, notices, changes to the user's uploads, …), one
// stream for the run: the chat session's socket feeds it, and any area listens to it.
#pragma once

#include <string>

#include "runtime/notifier.h"
#include "shared/models/json_keys.h"

namespace user_events {

struct UserEvent {
  json_keys::Json data;
  std::string type;
};

Broadcast<UserEvent>& stream();

}  // namespace user_events
