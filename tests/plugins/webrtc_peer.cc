#include "webrtc_peer.h"

namespace webrtc_peer {

webrtc_plugin::Settings testSources() {
  webrtc_plugin::Settings s;
  s.audioSource = "audiotestsrc is-live=true wave=sine volume=0.5";
  // A ball moving over a coloured ground: visible wherever the frame is cropped.
  s.videoSource = "videotestsrc is-live=true pattern=ball background-color=0xff2e5d7b";
  s.audioSink = "fakesink sync=false";
  return s;
}

Endpoint::Endpoint(webrtc_plugin::Settings s) : plugin(webrtc_plugin::attach(messenger, &frames, std::move(s))) {}

}  // namespace webrtc_peer
