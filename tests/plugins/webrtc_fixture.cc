#include "webrtc_fixture.h"

#include "support/main_loop.h"

namespace webrtc_fixture {

using plugin_fixture::nowMs;

webrtc_plugin::Settings testDevices() {
  webrtc_plugin::Settings s;
  s.audioSource = "audiotestsrc is-live=true wave=sine volume=0.5";
  s.videoSource = "videotestsrc is-live=true pattern=ball";
  s.audioSink = "fakesink sync=false";
  return s;
}

Side::Side(webrtc_plugin::Settings s)
    : plugin(webrtc_plugin::attach(messenger, &frames, std::move(s))), c(messenger, KV_WEBRTC_CHANNEL) {}

void Side::open(const json& media) {
  peer = c.ok("createPeerConnection", {{"configuration", {{"iceServers", json::array()}, {"sdpSemantics", "unified-plan"}}}})["peerId"];
  json got = c.ok("getUserMedia", {{"constraints", media}});
  stream = got["streamId"];
  tracks = got["tracks"];
  for (const auto& t : tracks) c.ok("addTrack", {{"peerId", peer}, {"trackId", t["id"]}, {"streamIds", {stream}}});
}

std::string Side::trackOf(const char* kind) const {
  for (const auto& t : tracks)
    if (t["kind"] == kind) return t["id"];
  return "";
}

bool Side::connected() const {
  for (const auto& e : c.events)
    if (e.value("event", "") == "connectionState" && e["state"] == "connected") return true;
  return false;
}

std::vector<json> Side::remoteTracks() const {
  std::vector<json> out;
  for (const auto& e : c.events)
    if (e.value("event", "") == "track") out.push_back(e["track"]);
  return out;
}

static void relay(Side& from, Side& to, bool byMid) {
  for (; from.relayed < from.c.events.size(); ++from.relayed) {
    const json& e = from.c.events[from.relayed];
    if (e.value("event", "") != "iceCandidate") continue;
    json cand = e["candidate"];
    json args{{"peerId", to.peer}, {"candidate", cand["candidate"]}};
    if (byMid) args["sdpMid"] = cand["sdpMid"];
    else args["sdpMLineIndex"] = cand["sdpMLineIndex"];
    to.c.ok("addCandidate", args);
  }
}

static json media(bool video) {
  return {{"audio", true}, {"video", video ? json{{"facingMode", "user"}, {"width", 160}, {"height", 120}} : json(false)}};
}

long long call(Side& a, Side& b, bool video, bool answerVideo) {
  a.open(media(video));
  json offer = a.c.ok("createOffer", {{"peerId", a.peer}, {"constraints", {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", video}}}});
  const long long t0 = nowMs();
  a.c.ok("setLocalDescription", {{"peerId", a.peer}, {"sdp", offer["sdp"]}, {"type", "offer"}});
  b.open(media(video && answerVideo));
  b.c.ok("setRemoteDescription", {{"peerId", b.peer}, {"sdp", offer["sdp"]}, {"type", "offer"}});
  json answer = b.c.ok("createAnswer", {{"peerId", b.peer}, {"constraints", {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", true}}}});
  b.c.ok("setLocalDescription", {{"peerId", b.peer}, {"sdp", answer["sdp"]}, {"type", "answer"}});
  a.c.ok("setRemoteDescription", {{"peerId", a.peer}, {"sdp", answer["sdp"]}, {"type", "answer"}});
  test_loop::runUntil(
      [&] {
        relay(a, b, true);
        relay(b, a, false);
        return a.connected() && b.connected();
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(a.connected() && b.connected()) << "the peers did not connect";
  return nowMs() - t0;
}

}  // namespace webrtc_fixture
