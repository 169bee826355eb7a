/*
 * Fetches the inbox's notices and unread counts and keeps the counts in two process-wide
 * notifiers, a total and a map per kind. Replies and realtime events both end in _takeUnreadMap,
 * which rewrites the pair. A generation number in the shared watcher guards the order: an event, a
 * signed-in start and a stop each raise it, so an unread reply asked for earlier is dropped when
 * it arrives. Events are heard only between start and stop.
 */
#include "shared/service/notify_watch.h"

#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/client/user_events.h"
#include "shared/models/chat_lenient.h"
#include "shared/service/notify_format.h"
#include "shared/service/notify_prefs.h"

namespace video {

Task<Json> interactionNotices(ApiClient& client, std::string kind, std::optional<std::string> cursor) {
  url_build::Query query{{"kind", std::move(kind)}};
  if (cursor) query.emplace_back("cursor", *cursor);
  return api_shape::mapOf(api_shape::send(client, "GET", api_shape::path({"social", "v1", "notifications"}),
                                  api_shape::withQuery(std::move(query))));
}

Task<Json> interactionsUnread(ApiClient& client) {
  return api_shape::mapOf(api_shape::send(client, "GET", api_shape::path({"social", "v1", "notifications", "unread"})));
}

Task<Json> markInteractionsRead(ApiClient& client) {
  return api_shape::mapOf(api_shape::send(client, "POST", api_shape::path({"social", "v1", "notifications", "read"}),
                                  api_shape::withBody(Json::object())));
}

}  // namespace video

namespace notifications_page {

namespace {
using video::Json;

struct Watcher {
  sigc::connection events;
  uint64_t generation = 0;
};
Watcher& watcher() {
  static Watcher w;
  return w;
}

void onUserEvent(const user_events::UserEvent& e) {
  if (e.type == "settings") {
    video::VideoNotifyPrefs::instance().applyServer(chat::lenient::at(e.data, "notify"));
  } else if (e.type == "notify") {
    const Json& unread = chat::lenient::at(e.data, "unread");
    // Without a total the event is ignored whole, since the take would read the total from a
    // missing field.
    if (!unread.is_object() || !unread.contains("total")) return;
    // Raised so that a reply asked for before this event cannot overwrite it. If the request went
    // out at generation 4, the event makes it 5 and the comparison in _initUnread fails.
    ++watcher().generation;
    _takeUnreadMap(unread);
  }
}
}  // namespace

Notifier<int64_t>& videoNotifyUnread() {
  static Notifier<int64_t> total(0);
  return total;
}

Notifier<std::map<std::string, int64_t>>& videoNotifyUnreadKinds() {
  static Notifier<std::map<std::string, int64_t>> kinds;
  return kinds;
}

int64_t videoNotifyBadge() {
  return notify_format::notifyBadgeCount(videoNotifyUnreadKinds().value(), video::VideoNotifyPrefs::instance().badgeKinds);
}

void _takeUnreadMap(const Json& value) {
  if (!value.is_object()) return;
  std::map<std::string, int64_t> kinds;
  for (const std::string& k : notify_format::notifyKindNames()) kinds[k] = chat::lenient::_int(chat::lenient::at(value, k.c_str()));
  // Always a new map, so its listeners hear every take.
  videoNotifyUnreadKinds().mutableValue() = std::move(kinds);
  videoNotifyUnreadKinds().notify();
  // Set after the map, so a listener of the total that calls videoNotifyBadge reads the matching
  // kinds.
  videoNotifyUnread().set(chat::lenient::_int(chat::lenient::at(value, "total")));
}

Task<void> _initUnread(ApiClient& root, uint64_t generation) {
  try {
    Task<Json> call = video::interactionsUnread(root);
    const Json reply = co_await call;
    if (generation == watcher().generation) _takeUnreadMap(reply);
  } catch (...) {
    // The counts keep their values.
  }
}

void startVideoNotifyWatcher(ApiClient& root) {
  detach(video::VideoNotifyPrefs::instance().load());
  Watcher& w = watcher();
  // A repeated start keeps the one subscription, so an event is not taken twice.
  if (!w.events.connected()) w.events = user_events::stream().listen(&onUserEvent);
  if (!root.signedIn()) {
    _takeUnreadMap({{"total", 0}});
    return;
  }
  detach(_initUnread(root, ++w.generation));
}

void stopVideoNotifyWatcher() {
  Watcher& w = watcher();
  w.events.disconnect();
  // An unread reply still under way now fails its comparison and cannot refill the counts zeroed
  // below.
  ++w.generation;
  _takeUnreadMap({{"total", 0}});
}

bool _watching() { return watcher().events.connected(); }

}  // namespace notifications_page
