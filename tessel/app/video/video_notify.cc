/*
 * Fetches a page of notices and turns a single notice into a headline and a time, beside the
 * shared objects for the mute preference and the unread counts.
 */
#include "app/video/video_notify.h"

#include "app/video/api.h"

namespace video {

// `kind` is taken by value and so lives in the coroutine, but `client` is only referenced and must
// outlive the task.
Task<Json> interactionNotices(ApiClient& client, std::string kind) {
  VideoApi api(client);
  co_return co_await api.notifications(std::move(kind), std::nullopt);
}

VideoNotifyPrefs& VideoNotifyPrefs::instance() {
  static VideoNotifyPrefs prefs;
  return prefs;
}

}  // namespace video

namespace notify_format {

std::string notifyHeadline(const video::NotifyItem& item) {
  if (!item.title.empty()) return item.title;
  const std::string who = item.actor && !item.actor->name.empty() ? item.actor->name : "有人";
  // With an actor named A, a count of 3 gives "A等 3 人赞了你" and a count of 1 gives "A 赞了你".
  const std::string lead = item.count >= 2 ? who + "等 " + std::to_string(item.count) + " 人" : who + " ";
  if (item.kind == "like") return lead + "赞了你";
  if (item.kind == "follow") return lead + "关注了你";
  if (item.kind == "repost") return lead + "转发了你的帖子";
  // This kind and the next two name just the actor, whatever the count.
  if (item.kind == "at") return who + " @ 了你";
  if (item.kind == "reply") return who + " 回复了你";
  if (item.kind == "quote") return who + " 引用了你的帖子";
  if (item.kind == "system") return "系统通知";
  return who;
}

video::WallTime notifyTime(const video::NotifyItem& item) {
  if (item.updatedAt) return *item.updatedAt;
  if (item.createdAt) return *item.createdAt;
  return video::WallTime{};
}

}  // namespace notify_format

namespace notifications_page {
int64_t videoNotifyBadge() { return 0; }
Notifier<std::map<std::string, int64_t>>& videoNotifyUnreadKinds() {
  static Notifier<std::map<std::string, int64_t>> kinds;
  return kinds;
}
}  // namespace notifications_page
