// The far end of the chat socket's call frames, played by an endpoint on test sources:
// an "incoming" is answered "ringing", accepted after a while with the tone (and the
// moving pattern when the call has video), candidates trickle both ways, and the call
// ends when the other side ends it. The chat message "打给我" makes it call the sender.
// The fake platform program seats one behind its seeded echo user.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webrtc_peer.h"

namespace webrtc_peer {

using json = nlohmann::json;

// The chat text that asks for a call back.
inline constexpr const char* kCallMe = "打给我";

class CallPeer {
 public:
  // Frames this peer's user sends on its socket.
  using Send = std::function<void(const json& frame)>;
  struct Options {
    std::chrono::milliseconds answerAfter{2000};
    webrtc_plugin::Settings devices = testSources();
  };
  enum class Phase { idle, ringing, connecting, active };

  CallPeer(Send send, Options options);
  explicit CallPeer(Send send) : CallPeer(std::move(send), Options{}) {}
  ~CallPeer();
  CallPeer(const CallPeer&) = delete;
  CallPeer& operator=(const CallPeer&) = delete;

  // A frame meant for this peer's user: call frames and chat events.
  void onFrame(const json& frame);
  // Calls `to`; nothing while a call runs.
  void call(int64_t to, bool video);

  Phase phase() const;
  // The running call's id and peer connection ("" when none).
  std::string callId() const;
  std::string peerId() const;
  Endpoint& endpoint() { return endpoint_; }

 private:
  struct Call {
    std::string id;
    bool video = false;
    bool outgoing = false;
    std::string offer;  // an incoming call's
    std::string peer, stream;
    bool remoteSet = false;
    std::vector<json> ice;  // candidates that came before the remote description
    guint timer = 0;
    Phase phase = Phase::ringing;
  };
  using CallPtr = std::shared_ptr<Call>;
  using Then = std::function<void(const json& value)>;

  void incoming(const json& frame);
  // A step of `c`'s set-up: a failure ends the call; a reply after the call ended
  // releases what it made.
  void step(const CallPtr& c, const std::string& method, json args, Then then);
  // A call whose failure only shows in the log.
  void quietly(const std::string& method, json args);
  void open(const CallPtr& c, std::function<void()> then);  // peer, capture, tracks
  void answer(const CallPtr& c);
  void answered(const CallPtr& c, const std::string& sdp);
  void addIce(const CallPtr& c, const json& candidate);
  void onEvent(const json& event);
  void send(const Call& c, const char* action, json extra = json::object());
  void end();

  Send send_;
  Options options_;
  Endpoint endpoint_;
  CallPtr call_;
  uint64_t listening_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webrtc_peer
