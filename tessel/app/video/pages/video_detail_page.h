// One video's page, opened under "/v/<vid>": the player on top, its title under it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvLabel;
namespace video_surface {
class VideoSurface;
}

namespace video {

class KvVideoController;
class KvVideoView;
class VideoDetailState;

// One video: its id and, when opened from a link or a notice, a part, a comment and that
// comment's thread. Loads the detail, plays the part it starts on (the next part follows
// at a part's end) and ends playback when it closes.
class VideoDetailPage : public KvPageScaffold {
 public:
  VideoDetailPage(PageContext ctx, std::string vid, std::optional<int> partIdx = std::nullopt,
                  std::optional<int64_t> commentId = std::nullopt, std::optional<int64_t> rootCommentId = std::nullopt);
  ~VideoDetailPage() override;

  const std::string vid;
  const std::optional<int> partIdx;
  const std::optional<int64_t> commentId, rootCommentId;

  // None until the detail is in.
  const std::shared_ptr<KvVideoController>& controller() const;
  // The text shown over the picture; empty while none is.
  std::string playerMessage() const;
  video_surface::VideoSurface* surface() const;

 private:
  VideoDetailPage(PageContext ctx, Gtk::Box& body, std::string vid, std::optional<int> partIdx, std::optional<int64_t> commentId,
                  std::optional<int64_t> rootCommentId);
  void redraw();

  PageContext ctx_;
  Gtk::Box& body_;
  std::shared_ptr<VideoDetailState> state_;
  Gtk::Box* player_ = nullptr;  // the view, or black while there is nothing to play
  KvVideoView* view_ = nullptr;
  KvLabel* title_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace video
