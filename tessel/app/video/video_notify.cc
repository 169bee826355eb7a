#include "app/video/video_notify.h"

#include "app/session.h"
#include "shared/client/api_client.h"
#include "shared/client/url_build.h"

namespace video {

NotifyItem NotifyItem::fromJson(const Json& v) {
  NotifyItem n;
  n.id = chat::lenient::_int(chat::lenient::at(v, "id"));
  n.kind = chat::lenient::_str(chat::lenient::at(v, "kind"));
  n.title = chat::lenient::_str(chat::lenient::at(v, "title"));
  n.text = chat::lenient::_str(chat::lenient::at(v, "text"));
  n.actorName = chat::lenient::_str(chat::lenient::at(chat::lenient::at(v, "actor"), "name"));
  n.count = std::max<int64_t>(chat::lenient::_int(chat::lenient::at(v, "count"), 1), 1);
  n.createdAt = chat::lenient::_time(chat::lenient::at(v, "created_at"));
  n.updatedAt = chat::lenient::_time(chat::lenient::at(v, "updated_at"));
  return n;
}

Task<Json> VideoApi::notifications(std::string kind, std::optional<std::string> cursor) {
  ApiClient::RequestOptions o;
  o.query = url_build::Query{{"kind", kind}};
  if (cursor) o.query->emplace_back("cursor", *cursor);
  auto call = client_.requestJson("GET", "/social/v1/notifications", std::move(o));
  co_return co_await call;
}

VideoNotifyPrefs& VideoNotifyPrefs::instance() {
  static VideoNotifyPrefs prefs;
  return prefs;
}

}  // namespace video

namespace nav {
video::VideoApi& videoApi() {
  static video::VideoApi api(session::rootApi());
  return api;
}
}  // namespace nav

namespace notify_format {

std::string notifyHeadline(const video::NotifyItem& item) {
  if (!item.title.empty()) return item.title;
  const std::string who = item.actorName.empty() ? "有人" : item.actorName;
  const std::string lead = item.count >= 2 ? who + "等 " + std::to_string(item.count) + " 人" : who + " ";
  if (item.kind == "like") return lead + "赞了你";
  if (item.kind == "follow") return lead + "关注了你";
  if (item.kind == "repost") return lead + "转发了你的帖子";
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
