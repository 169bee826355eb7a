// A WebRTC endpoint on its own messenger and plugin with test sources, free of GTest:
// the plugin and calls tests' peers stand on it, and so does the fake platform
// program's seeded callee (call_peer.h).
#pragma once

#include <kvembed/channel.h>

#include <memory>

#include "webrtc/webrtc_plugin.h"

namespace webrtc_peer {

// A tone, a moving ball and a silent output.
webrtc_plugin::Settings testSources();

struct Endpoint {
  explicit Endpoint(webrtc_plugin::Settings s = testSources());
  kvembed::Messenger messenger;
  kvembed::FrameRegistry frames;
  std::shared_ptr<void> plugin;
};

}  // namespace webrtc_peer
