// Two clients (two chat stores, each with its own WebRTC plugin on test sources) calling
// each other over the fake platform's /ws/v2, and the callee's second device; and the
// demo user with the seeded echo peer.
#include <gtest/gtest.h>

#include "app/chat/api.h"
#include "app/chat/calls/call_controller.h"
#include "app/chat/store.h"
#include "area_auth.h"
#include "area_calls.h"
#include "area_chat.h"
#include "audio_player/audio_player_plugin.h"
#include "call_peer.h"
#include "webrtc_fixture.h"
#include "support/signed_in.h"

namespace {

using chat::CallPhase;
using namespace std::chrono_literals;

// One device: a signed-in client, its chat store and its call controller on its own plugins.
struct Device {
  // Blocks until the store has loaded and its connection is online, so a test can place or receive
  // a call as soon as the object exists. A timeout is only an EXPECT, because fatal assertions
  // cannot be used in a constructor; the test then runs on with an offline device.
  Device(fake::FakePlatform& fp, const fake::User& user, const std::string& token) : api(fp.origin()) {
    api.testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
    // sync=false lets the sink take the ring's audio without waiting for the clock. The plugin
    // sits on the same messenger that the call controller below uses for its audio.
    audio = audio_player_plugin::attach(side.messenger, nullptr, {"fakesink sync=false", 200});
    test_loop::await(store.start(api));
    EXPECT_TRUE(test_loop::runUntil([&] { return store.loaded && store.connState == chat::ConnState::online; }, 10s));
    calls.attach();
    // As the app's install wires the one controller to the one store.
    stopping = store.stopping.connect([this] { calls.detach(); });
  }
  ~Device() {
    // Disconnected first so that store.stop() does not run the detach hook; detach is then called
    // once, below. After a test that stopped the store itself, this is a second detach, so detach
    // has to tolerate being repeated.
    stopping.disconnect();
    // A test may already have stopped the store, which shows as a null api.
    if (store.api) store.stop();
    calls.detach();
    // The call's releases (tracks, peer, ring) finish before the plugins go.
    test_loop::settle(500ms);
    test_loop::drain();
  }
  // The controller's latest peer connection, as the plugin names it.
  std::string peer() const {
    // Searched from the newest event back, since one device can make several calls and the log
    // still holds the earlier peers. In the echo test the video round must not read the statistics
    // of the voice round before it.
    for (auto e = side.c.events.rbegin(); e != side.c.events.rend(); ++e)
      if (e->value("event", "") == "connectionState") return (*e)["peerId"];
    // No connection state has been reported yet, so stats() is only useful once a call has begun
    // connecting.
    return "";
  }
  nlohmann::json stats() { return side.c.ok("getStats", {{"peerId", peer()}}); }
  std::vector<chat::Json> history() { return test_loop::await(store.api->callHistory()); }

  // Declaration order matters: members are destroyed in reverse, and the controller is built from
  // the store and points at the messenger in side, so both must be declared before it and outlive
  // it.
  ApiClient api;
  chat::ChatStore store;
  webrtc_fixture::Side side;
  std::shared_ptr<void> audio;
  chat::CallController calls{chat::CallChat::of(store), &side.messenger, &side.messenger};
  sigc::connection stopping;
};

class CallsFlowTest : public PlatformTest {
 protected:
  CallsFlowTest() {
    auto [a, ta] = fp.signedInUser("阿甲");
    auto [b, tb] = fp.signedInUser("阿乙");
    userA = a;
    userB = b;
    // Kept so that a test can sign in another device for the same user on the same token.
    tokenB = tb;
    caller = std::make_unique<Device>(fp, a, ta);
    callee = std::make_unique<Device>(fp, b, tb);
  }
  ~CallsFlowTest() override {
    callee.reset();
    caller.reset();
  }

  // Turns the main loop until the condition holds, and returns false if the limit passes first.
  // The result has to be asserted where the following lines depend on it.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return test_loop::runUntil(done, limit);
  }
  // A calls B; B's screen rings.
  void ring(bool video) {
    // A failed ASSERT in this helper, or in connected(), returns from the helper only; the calling
    // test carries on with its next line.
    ASSERT_TRUE(test_loop::await(caller->calls.start(userB.id, userB.name, "", video)));
    ASSERT_TRUE(until([&] { return callee->calls.phase == CallPhase::incoming; })) << caller->calls.endReason;
    // Waiting for the caller's status as well means both ends have settled into ringing before a
    // test answers, declines or cancels.
    ASSERT_TRUE(until([&] { return caller->calls.status == "对方响铃中…"; }));
  }
  void connected() {
    ASSERT_TRUE(until([&] { return caller->calls.phase == CallPhase::active && callee->calls.phase == CallPhase::active; }))
        << caller->calls.endReason << " / " << callee->calls.endReason;
  }
  area_calls::Model& relay() { return fp.model<area_calls::Model>(); }

  fake::User userA, userB;
  std::string tokenB;
  std::unique_ptr<Device> caller, callee;
};

TEST_F(CallsFlowTest, AVoiceCallCarriesSoundBothWaysAndEndsForBoth) {
  ring(false);
  EXPECT_EQ(callee->calls.peerName, "阿甲");
  EXPECT_EQ(callee->calls.status, "邀请你语音通话");
  test_loop::await(callee->calls.accept());
  connected();
  // Asking for more than 25 buffers, rather than one, rules out a stream that starts and stalls at
  // once.
  EXPECT_TRUE(until([&] { return caller->stats()["inboundAudio"]["buffers"].get<int>() > 25; })) << "the caller hears";
  EXPECT_TRUE(until([&] { return callee->stats()["inboundAudio"]["buffers"].get<int>() > 25; })) << "the callee hears";
  // Gives the call a length of at least one whole second, which the duration check at the end
  // needs, while staying below ten seconds so that the "00:0" prefixes match: 1.2 s shows as
  // 00:01, but 10 s would show as 00:10.
  test_loop::spin(1200ms);
  caller->calls.hangup();
  // Read with no loop turn in between: hangup() sets the caller's own reason at once, and only the
  // callee has to wait for the news.
  EXPECT_EQ(caller->calls.endReason.rfind("通话结束 00:0", 0), 0u) << caller->calls.endReason;
  // Waits for "no longer active" rather than for ended, because ended passes to idle by itself and
  // could be missed. The reason is read straight afterwards.
  ASSERT_TRUE(until([&] { return callee->calls.phase != CallPhase::active; }));
  EXPECT_EQ(callee->calls.endReason.rfind("对方已挂断 00:0", 0), 0u) << callee->calls.endReason;
  ASSERT_TRUE(until([&] { return callee->calls.phase == CallPhase::idle; }, 3s));
  const auto mine = caller->history();
  const auto theirs = callee->history();
  ASSERT_EQ(mine.size(), 1u);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(mine[0]["state"], "ended");
  EXPECT_EQ(mine[0]["outgoing"], true);
  EXPECT_EQ(theirs[0]["outgoing"], false);
  EXPECT_EQ(theirs[0]["peer"]["name"], "阿甲");
  EXPECT_GE(mine[0]["duration"].get<int>(), 1);
}

TEST_F(CallsFlowTest, AVideoCallAnsweredVoiceOnlySendsNoVideoBack) {
  ring(true);
  // Passing false answers a video call with voice only. The two directions are independent: the
  // callee sends no picture but still receives and draws the caller's.
  test_loop::await(callee->calls.accept(false));
  connected();
  EXPECT_FALSE(callee->calls.video);
  ASSERT_TRUE(until([&] { return callee->calls.remoteHasVideo; })) << "the callee still gets the caller's picture";
  const std::string frames = callee->calls.remoteRenderer.frameId();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(until([&] { return callee->side.frames.latest(frames) != nullptr; })) << "and it is drawn";
  // An absence cannot be waited for, so the loop runs for a while to give an unwanted video track
  // time to show up before the checks.
  test_loop::spin(500ms);
  EXPECT_FALSE(caller->calls.remoteHasVideo) << "the caller gets none";
  EXPECT_EQ(caller->stats()["inboundVideo"]["frames"].get<int>(), 0);
}

TEST_F(CallsFlowTest, MuteAndCameraOffReachThePeer) {
  ring(true);
  test_loop::await(callee->calls.accept());
  connected();
  caller->calls.toggleMute();
  EXPECT_TRUE(until([&] { return callee->calls.remoteMuted; }));
  caller->calls.toggleCamera();
  EXPECT_TRUE(until([&] { return callee->calls.remoteVideoOff; }));
  // Toggled back only after the peer has seen the camera go off, so each change is observed
  // separately.
  caller->calls.toggleCamera();
  EXPECT_TRUE(until([&] { return !callee->calls.remoteVideoOff; }));
}

// Four endings run one after another on the same two devices, so each has to leave both
// controllers idle before the next call starts.
TEST_F(CallsFlowTest, RingingEndsByDeclineCancelBusyOrNoAnswer) {
  ring(false);
  callee->calls.decline();
  ASSERT_TRUE(until([&] { return caller->calls.phase == CallPhase::ended; }));
  EXPECT_EQ(caller->calls.endReason, "对方已拒绝");
  // The ended phase falls back to idle by itself; this waits for that on both sides so that the
  // next ring starts from a clean state.
  until([&] { return caller->calls.phase == CallPhase::idle && callee->calls.phase == CallPhase::idle; }, 3s);

  ring(false);
  caller->calls.hangup();
  ASSERT_TRUE(until([&] { return callee->calls.phase == CallPhase::ended; }));
  EXPECT_EQ(callee->calls.endReason, "对方已取消");
  until([&] { return caller->calls.phase == CallPhase::idle && callee->calls.phase == CallPhase::idle; }, 3s);

  // B talks to someone else: A hears busy and B's call goes on untouched.
  auto [c, tc] = fp.signedInUser("阿丙");
  Device third(fp, c, tc);
  // Started directly instead of through ring(), which always calls from the caller device.
  ASSERT_TRUE(test_loop::await(third.calls.start(userB.id, userB.name, "", false)));
  ASSERT_TRUE(until([&] { return callee->calls.phase == CallPhase::incoming; }));
  // start() returns true although the callee is taken: the busy answer arrives later and ends the
  // call then.
  ASSERT_TRUE(test_loop::await(caller->calls.start(userB.id, userB.name, "", false)));
  ASSERT_TRUE(until([&] { return caller->calls.phase == CallPhase::ended; }));
  EXPECT_EQ(caller->calls.endReason, "对方正在通话中");
  EXPECT_EQ(callee->calls.phase, CallPhase::incoming);
  EXPECT_EQ(callee->calls.peerName, "阿丙");
  third.calls.hangup();
  until([&] { return caller->calls.phase == CallPhase::idle && callee->calls.phase == CallPhase::idle; }, 3s);

  // Shortens ringing for the rest of the test, so this case comes last. The limit still has to be
  // long enough for ring() to see both ends ringing; a much smaller value would make the helper
  // itself fail.
  relay().ringLimit = 600ms;
  ring(false);
  ASSERT_TRUE(until([&] { return caller->calls.phase == CallPhase::ended; }, 5s));
  EXPECT_EQ(caller->calls.endReason, "无人接听");
  ASSERT_TRUE(until([&] { return callee->calls.phase == CallPhase::ended; }));
  EXPECT_EQ(callee->calls.endReason, "未接来电");
}

TEST_F(CallsFlowTest, AnAnswerOnOneDeviceQuietsTheOther) {
  // Built before the call is placed, so that it is already online when the invite goes to the
  // user's devices.
  Device second(fp, userB, tokenB);
  ring(false);
  ASSERT_TRUE(until([&] { return second.calls.phase == CallPhase::incoming; }));
  test_loop::await(callee->calls.accept());
  ASSERT_TRUE(until([&] { return second.calls.phase != CallPhase::incoming; }));
  EXPECT_EQ(second.calls.endReason, "已在其他设备上处理");
  connected();
  EXPECT_TRUE(until([&] { return second.calls.phase == CallPhase::idle; }, 1s));
}

TEST_F(CallsFlowTest, ChatStoppingMidCallHangsUp) {
  ring(false);
  test_loop::await(callee->calls.accept());
  connected();
  // Stopping the store fires the hook wired in Device, which detaches the controller, and
  // detaching ends the call. This happens inside stop(), as the phase is checked without a loop
  // turn, and the hangup still reaches the callee.
  caller->store.stop();
  EXPECT_EQ(caller->calls.phase, CallPhase::ended);
  EXPECT_EQ(caller->calls.endReason.rfind("通话结束 ", 0), 0u);
  ASSERT_TRUE(until([&] { return callee->calls.phase == CallPhase::ended; }));
  EXPECT_EQ(callee->calls.endReason.rfind("对方已挂断 ", 0), 0u) << callee->calls.endReason;
}

TEST_F(CallsFlowTest, NoIceServersNoCall) {
  relay().iceDown = true;
  // True does not mean that a call is under way: here it comes back with the phase already ended,
  // so no waiting is needed before the checks.
  ASSERT_TRUE(test_loop::await(caller->calls.start(userB.id, userB.name, "", false)));
  EXPECT_EQ(caller->calls.phase, CallPhase::ended);
  EXPECT_EQ(caller->calls.endReason, "没能打开麦克风或摄像头");
  test_loop::spin(300ms);
  EXPECT_EQ(callee->calls.phase, CallPhase::idle) << "no invite went out";
}

}  // namespace

namespace {

TEST_F(CallsFlowTest, TheRelayRefusesUnknownPeopleAndOneself) {
  // An id that belongs to nobody, and the caller's own id. Both calls start normally and end only
  // when the relay's refusal arrives, with its reason as the end reason.
  const std::vector<std::pair<int64_t, std::string>> cases{{987654321, "找不到这个用户"}, {userA.id, "不能打给自己"}};
  for (const auto& [to, reason] : cases) {
    ASSERT_TRUE(test_loop::await(caller->calls.start(to, "谁", "", false)));
    ASSERT_TRUE(until([&] { return caller->calls.phase == CallPhase::ended; })) << reason;
    EXPECT_EQ(caller->calls.endReason, reason);
    until([&] { return caller->calls.phase == CallPhase::idle; }, 3s);
  }
  EXPECT_EQ(callee->calls.phase, CallPhase::idle);
  // Every frame the relay took is in its log, with the sender.
  ASSERT_FALSE(relay().log.empty());
  // Refused invites are logged too: every call in this test is turned down, yet the first entry is
  // one of them.
  EXPECT_EQ(relay().log.front().from, userA.id);
  EXPECT_EQ(relay().log.front().frame["a"], "invite");
}

}  // namespace

namespace {

// The seeded echo user behind the relay's bot hook, answered by the plugin peer as the
// fake-platform program seats it; the demo user calls it and asks to be called.
class EchoPeerTest : public PlatformTest {
 protected:
  // Seeding comes first because both users are looked up from it and dereferenced unchecked.
  // Frames then run in a loop: what the echo peer emits enters the relay as coming from echoId,
  // and what the relay addresses to echoId goes to onFrame. The demo device is created last, when
  // both directions are in place.
  EchoPeerTest() {
    fp.seedFirst("calls");
    const fake::User demo = *fp.findUser(area_auth::demoUser(fp));
    echoId = fp.userByPhone(area_calls::kEchoPhone)->id;
    echo = std::make_unique<webrtc_peer::CallPeer>([this](const nlohmann::json& f) { area_calls::fromBot(fp, echoId, f); });
    fp.model<area_calls::Model>().bots[echoId] = [this](const nlohmann::json& f) { echo->onFrame(f); };
    me = std::make_unique<Device>(fp, demo, fp.issueToken(demo.id));
  }
  ~EchoPeerTest() override {
    // The device goes first, while the echo peer can still receive its hangup. The hook is cleared
    // before the peer is destroyed, since it calls through echo and would otherwise reach a null
    // pointer.
    me.reset();
    fp.model<area_calls::Model>().bots.clear();
    echo.reset();
    test_loop::drain();
  }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return test_loop::runUntil(done, limit);
  }
  // The echo chat, as the seed made it for the demo user.
  int64_t echoChat() {
    for (const auto& [id, chat] : fp.model<area_chat::Model>().chats)
      if (chat.type == "private" && chat.members.contains(echoId)) return id;
    // Zero stands for "no such chat"; the first echo test asserts against it.
    return 0;
  }

  int64_t echoId = 0;
  std::unique_ptr<webrtc_peer::CallPeer> echo;
  std::unique_ptr<Device> me;
};

TEST_F(EchoPeerTest, RingsAnswersAfterTwoSecondsAndSendsItsToneAndPattern) {
  ASSERT_NE(echoChat(), 0) << "the demo user has a private chat with 回声";
  for (const bool video : {false, true}) {
    SCOPED_TRACE(video ? "video" : "voice");
    ASSERT_TRUE(test_loop::await(me->calls.start(echoId, area_calls::kEchoName, "", video)));
    ASSERT_TRUE(until([&] { return me->calls.status == "对方响铃中…"; }));
    const auto rang = std::chrono::steady_clock::now();
    ASSERT_TRUE(until([&] { return me->calls.phase == CallPhase::active; })) << me->calls.endReason;
    // The clock starts when the caller notices the ringing, slightly after the echo peer began its
    // wait, so the measured time can fall short of 2 s. The 1800 ms bound allows 200 ms for that.
    EXPECT_GE(std::chrono::steady_clock::now() - rang, 1800ms) << "answered after 2 s";
    EXPECT_TRUE(until([&] { return echo->phase() == webrtc_peer::CallPeer::Phase::active; }));
    EXPECT_TRUE(until([&] { return me->stats()["inboundAudio"]["buffers"].get<int>() > 25; })) << "the tone arrives";
    if (video) {
      ASSERT_TRUE(until([&] { return me->calls.remoteHasVideo; }));
      const std::string frames = me->calls.remoteRenderer.frameId();
      EXPECT_TRUE(until([&] { return me->side.frames.latest(frames) != nullptr; })) << "the pattern is drawn";
    } else {
      test_loop::spin(300ms);
      EXPECT_FALSE(me->calls.remoteHasVideo);
    }
    // Copied before hanging up, so the same connection can still be asked for once the echo peer
    // is idle and may have dropped the id.
    const std::string peer = echo->peerId();
    me->calls.hangup();
    ASSERT_TRUE(until([&] { return echo->phase() == webrtc_peer::CallPeer::Phase::idle; })) << "it hangs up with the caller";
    // A second client on the echo peer's own messenger asks the plugin directly: the "closed"
    // error shows that the connection itself is gone, not merely that the phase changed.
    plugin_fixture::Client probe(echo->endpoint().messenger, KV_WEBRTC_CHANNEL);
    EXPECT_EQ(probe.errorCode("getStats", {{"peerId", peer}}), "closed") << "its peer is let go";
    ASSERT_TRUE(until([&] { return me->calls.phase == CallPhase::idle; }, 3s));
  }
  const auto history = me->history();
  ASSERT_GE(history.size(), 2u);
  // The newest call comes first: the video round ran second, so index 0 must have video set.
  EXPECT_EQ(history[0]["peer"]["name"], "回声");
  EXPECT_EQ(history[0]["state"], "ended");
  EXPECT_EQ(history[0]["video"], true);
}

TEST_F(EchoPeerTest, AskedToCallItRingsTheDemoUserBack) {
  ASSERT_NO_THROW(test_loop::await(me->store.api->send(echoChat(), {{"kind", "text"}, {"text", "你好"}})));
  // Long enough for a mistaken call to begin before the peer is checked to be idle.
  test_loop::spin(300ms);
  EXPECT_EQ(echo->phase(), webrtc_peer::CallPeer::Phase::idle) << "other texts ring nobody";
  test_loop::await(me->store.api->send(echoChat(), {{"kind", "text"}, {"text", "打给我"}}));
  ASSERT_TRUE(until([&] { return me->calls.phase == CallPhase::incoming; }));
  EXPECT_EQ(me->calls.peerName, "回声");
  EXPECT_EQ(me->calls.status, "邀请你语音通话");
  test_loop::await(me->calls.accept());
  ASSERT_TRUE(until([&] { return me->calls.phase == CallPhase::active; })) << me->calls.endReason;
  EXPECT_TRUE(until([&] { return me->stats()["inboundAudio"]["buffers"].get<int>() > 25; }));
  me->calls.hangup();
  EXPECT_TRUE(until([&] { return echo->phase() == webrtc_peer::CallPeer::Phase::idle; }));
  // Declined, the call back ends on its side too.
  test_loop::spin(1700ms);
  // The same peer is asked again after a finished call, which also shows that it can ring more
  // than once.
  test_loop::await(me->store.api->send(echoChat(), {{"kind", "text"}, {"text", "打给我"}}));
  ASSERT_TRUE(until([&] { return me->calls.phase == CallPhase::incoming; }));
  me->calls.decline();
  EXPECT_TRUE(until([&] { return echo->phase() == webrtc_peer::CallPeer::Phase::idle; }));
}

}  // namespace
