// The inbox's unread counts for the whole run: the server's total and one count per kind,
// kept current by a watcher (the unread reply, realtime "notify" events) while a user is
// signed in, and the one badge number every way into the inbox shows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "shared/models/notify_item.h"
#include "runtime/notifier.h"
#include "runtime/task.h"

class ApiClient;

namespace video {
// The inbox's calls over `client`, each the reply map: a page of one kind's notices
// ("items" inside; the newest without a cursor), the unread counts, all marked read.
Task<Json> interactionNotices(ApiClient& client, std::string kind, std::optional<std::string> cursor = std::nullopt);
Task<Json> interactionsUnread(ApiClient& client);
Task<Json> markInteractionsRead(ApiClient& client);
}  // namespace video

namespace notifications_page {

Notifier<int64_t>& videoNotifyUnread();
// After the first counts it holds all seven kinds; it tells its listeners on every take.
Notifier<std::map<std::string, int64_t>>& videoNotifyUnreadKinds();
// The unread of the kinds the badge counts (muting is each reader's own rule).
int64_t videoNotifyBadge();

// `root` is the run's signed-in (or not) client.
void startVideoNotifyWatcher(ApiClient& root);
void stopVideoNotifyWatcher();

// An unread map from any reply or event ({"total": 0} zeroes everything).
void _takeUnreadMap(const video::Json& value);
Task<void> _initUnread(ApiClient& root, uint64_t generation);
// Whether the watcher holds its event subscription (for tests).
bool _watching();

}  // namespace notifications_page
