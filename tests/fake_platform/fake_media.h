// Video the fake platform serves at /vod/..., the way a CDN would: with Range, and
// open to the platform's faults (trickle, drop). Clips are made once by a GStreamer
// pipeline (videotestsrc) under the build tree and kept there for later runs.
#pragma once

#include <string>

#include "fake_platform.h"

namespace fake_media {

enum class Format {
  webm,       // VP8 with Vorbis sound
  mp4,        // H.264 (openh264enc), no sound
  hls,        // an .m3u8 of H.264 transport-stream segments of 2 s
  dash,       // an .mpd over the same kind of segments
  truncated,  // a WebM cut inside its first picture
  missing,    // a path that answers 404
};

struct Clip {
  Format format = Format::webm;
  int height = 360;  // 360, 480 or 720; 16:9
  int seconds = 20;
  int fps = 30;  // long clips take less: they are made at a lower rate
  bool portrait = false;  // stands up: `height` wide and 16:9 of it tall
};

// The clip's picture size in pixels (even sides).
int frameWidth(const Clip& clip);
int frameHeight(const Clip& clip);

// The kitchen camera's clip.
inline constexpr Clip kCamera{Format::webm, 360, 10};

// The clip's path ("/vod/..."), made first when it is not there yet (blocking; seconds
// for a long 720p clip). Throws std::runtime_error when GStreamer cannot make it.
std::string path(const Clip& clip);
// The same as an absolute address on `p`.
std::string address(const fake::FakePlatform& p, const Clip& clip);
// The clip itself as the answer to `req` (Range honoured), made first when it is not
// there yet: for routes of other areas that serve video at addresses of their own.
// One-file formats only (webm, mp4).
fake::Reply serveClip(const fake::Request& req, const Clip& clip);
// `body` as the answer to `req`, a "Range: bytes=a-b" honoured (206, or 416 when it cannot be).
fake::Reply ranged(const fake::Request& req, const std::string& body, const std::string& type);
// The clip's absolute address without making it: a reply that lists media stays quick,
// and the clip is made when it is first fetched (or ahead, by `path`).
std::string link(const fake::FakePlatform& p, const Clip& clip);

}  // namespace fake_media
