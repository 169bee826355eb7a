#include "app/video/pages/video_detail_state.h"

#include "app/video/api.h"
#include "app/video/player/kv_video_controller.h"

namespace video {

int64_t startPartIndex(const VideoDetail& detail, std::optional<int> asked) {
  const auto count = static_cast<int64_t>(detail.parts.size());
  if (asked && *asked >= 0 && *asked < count) return *asked;
  if (detail.me && detail.me->progress) {
    for (int64_t i = 0; i < count; ++i)
      if (detail.parts[static_cast<size_t>(i)].idx == detail.me->progress->partIdx) return i;
  }
  return 0;
}

std::shared_ptr<VideoDetailState> VideoDetailState::create(VideoApi& api, std::string vid,
                                                           std::optional<int> partIdx) {
  return std::shared_ptr<VideoDetailState>(new VideoDetailState(api, std::move(vid), partIdx));
}

VideoDetailState::VideoDetailState(VideoApi& api, std::string vid, std::optional<int> partIdx)
    : api_(api), vid_(std::move(vid)), askedPart_(partIdx) {}

VideoDetailState::~VideoDetailState() { dispose(); }

Task<void> VideoDetailState::load() {
  auto self = shared_from_this();
  auto ticket = newGeneration();
  if (!co_await detail_.load(*this, ticket, api_.detail(vid_))) co_return;
  const VideoDetail& d = *detail_.data();
  if (controller_ || d.parts.empty()) co_return;
  controller_ = KvVideoController::create(d, startPartIndex(d, askedPart_), api_);
  // A part's end goes on to the next one; the last part stays at its end.
  controller_->onPartEnded = [weak = std::weak_ptr<KvVideoController>(controller_)](int64_t index) {
    if (auto c = weak.lock(); c && index + 1 < static_cast<int64_t>(c->detail().parts.size()))
      detach(c->switchPart(index + 1));
  };
  controllerConn_ = controller_->changed.connect([this] { changed.emit(); });
  changed.emit();
  co_await controller_->initialize();
}

void VideoDetailState::dispose() {
  controllerConn_.disconnect();
  if (controller_ && !controller_->disposed()) controller_->dispose();
}

}  // namespace video
