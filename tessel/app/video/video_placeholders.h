// The video pages the navigation helpers open, in their least form: a titled page each,
// holding what it was opened with. The detail and space screens grow here.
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

// An uploader's space.
class SpacePage : public KvPageScaffold {
 public:
  explicit SpacePage(int64_t uid);

  const int64_t uid;
};

}  // namespace video
