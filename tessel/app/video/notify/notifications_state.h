// The inbox page's state, without GTK: the merge of every kind's pages, the first load
// with its unread divider, read marking, realtime refreshes, older pages, and what a tap
// on an item or one of its buttons opens.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/service/notify_format.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace user_events {
struct UserEvent;
}

namespace notifications_page {

// What opening an item does.
struct Target {
  enum class Kind { nothing, video, link, profile, gone } kind = Kind::nothing;
  std::string vid;                      // video
  std::optional<int64_t> commentId;     // video: the comment to show
  std::optional<int64_t> rootCommentId; // video: its thread, when another comment
  std::string path;                     // link: a path on the web origin
  int64_t userId = 0;                   // profile
  bool operator==(const Target&) const = default;
};
// `gone` when the item has no video to open ("视频已经删除了").
Target videoTarget(const video::NotifyItem& item, bool atComment);
Target openTarget(const video::NotifyItem& item, bool atComment);

struct Button {
  std::string label;
  Target target;
};
std::vector<Button> buttonsOf(const video::NotifyItem& item);
// The user's own content the item is about ("你:…", "你的视频《…》"), or "".
std::string mineText(const video::NotifyItem& item);

class NotificationsState : public ScreenState {
 public:
  static std::shared_ptr<NotificationsState> create();
  ~NotificationsState() override;

  // Opening: event subscription, the settings, and the first load when signed in.
  void open();
  void close();

  const notify_format::NotifyMerge& merge() const { return merge_; }
  bool loadingOlder() const { return loadingOlder_; }
  bool loaded() const { return loaded_; }
  std::exception_ptr error() const { return error_; }
  std::optional<int64_t> divider() const { return divider_; }

  Task<void> _loadFirst();
  Task<void> _markRead();
  // The newest page of each of these kinds (those the merge reads), then one read mark.
  Task<void> _refresh(std::set<std::string> kinds);
  Task<void> _loadOlder();
  // The list's distance to its oldest end: an older page below 400 px.
  void _nearTop(double distance);
  void onUserEvent(const user_events::UserEvent& e);

  // A failure of an older page, to show as a toast.
  sigc::signal<void(std::exception_ptr)> failed;

 private:
  NotificationsState() = default;
  notify_format::NotifyMerge merge_;
  bool loadingOlder_ = false;
  bool loaded_ = false;
  std::exception_ptr error_;
  std::optional<int64_t> divider_;
  sigc::connection events_;
  timer::Handle refreshTimer_;
  // Kinds of the "notify" events inside the debounce window.
  std::set<std::string> pendingKinds_;
};

}  // namespace notifications_page
