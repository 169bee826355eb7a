// The call controller on the virtual clock, with faked plugins and a faked chat socket:
// frames and taps go in, phase, status, reason and frames come out.
#include <gtest/gtest.h>

#include "app/chat/calls/call_controller.h"
#include "support/fake_devices.h"
#include "support/main_loop.h"

namespace {

using chat::CallPhase;
using chat::Json;
using namespace std::chrono_literals;

// Runs the controller without any widgets. The virtual clock is the first member, so it exists
// before the other members and outlasts them. Each plugin has its own messenger, so calls to the
// RTC and audio fakes are recorded apart.
class CallControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    chat::CallChat side;
    side.send = [this](const Json& f) {
      sent.push_back(f);
      return true;
    };
    side.listen = [this](chat::ChatRealtime::Listener l) { listener = std::move(l); };
    // Clears the stored listener when it is the very one registered. A test can then see from an
    // empty `listener` that detach() let go of the socket.
    side.unlisten = [this](const chat::ChatRealtime::Listener& l) {
      if (listener == l) listener.reset();
    };
    side.iceServers = [this]() -> Task<std::vector<Json>> {
      // The flag is read when the servers are asked for, so a test can set it in mid-course. The
      // co_return makes this a coroutine, and the error reaches the controller through the Task.
      if (iceFails) throw std::runtime_error("chat has not started");
      co_return std::vector<Json>{Json{{"urls", "stun:127.0.0.1:3478"}}};
    };
    // User 7 alone is known, with an alias that differs from the name, so a test can tell which of
    // the two was used.
    side.user = [](int64_t id) -> chat::UserPtr {
      if (id != 7) return nullptr;
      auto u = std::make_shared<chat::ChatUser>();
      u->id = 7;
      u->name = "小七";
      u->contactAlias = "七哥";
      return u;
    };
    c = std::make_unique<chat::CallController>(std::move(side), &rtcM, &audioM);
    c->attach();
  }
  // Resets the controller while the fakes are still alive, then drains so that work it left behind
  // does not run into the next test.
  void TearDown() override {
    c.reset();
    test_loop::drain();
  }

  void push(Json frame) {
    ASSERT_TRUE(listener);
    (*listener)(frame);
    test_loop::drain();
  }
  // Uses the id of the current call, so it must be called while there is one; otherwise the frame
  // carries an empty id.
  void frame(const std::string& a, Json extra = Json::object()) {
    Json f = {{"t", "call"}, {"call_id", c->callId().value_or("")}, {"a", a}};
    for (auto& [k, v] : extra.items()) f[k] = v;
    push(std::move(f));
  }
  void incoming(bool video, std::string id = "feedfacecafebeef") {
    push({{"t", "call"}, {"call_id", id}, {"a", "incoming"}, {"video", video}, {"sdp", "their-offer"},
          {"from", {{"id", 9}, {"name", "阿九"}, {"avatar", "/a/9.png"}}}});
  }
  void outgoing(bool video) {
    // A true result means the controller took the call on, not that its set-up worked: the set-up
    // failure test uses this helper too and still expects true.
    EXPECT_TRUE(test_loop::await(c->start(5, "五号", "", video)));
    test_loop::drain();
  }
  // Reports the newest peer as connected. The controller becomes active on this alone, so some
  // tests skip the accept frame.
  void connect() { rtc.connection(rtc.lastPeer(), "connected"); }
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const auto& f : sent) out.push_back(f["a"].get<std::string>());
    return out;
  }
  long countOf(const std::string& a) const {
    const auto all = actions();
    return std::count(all.begin(), all.end(), a);
  }
  // Points into `sent`, so the pointer must not be kept across a later send, which may move the
  // elements. Null means no such frame has been sent since the test began.
  const Json* lastSent(const std::string& a) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if ((*it)["a"] == a) return &*it;
    return nullptr;
  }

  test_loop::VirtualClock clock;
  kvembed::Messenger rtcM, audioM;
  fake_devices::FakeRtc rtc{rtcM};
  fake_devices::FakeAudio audio{audioM};
  std::vector<Json> sent;
  chat::ChatRealtime::Listener listener;
  bool iceFails = false;
  std::unique_ptr<chat::CallController> c;
};

TEST_F(CallControllerTest, AnOutgoingCallInvitesRingsBackConnectsAndHangsUp) {
  int presented = 0;
  // The presenter is registered under an owner, here the fixture, and the same owner must be given
  // to clear it.
  c->setPresenter(this, [&] { ++presented; });
  outgoing(true);
  EXPECT_EQ(presented, 1);
  ASSERT_TRUE(c->callId());
  // The id is 16 lowercase hex digits, which is 8 bytes.
  EXPECT_EQ(c->callId()->size(), 16u);
  EXPECT_EQ(c->callId()->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(c->phase, CallPhase::outgoing);
  EXPECT_EQ(c->status, "正在呼叫…");
  ASSERT_EQ(actions(), (std::vector<std::string>{"invite"}));
  // The keys in the order the other clients expect.
  EXPECT_EQ(sent[0].dump(), Json({{"t", "call"}, {"call_id", *c->callId()}, {"a", "invite"}, {"to", 5}, {"video", true},
                                  {"sdp", "offer-sdp"}})
                                .dump());
  const auto config = rtc.of("createPeerConnection").at(0).args["configuration"];
  EXPECT_EQ(config["sdpSemantics"], "unified-plan");
  EXPECT_EQ(config["iceServers"][0]["urls"], "stun:127.0.0.1:3478");
  // The text comparison lists the keys in alphabetical order, which is how this JSON type sorts
  // them.
  const auto media = rtc.of("getUserMedia").at(0).args["constraints"];
  EXPECT_EQ(media.dump(), R"({"audio":true,"video":{"facingMode":"user","height":480,"width":640}})");
  EXPECT_EQ(rtc.of("createOffer").at(0).args["constraints"]["offerToReceiveVideo"], true);
  // One track for the microphone and one for the camera; a hang-up must later stop both.
  EXPECT_EQ(rtc.of("addTrack").size(), 2u);
  EXPECT_EQ(rtc.of("addTrack").at(0).args["streamIds"], nlohmann::json::array({"s1"}));
  EXPECT_EQ(c->localRenderer.frameId(), "s1-v");
  EXPECT_TRUE(c->speakerOn);
  // The ringback: a looping WAV.
  ASSERT_EQ(audio.of("playBytes").size(), 1u);
  EXPECT_EQ(audio.of("playBytes")[0].args["mimeType"], "audio/wav");
  EXPECT_EQ(audio.of("setLoop")[0].args["loop"], true);

  frame("ringing");
  EXPECT_EQ(c->status, "对方响铃中…");
  frame("accept", {{"sdp", "their-answer"}});
  EXPECT_EQ(c->phase, CallPhase::connecting);
  EXPECT_EQ(c->status, "连接中…");
  EXPECT_EQ(rtc.of("setRemoteDescription").at(0).args["type"], "answer");
  // The accept ends the ringback, before the connection is up.
  EXPECT_EQ(audio.of("stop").size(), 1u);
  connect();
  EXPECT_EQ(c->phase, CallPhase::active);
  EXPECT_TRUE(c->status.empty());
  int ticks = 0;
  auto conn = c->listen([&] { ++ticks; });
  test_loop::advance(3s);
  // At least three, since the listener also hears changes other than the clock.
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(c->timerText(), "00:03");
  conn.disconnect();
  // A local candidate goes out at once; an empty one does not.
  rtc.candidate("pc1", "candidate:1 1 udp 1 127.0.0.1 5000 typ host", 0);
  // WebRTC marks the end of gathering with an empty candidate; this must not go to the peer, so
  // the count below stays at 1.
  rtc.candidate("pc1", "", 0);
  ASSERT_EQ(actions().back(), "ice");
  // A missing sdpMid is sent as an explicit null instead of being left out.
  EXPECT_EQ(lastSent("ice")->dump(), Json({{"t", "call"}, {"call_id", *c->callId()}, {"a", "ice"},
                                           {"candidate", {{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"},
                                                          {"sdpMid", nullptr}, {"sdpMLineIndex", 0}}}})
                                         .dump());
  EXPECT_EQ(countOf("ice"), 1);
  c->hangup();
  test_loop::drain();
  EXPECT_EQ(c->phase, CallPhase::ended);
  EXPECT_EQ(c->endReason, "通话结束 00:03");
  EXPECT_EQ(actions().back(), "hangup");
  // The end must give back what the set-up took: one peer, two tracks and one stream.
  EXPECT_EQ(rtc.of("close").size(), 1u);
  EXPECT_EQ(rtc.of("trackStop").size(), 2u);
  EXPECT_EQ(rtc.of("streamDispose").size(), 1u);
  EXPECT_TRUE(c->localRenderer.frameId().empty());
  // The two steps bracket the 1.6 s for which an end is shown: at 1.5 s the call is still ended,
  // at 1.7 s it is idle and its id is gone.
  test_loop::advance(1500ms);
  EXPECT_EQ(c->phase, CallPhase::ended);
  test_loop::advance(200ms);
  EXPECT_EQ(c->phase, CallPhase::idle);
  EXPECT_FALSE(c->callId());
}

// Candidates can come before the user answers, when there is no peer to give them to. They are
// kept and applied once the remote offer is set.
TEST_F(CallControllerTest, AnIncomingCallRingsAndIsAnsweredWithQueuedCandidatesInOrder) {
  incoming(true);
  EXPECT_EQ(c->phase, CallPhase::incoming);
  EXPECT_EQ(c->status, "邀请你视频通话");
  EXPECT_EQ(c->peerName, "阿九");  // not a known user
  EXPECT_EQ(c->peerAvatar, "/a/9.png");
  EXPECT_EQ(actions(), (std::vector<std::string>{"ringing"}));
  EXPECT_EQ(audio.of("playBytes").size(), 1u);
  frame("ice", {{"candidate", {{"candidate", "c1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}});
  // The index comes as 1.0 and must reach the plugin as the integer 1. The missing sdpMid becomes
  // null.
  frame("ice", {{"candidate", {{"candidate", "c2"}, {"sdpMLineIndex", 1.0}}}});
  frame("ice", Json::object());  // no candidate: ignored
  EXPECT_TRUE(rtc.of("addCandidate").empty());
  test_loop::await(c->accept());
  test_loop::drain();
  // The recorded method names show the order of the plugin calls. The slice between setting the
  // offer and creating the answer must hold the two candidates and nothing else.
  const auto m = rtc.methods();
  const auto remote = std::find(m.begin(), m.end(), "setRemoteDescription");
  const auto answer = std::find(m.begin(), m.end(), "createAnswer");
  ASSERT_NE(remote, m.end());
  // Both queued candidates, in order, between the offer and the answer.
  EXPECT_EQ(std::vector<std::string>(remote + 1, answer), (std::vector<std::string>{"addCandidate", "addCandidate"}));
  const auto added = rtc.of("addCandidate");
  EXPECT_EQ(added[0].args["candidate"], "c1");
  EXPECT_EQ(added[0].args["sdpMid"], "0");
  EXPECT_EQ(added[1].args["candidate"], "c2");
  EXPECT_TRUE(added[1].args["sdpMid"].is_null());
  EXPECT_EQ(added[1].args["sdpMLineIndex"], 1);
  EXPECT_EQ(rtc.of("setRemoteDescription")[0].args["sdp"], "their-offer");
  EXPECT_EQ(rtc.of("createAnswer")[0].args["constraints"]["offerToReceiveVideo"], true);
  EXPECT_EQ(lastSent("accept")->dump(),
            Json({{"t", "call"}, {"call_id", "feedfacecafebeef"}, {"a", "accept"}, {"sdp", "answer-sdp"}}).dump());
  // Later candidates go straight in.
  frame("ice", {{"candidate", {{"candidate", "c3"}}}});
  // The remote description is set by now, so the third candidate needs no queue.
  EXPECT_EQ(rtc.of("addCandidate").size(), 3u);
  // The remote video arrives.
  rtc.track("pc1", "pc1-video-0", "video");
  EXPECT_TRUE(c->remoteHasVideo);
  EXPECT_EQ(c->remoteRenderer.frameId(), "pc1-video-0");
  connect();
  EXPECT_EQ(c->phase, CallPhase::active);
  frame("media", {{"video", false}, {"muted", true}});
  // The peer's camera state is kept apart from remoteHasVideo, as the track itself has not gone
  // away.
  EXPECT_TRUE(c->remoteVideoOff);
  EXPECT_TRUE(c->remoteMuted);
}

TEST_F(CallControllerTest, AKnownUsersAliasNamesTheCaller) {
  // With no video key the call counts as a voice call, which the status below shows. The alias
  // wins over the name in the frame.
  push({{"t", "call"}, {"call_id", "a1"}, {"a", "incoming"}, {"from", {{"id", 7}, {"name", "陌生"}}}});
  EXPECT_EQ(c->peerName, "七哥");
  EXPECT_EQ(c->status, "邀请你语音通话");
  c->decline();
  // Sent without waiting for idle, so it meets a call that is still showing its end. With no
  // `from` the caller is named 对方.
  push({{"t", "call"}, {"call_id", "a2"}, {"a", "incoming"}});
  test_loop::drain();
  EXPECT_EQ(c->phase, CallPhase::incoming);  // ended is no obstacle
  EXPECT_EQ(c->peerName, "对方");
}

// Each row: how the call stands, the frame that comes, and the reason it ends with.
TEST_F(CallControllerTest, EndFramesGiveTheirReasons) {
  struct Case {
    const char* stand;  // "out", "in", "active-out", "active-in"
    const char* action;
    Json extra;
    const char* reason;
  };
  // The same hangup reads three ways: declined when the user was calling, canceled when the call
  // was still ringing here, and hung up with the duration once connected. 65 s gives 01:05. An
  // error frame's own message replaces the default text.
  const std::vector<Case> cases{
      {"out", "declined", Json::object(), "对方已拒绝"},
      {"out", "busy", Json::object(), "对方正在通话中"},
      {"out", "missed", Json::object(), "无人接听"},
      {"in", "missed", Json::object(), "未接来电"},
      {"out", "hangup", Json::object(), "对方已拒绝"},
      {"in", "hangup", Json::object(), "对方已取消"},
      {"active-in", "hangup", Json::object(), "对方已挂断 01:05"},
      {"active-out", "gone", Json::object(), "这通电话已经结束了"},
      {"out", "error", {{"message", "对方不存在"}}, "对方不存在"},
      {"out", "error", Json::object(), "没打通"},
  };
  for (const auto& k : cases) {
    const std::string stand = k.stand;
    // The suffix test also matches active-out. Incoming ids are built from the number of frames
    // sent so far, which grows with each case, so they do not repeat: the first incoming case gets
    // c3.
    if (stand.ends_with("out")) outgoing(false);
    else incoming(false, std::string("c").append(std::to_string(sent.size())));
    if (stand == "active-out") frame("accept", {{"sdp", "a"}});
    if (stand == "active-in") test_loop::await(c->accept());
    if (stand.starts_with("active")) {
      test_loop::drain();
      connect();
      test_loop::advance(65s, {1s, 0ms, 0ms});
    }
    // Counted after the call is in place, so its own invite, ringing or accept frames are left
    // out.
    const size_t before = sent.size();
    frame(k.action, k.extra);
    EXPECT_EQ(c->phase, CallPhase::ended) << k.stand << " " << k.action;
    EXPECT_EQ(c->endReason, k.reason) << k.stand << " " << k.action;
    EXPECT_EQ(sent.size(), before) << "nothing answers an end frame";
    // Outlasts the time an end is shown, so the next case starts from idle.
    test_loop::advance(2s);
    EXPECT_EQ(c->phase, CallPhase::idle);
  }
}

// Before a connection the reason depends on the direction: giving up an own call is a cancel,
// while hanging up on a ringing one reads the same as declining it. Each new call here starts
// while the last end still shows.
TEST_F(CallControllerTest, OwnEndsReadByWhetherTheCallConnected) {
  outgoing(false);
  c->hangup();
  EXPECT_EQ(c->endReason, "已取消");
  incoming(false);
  c->hangup();
  EXPECT_EQ(c->endReason, "已拒绝");
  incoming(false, "x2");
  c->decline();
  EXPECT_EQ(c->endReason, "已拒绝");
  EXPECT_EQ(actions().back(), "decline");
  // Chat stopping mid-call ends it and still says so to the other side.
  outgoing(true);
  connect();
  test_loop::advance(7s, {1s, 0ms, 0ms});
  // Detaching from a running call ends it like a hang-up, with the 7 s it lasted and a frame to
  // the peer. The listener is let go as well.
  c->detach();
  EXPECT_EQ(c->endReason, "通话结束 00:07");
  EXPECT_EQ(actions().back(), "hangup");
  EXPECT_FALSE(c->attached());
  EXPECT_FALSE(listener);
}

TEST_F(CallControllerTest, BusyCallsRefuseAndIgnore) {
  outgoing(false);
  connect();
  const auto id = *c->callId();
  const size_t frames = sent.size();
  EXPECT_FALSE(test_loop::await(c->start(8, "八", "", true)));
  incoming(true, "other");
  EXPECT_EQ(*c->callId(), id);
  EXPECT_EQ(sent.size(), frames) << "an incoming call during a call gets no reply";
  // A late ringing frame must not put a status text back over an active call, and taken must not
  // close a call this device has already connected.
  frame("ringing");
  EXPECT_EQ(c->phase, CallPhase::active);
  EXPECT_TRUE(c->status.empty());
  frame("taken");
  EXPECT_EQ(c->phase, CallPhase::active);
  // Frames of another call id, or not call frames, change nothing.
  push({{"t", "call"}, {"call_id", "nope"}, {"a", "hangup"}});
  push({{"t", "other"}, {"call_id", id}, {"a", "hangup"}});
  push({{"t", "call"}, {"a", "hangup"}});
  EXPECT_EQ(c->phase, CallPhase::active);
  // While the end shows, a new call starts at once.
  c->hangup();
  // The hung-up call still has a timer that would make the controller idle after 1.6 s. If
  // starting anew did not cancel it, the advance of 2 s would wipe out the new call.
  EXPECT_TRUE(test_loop::await(c->start(8, "八", "", false)));
  test_loop::advance(2s);
  EXPECT_EQ(c->phase, CallPhase::outgoing) << "the old end timer was cancelled";
}

TEST_F(CallControllerTest, TakenElsewhereClosesAtOnce) {
  incoming(false);
  frame("taken");
  EXPECT_EQ(c->endReason, "已在其他设备上处理");
  // Just 20 ms pass here, far less than the 1.6 s other ends are shown.
  test_loop::advance(20ms, {10ms, 0ms, 0ms});
  EXPECT_EQ(c->phase, CallPhase::idle);
}

TEST_F(CallControllerTest, VoiceOnlyAnswerOfAVideoCall) {
  incoming(true);
  // Answering with false opens the microphone alone and leaves the loudspeaker off. The answer
  // still asks to receive video, so the caller's picture can be seen.
  test_loop::await(c->accept(false));
  test_loop::drain();
  EXPECT_FALSE(c->video);
  EXPECT_EQ(rtc.of("getUserMedia")[0].args["constraints"]["video"], false);
  EXPECT_EQ(rtc.of("createAnswer")[0].args["constraints"]["offerToReceiveVideo"], true);
  EXPECT_FALSE(c->speakerOn);
  connect();
  c->toggleCamera();  // no camera track: nothing
  EXPECT_FALSE(c->cameraOff);
  EXPECT_EQ(lastSent("media"), nullptr);
  c->toggleMute();
  EXPECT_TRUE(c->muted);
  EXPECT_EQ(lastSent("media")->dump(),
            Json({{"t", "call"}, {"call_id", "feedfacecafebeef"}, {"a", "media"}, {"video", false}, {"muted", true}}).dump());
  // The media frame is sent at once, but the track is switched through the plugin, so the queue
  // has to run before that call can be checked.
  test_loop::drain();
  ASSERT_EQ(rtc.of("trackSetEnabled").size(), 1u);
  EXPECT_EQ(rtc.of("trackSetEnabled")[0].args["enabled"], false);
  // Unsupported loudspeaker and camera switching are shrugged off.
  rtc.failing["setSpeakerphoneOn"] = "unsupported";
  test_loop::await(c->toggleSpeaker());
  // The flag follows the tap even though the plugin refused the call.
  EXPECT_TRUE(c->speakerOn);
  test_loop::await(c->switchCamera());
  EXPECT_TRUE(rtc.of("switchCamera").empty());
}

TEST_F(CallControllerTest, CameraOffReachesThePeer) {
  outgoing(true);
  c->toggleCamera();
  EXPECT_TRUE(c->cameraOff);
  // The frame tells the peer both states at once, so switching the camera must also repeat that
  // the microphone is on. This happens before the call has connected.
  EXPECT_EQ((*lastSent("media"))["video"], false);
  EXPECT_EQ((*lastSent("media"))["muted"], false);
  test_loop::drain();
  EXPECT_EQ(rtc.of("trackSetEnabled").at(0).args["trackId"], "s1-v");
  // The fake records the request and then refuses it; the failure must not come out of
  // switchCamera().
  rtc.failing["switchCamera"] = "unsupported";
  test_loop::await(c->switchCamera());
  EXPECT_EQ(rtc.of("switchCamera").at(0).args["trackId"], "s1-v");
}

// A second tap on 接听 while the ring stops must not set up a second peer.
TEST_F(CallControllerTest, ASecondAcceptDuringTheFirstDoesNothing) {
  incoming(true);
  // Holding the reply to stop leaves the first accept waiting in the middle, which is when the
  // second one comes. The phase is already connecting at that point, and this is what turns the
  // second away.
  audio.holding = {"stop"};
  auto first = c->accept();
  auto second = c->accept(false);
  EXPECT_EQ(c->phase, CallPhase::connecting);
  audio.answerHeld("stop");
  test_loop::await(std::move(first));
  test_loop::await(std::move(second));
  test_loop::drain();
  EXPECT_EQ(rtc.of("createPeerConnection").size(), 1u);
  EXPECT_EQ(rtc.of("getUserMedia").size(), 1u);
  EXPECT_EQ(countOf("accept"), 1);
  EXPECT_TRUE(c->video) << "the second tap's voice-only choice came too late";
}

// Hangs up while one set-up step is still waiting for its answer. When the answer comes, the
// controller must notice that the call is over, give back what it has just been handed and go no
// further.
TEST_F(CallControllerTest, ALateSetUpLeavesNoPeerOrTrack) {
  for (const char* step : {"createPeerConnection", "getUserMedia", "addTrack"}) {
    SCOPED_TRACE(step);
    // The RTC record is cleared so the counts below belong to this round. `sent` and the audio
    // record are kept, so no invite or ringback may have slipped through in an earlier round
    // either.
    rtc.calls.clear();
    rtc.holding = {step};
    auto placing = c->start(5, "五号", "", true);
    test_loop::drain();
    c->hangup();
    EXPECT_EQ(c->endReason, "已取消");
    rtc.answerHeld(step);
    EXPECT_TRUE(test_loop::await(std::move(placing)));
    test_loop::drain();
    rtc.holding.clear();
    // Comparing counts fits all three steps: when the peer is the held step, the media may not
    // have been opened at all, and then both sides are zero.
    EXPECT_EQ(rtc.of("createPeerConnection").size(), rtc.of("close").size());
    EXPECT_EQ(rtc.of("getUserMedia").size(), rtc.of("streamDispose").size());
    EXPECT_TRUE(rtc.of("createOffer").empty());
    EXPECT_EQ(lastSent("invite"), nullptr);
    EXPECT_TRUE(audio.of("playBytes").empty()) << "no ringback after the end";
    test_loop::advance(2s);
  }
}

TEST_F(CallControllerTest, AQuickAcceptNeverRings) {
  // Holds the ring back before its sound is played. The call is answered meanwhile, so when the
  // reply arrives playback must not start any more.
  audio.holding = {"setLoop"};
  incoming(false);
  test_loop::await(c->accept());
  audio.answerHeld("setLoop");
  test_loop::drain();
  EXPECT_TRUE(audio.of("playBytes").empty());
  // The player made by setLoop is released.
  EXPECT_FALSE(audio.of("dispose").empty());
}

TEST_F(CallControllerTest, SetUpFailuresEndWithTheMediaText) {
  rtc.failing["getUserMedia"] = "no_device";
  outgoing(true);
  EXPECT_EQ(c->endReason, "没能打开麦克风或摄像头");
  EXPECT_EQ(lastSent("invite"), nullptr);
  EXPECT_EQ(rtc.of("close").size(), 1u) << "the peer made before the failure goes";
  test_loop::advance(2s);
  rtc.failing["getUserMedia"] = "permission_denied";
  incoming(false);
  test_loop::await(c->accept());
  EXPECT_EQ(c->endReason, "没有麦克风或摄像头权限,到系统设置里打开");
  // The caller was waiting for an accept that will not come, so the failed answer has to be sent
  // as a hangup.
  EXPECT_EQ(actions().back(), "hangup") << "the caller hears the answered call end";
  test_loop::advance(2s);
  rtc.failing.clear();
  // Without ICE servers the set-up fails before any device is asked, yet it gives the same text as
  // a missing device.
  iceFails = true;
  outgoing(false);
  EXPECT_EQ(c->endReason, "没能打开麦克风或摄像头");
  // Refusals in different spellings and letter cases lead to the permission text; other errors, an
  // empty one included, fall back to the general text.
  const std::vector<std::pair<std::string, std::string>> texts{
      {"NotAllowedError", "没有麦克风或摄像头权限,到系统设置里打开"},
      {"Permission DENIED", "没有麦克风或摄像头权限,到系统设置里打开"},
      {"no_device: no camera", "没能打开麦克风或摄像头"},
      {"", "没能打开麦克风或摄像头"},
  };
  for (const auto& [text, want] : texts) EXPECT_EQ(chat::CallController::mediaError(text), want) << text;
}

TEST_F(CallControllerTest, AFailedConnectionHangsUp) {
  outgoing(false);
  frame("accept", {{"sdp", "a"}});
  // A disconnected peer may recover, so the call goes on. A failed one is final, but it ends the
  // call only if the event names this call's own peer.
  rtc.connection(rtc.lastPeer(), "disconnected");
  EXPECT_EQ(c->phase, CallPhase::connecting);
  rtc.connection("someone-else", "failed");
  EXPECT_EQ(c->phase, CallPhase::connecting);
  rtc.connection(rtc.lastPeer(), "failed");
  EXPECT_EQ(c->endReason, "网络断了,通话结束");
  EXPECT_EQ(actions().back(), "hangup");
}

TEST_F(CallControllerTest, AnAnswerThatCannotBeAppliedHangsUp) {
  outgoing(false);
  rtc.failing["setRemoteDescription"] = "bad_sdp";
  frame("accept", {{"sdp", "garbage"}});
  EXPECT_EQ(c->phase, CallPhase::ended);
  // The call was accepted but never connected, so the end reads as a cancel with no duration.
  EXPECT_EQ(c->endReason, "已取消");
  EXPECT_EQ(actions().back(), "hangup");
}

TEST_F(CallControllerTest, PageVisibilityNotifiesOnChangeOnly) {
  int n = 0;
  auto conn = c->listen([&] { ++n; });
  c->setPageVisible(true);
  c->setPageVisible(true);
  c->setPageVisible(false);
  // Three calls but two changes: setting the same value again is silent.
  EXPECT_EQ(n, 2);
  int shown = 0;
  c->setPresenter(this, [&] { ++shown; });
  // Clearing with another owner's key leaves the presenter in place, so the next incoming call
  // still presents once. After its real owner clears it, the count stays at 1.
  c->clearPresenter(&n);  // not its own
  incoming(false);
  EXPECT_EQ(shown, 1);
  c->clearPresenter(this);
  c->hangup();
  test_loop::advance(2s);
  incoming(false, "again");
  EXPECT_EQ(shown, 1);
}

TEST(CallTimer, ReadsMinutesAndSeconds) {
  // Minutes run on past 59 and there is no hour field: 3725 is 62 × 60 + 5, so it reads 62:05, and
  // 7530 reads 125:30. Both parts are padded to two digits.
  const std::vector<std::pair<int64_t, std::string>> cases{
      {0, "00:00"}, {307, "05:07"}, {3660, "61:00"}, {3725, "62:05"}, {7530, "125:30"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(chat::CallController::fmt(s), text) << s;
}

}  // namespace
