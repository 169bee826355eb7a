// The video area's entry points for the whole app: its one client, the pages other areas
// open (a video under the route "/v/<vid>", an uploader's space), and media addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/task.h"

class PageContext;
namespace video {
class VideoApi;
}

namespace nav {

// The one client over the root client, made on first use and kept for the run.
video::VideoApi& videoApi();

// Pushes the video's detail page under the route "/v/<vid>"; ends when it is closed.
Task<void> openVideo(const PageContext& ctx, std::string vid, std::optional<int> partIdx = std::nullopt,
                     std::optional<int64_t> commentId = std::nullopt,
                     std::optional<int64_t> rootCommentId = std::nullopt);
// Pushes the uploader's space page (an unnamed route).
void openUpSpace(const PageContext& ctx, int64_t uid);

// A media path ("/...") on the API origin; a full address unchanged.
std::string videoResolve(const std::string& path);

}  // namespace nav
