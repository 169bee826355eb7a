// An uploader's space, without GTK: the space record, the load's failure, the videos'
// order and the follow request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace space_page {

// A folder row's subtitle: "<count> 个视频", and " · 私密" for a folder that is not public.
std::string folderSubtitle(const video::FavFolder& folder);

// The follow button: "不能关注" (disabled), "已关注" (outlined) or "+ 关注" (filled).
struct FollowLook {
  std::string label, kind;
  bool enabled = true;
  bool follow = true;  // what a press asks for
};
FollowLook followLook(const video::VSpace& v, bool busy);

}  // namespace space_page

namespace video {

class _SpacePageState : public ScreenState {
 public:
  static std::shared_ptr<_SpacePageState> create(VideoApi& api, int64_t uid);

  int64_t uid() const { return uid_; }
  // The last successful reply, read when it came.
  const std::optional<VSpace>& space() const { return space_; }
  // The last load's failure; a new load does not clear it.
  const std::optional<ApiException>& error() const { return error_; }
  const std::string& order() const { return order_; }
  bool busy() const { return busy_; }

  Task<void> _load();
  // "new" or "views"; the videos grid starts again from its first page.
  void setOrder(const std::string& order);
  // The page's hooks: the sign-in gate (true when signed in and still open) and messages.
  std::function<Task<bool>()> login;
  std::function<void(const std::string&)> toast;
  Task<void> _follow(bool follow);

 private:
  _SpacePageState(VideoApi& api, int64_t uid);
  VideoApi& writes_;  // the run's client: a follow outlives the page, its reply does not
  ApiClient scoped_;
  VideoApi loads_;
  const int64_t uid_;
  std::optional<VSpace> space_;
  std::optional<ApiException> error_;
  std::string order_ = "new";
  bool busy_ = false;
};

}  // namespace video
