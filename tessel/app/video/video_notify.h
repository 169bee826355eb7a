// What the chat tab and its extras read of the interaction inbox: the notices' record (from
// models), one page of a kind's notices, their headline and time, and the inbox's badge
// and preferences (nothing unread, not muted until the inbox lands).
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <string>

#include "app/video/models.h"
#include "runtime/notifier.h"
#include "runtime/task.h"

class ApiClient;

namespace video {

// The newest page of one kind's notices over `client` (the reply map, "items" inside).
Task<Json> interactionNotices(ApiClient& client, std::string kind);

// The inbox preferences; only `muted` is kept yet.
class VideoNotifyPrefs {
 public:
  static VideoNotifyPrefs& instance();
  bool muted = false;
  sigc::signal<void()> changed;
};

}  // namespace video

namespace notify_format {
// The title when set, else who did it (the actor) and what.
std::string notifyHeadline(const video::NotifyItem& item);
// The update time, else the creation time, else the epoch.
video::WallTime notifyTime(const video::NotifyItem& item);
}  // namespace notify_format

namespace notifications_page {
// Unread interactions over the kinds the badge counts: none until the inbox exists.
int64_t videoNotifyBadge();
// Unread count per kind (and "total"), kept by the inbox's watcher: empty yet.
Notifier<std::map<std::string, int64_t>>& videoNotifyUnreadKinds();
}  // namespace notifications_page
