// The least of the video area that the chat tab and its extras read: the interaction
// notices (one REST call and a minimal record), their headline and time, and the inbox's
// badge and preferences (nothing unread, not muted until the inbox lands).
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "shared/models/chat_lenient.h"
#include "runtime/notifier.h"
#include "runtime/task.h"

class ApiClient;

namespace video {

using Json = chat::lenient::Json;
using WallTime = chat::lenient::WallTime;

// One interaction notice.
struct NotifyItem {
  int64_t id = 0;
  std::string kind, title, text;
  std::string actorName;  // empty without an actor
  int64_t count = 1;      // people a merged notice stands for
  std::optional<WallTime> createdAt, updatedAt;
  static NotifyItem fromJson(const Json& v);
};

class VideoApi {
 public:
  explicit VideoApi(ApiClient& client) : client_(client) {}
  // GET /social/v1/notifications {kind, cursor when given}: the reply map ("items").
  Task<Json> notifications(std::string kind, std::optional<std::string> cursor = std::nullopt);

 private:
  ApiClient& client_;
};

// The inbox preferences; only `muted` is kept yet.
class VideoNotifyPrefs {
 public:
  static VideoNotifyPrefs& instance();
  bool muted = false;
  sigc::signal<void()> changed;
};

}  // namespace video

namespace nav {
// The video area's one client, over the root client, made on first use.
video::VideoApi& videoApi();
}  // namespace nav

namespace notify_format {
// The title when set, else who did it and what.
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
