// WebRTC between two peers in one process, and the ICE list translation.
#include <algorithm>
#include <regex>

#include "support/plugin_support.h"
#include "webrtc/ice_servers.h"
#include "webrtc_fixture.h"
#include "support/main_loop.h"

namespace {

using namespace webrtc_fixture;
using json = nlohmann::json;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

int count(Side& s, const char* stream, const char* field) { return s.stats()[stream][field].get<int>(); }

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
    ASSERT_NE(frame->data(), nullptr);
    EXPECT_GE(frame->size(), size_t(frame->stride) * frame->height);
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

// The stand-ins of the make run build take over only where the desktop has no device.
TEST(Webrtc, StandInsCaptureWhereTheDesktopHasNoDevices) {
  if (plugin_fixture::hasDevice("Audio/Source") || plugin_fixture::hasDevice("Video/Source"))
    GTEST_SKIP() << "this desktop has a microphone or camera";
  webrtc_plugin::Settings desktop;
  desktop.audioSink = "fakesink sync=false";
  Side bare(desktop);
  EXPECT_EQ(bare.c.errorCode("getUserMedia", {{"constraints", media(true)}}), "no_device");
  desktop.audioStandIn = plugin_support::kToneSource;
  desktop.videoStandIn = plugin_support::kPatternSource;
  Side a(desktop), b;
  call(a, b, true, true);
  EXPECT_EQ(a.tracks.size(), 2u);
  EXPECT_TRUE(test_loop::runUntil([&] { return count(b, "inboundAudio", "buffers") > 10 && count(b, "inboundVideo", "frames") > 5; }))
      << "the tone and the pattern arrive";
}

TEST(Webrtc, MissingDevicesAndBadCallsAreClearErrors) {
  auto broken = testSources();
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

TEST(Webrtc, OfferNamesOpusWithItsTwoChannels) {
  Side a;
  a.open(media(true));
  const auto parts = sections(a.c.ok("createOffer", {{"peerId", a.peer}})["sdp"]);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_NE(lower(parts[1]).find("a=rtpmap:111 opus/48000/2\r\n"), std::string::npos) << parts[1];
  EXPECT_NE(lower(parts[2]).find("a=rtpmap:96 vp8/90000\r\n"), std::string::npos) << parts[2];
}

// Other clients number Opus and VP8 as they like; the answer takes their numbers and
// sends under them, or the caller's stack drops every packet.
TEST(Webrtc, AnswersOffersWhateverPayloadNumbersTheyUse) {
  const Offerer::Setup cases[] = {{96, 0}, {109, 96}, {111, 100}, {96, 120}};
  for (const auto& k : cases) {
    SCOPED_TRACE("opus " + std::to_string(k.opus) + ", vp8 " + std::to_string(k.vp8));
    const bool video = k.vp8 != 0;
    Offerer o(k);
    Side b;
    answerCall(o, b, media(video));
    const auto parts = sections(b.answer);
    ASSERT_EQ(parts.size(), video ? 3u : 2u) << b.answer;
    EXPECT_EQ(direction(parts[1]), "sendrecv") << parts[1];
    EXPECT_NE(lower(parts[1]).find("a=rtpmap:" + std::to_string(k.opus) + " opus/48000/2"), std::string::npos) << parts[1];
    EXPECT_TRUE(test_loop::runUntil([&] { return o.decoded("audio") > 25; })) << "the caller hears us";
    if (video) {
      EXPECT_EQ(direction(parts[2]), "sendrecv") << parts[2];
      EXPECT_NE(lower(parts[2]).find("a=rtpmap:" + std::to_string(k.vp8) + " vp8/90000"), std::string::npos) << parts[2];
      EXPECT_TRUE(test_loop::runUntil([&] { return o.decoded("video") > 5; })) << "and sees us";
      EXPECT_TRUE(test_loop::runUntil([&] { return count(b, "inboundVideo", "frames") > 0; }));
    }
    EXPECT_TRUE(test_loop::runUntil([&] { return count(b, "inboundAudio", "buffers") > 0; })) << "we hear the caller";
    EXPECT_TRUE(b.errors().empty()) << b.errors().front().dump();
  }
}

// Bundled sections may each carry ICE credentials; only the first section's are used.
TEST(Webrtc, AcceptsABundleWhoseSectionsHaveTheirOwnIceCredentials) {
  Side a, b;
  call(a, b, true, true, [](std::string sdp) {
    auto parts = sections(sdp);
    parts[2] = std::regex_replace(parts[2], std::regex("a=ice-ufrag:[^\r\n]+"), "a=ice-ufrag:vIdE");
    parts[2] = std::regex_replace(parts[2], std::regex("a=ice-pwd:[^\r\n]+"), "a=ice-pwd:videosectionsownpassword00");
    EXPECT_NE(parts[2], sections(sdp)[2]) << "the offer carries per-section credentials";
    return joined(parts);
  });
  EXPECT_TRUE(test_loop::runUntil([&] { return count(b, "inboundVideo", "frames") > 0; }));
  EXPECT_TRUE(test_loop::runUntil([&] { return count(a, "inboundAudio", "buffers") > 0; }));
}

bool notSent(const json& e) { return e.value("event", "") == "error" && e.value("code", "") == "track_not_sent"; }

// An offer that only sends audio leaves our microphone unsent; one without video leaves
// our camera with no section at all. The application hears of each, and the stats
// count nothing outgoing for them.
TEST(Webrtc, ATrackTheAnswerCannotSendIsReported) {
  Side a, b;
  call(a, b, false, false, [](std::string sdp) {
    auto parts = sections(sdp);
    parts[1] = std::regex_replace(parts[1], std::regex("a=sendrecv"), "a=sendonly");
    return joined(parts);
  });
  EXPECT_EQ(direction(sections(b.answer)[1]), "recvonly");
  const auto err = b.c.waitEvent(notSent);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ((*err)["peerId"], b.peer);
  EXPECT_EQ((*err)["trackId"], b.trackOf("audio"));
  EXPECT_TRUE(test_loop::runUntil([&] { return count(b, "inboundAudio", "buffers") > 25; })) << "the caller is still heard";
  EXPECT_EQ(count(b, "outboundAudio", "buffers"), 0);
  EXPECT_EQ(count(a, "inboundAudio", "buffers"), 0);
  EXPECT_TRUE(a.errors().empty()) << "the caller's track is sent";

  Offerer voiceOnly({96, 0});
  Side c;
  answerCall(voiceOnly, c, media(true));
  const auto camera = c.c.waitEvent(notSent);
  ASSERT_TRUE(camera.has_value());
  EXPECT_EQ((*camera)["trackId"], c.trackOf("video"));
  EXPECT_EQ(c.errors().size(), 1u) << "the microphone is sent";
  EXPECT_TRUE(test_loop::runUntil([&] { return voiceOnly.decoded("audio") > 25; }));
  EXPECT_EQ(count(c, "outboundVideo", "frames"), 0);
}

}  // namespace
