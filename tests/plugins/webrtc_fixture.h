// Two peers in one process, each through its own channel, with a signalling relay.
#pragma once

#include "plugin_fixture.h"
#include "webrtc/webrtc_plugin.h"

namespace webrtc_fixture {

using json = nlohmann::json;

webrtc_plugin::Settings testDevices();

struct Side {
  explicit Side(webrtc_plugin::Settings s = testDevices());
  kvembed::Messenger messenger;
  kvembed::FrameRegistry frames;
  std::shared_ptr<void> plugin;
  plugin_fixture::Client c;
  std::string peer, stream;
  json tracks = json::array();
  size_t relayed = 0;  // own candidates already passed on

  void open(const json& media);  // peer connection, capture, tracks added
  json stats() { return c.ok("getStats", {{"peerId", peer}}); }
  std::string trackOf(const char* kind) const;
  bool connected() const;
  std::vector<json> remoteTracks() const;
};

// Offer from `a`, answer from `b`, trickled candidates both ways (a's by sdpMid only,
// b's by m-line index only) until both are connected. Returns ms from offer to connected.
long long call(Side& a, Side& b, bool video, bool answerVideo);

}  // namespace webrtc_fixture
