// Text and files another program shares with the app: the run-wide holder of the one
// pending share, and sending a share to the chats the user picks through the outbox.
// This desktop receives no shares from the system: the holder stays empty unless
// something puts a share in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/client/local_attachment.h"
#include "runtime/notifier.h"
#include "runtime/task.h"

class PageContext;

struct IncomingShare {
  std::string text;
  std::vector<std::string> paths;
  bool operator==(const IncomingShare&) const = default;
};

class ShareReceiver {
 public:
  static ShareReceiver& instance();
  // Called once by the home when it starts; nothing on this desktop.
  void init() {}
  Notifier<std::optional<IncomingShare>> pending;
};

namespace share_receiver {

// A file read into memory only up to this size.
inline constexpr int64_t kReadLimit = 20 * 1024 * 1024;

// One attachment per path, in order: photos (decoded, or named so) with their bytes,
// other files by path only.
std::vector<chat::LocalAttachment> _attachmentsFrom(const std::vector<std::string>& paths);

// Sends the share to the chats the user picks: how many (0 when nothing was sent).
// Outbox failures pass to the caller.
Task<int> sendIncomingShare(PageContext ctx, IncomingShare share);

}  // namespace share_receiver
