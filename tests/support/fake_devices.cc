/*
 * Answers plugin calls on a messenger and pushes plugin events back through it. A FakeChannel
 * handler records the call first, then refuses, holds or answers it; FakeRtc and FakeAudio supply
 * only the reply function, while FakeRecorder registers a handler of its own. Held results are
 * answered between two drains of the loop, the first letting pending calls arrive and the second
 * letting the replies take effect.
 */
#include "support/fake_devices.h"

#include <glib/gstdio.h>

#include <fstream>

#include "runtime/audio_recorder.h"
#include "support/main_loop.h"

namespace fake_devices {

FakeChannel::FakeChannel(kvembed::Messenger& m, std::string channel, std::function<json(const std::string&, const json&)> reply)
    : m_(m), channel_(std::move(channel)), reply_(std::move(reply)) {
  m_.setMethodHandler(channel_, [this](const std::string& method, const json& args, kvembed::MethodResult r) {
    calls.push_back({method, args});
    // A method listed in both failing and holding is refused at once, because failing is looked up
    // first.
    auto failure = failing.find(method);
    if (failure != failing.end()) {
      r.error(failure->second, "fake refusal of " + method);
    } else if (holding.count(method)) {
      held_.push_back({method, args, r});
    } else {
      r.success(reply_(method, args));
    }
  });
}

// The handler captures this, so it must be removed before the object goes.
FakeChannel::~FakeChannel() { m_.setMethodHandler(channel_, nullptr); }

void FakeChannel::answerHeld(const std::string& method) {
  test_loop::drain();  // calls reach the handler from the loop
  // Calls of other methods go back into held_ in their old order. The reply is computed now, not
  // when the call came in.
  std::vector<Held> keep;
  for (auto& h : held_) {
    if (h.method == method) h.result.success(reply_(h.method, h.args));
    else keep.push_back(h);
  }
  held_ = std::move(keep);
  test_loop::drain();
}

std::vector<std::string> FakeChannel::methods() const {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.method);
  return out;
}

std::vector<Call> FakeChannel::of(const std::string& method) const {
  std::vector<Call> out;
  for (const auto& c : calls)
    if (c.method == method) out.push_back(c);
  return out;
}

void FakeChannel::event(json e) {
  m_.sendEvent(channel_, std::move(e));
  test_loop::drain();
}

// The lambda captures this before the counters are initialised. That works because it runs only
// when a call arrives, so the base constructor must not call it.
FakeRtc::FakeRtc(kvembed::Messenger& m)
    : FakeChannel(m, "corvane/webrtc", [this](const std::string& method, const json& args) -> json {
        // The counter is raised before use, so the first peer is "pc1" and lastPeer names the
        // newest. Before any peer exists lastPeer gives "pc0", an id never handed out.
        if (method == "createPeerConnection") return {{"peerId", "pc" + std::to_string(++peers_)}};
        if (method == "getUserMedia") {
          const std::string s = std::string("s").append(std::to_string(++streams_));
          json tracks = json::array({{{"id", s + "-a"}, {"kind", "audio"}, {"enabled", true}}});
          // Only an object of video constraints adds a video track; a plain true or false gives
          // audio alone.
          if (args["constraints"]["video"].is_object()) tracks.push_back({{"id", s + "-v"}, {"kind", "video"}, {"enabled", true}});
          return {{"streamId", s}, {"tracks", tracks}};
        }
        if (method == "createOffer") return {{"sdp", "offer-sdp"}, {"type", "offer"}};
        if (method == "createAnswer") return {{"sdp", "answer-sdp"}, {"type", "answer"}};
        return nullptr;
      }) {}

void FakeRtc::connection(const std::string& peer, const std::string& state) {
  event({{"event", "connectionState"}, {"peerId", peer}, {"state", state}});
}

void FakeRtc::candidate(const std::string& peer, const std::string& text, int index) {
  // sdpMid is null, so the receiver must match the candidate by its line index.
  event({{"event", "iceCandidate"}, {"peerId", peer}, {"candidate", {{"candidate", text}, {"sdpMid", nullptr}, {"sdpMLineIndex", index}}}});
}

void FakeRtc::track(const std::string& peer, const std::string& id, const std::string& kind) {
  json t = {{"id", id}, {"kind", kind}};
  // The track appears both on its own and inside the stream "remote", under the same id.
  event({{"event", "track"}, {"peerId", peer}, {"track", t}, {"streams", json::array({{{"id", "remote"}, {"tracks", json::array({t})}}})}});
}

std::string FakeRtc::lastPeer() const { return "pc" + std::to_string(peers_); }

FakeAudio::FakeAudio(kvembed::Messenger& m) : FakeChannel(m, "corvane/audio_player", [](const std::string&, const json&) { return json(nullptr); }) {}

FakeRecorder::FakeRecorder() {
  m.setMethodHandler(audio_recorder::kChannel, [this](const std::string& method, const json& a, kvembed::MethodResult r) {
    calls.emplace_back(method, a);
    if (method == "hasPermission") {
      r.success(permission);
    } else if (method == "isEncoderSupported") {
      // The aac flag governs aacLc only; other encoders are reported as supported.
      r.success(a.value("encoder", "") == "aacLc" ? aac : true);
    } else if (method == "start") {
      // A missing device refuses the start even while holdStart is set.
      if (noDevice) return r.error("no_device", "no microphone");
      if (holdStart) heldStarts_.emplace_back(a, r);
      else start(a, r);
    } else if (method == "stop") {
      if (path.empty()) return r.success(nullptr);
      // Taking the path out marks the recording as finished, so a second stop answers null.
      r.success(json{{"path", std::exchange(path, "")}, {"durationMs", 1000}});
    } else if (method == "cancel") {
      if (!path.empty()) g_unlink(path.c_str());
      path.clear();
      r.success();
    } else {
      r.success();
    }
  });
}

FakeRecorder::~FakeRecorder() { m.setMethodHandler(audio_recorder::kChannel, nullptr); }

void FakeRecorder::start(const json& a, kvembed::MethodResult r) {
  // path is set when the start is answered, so a stop during a held start finds no recording.
  path = a.value("path", "");
  // Into the file it was given, as the recorder's file sink does (no new file).
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "RIFF-voice";
  r.success(json{{"path", path}});
}

void FakeRecorder::answerStart() {
  test_loop::drain();
  // The list is emptied before answering, so a start that arrives meanwhile waits in a fresh one.
  auto held = std::move(heldStarts_);
  heldStarts_.clear();
  for (auto& [args, result] : held) start(args, result);
  test_loop::drain();
}

// The id comes from the first start; level needs an explicit target to reach a later recorder.
std::string FakeRecorder::id() const {
  for (const auto& [method, a] : calls)
    if (method == "start") return a.value("recorderId", "");
  return "";
}

json FakeRecorder::startArgs() const {
  for (const auto& [method, a] : calls)
    if (method == "start") return a;
  return nullptr;
}

void FakeRecorder::level(double dbfs, const std::string& to) {
  m.sendEvent(audio_recorder::kChannel, {{"recorderId", to.empty() ? id() : to}, {"event", "level"}, {"dbfs", dbfs}});
}

size_t FakeRecorder::count(const std::string& method) const {
  size_t n = 0;
  for (const auto& c : calls) n += c.first == method;
  return n;
}

}  // namespace fake_devices
