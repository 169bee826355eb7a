// Network video on playbin, served as a second channel of the audio player's library.
// The picture goes through `videoconvert ! appsink` (BGRA) into the frame registry under
// the caller's frame id; the sound through playbin's soft volume and `scaletempo`.
#pragma once

#include <kvembed/channel.h>

#include <memory>
#include <string>

#define KV_VIDEO_PLAYER_CHANNEL "corvane/video_player"

// Methods; every one but probe names its player ("playerId"):
//   probe                           {playable, missing: [element or decoder...]}
//   open {playerId, url, frameId}   http(s) only, no request headers; answers once the first
//                                   picture holds: {durationMs (0 when unknown), width, height}
//   play, pause                     seek {positionMs}: flushing and accurate, answers when the
//                                   new picture holds: {positionMs}
//   setRate {rate}                  0 < rate ≤ 8, the pitch kept; answers like seek
//   setVolume {volume}              0 .. 1
//   dispose
// Events {playerId, event, ...}, in order on the main loop: "state" {playing},
// "buffering" {percent} (paused below 100; a seek in flight reports 0), "position"
// {positionMs, durationMs} every interval while playing, "ended", "error" {message},
// "size" {width, height}.
namespace video_player_channel {

struct Settings {
  // A GStreamer description of the audio output; empty: the desktop's output, or a
  // clocked fakesink on a machine without one (CI).
  std::string audioSink;
  unsigned positionIntervalMs = 200;
};

// Serves the channel on `messenger` until the returned handle is dropped.
std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry* frames, Settings settings);

// Pipelines of this channel made and not yet finalized, in this process.
int livePipelines();

}  // namespace video_player_channel
