#include "app/video/notify/notifications_state.h"

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/nav.h"
#include "shared/service/notify_prefs.h"
#include "shared/service/notify_watch.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/client/url_build.h"
#include "shared/client/user_events.h"
#include "shared/models/chat_lenient.h"

namespace notifications_page {

using notify_format::targetKind;
using video::Json;
using video::NotifyItem;
namespace lenient = chat::lenient;

namespace {
constexpr auto kRefreshDelay = std::chrono::milliseconds(300);

std::string textOf(const std::optional<Json>& map, const char* key) {
  return map ? lenient::_str(lenient::at(*map, key)) : "";
}
std::string dataText(const NotifyItem& item, const char* key) { return lenient::_str(lenient::at(item.data, key)); }

// Read in the call that brought them: a field of the wrong type fails it as the
// unexpected-content error.
std::vector<NotifyItem> itemsOf(const Json& reply) {
  std::vector<NotifyItem> out;
  const Json& items = lenient::at(reply, "items");
  if (!items.is_array()) return out;
  for (const Json& i : items)
    if (i.is_object()) out.push_back(api_shape::record<NotifyItem>(i));
  return out;
}
std::optional<std::string> cursorOf(const Json& reply) {
  const Json& c = lenient::at(reply, "next_cursor");
  if (c.is_null()) return std::nullopt;
  std::string text = lenient::_str(c);
  if (text.empty()) return std::nullopt;
  return text;
}
}  // namespace

Target videoTarget(const NotifyItem& item, bool atComment) {
  Target t;
  if (!item.video || item.vid().empty()) {
    t.kind = Target::Kind::gone;
    return t;
  }
  t.kind = Target::Kind::video;
  t.vid = item.vid();
  if (atComment) t.commentId = item.commentId();
  if (t.commentId && item.comment) {
    const int64_t root = lenient::_int(lenient::at(*item.comment, "root_id"));
    if (root >= 1 && root != *t.commentId) t.rootCommentId = root;
  }
  return t;
}

Target openTarget(const NotifyItem& item, bool atComment) {
  const std::string kind = targetKind(item);
  Target t;
  if (kind == "video") return videoTarget(item, atComment);
  if (kind == "post" || kind == "track" || kind == "release") {
    const std::string id = kind == "post" ? item.pid() : kind == "track" ? item.tid() : item.rid();
    // Server ids are one path segment each, whatever they hold; one that cannot be a
    // segment ("", "." or "..") opens nothing.
    std::string segment;
    try {
      segment = url_build::segment(id);
    } catch (const std::exception&) {
      return t;
    }
    t.kind = Target::Kind::link;
    if (kind == "post") t.path = "/forum/p/" + segment;
    if (kind == "release") t.path = "/music/r/" + segment;
    if (kind == "track") {
      t.path = "/music/t/" + segment;
      if (auto c = item.commentId()) t.path += "?c=" + std::to_string(*c);
    }
    return t;
  }
  if (item.actor) {
    t.kind = Target::Kind::profile;
    t.userId = item.actor->id;
  }
  return t;
}

std::vector<Button> buttonsOf(const NotifyItem& item) {
  const std::string kind = targetKind(item);
  std::vector<Button> out;
  if (kind == "video") {
    if (item.kind == "reply" || item.kind == "at") out.push_back({"回复", videoTarget(item, true)});
    out.push_back({"看视频", videoTarget(item, false)});
  } else if (kind == "post") {
    out.push_back({"看动态", openTarget(item, false)});
  } else if (kind == "track") {
    out.push_back({"看评论", openTarget(item, true)});
  } else if (kind == "release") {
    out.push_back({"看作品", openTarget(item, false)});
  } else if (item.kind == "follow" && item.actor) {
    Target t;
    t.kind = Target::Kind::profile;
    t.userId = item.actor->id;
    out.push_back({"看看 TA", t});
  }
  return out;
}

std::string mineText(const NotifyItem& item) {
  if (const std::string replied = dataText(item, "replied_text"); !replied.empty()) return "你:" + replied;
  const std::string kind = targetKind(item), target = dataText(item, "target");
  if (kind == "video" && target == "video") {
    const std::string title = textOf(item.video, "title");
    return title.empty() ? "" : "你的视频《" + title + "》";
  }
  if (kind == "track" && target == "track") {
    const std::string title = textOf(item.track, "title");
    return title.empty() ? "" : "你的歌《" + title + "》";
  }
  if (kind == "post") {
    const std::string text = textOf(item.post, "text");
    return text::trim(text).empty() ? "" : "你的动态:" + text;
  }
  if (item.kind == "like" && !item.text.empty()) return "你:" + item.text;
  return "";
}

// ---------- the state ----------

std::shared_ptr<NotificationsState> NotificationsState::create() {
  return std::shared_ptr<NotificationsState>(new NotificationsState());
}

NotificationsState::~NotificationsState() { close(); }

void NotificationsState::open() {
  detach(video::VideoNotifyPrefs::instance().load());
  events_ = user_events::stream().listen([this](const user_events::UserEvent& e) { onUserEvent(e); });
  if (session::rootApi().signedIn()) detach(_loadFirst());
}

void NotificationsState::close() {
  events_.disconnect();
  refreshTimer_.cancel();
  unmount();
}

Task<void> NotificationsState::_loadFirst() {
  auto keep = std::static_pointer_cast<NotificationsState>(shared_from_this());
  error_ = nullptr;
  changed.emit();
  video::VideoApi& api = nav::videoApi();
  std::optional<std::map<std::string, int64_t>> counts;
  try {
    Task<Json> call = api.notificationsUnread();
    const Json reply = co_await call;
    _takeUnreadMap(reply);
    if (reply.is_object()) {
      counts.emplace();
      for (const auto& [k, v] : reply.items()) (*counts)[k] = lenient::_int(v);
    }
  } catch (...) {
    // Without counts the default kinds are read.
  }
  if (!mounted()) co_return;
  try {
    const std::vector<std::string> kinds = notify_format::activeNotifyKinds(counts);
    notify_format::NotifyMerge merge(kinds);
    std::vector<Task<Json>> calls;
    for (const std::string& k : kinds) calls.push_back(api.notifications(k));
    std::vector<Json> replies;
    for (Task<Json>& c : calls) {
      Json r = co_await c;
      replies.push_back(std::move(r));
    }
    if (!mounted()) co_return;
    for (size_t i = 0; i < kinds.size(); ++i) {
      merge.put(kinds[i], itemsOf(replies[i]), cursorOf(replies[i]));
      _takeUnreadMap(lenient::at(replies[i], "unread"));
    }
    divider_.reset();
    for (const auto& item : merge.visible())
      if (!item->read) divider_ = item->id;
    merge_ = std::move(merge);
    loaded_ = true;
    error_ = nullptr;
  } catch (...) {
    error_ = std::current_exception();
  }
  if (!mounted()) co_return;
  changed.emit();
  if (!loaded_) co_return;
  Task<void> mark = _markRead();
  co_await mark;
}

Task<void> NotificationsState::_markRead() {
  auto keep = shared_from_this();
  if (videoNotifyUnread().value() == 0) co_return;
  try {
    Task<Json> call = nav::videoApi().markNotificationsRead();
    const Json reply = co_await call;
    _takeUnreadMap(lenient::at(reply, "unread"));
  } catch (...) {
    // The next opening marks them again.
  }
}

Task<void> NotificationsState::_refresh(std::set<std::string> kinds) {
  auto keep = shared_from_this();
  std::vector<std::string> wanted;
  for (const std::string& k : merge_.kinds())
    if (kinds.contains(k)) wanted.push_back(k);
  if (wanted.empty()) co_return;
  try {
    std::vector<Task<Json>> calls;
    for (const std::string& k : wanted) calls.push_back(nav::videoApi().notifications(k));
    std::vector<Json> replies;
    for (Task<Json>& c : calls) {
      Json r = co_await c;
      replies.push_back(std::move(r));
    }
    if (!mounted()) co_return;
    for (size_t i = 0; i < wanted.size(); ++i) merge_.put(wanted[i], itemsOf(replies[i]), cursorOf(replies[i]));
    changed.emit();
    for (const Json& r : replies) _takeUnreadMap(lenient::at(r, "unread"));
  } catch (...) {
    co_return;  // the next event or opening brings them
  }
  Task<void> mark = _markRead();
  co_await mark;
}

Task<void> NotificationsState::_loadOlder() {
  auto keep = shared_from_this();
  const std::optional<std::string> kind = merge_.nextKind();
  if (!kind || loadingOlder_ || !loaded_) co_return;
  loadingOlder_ = true;
  changed.emit();
  try {
    Task<Json> call = nav::videoApi().notifications(*kind, merge_.cursorOf(*kind));
    const Json reply = co_await call;
    if (mounted()) merge_.put(*kind, itemsOf(reply), cursorOf(reply), true);
  } catch (...) {
    if (mounted()) failed.emit(std::current_exception());
  }
  if (!mounted()) co_return;
  loadingOlder_ = false;
  changed.emit();
}

void NotificationsState::_nearTop(double distance) {
  if (std::max(distance, 0.0) < 400) detach(_loadOlder());
}

void NotificationsState::onUserEvent(const user_events::UserEvent& e) {
  if (e.type != "notify" || !loaded_) return;
  const std::string kind = lenient::_str(lenient::at(e.data, "kind"));
  if (kind.empty() || !lenient::at(e.data, "kind").is_string()) return;
  // Every kind seen in the window is refreshed, not only the last one's: a refresh marks
  // everything read, so an unfetched kind would be marked read unseen.
  pendingKinds_.insert(kind);
  refreshTimer_ = timer::after(kRefreshDelay, [this] { detach(_refresh(std::exchange(pendingKinds_, {}))); });
}

}  // namespace notifications_page
