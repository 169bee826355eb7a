/*
 * Runs one voice or video call at a time, with signalling as JSON frames over the chat socket and
 * media through the rtc plugin. A call begins in start or onIncoming, which reset the state left
 * by the last one; openMedia then builds the peer and the local stream, and the SDP leaves in an
 * invite or accept frame. Incoming frames pass through onFrame, which matches them to callId_ and
 * moves the phase on. Ending goes through finishLocal, which releases the media, shows a reason
 * for a moment and falls back to idle. Because setup is asynchronous, cleanup raises generation_,
 * and a coroutine holding an older number stops by throwing Stale.
 */
#include "app/chat/calls/call_controller.h"

#include <glib.h>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/chat/api.h"
#include "app/chat/calls/ringtone.h"
#include "app/chat/store.h"
#include "runtime/audio_player.h"
#include "shared/models/lenient.h"

namespace chat {

namespace {

using namespace std::chrono_literals;

// How long the ended phase and its reason stay before the controller goes idle; kEndQuiet replaces
// it when another device took the call.
constexpr auto kEndShown = 1600ms;
constexpr auto kEndQuiet = 10ms;

// 16 lowercase hex digits, each drawn on its own from the kernel's source.
std::string newCallId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // One byte per pass, 16 passes: a byte of 0x3b masks to 0x0b and adds the digit b.
  while (id.size() < 16) {
    uint8_t b = 0;
    if (getrandom(&b, 1, 0) != 1) throw std::runtime_error("no secure random source");
    // Only the low nibble: every digit equally likely.
    id.push_back(kHex[b & 0x0f]);
  }
  return id;
}

// Turns a captured failure into text for mediaError to search. The platform error's code is put
// before its message, so a telling word in either one is found. An exception of an unknown type
// gives empty text, which mediaError answers with its general message.
std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const channel::PlatformError& e) {
    return e.code + " " + e.message;
  } catch (const ApiException& e) {
    return e.message;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "";
  }
}

// In the order the other clients expect: candidate, sdpMid, sdpMLineIndex.
Json candidateJson(const rtc::Candidate& c) {
  Json v = Json::object();
  v["candidate"] = c.candidate;
  // A missing mid or line index is sent as an explicit null, so the three keys are present in
  // every candidate.
  v["sdpMid"] = c.sdpMid ? Json(*c.sdpMid) : Json(nullptr);
  v["sdpMLineIndex"] = c.sdpMLineIndex ? Json(*c.sdpMLineIndex) : Json(nullptr);
  return v;
}

Json constraintsFor(bool video) {
  Json c = Json::object();
  c["audio"] = true;
  if (video) {
    c["video"] = Json{{"facingMode", "user"}, {"width", 640}, {"height", 480}};
  } else {
    c["video"] = false;
  }
  return c;
}

// Releases what a call held: its tracks (then the stream, unless a stop failed) and its
// peer connection. Errors are only logged.
Task<void> releaseMedia(rtc::Rtc rtc, std::optional<rtc::Stream> stream, std::optional<std::string> pc) {
  // The parameters are taken by value, so the coroutine owns the ids after the controller has
  // emptied its own members. A failed stop does not break the loop: the remaining tracks are still
  // stopped and the peer is still closed.
  if (stream) {
    bool stopped = true;
    for (const auto& t : stream->tracks) {
      try {
        co_await rtc.trackStop(t.id);
      } catch (const std::exception& e) {
        stopped = false;
        g_debug("calls: stopping a track failed: %s", e.what());
      }
    }
    try {
      if (stopped) co_await rtc.streamDispose(stream->id);
    } catch (const std::exception& e) {
      g_debug("calls: disposing the stream failed: %s", e.what());
    }
  }
  if (pc) {
    try {
      co_await rtc.close(*pc);
    } catch (const std::exception& e) {
      g_debug("calls: closing the peer failed: %s", e.what());
    }
  }
}

// Wraps a task that is started detached, where nobody awaits the result and an exception would
// have no one to catch it. The text in what is read after the await, so it must outlive the task;
// the callers pass literals.
Task<void> quietly(Task<void> t, const char* what) {
  try {
    co_await t;
  } catch (const std::exception& e) {
    g_debug("calls: %s failed: %s", what, e.what());
  }
}

// Stop and dispose have separate try blocks, so a player that fails to stop is still disposed. A
// null player is accepted, which lets callers pass on whatever ringPlayer_ held.
Task<void> stopPlayer(std::shared_ptr<audio_player::AudioPlayer> player) {
  if (!player) co_return;
  try {
    co_await player->stop();
  } catch (const std::exception& e) {
    g_debug("calls: stopping the ring failed: %s", e.what());
  }
  try {
    co_await player->dispose();
  } catch (const std::exception& e) {
    g_debug("calls: disposing the ring failed: %s", e.what());
  }
}

}  // namespace

// Binds the controller's few needs to the store. The lambdas hold the store by reference, so it
// must outlive the CallChat made here.
CallChat CallChat::of(ChatStore& store) {
  CallChat c;
  c.send = [&store](const Json& frame) { return store.realtime().send(frame); };
  c.listen = [&store](ChatRealtime::Listener l) { store.realtime().listeners.push_back(std::move(l)); };
  c.unlisten = [&store](const ChatRealtime::Listener& l) { store.realtime().removeListener(l); };
  c.iceServers = [&store]() -> Task<std::vector<Json>> {
    // The local copy of the shared pointer keeps the API object alive while the request is in
    // flight, even if the store replaces its own.
    std::shared_ptr<ChatApi> api = store.api;
    if (!api) throw std::runtime_error("chat has not started");
    co_return co_await api->iceServers();
  };
  c.user = [&store](int64_t id) -> UserPtr {
    auto it = store.users.find(id);
    // An unknown id gives null; onIncoming then falls back on the name and avatar in the frame.
    return it == store.users.end() ? nullptr : it->second;
  };
  return c;
}

CallController::CallController(CallChat chat, kvembed::Messenger* rtcMessenger, kvembed::Messenger* audioMessenger)
    : chat_(std::move(chat)), rtc_(rtcMessenger), audioMessenger_(audioMessenger) {}

CallController::~CallController() {
  // Expires the weak pointers that start, accept, onAccepted and playRing took, which they test
  // before using the controller after an await. The media ids and the player are then moved out
  // into detached tasks that no longer need this object.
  alive_.reset();
  if (listener_ && chat_.unlisten) chat_.unlisten(listener_);
  ++generation_;
  ::detach(stopPlayer(std::exchange(ringPlayer_, nullptr)));
  if (localStream_ || pc_) ::detach(releaseMedia(rtc_, std::exchange(localStream_, std::nullopt), std::exchange(pc_, std::nullopt)));
}

CallController& CallController::instance() {
  // Allocated once and not deleted, so no destructor of this instance runs at process exit.
  static CallController* c = new CallController(CallChat::of(ChatStore::instance()));
  return *c;
}

// ------------------------------------------------------------------ reading

int64_t CallController::seconds() const {
  // Zero until the peer connection first reports connected. Whole seconds are counted, so 61.9 s
  // gives 61, and a negative difference is raised to 0.
  if (!startedAt_) return 0;
  const auto d = kv_clock::now() - *startedAt_;
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// Minutes and seconds without an hours part: 65 gives 01:05 and 3725 gives 62:05.
std::string CallController::fmt(int64_t s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return buf;
}

std::string CallController::mediaError(const std::string& text) {
  std::string lower = text;
  // Lowercasing lets a name such as NotAllowedError match "notallowed". The lambda takes unsigned
  // char because tolower is undefined for negative values, which the bytes of non-ASCII text can
  // have where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"permission", "notallowed", "denied"})
    if (lower.find(word) != std::string::npos) return "没有麦克风或摄像头权限,到系统设置里打开";
  return "没能打开麦克风或摄像头";
}

void CallController::setPageVisible(bool visible) {
  if (visible == pageVisible_) return;
  pageVisible_ = visible;
  notify();
}

void CallController::setPresenter(const void* owner, std::function<void()> present) {
  presenterOwner_ = owner;
  presenter_ = std::move(present);
}

void CallController::clearPresenter(const void* owner) {
  // A new page may register before the old one is torn down. The late clear from the old owner
  // then finds another owner and leaves the new presenter in place.
  if (presenterOwner_ != owner) return;
  presenterOwner_ = nullptr;
  presenter_ = nullptr;
}

// Called after awaits during setup. cleanup empties pc_ and raises generation_ together, so once
// pc_ is set, passing this check also means that *pc_ can still be used.
void CallController::checkCurrent(uint64_t generation) const {
  if (generation != generation_) throw Stale{};
}

// ------------------------------------------------------------------ frames out

void CallController::send(const char* action, Json extra) {
  // Without a call id there is no call to address, so the frame is dropped.
  if (!callId_ || !chat_.send) return;
  Json frame = Json::object();
  frame["t"] = "call";
  frame["call_id"] = *callId_;
  frame["a"] = action;
  // The extra fields are written last, so one that shares a name with a base field would replace
  // it.
  for (auto& [k, v] : extra.items()) frame[k] = std::move(v);
  chat_.send(frame);  // not connected: the frame is lost, as the other side's timeout expects
}

void CallController::sendMedia() {
  Json extra = Json::object();
  // Reports whether video is really being sent: a voice call says false whatever cameraOff holds.
  extra["video"] = video && !cameraOff;
  extra["muted"] = muted;
  send("media", std::move(extra));
}

// ------------------------------------------------------------------ placing

Task<bool> CallController::start(int64_t peerId, std::string name, std::string avatar, bool withVideo) {
  // False means another call was in progress and nothing was changed. True means the call was
  // taken up, even if setup then failed or was overtaken; the outcome shows in phase and
  // endReason.
  if (inProgress()) co_return false;
  reset();
  outgoing_ = true;
  video = withVideo;
  peerId_ = peerId;
  peerName = std::move(name);
  peerAvatar = std::move(avatar);
  callId_ = newCallId();
  phase = CallPhase::outgoing;
  status = "正在呼叫…";
  notify();
  if (presenter_) presenter_();
  const std::weak_ptr<bool> alive = alive_;
  // Read after reset, which raises the counter through cleanup. A number taken earlier would make
  // this call stale from the start.
  const uint64_t generation = generation_;
  std::exception_ptr failure;
  try {
    co_await setUpOutgoing(generation);
  } catch (const Stale&) {
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  // No hangup frame is needed here: the invite goes out after the awaited setup steps, so on such
  // a failure the other side has not been called yet.
  if (failure && !alive.expired() && generation == generation_) finishLocal(mediaError(errorText(failure)));
  co_return true;
}

Task<void> CallController::openMedia(uint64_t generation) {
  ensureRenderers();
  // The peer comes first because openLocal adds its tracks to *pc_.
  co_await openPeer(generation);
  co_await openLocal(generation);
}

Task<rtc::Description> CallController::describeLocal(bool offer, bool receiveVideo, uint64_t generation) {
  rtc::json constraints = {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", receiveVideo}};
  Task<rtc::Description> made = offer ? rtc_.createOffer(*pc_, std::move(constraints))
                                      : rtc_.createAnswer(*pc_, std::move(constraints));
  const rtc::Description d = co_await std::move(made);
  // Both awaits are followed by a check, since the user or the other side may end the call during
  // either one.
  checkCurrent(generation);
  co_await rtc_.setLocalDescription(*pc_, d);
  checkCurrent(generation);
  co_return d;
}

Task<void> CallController::setUpOutgoing(uint64_t generation) {
  co_await openMedia(generation);
  const rtc::Description offer = co_await describeLocal(true, video, generation);
  if (phase != CallPhase::outgoing) co_return;
  Json extra = Json::object();
  extra["to"] = peerId_;
  extra["video"] = video;
  extra["sdp"] = offer.sdp;
  // Sent once the offer is also the local description. The ringback starts after it and runs
  // detached, so setup does not wait for the sound.
  send("invite", std::move(extra));
  ::detach(playRing(false));
}

// ------------------------------------------------------------------ receiving

void CallController::onIncoming(const Json& frame) {
  if (inProgress()) return;  // the server tells the caller we are busy
  // Must come before the fields are filled in, since it clears the call id, the status and the
  // stored offer.
  reset();
  outgoing_ = false;
  callId_ = ::lenient::textOr(frame, "call_id");
  video = ::lenient::flag(frame, "video");
  const Json& from = ::lenient::map(frame, "from");
  peerId_ = static_cast<int64_t>(::lenient::numberOr(from, "id"));
  UserPtr known = chat_.user ? chat_.user(peerId_) : nullptr;
  // The locally known display name wins over the one in the frame. For the avatar the order is
  // reversed: the frame's comes first, then the known user's.
  if (known && !known->displayName().empty()) peerName = known->displayName();
  else peerName = ::lenient::textOr(from, "name", "对方");
  auto avatar = ::lenient::text(from, "avatar");
  peerAvatar = avatar ? *avatar : (known ? known->avatar : std::string());
  // Kept until the user accepts, as no peer connection exists yet. Candidates that arrive in the
  // meantime wait in pendingIce_.
  remoteOffer_ = ::lenient::textOr(frame, "sdp");
  phase = CallPhase::incoming;
  status = video ? "邀请你视频通话" : "邀请你语音通话";
  send("ringing");
  notify();
  ::detach(playRing(true));
  if (presenter_) presenter_();
}

// withVideo can only take video away: false turns a video call into a voice answer, while true
// leaves a voice invitation as voice.
Task<void> CallController::accept(bool withVideo) {
  if (phase != CallPhase::incoming) co_return;
  // Connecting before the first await: a second tap finds the call taken already.
  if (!withVideo) video = false;
  phase = CallPhase::connecting;
  status = "连接中…";
  notify();
  const std::weak_ptr<bool> alive = alive_;
  const uint64_t generation = generation_;
  std::exception_ptr failure;
  try {
    co_await stopRing();
    // Tested before checkCurrent, which reads a member of the controller.
    if (alive.expired()) co_return;
    checkCurrent(generation);
    co_await answer(generation);
  } catch (const Stale&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || alive.expired() || generation != generation_) co_return;
  // Unlike in start, the caller is already waiting for an answer here, so it is told that the call
  // is over.
  send("hangup");
  finishLocal(mediaError(errorText(failure)));
}

// The order matters: the remote offer must be set before queued candidates can be added and before
// an answer can be created.
Task<void> CallController::answer(uint64_t generation) {
  co_await openMedia(generation);
  rtc::Description offer{remoteOffer_.value_or(""), "offer"};
  co_await rtc_.setRemoteDescription(*pc_, std::move(offer));
  checkCurrent(generation);
  // Set before the flush, so a candidate that arrives while the queue is being worked off is added
  // directly and not left in a queue nobody reads again.
  remoteDescriptionSet_ = true;
  co_await flushIce(generation);
  // The caller's video is taken even when this side answers voice-only.
  const rtc::Description answer = co_await describeLocal(false, true, generation);
  Json extra = Json::object();
  extra["sdp"] = answer.sdp;
  send("accept", std::move(extra));
}

Task<void> CallController::onAccepted(std::string sdp) {
  if (phase != CallPhase::outgoing || !pc_) co_return;
  // Changed before the first await, so a repeated accept frame fails the phase test above and the
  // answer is not applied twice.
  phase = CallPhase::connecting;
  status = "连接中…";
  notify();
  const std::weak_ptr<bool> alive = alive_;
  const uint64_t generation = generation_;
  try {
    co_await stopRing();
    if (alive.expired()) co_return;
    checkCurrent(generation);
    rtc::Description d{std::move(sdp), "answer"};
    co_await rtc_.setRemoteDescription(*pc_, std::move(d));
    checkCurrent(generation);
    remoteDescriptionSet_ = true;
    co_await flushIce(generation);
  } catch (const Stale&) {
  } catch (const std::exception& e) {
    g_debug("calls: the answer could not be applied: %s", e.what());
    // Ends the call on both sides, but only if it is still the same one; a Stale exit has nothing
    // left to end.
    if (!alive.expired() && generation == generation_) hangup();
  }
}

// ------------------------------------------------------------------ ICE

void CallController::onIce(const Json& map) {
  if (!map.is_object()) return;
  rtc::Candidate c;
  c.candidate = ::lenient::textOr(map, "candidate");
  c.sdpMid = ::lenient::text(map, "sdpMid");
  if (auto index = ::lenient::number(map, "sdpMLineIndex")) c.sdpMLineIndex = static_cast<int>(*index);
  // WebRTC refuses candidates before the remote description is set, and an incoming call has no
  // peer until it is accepted. Both cases queue the candidate for flushIce.
  if (!pc_ || !remoteDescriptionSet_) {
    pendingIce_.push_back(std::move(c));
    return;
  }
  ::detach(quietly(rtc_.addCandidate(*pc_, std::move(c)), "adding a candidate"));
}

Task<void> CallController::flushIce(uint64_t generation) {
  // Takes the whole queue at once, leaving the member empty while the awaits below run.
  std::vector<rtc::Candidate> queued = std::exchange(pendingIce_, {});
  for (auto& c : queued) {
    // Stands outside the try, so Stale leaves the loop while a single bad candidate is only
    // logged. The check after the loop covers the last await and an empty queue.
    checkCurrent(generation);
    try {
      co_await rtc_.addCandidate(*pc_, std::move(c));
    } catch (const std::exception& e) {
      g_debug("calls: a queued candidate failed: %s", e.what());
    }
  }
  checkCurrent(generation);
}

// ------------------------------------------------------------------ media

Task<void> CallController::openPeer(uint64_t generation) {
  if (!chat_.iceServers) throw std::runtime_error("chat has not started");
  std::vector<Json> servers = co_await chat_.iceServers();
  checkCurrent(generation);
  rtc::json list = rtc::json::array();
  for (const auto& s : servers) list.push_back(rtc::json::parse(s.dump()));
  rtc::json config = {{"iceServers", std::move(list)}, {"sdpSemantics", "unified-plan"}};
  std::string id = co_await rtc_.createPeerConnection(std::move(config));
  // The call ended while the peer was being made. The new id was not yet in pc_, so cleanup could
  // not see it and it has to be closed here.
  if (generation != generation_) {
    ::detach(releaseMedia(rtc_, std::nullopt, std::move(id)));
    throw Stale{};
  }
  pc_ = id;
  rtc::PeerEvents events;
  events.candidate = [this](const rtc::Candidate& c) {
    // An empty candidate marks the end of gathering and is not passed on.
    if (c.candidate.empty()) return;
    Json extra = Json::object();
    extra["candidate"] = candidateJson(c);
    send("ice", std::move(extra));
  };
  events.track = [this](const rtc::Track& t, const std::vector<rtc::Stream>& s) { onTrack(t, s); };
  events.connectionState = [this](const std::string& state) { onConnectionState(state); };
  // The callbacks hold this; cleanup cancels the subscription before it releases the peer.
  pcEvents_ = rtc_.listenPeer(id, std::move(events));
}

Task<void> CallController::openLocal(uint64_t generation) {
  rtc::json constraints = rtc::json::parse(constraintsFor(video).dump());
  rtc::Stream stream = co_await rtc_.getUserMedia(std::move(constraints));
  // As with the peer: a stream that arrives after the call ended is unknown to cleanup, and would
  // keep the microphone or camera open if it were not released here.
  if (generation != generation_) {
    ::detach(releaseMedia(rtc_, std::move(stream), std::nullopt));
    throw Stale{};
  }
  // Stored before the tracks are added, so that a failing addTrack still leaves the stream where
  // cleanup finds it.
  localStream_ = stream;
  localRenderer.show(&stream);
  for (const auto& t : stream.tracks) {
    std::vector<std::string> streamIds{stream.id};
    co_await rtc_.addTrack(*pc_, t.id, std::move(streamIds));
    checkCurrent(generation);
  }
  if (video) {
    // Video calls start on the loudspeaker. The flag also tells cleanup to switch it off again.
    speakerOn = true;
    ::detach(quietly(rtc_.setSpeakerphoneOn(true), "the loudspeaker"));
  }
}

void CallController::ensureRenderers() {
  // The renderers are set up once and kept for later calls; cleanup just empties them.
  if (renderersReady) return;
  localRenderer.initialize();
  remoteRenderer.initialize();
  renderersReady = true;
  notify();
}

void CallController::onTrack(const rtc::Track& track, const std::vector<rtc::Stream>& streams) {
  if (!streams.empty()) remoteRenderer.show(&streams.front());
  if (track.kind == "video") {
    remoteHasVideo = true;
    // A stream listed without its video track still shows the track that came.
    if (remoteRenderer.frameId().empty()) remoteRenderer.showFrames(track.id);
  }
  notify();
}

void CallController::onConnectionState(const std::string& state) {
  if (state == "connected") {
    // A connection that reports connected again during an active call stops here, so the start
    // time and the ticker stay as they are.
    if (phase != CallPhase::connecting && phase != CallPhase::outgoing) return;
    phase = CallPhase::active;
    if (!startedAt_) startedAt_ = kv_clock::now();
    status.clear();
    // Changes nothing itself: the notification once a second makes listeners redraw the running
    // time.
    ticker_ = timer::every(1s, [this] { notify(); });
    notify();
  } else if (state == "failed") {
    if (!inProgress()) return;
    send("hangup");
    finishLocal("网络断了,通话结束");
  }
}

// ------------------------------------------------------------------ controls

void CallController::setTracksEnabled(const char* kind, bool enabled) {
  if (!localStream_) return;
  for (const auto& t : localStream_->ofKind(kind))
    ::detach(quietly(rtc_.trackSetEnabled(t.id, enabled), "enabling a track"));
}

// Muting disables the audio track but leaves it in the connection, so no new offer is needed; the
// media frame tells the other side.
void CallController::toggleMute() {
  muted = !muted;
  setTracksEnabled("audio", !muted);
  sendMedia();
  notify();
}

void CallController::toggleCamera() {
  // A voice call has no local video track, so the flag stays unchanged and no frame is sent.
  if (!localStream_ || localStream_->ofKind("video").empty()) return;
  cameraOff = !cameraOff;
  setTracksEnabled("video", !cameraOff);
  Json extra = Json::object();
  extra["video"] = !cameraOff;
  extra["muted"] = muted;
  send("media", std::move(extra));
  notify();
}

Task<void> CallController::toggleSpeaker() {
  speakerOn = !speakerOn;
  notify();
  try {
    co_await rtc_.setSpeakerphoneOn(speakerOn);
  } catch (const std::exception& e) {
    g_debug("calls: the loudspeaker: %s", e.what());
  }
}

Task<void> CallController::switchCamera() {
  if (!localStream_) co_return;
  auto tracks = localStream_->ofKind("video");
  if (tracks.empty()) co_return;
  try {
    co_await rtc_.switchCamera(tracks.front().id);
  } catch (const std::exception& e) {
    g_debug("calls: switching the camera: %s", e.what());
  }
}

// ------------------------------------------------------------------ ending

void CallController::hangup() {
  if (!inProgress()) return;
  send("hangup");
  std::string reason;
  // Without a start time the call was never connected: the caller's own hangup reads as cancelled,
  // the called side's as declined.
  if (!startedAt_) reason = outgoing_ ? "已取消" : "已拒绝";
  else reason = "通话结束 " + timerText();
  finishLocal(reason);
}

void CallController::decline() {
  if (phase != CallPhase::incoming) return;
  send("decline");
  finishLocal("已拒绝");
}

// The common end of a call, whether by the user, the other side or an error. It sends no frame
// itself, so callers that must tell the other side send theirs first.
void CallController::finishLocal(const std::string& reason, bool quiet) {
  if (phase == CallPhase::idle) return;
  endReason = reason;
  phase = CallPhase::ended;
  cleanup();
  notify();
  endTimer_ = timer::after(quiet ? std::chrono::milliseconds(kEndQuiet) : std::chrono::milliseconds(kEndShown), [this] {
    // The timer acts only on a call that is still in its ended phase. reset also cancels it, so
    // that an old timer cannot clear the id of a new call.
    if (phase != CallPhase::ended) return;
    phase = CallPhase::idle;
    callId_.reset();
    notify();
  });
}

void CallController::cleanup() {
  // Raised first, so that coroutines waiting in an await find themselves stale when they resume.
  ++generation_;
  ::detach(stopRing());
  ticker_.cancel();
  pcEvents_.cancel();
  // The exchanges empty the members at once. When reset runs cleanup again after finishLocal,
  // nothing is left and nothing is released twice.
  if (localStream_ || pc_) ::detach(releaseMedia(rtc_, std::exchange(localStream_, std::nullopt), std::exchange(pc_, std::nullopt)));
  if (renderersReady) {
    localRenderer.show(nullptr);
    remoteRenderer.show(nullptr);
  }
  pendingIce_.clear();
  remoteDescriptionSet_ = false;
  if (speakerOn) ::detach(quietly(rtc_.setSpeakerphoneOn(false), "the loudspeaker"));
}

// Prepares for a new call but leaves phase alone; start and onIncoming set it. cleanup must run
// before the flags are cleared, because it reads speakerOn to decide whether to switch the
// loudspeaker off.
void CallController::reset() {
  endTimer_.cancel();
  cleanup();
  callId_.reset();
  startedAt_.reset();
  muted = speakerOn = cameraOff = remoteVideoOff = remoteMuted = remoteHasVideo = false;
  endReason.clear();
  status.clear();
  remoteOffer_.reset();
}

// ------------------------------------------------------------------ rings

Task<void> CallController::playRing(bool incoming) {
  const std::weak_ptr<bool> alive = alive_;
  co_await stopRing();
  if (alive.expired()) co_return;
  auto player = std::make_shared<audio_player::AudioPlayer>(audioMessenger_);
  // The member also serves as the token for the ring that is wanted: stopRing empties it and a
  // later ring replaces it, and stillWanted notices both.
  ringPlayer_ = player;
  std::vector<uint8_t> wav = ringtone::synthRingtone(incoming);
  // The plugin makes the player on first use: a stop that came first would not reach a
  // later play, so each step looks whether the ring is still wanted.
  auto stillWanted = [&alive, this, &player] { return !alive.expired() && ringPlayer_ == player; };
  try {
    co_await player->setLoop(true);
    if (!stillWanted()) {
      co_await stopPlayer(player);
      co_return;
    }
    co_await player->playBytes(std::move(wav), "audio/wav");
    // A stop that arrived while playBytes was pending may have come too early for the plugin, so
    // the player is stopped again here.
    if (!stillWanted()) co_await stopPlayer(player);
  } catch (const std::exception& e) {
    g_debug("calls: the ring did not play: %s", e.what());
  }
}

// The member is emptied before the await, so two overlapping stops do not work on the same player
// and a pending playRing sees that it is no longer wanted.
Task<void> CallController::stopRing() { co_await stopPlayer(std::exchange(ringPlayer_, nullptr)); }

// ------------------------------------------------------------------ socket

void CallController::onFrame(const Json& frame) {
  if (::lenient::textOr(frame, "t") != "call") return;
  const std::string a = ::lenient::textOr(frame, "a");
  // Handled before the id test, because a new call's id is not known yet.
  if (a == "incoming") {
    onIncoming(frame);
    return;
  }
  const std::string id = ::lenient::textOr(frame, "call_id");
  // Drops late frames from an earlier call and any that arrive when there is no call.
  if (id.empty() || !callId_ || id != *callId_) return;
  if (a == "ringing") {
    if (phase != CallPhase::outgoing) return;
    status = "对方响铃中…";
    notify();
  } else if (a == "accept") {
    ::detach(onAccepted(::lenient::textOr(frame, "sdp")));
  } else if (a == "taken") {
    // Only a call still ringing here is closed, with the short delay; on the device that accepted,
    // the phase has already moved on and the frame is ignored.
    if (phase == CallPhase::incoming) finishLocal("已在其他设备上处理", true);
  } else if (a == "ice") {
    onIce(::lenient::at(frame, "candidate"));
  } else if (a == "media") {
    remoteVideoOff = ::lenient::boolean(frame, "video") == false;
    remoteMuted = ::lenient::flag(frame, "muted");
    notify();
  } else if (a == "declined") {
    finishLocal("对方已拒绝");
  } else if (a == "busy") {
    finishLocal("对方正在通话中");
  } else if (a == "missed") {
    finishLocal(outgoing_ ? "无人接听" : "未接来电");
  } else if (a == "hangup") {
    // Before the connection stands, the caller sees the other side's hangup as a refusal, and the
    // called side sees it as a cancelled call.
    if (!startedAt_) finishLocal(outgoing_ ? "对方已拒绝" : "对方已取消");
    else finishLocal("对方已挂断 " + timerText());
  } else if (a == "gone") {
    finishLocal("这通电话已经结束了");
  } else if (a == "error") {
    finishLocal(::lenient::textOr(frame, "message", "没打通"));
  }
}

void CallController::attach() {
  // listener_ doubles as the attached flag, so a second attach does not register twice. The same
  // pointer is kept because removal is by that listener.
  if (listener_) return;
  listener_ = std::make_shared<std::function<void(const Json&)>>([this](const Json& f) { onFrame(f); });
  if (chat_.listen) chat_.listen(listener_);
}

// This name hides the free detach inside the class, which is why background tasks are started with
// ::detach.
void CallController::detach() {
  if (!listener_) return;
  if (chat_.unlisten) chat_.unlisten(listener_);
  listener_.reset();
  // Works without the listener, since the hangup frame goes out through chat_.send.
  if (inProgress()) hangup();
}

}  // namespace chat
