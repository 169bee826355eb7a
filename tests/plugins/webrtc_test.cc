// WebRTC between two peers in one process, and the ICE list translation.
#include "webrtc/ice_servers.h"
#include "webrtc_fixture.h"
#include "support/main_loop.h"

namespace {

using namespace webrtc_fixture;
using json = nlohmann::json;

TEST(IceServers, TranslatesTheServersList) {
  struct Case {
    const char* name;
    json list;
    std::optional<std::string> stun;
    std::vector<std::string> turn;
  } cases[] = {
      {"empty", json::array(), std::nullopt, {}},
      {"not a list", json{{"urls", "stun:a"}}, std::nullopt, {}},
      {"first stun wins, default port",
       {{{"urls", {"stun:one.example", "stun:two.example:19302"}}}, {{"urls", "stun:three.example"}}},
       "stun://one.example:3478",
       {}},
      {"turn and turns with credentials, escaped, transport kept",
       {{{"urls", {"turn:t.example:3478?transport=udp", "turns:t.example"}}, {"username", "u:1@x"}, {"credential", "p/w"}}},
       std::nullopt,
       {"turn://u%3A1%40x:p%2Fw@t.example:3478?transport=udp", "turns://u%3A1%40x:p%2Fw@t.example:5349"}},
      {"turn without credentials is skipped", {{{"urls", "turn:t.example"}}}, std::nullopt, {}},
      {"legacy url key, IPv6, upper-case scheme",
       {{{"url", "STUN:[2001:db8::1]:3479"}}, {{"urls", "turn:[::1]"}, {"username", "u"}, {"credential", "c"}}},
       "stun://[2001:db8::1]:3479",
       {"turn://u:c@[::1]:3478"}},
      {"malformed entries skipped",
       {1, {{"urls", 5}}, {{"urls", {"stun:", "stun:host:99999", "stun:2001:db8::1", "http://x", "stun:ok.example:10"}}}},
       "stun://ok.example:10",
       {}},
  };
  for (const auto& k : cases) {
    const auto t = ice_servers::translate(k.list);
    EXPECT_EQ(t.stun, k.stun) << k.name;
    EXPECT_EQ(t.turn, k.turn) << k.name;
  }
}

TEST(Webrtc, VoiceCallCarriesAudioAndMuteSilencesIt) {
  Side a, b;
  call(a, b, false, false);
  ASSERT_TRUE(test_loop::runUntil([&] { return b.stats()["inboundAudio"]["buffers"].get<int>() > 25; }));
  EXPECT_GT(b.stats()["inboundAudio"]["peakDb"].get<double>(), -20.0) << "the tone arrives decoded";
  const auto tracks = b.remoteTracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]["kind"], "audio");
  EXPECT_TRUE(test_loop::runUntil([&] { return a.stats()["inboundAudio"]["buffers"].get<int>() > 0; })) << "and the other way";

  a.c.ok("trackSetEnabled", {{"trackId", a.trackOf("audio")}, {"enabled", false}});
  EXPECT_TRUE(test_loop::runUntil([&] { return b.stats()["inboundAudio"]["peakDb"].get<double>() < -60.0; }, std::chrono::seconds(5)))
      << "muted audio arrives as silence";
  a.c.ok("trackSetEnabled", {{"trackId", a.trackOf("audio")}, {"enabled", true}});
  EXPECT_TRUE(test_loop::runUntil([&] { return b.stats()["inboundAudio"]["peakDb"].get<double>() > -20.0; }, std::chrono::seconds(5)));
  a.c.ok("close", {{"peerId", a.peer}});
  b.c.ok("close", {{"peerId", b.peer}});
}

TEST(Webrtc, VideoCallDeliversVideoEvenToAVoiceOnlyAnswer) {
  for (const bool answerVideo : {true, false}) {
    SCOPED_TRACE(answerVideo ? "answered with video" : "answered voice-only");
    Side a, b;
    call(a, b, true, answerVideo);
    std::string remoteVideo;
    ASSERT_TRUE(test_loop::runUntil([&] {
      for (const auto& t : b.remoteTracks())
        if (t["kind"] == "video") remoteVideo = t["id"];
      return !remoteVideo.empty() && b.frames.latest(remoteVideo) != nullptr;
    })) << "the caller's video reaches the callee";
    auto frame = b.frames.latest(remoteVideo);
    EXPECT_EQ(frame->width, 160);
    EXPECT_EQ(frame->height, 120);
    EXPECT_EQ(frame->pixels.size(), size_t(frame->stride) * frame->height);
    EXPECT_NE(a.frames.latest(a.trackOf("video")), nullptr) << "the local preview is published";
    if (answerVideo) {
      EXPECT_TRUE(test_loop::runUntil([&] { return a.stats()["inboundVideo"]["frames"].get<int>() > 0; })) << "and back";
    } else {
      test_loop::spin(std::chrono::milliseconds(300));
      EXPECT_EQ(a.stats()["inboundVideo"]["frames"].get<int>(), 0) << "a voice-only answer sends no video";
    }
    EXPECT_TRUE(test_loop::runUntil([&] { return a.stats()["inboundAudio"]["buffers"].get<int>() > 0; }));
  }
}

TEST(Webrtc, ClosingDuringNegotiationReleasesEverything) {
  Side a;
  a.open({{"audio", true}, {"video", {{"width", 160}, {"height", 120}}}});
  std::optional<kvembed::Reply> late;
  a.messenger.invoke(KV_WEBRTC_CHANNEL, "createOffer", {{"peerId", a.peer}}, [&](kvembed::Reply r) { late = r; });
  a.c.ok("close", {{"peerId", a.peer}});
  ASSERT_TRUE(test_loop::runUntil([&] { return late.has_value(); }));
  if (!late->ok) {
    EXPECT_EQ(late->error.code, "closed");
  }
  test_loop::spin(std::chrono::milliseconds(200));  // a late promise result finds nothing to answer
  EXPECT_EQ(a.c.errorCode("getStats", {{"peerId", a.peer}}), "closed");
  for (const auto& t : a.tracks)  // microphone and camera were let go
    EXPECT_EQ(a.c.errorCode("trackSetEnabled", {{"trackId", t["id"]}, {"enabled", true}}), "not_found");
  EXPECT_EQ(a.frames.latest(a.trackOf("video")), nullptr);
}

TEST(Webrtc, MissingDevicesAndBadCallsAreClearErrors) {
  auto broken = testDevices();
  broken.videoSource = "v4l2src device=/dev/no-such-camera";
  Side s(broken);
  // Answered (the client fails a call left without a reply), never a hang.
  EXPECT_EQ(s.c.errorCode("getUserMedia", {{"constraints", {{"audio", true}, {"video", true}}}}), "no_device");
  s.open({{"audio", true}, {"video", false}});  // the microphone alone still works
  struct Case {
    const char* method;
    json args;
    const char* code;
  } cases[] = {
      {"getUserMedia", {{"constraints", {{"audio", false}}}}, "bad_args"},
      {"setRemoteDescription", {{"peerId", s.peer}, {"sdp", "garbage"}, {"type", "offer"}}, "bad_args"},
      {"setRemoteDescription", {{"peerId", s.peer}, {"sdp", "v=0"}, {"type", "hello"}}, "bad_args"},
      {"addCandidate", {{"peerId", s.peer}, {"candidate", "candidate:1 1 UDP 1 127.0.0.1 9 typ host"}, {"sdpMLineIndex", 0}}, "invalid_state"},
      {"addTrack", {{"peerId", s.peer}, {"trackId", s.trackOf("audio")}}, "invalid_state"},
      {"createOffer", {{"peerId", "pc-none"}}, "closed"},
      {"switchCamera", {{"trackId", s.trackOf("audio")}}, "unsupported"},
  };
  for (const auto& k : cases) EXPECT_EQ(s.c.errorCode(k.method, k.args), k.code) << k.method << " " << k.args.dump();
}

}  // namespace
