// The fake platform's vertical feed (/video/v1/feed/vertical): the published videos whose
// first part stands up, 20 a page, with "personalized" (a signed-in viewer who keeps
// personalisation on: then the videos they marked not interested and those they watched
// past half within 7 days stay out). Its seed is 30 upright videos in real 9:16 media.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area_video.h"
#include "fake_media.h"

namespace area_video_vertical {

inline constexpr int64_t kPageSize = 20;
inline constexpr int kSeeded = 30;

// 9:16 WebM of `seconds` at 360, 480 and 720 wide.
std::vector<fake_media::Clip> portraitClips(int seconds = 20);
// A published upright video of `owner` with one part of `seconds` in portrait media.
std::string addUpright(fake::FakePlatform& p, int64_t owner, const std::string& title, int seconds = 20);

}  // namespace area_video_vertical
