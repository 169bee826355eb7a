/*
 * Loads the space record, holds the chosen order and sends follow requests, emitting `changed` so
 * that the page redraws. Both coroutines hold the object through `shared_from_this` and check
 * `mounted()` after waiting.
 */
#include "app/video/pages/space_state.h"

#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"

namespace space_page {

std::string folderSubtitle(const video::FavFolder& f) {
  return std::to_string(f.count) + " 个视频" + (f.isPublic ? "" : " · 私密");
}

// The order of the tests matters: "not allowed" wins over "followed", and a running request
// disables the two other looks.
FollowLook followLook(const video::VSpace& v, bool busy) {
  if (!v.canFollow) return {"不能关注", "outlined", false, true};
  if (v.followed) return {"已关注", "outlined", !busy, false};
  return {"+ 关注", "filled", !busy, true};
}

}  // namespace space_page

namespace video {

std::shared_ptr<_SpacePageState> _SpacePageState::create(VideoApi& api, int64_t uid) {
  return std::shared_ptr<_SpacePageState>(new _SpacePageState(api, uid));
}

// `loads_` is built on `scoped_`, so their declaration order must stay. Loads end with the cancel
// scope; follows use the unscoped client.
_SpacePageState::_SpacePageState(VideoApi& api, int64_t uid)
    : writes_(api), scoped_(api.client().within(cancelScope())), loads_(scoped_), uid_(uid) {}

Task<void> _SpacePageState::_load() {
  auto self = shared_from_this();
  try {
    Task<VSpace> call = loads_.space(uid_);
    VSpace space = co_await std::move(call);
    if (!mounted()) co_return;
    space_ = std::move(space);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception&) {
    if (!mounted()) co_return;
    error_ = api_errors::friendly(std::current_exception());
  }
  changed.emit();
}

void _SpacePageState::setOrder(const std::string& order) {
  if (order == order_) return;
  order_ = order;
  changed.emit();
}

Task<void> _SpacePageState::_follow(bool follow) {
  auto self = shared_from_this();
  if (login) {
    Task<bool> gate = login();
    if (!co_await std::move(gate)) co_return;
  }
  // The gate may have waited long enough for the page to close.
  if (!mounted()) co_return;
  busy_ = true;
  changed.emit();
  try {
    Task<Json> call = writes_.follow(uid_, follow);
    const Json reply = co_await std::move(call);
    if (mounted() && space_) {
      // Takes both values from the reply instead of counting locally.
      space_->followed = lenient::flag(reply, "followed");
      space_->fans = lenient::integerOr(reply, "fans");
    }
  } catch (const ApiException& e) {
    if (mounted() && toast) toast(e.message);
  }
  if (!mounted()) co_return;
  busy_ = false;
  changed.emit();
}

}  // namespace video
