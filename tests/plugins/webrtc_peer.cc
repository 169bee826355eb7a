#include "webrtc_peer.h"

namespace webrtc_peer {

webrtc_plugin::Settings testSources() {
  webrtc_plugin::Settings s;
  s.audioSource = "audiotestsrc is-live=true wave=sine volume=0.5";
  s.videoSource = "videotestsrc is-live=true pattern=ball";
  s.audioSink = "fakesink sync=false";
  return s;
}

Endpoint::Endpoint(webrtc_plugin::Settings s) : plugin(webrtc_plugin::attach(messenger, &frames, std::move(s))) {}

}  // namespace webrtc_peer
