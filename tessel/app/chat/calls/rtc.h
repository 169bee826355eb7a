// The call's side of the WebRTC plugin ("corvane/webrtc"): one awaitable operation per
// plugin method, the events of one peer connection, and the renderers the call screen
// draws (each names the frame id whose pictures it shows).
#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/channel.h"
#include "runtime/task.h"

namespace rtc {

using json = channel::json;

inline constexpr const char* kChannel = "corvane/webrtc";

struct Track {
  std::string id;
  std::string kind;  // "audio" or "video"
};

struct Stream {
  std::string id;
  std::vector<Track> tracks;
  std::vector<Track> ofKind(const char* kind) const;
  static Stream fromJson(const json& v, const char* idKey);
};

struct Description {
  std::string sdp;
  std::string type;  // "offer" or "answer"
};

struct Candidate {
  std::string candidate;
  std::optional<std::string> sdpMid;
  std::optional<int> sdpMLineIndex;
};

// A surface's source: the frame id of a video track, empty for nothing.
class Renderer {
 public:
  bool initialized() const { return initialized_; }
  void initialize() { initialized_ = true; }
  const std::string& frameId() const { return frameId_; }
  // The first video track of `stream`; a stream without one shows nothing yet.
  void show(const Stream* stream);
  void showFrames(std::string frameId);
  sigc::signal<void()> changed;

 private:
  bool initialized_ = false;
  std::string frameId_;
};

struct PeerEvents {
  std::function<void(const Candidate&)> candidate;
  // The arriving track and the streams it came with.
  std::function<void(const Track&, const std::vector<Stream>&)> track;
  std::function<void(const std::string& state)> connectionState;
};

class Rtc {
 public:
  // `own`: a messenger of the caller's in place of the global one.
  explicit Rtc(kvembed::Messenger* own = nullptr) : channel_(kChannel, own) {}

  // Each throws channel::PlatformError on the plugin's refusal ("no_device", ...).
  Task<Stream> getUserMedia(json constraints);
  Task<void> trackSetEnabled(std::string trackId, bool enabled);
  Task<void> trackStop(std::string trackId);
  Task<void> streamDispose(std::string streamId);
  Task<std::string> createPeerConnection(json configuration);
  Task<void> addTrack(std::string peerId, std::string trackId, std::vector<std::string> streamIds);
  Task<Description> createOffer(std::string peerId, json constraints);
  Task<Description> createAnswer(std::string peerId, json constraints);
  Task<void> setLocalDescription(std::string peerId, Description d);
  Task<void> setRemoteDescription(std::string peerId, Description d);
  Task<void> addCandidate(std::string peerId, Candidate c);
  Task<void> close(std::string peerId);
  Task<void> switchCamera(std::string trackId);
  Task<void> setSpeakerphoneOn(bool on);

  // The events of peer connection `peerId` until the subscription goes.
  [[nodiscard]] channel::Subscription listenPeer(std::string peerId, PeerEvents events) const;

 private:
  Task<json> call(std::string method, json args);
  Task<void> run(std::string method, json args);
  Task<Description> describe(std::string method, std::string peerId, json constraints);
  Task<void> setDescription(std::string method, std::string peerId, Description d);

  channel::MethodChannel channel_;
};

}  // namespace rtc
