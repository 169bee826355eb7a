// One video's page, opened under "/v/<vid>": the player on top, its title under it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/kit/responsive.h"

namespace video {

// One video: its id and, when opened from a link or a notice, a part, a comment and that
// comment's thread.
class VideoDetailPage : public KvPageScaffold {
 public:
  VideoDetailPage(std::string vid, std::optional<int> partIdx = std::nullopt,
                  std::optional<int64_t> commentId = std::nullopt, std::optional<int64_t> rootCommentId = std::nullopt);

  const std::string vid;
  const std::optional<int> partIdx;
  const std::optional<int64_t> commentId, rootCommentId;
};

}  // namespace video
