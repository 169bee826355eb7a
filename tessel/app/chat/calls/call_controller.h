// The one voice or video call of the run: signalled with "call" frames on the chat
// socket, media over the WebRTC plugin, rings through the audio player. Screens and the
// home re-read it on every `changed`.
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/calls/rtc.h"
#include "app/chat/models.h"
#include "app/chat/realtime.h"
#include "runtime/kv_clock.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace audio_player {
class AudioPlayer;
}

namespace chat {

class ChatStore;

enum class CallPhase { idle, outgoing, incoming, connecting, active, ended };

// What a call needs of the chat: the socket's frames both ways, the ICE servers and the
// known users.
struct CallChat {
  std::function<bool(const Json& frame)> send;
  std::function<void(ChatRealtime::Listener)> listen;
  std::function<void(const ChatRealtime::Listener&)> unlisten;
  // Throws when chat has not started.
  std::function<Task<std::vector<Json>>()> iceServers;
  std::function<UserPtr(int64_t id)> user;

  static CallChat of(ChatStore& store);
};

class CallController {
 public:
  // `rtcMessenger` / `audioMessenger`: the plugins' messengers, the global one when null.
  explicit CallController(CallChat chat, kvembed::Messenger* rtcMessenger = nullptr,
                          kvembed::Messenger* audioMessenger = nullptr);
  ~CallController();
  CallController(const CallController&) = delete;
  CallController& operator=(const CallController&) = delete;

  // Over ChatStore::instance() and the global messenger.
  static CallController& instance();

  // ---- what the screens read
  CallPhase phase = CallPhase::idle;
  bool video = false;
  std::string peerName;
  std::string peerAvatar;
  std::string status;
  std::string endReason;
  bool muted = false;
  bool speakerOn = false;
  bool cameraOff = false;
  bool remoteVideoOff = false;
  bool remoteMuted = false;
  bool remoteHasVideo = false;
  bool renderersReady = false;
  rtc::Renderer localRenderer;
  rtc::Renderer remoteRenderer;

  int64_t peerId() const { return peerId_; }
  bool outgoing() const { return outgoing_; }
  const std::optional<std::string>& callId() const { return callId_; }
  // A call is placed, ringing, connecting or talking.
  bool inProgress() const { return phase != CallPhase::idle && phase != CallPhase::ended; }
  int64_t seconds() const;
  std::string timerText() const { return fmt(seconds()); }
  // mm:ss with at least two minute digits and no hour field.
  static std::string fmt(int64_t s);
  // The text a set-up failure ends the call with.
  static std::string mediaError(const std::string& errorText);

  bool pageVisible() const { return pageVisible_; }
  void setPageVisible(bool visible);

  // The home's: shows the call screen; `owner` clears only its own.
  void setPresenter(const void* owner, std::function<void()> present);
  void clearPresenter(const void* owner);

  sigc::connection listen(std::function<void()> fn) { return changed_.connect(std::move(fn)); }

  // ---- operations
  // False, changing nothing, while a call is in progress.
  Task<bool> start(int64_t peerId, std::string name, std::string avatar, bool video);
  Task<void> accept(bool withVideo = true);
  void decline();
  void hangup();
  void toggleMute();
  Task<void> toggleSpeaker();
  void toggleCamera();
  Task<void> switchCamera();

  void attach();
  void detach();
  bool attached() const { return listener_ != nullptr; }

  // Called by the socket's listener list.
  void onFrame(const Json& frame);

 private:
  struct Stale {};  // a set-up step finished after its call closed

  void notify() { changed_.emit(); }
  void checkCurrent(uint64_t generation) const;
  void onIncoming(const Json& frame);
  Task<void> onAccepted(std::string sdp);
  void onIce(const Json& candidate);
  Task<void> flushIce(uint64_t generation);
  Task<void> openPeer(uint64_t generation);
  Task<void> openLocal(uint64_t generation);
  void ensureRenderers();
  // Renderers, the peer and the own capture, tracks added.
  Task<void> openMedia(uint64_t generation);
  // An offer or answer made and set as the local description.
  Task<rtc::Description> describeLocal(bool offer, bool receiveVideo, uint64_t generation);
  Task<void> setUpOutgoing(uint64_t generation);
  Task<void> answer(uint64_t generation);
  void onConnectionState(const std::string& state);
  void onTrack(const rtc::Track& track, const std::vector<rtc::Stream>& streams);

  void send(const char* action, Json extra = Json::object());
  void sendMedia();
  Task<void> playRing(bool incoming);
  Task<void> stopRing();
  void finishLocal(const std::string& reason, bool quiet = false);
  void cleanup();
  void reset();
  void setTracksEnabled(const char* kind, bool enabled);

  CallChat chat_;
  rtc::Rtc rtc_;
  kvembed::Messenger* audioMessenger_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::optional<std::string> callId_;
  bool outgoing_ = false;
  int64_t peerId_ = 0;
  std::optional<kv_clock::WallTime> startedAt_;
  std::optional<std::string> pc_;
  channel::Subscription pcEvents_;
  std::optional<rtc::Stream> localStream_;
  std::optional<std::string> remoteOffer_;
  std::vector<rtc::Candidate> pendingIce_;
  bool remoteDescriptionSet_ = false;
  timer::Handle ticker_;
  timer::Handle endTimer_;
  std::shared_ptr<audio_player::AudioPlayer> ringPlayer_;
  // Bumped whenever a call's media are released: set-up steps of an older number drop
  // what they made.
  uint64_t generation_ = 0;

  std::function<void()> presenter_;
  const void* presenterOwner_ = nullptr;
  bool pageVisible_ = false;
  ChatRealtime::Listener listener_;
  sigc::signal<void()> changed_;
};

}  // namespace chat
