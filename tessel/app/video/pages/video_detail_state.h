// The detail page's data, without GTK: the video's detail, the part it starts on, and
// the controller that plays it (made once the detail is in, disposed with the page).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "shared/client/loadable.h"

namespace video {

class KvVideoController;
class VideoApi;

// The part a page starts on: the one asked for (an index into `parts`, kept when in
// range), else the one the viewer last watched, else the first.
int64_t startPartIndex(const VideoDetail& detail, std::optional<int> asked);

class VideoDetailState : public ScreenState {
 public:
  static std::shared_ptr<VideoDetailState> create(VideoApi& api, std::string vid, std::optional<int> partIdx);
  ~VideoDetailState() override;

  const std::string& vid() const { return vid_; }
  const Loadable<VideoDetail>& detail() const { return detail_; }
  // None until the detail is in, and for a video without parts.
  const std::shared_ptr<KvVideoController>& controller() const { return controller_; }

  // Loads the detail; once it is in, makes the controller and opens its part.
  Task<void> load();
  // Ends playback (reports the watched time); the page calls it when it closes.
  void dispose();

 private:
  VideoDetailState(VideoApi& api, std::string vid, std::optional<int> partIdx);

  VideoApi& api_;
  const std::string vid_;
  const std::optional<int> askedPart_;
  Loadable<VideoDetail> detail_;
  std::shared_ptr<KvVideoController> controller_;
  sigc::connection controllerConn_;
};

}  // namespace video
