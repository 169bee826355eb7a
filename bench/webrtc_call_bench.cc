// Two WebRTC peers in one process over loopback: time from offer to connected
// (median of 10 calls), then the CPU time of one minute of an audio call.

#include <kvembed/channel.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <optional>
#include <vector>

#include "call_loop.h"
#include "webrtc/webrtc_plugin.h"

namespace {

using json = nlohmann::json;

using call_loop::iterateUntil;
using call_loop::nowMs;

// One peer with its own messenger and plugin.
struct Peer {
  // The plugin is attached to the messenger and the frame registry, so both are declared before
  // it: members are destroyed in reverse order, and this reference to the plugin is dropped while
  // they still exist.
  kvembed::Messenger messenger;
  kvembed::FrameRegistry frames;
  std::shared_ptr<void> plugin;
  std::string id;
  std::vector<json> candidates;
  // The listener sets this and nothing clears it, so a later change of state does not undo it.
  bool connected = false;

  Peer() {
    webrtc_plugin::Settings s;
    // A generated tone and a sink that discards its input let the call run without a microphone or
    // a speaker.
    s.audioSource = "audiotestsrc is-live=true wave=sine volume=0.5";
    s.audioSink = "fakesink sync=false";
    plugin = webrtc_plugin::attach(messenger, &frames, s);
    // The listener captures this, so a Peer has to stay at its address; the messenger's deleted
    // copy operations stop it from being copied or moved.
    messenger.listen(KV_WEBRTC_CHANNEL, [this](const json& e) {
      const std::string ev = e.value("event", "");
      if (ev == "iceCandidate") candidates.push_back(e["candidate"]);
      if (ev == "connectionState" && e["state"] == "connected") connected = true;
    });
  }

  // Makes an asynchronous invoke look synchronous by waiting until the reply is in. The callback
  // writes to a local by reference, which holds because a timeout ends the process instead of
  // returning.
  json call(const std::string& method, json args) {
    std::optional<kvembed::Reply> reply;
    messenger.invoke(KV_WEBRTC_CHANNEL, method, std::move(args), [&](kvembed::Reply r) { reply = std::move(r); });
    iterateUntil([&] { return reply.has_value(); }, 15000);
    if (!reply || !reply->ok) {
      std::fprintf(stderr, "%s failed: %s\n", method.c_str(), reply ? reply->error.message.c_str() : "no reply");
      std::exit(1);
    }
    return reply->value;
  }

  void open() {
    id = call("createPeerConnection", {{"configuration", {{"iceServers", json::array()}}}})["peerId"];
    json media = call("getUserMedia", {{"constraints", {{"audio", true}, {"video", false}}}});
    // Tracks are added before connect() asks for an offer or an answer, so that both can describe
    // the audio being sent.
    for (const auto& t : media["tracks"]) call("addTrack", {{"peerId", id}, {"trackId", t["id"]}});
  }

  void describe(const char* method, const json& desc) { call(method, {{"peerId", id}, {"sdp", desc["sdp"]}, {"type", desc["type"]}}); }

  // Passes on the candidates gathered since the last time.
  void trickleTo(Peer& other, size_t& sent) {
    // Goes by index and rereads the size, because more candidates can be appended while call()
    // waits for its reply.
    for (; sent < candidates.size(); ++sent)
      other.call("addCandidate", {{"peerId", other.id}, {"candidate", candidates[sent]["candidate"]}, {"sdpMLineIndex", candidates[sent]["sdpMLineIndex"]}});
  }
};

// Connects a to b; returns ms from the offer to both sides connected.
double connect(Peer& a, Peer& b) {
  a.open();
  b.open();
  // The clock starts after both open() calls, so creating the connections and getting the media
  // are not counted.
  const double t0 = nowMs();
  // Each description is set as local on its maker and as remote on the other side. The answer can
  // only be made once b holds the offer.
  json offer = a.call("createOffer", {{"peerId", a.id}, {"constraints", {{"offerToReceiveAudio", true}}}});
  a.describe("setLocalDescription", offer);
  b.describe("setRemoteDescription", offer);
  json answer = b.call("createAnswer", {{"peerId", b.id}});
  b.describe("setLocalDescription", answer);
  a.describe("setRemoteDescription", answer);
  size_t sentA = 0, sentB = 0;
  const bool ok = iterateUntil(
      [&] {
        // Candidates gathered during the exchange above have waited in the vectors until now, when
        // both remote descriptions are set. The calls made here wait for replies themselves, so
        // one iterateUntil runs inside another.
        a.trickleTo(b, sentA);
        b.trickleTo(a, sentB);
        return a.connected && b.connected;
      },
      20000);
  if (!ok) {
    std::fprintf(stderr, "the peers did not connect\n");
    std::exit(1);
  }
  return nowMs() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const double callSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  std::vector<double> times;
  for (int i = 0; i < 10; ++i) {
    // New peers each round, destroyed at its end, so no connection is reused and connected starts
    // out false.
    Peer a, b;
    times.push_back(connect(a, b));
    std::fprintf(stderr, "call %d: %.1f ms\n", i + 1, times.back());
  }
  std::sort(times.begin(), times.end());
  // With ten sorted times the median is the mean of the fifth and sixth, at indexes 4 and 5.
  std::printf("offer to connected: median %.1f ms (min %.1f, max %.1f, 10 calls)\n", (times[4] + times[5]) / 2, times.front(), times.back());

  Peer a, b;
  // This connection time is dropped; the peers live until main returns, so the call stays up while
  // CPU time is measured.
  connect(a, b);
  double cpu = 0;
  const double share = call_loop::cpuShareOver(callSeconds, &cpu);
  std::printf("two-peer audio call: %.1f s CPU in %.1f s (%.1f %% of one core), both peers in one process\n", cpu, callSeconds,
              100 * share);
  return 0;
}
