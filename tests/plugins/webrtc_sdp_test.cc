// What the WebRTC plugin reads from and mends in remote descriptions written by hand,
// as other clients write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webrtc/sdp_fit.h"

namespace {

// A description from its session part and media sections, each given as lines.
struct Sdp {
  GstSDPMessage* msg = nullptr;
  explicit Sdp(const std::vector<std::vector<std::string>>& parts) {
    std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
    for (const auto& part : parts)
      for (const auto& line : part) text += line + "\r\n";
    gst_sdp_message_new_from_text(text.c_str(), &msg);
  }
  ~Sdp() { gst_sdp_message_free(msg); }
  const GstSDPMedia* media(guint i) const { return gst_sdp_message_get_media(msg, i); }
  std::string attr(guint i, const char* key) const {
    const char* v = gst_sdp_media_get_attribute_val(media(i), key);
    return v != nullptr ? v : "";
  }
};

TEST(WebrtcSdp, FindsTheOfferedNumberOfACodec) {
  struct Case {
    const char* name;
    std::vector<std::string> section;
    const char* codec;
    int clockRate;
    std::optional<int> pt;
  } cases[] = {
      {"lower-case name among static types",
       {"m=audio 9 UDP/TLS/RTP/SAVPF 96 0 8", "a=rtpmap:96 opus/48000/2", "a=rtpmap:0 PCMU/8000", "a=fmtp:96 minptime=10;useinbandfec=1"},
       "OPUS", 48000, 96},
      {"the format list's order wins over the rtpmap order",
       {"m=audio 9 UDP/TLS/RTP/SAVPF 109 96", "a=rtpmap:96 OPUS/48000/2", "a=rtpmap:109 opus/48000/2"}, "OPUS", 48000, 109},
      {"an rtpmap for a number the list leaves out", {"m=audio 9 UDP/TLS/RTP/SAVPF 0", "a=rtpmap:111 opus/48000/2"}, "OPUS", 48000, std::nullopt},
      {"another clock rate", {"m=audio 9 UDP/TLS/RTP/SAVPF 96", "a=rtpmap:96 opus/16000"}, "OPUS", 48000, std::nullopt},
      {"video beside its retransmission type",
       {"m=video 9 UDP/TLS/RTP/SAVPF 121 120", "a=rtpmap:121 rtx/90000", "a=fmtp:121 apt=120", "a=rtpmap:120 VP8/90000"}, "VP8", 90000, 120},
      {"no rtpmap at all", {"m=audio 9 UDP/TLS/RTP/SAVPF 0 8"}, "OPUS", 48000, std::nullopt},
  };
  for (const auto& k : cases) {
    Sdp sdp({k.section});
    EXPECT_EQ(sdp_fit::payloadFor(sdp.media(0), k.codec, k.clockRate), k.pt) << k.name;
  }
}

TEST(WebrtcSdp, ReadsWhetherASectionsWriterSendsOrReceives) {
  struct Case {
    std::vector<std::string> section;
    bool receives, sends;
  } cases[] = {
      {{"m=audio 9 UDP/TLS/RTP/SAVPF 96"}, true, true},
      {{"m=audio 9 UDP/TLS/RTP/SAVPF 96", "a=sendonly"}, false, true},
      {{"m=audio 9 UDP/TLS/RTP/SAVPF 96", "a=recvonly"}, true, false},
      {{"m=audio 9 UDP/TLS/RTP/SAVPF 96", "a=inactive"}, false, false},
      {{"m=audio 0 UDP/TLS/RTP/SAVPF 96", "a=sendrecv"}, false, false},
      {{"m=video 0 UDP/TLS/RTP/SAVPF 96", "a=bundle-only", "a=sendrecv"}, true, true},
  };
  for (const auto& k : cases) {
    Sdp sdp({k.section});
    EXPECT_EQ(sdp_fit::receives(sdp.media(0)), k.receives) << k.section.back();
    EXPECT_EQ(sdp_fit::sends(sdp.media(0)), k.sends) << k.section.back();
  }
}

TEST(WebrtcSdp, BundledSectionsTakeTheFirstSectionsIceCredentials) {
  const std::string pwd0 = "pwd-of-section-zero-000000", pwd1 = "pwd-of-section-one-1111111", pwdS = "pwd-of-the-session-2222222";
  // Each section its own; a section outside the bundle keeps its own.
  Sdp own({{"a=group:BUNDLE 0 1"},
           {"m=audio 9 UDP/TLS/RTP/SAVPF 96", "a=mid:0", "a=ice-ufrag:zero", "a=ice-pwd:" + pwd0},
           {"m=video 9 UDP/TLS/RTP/SAVPF 97", "a=mid:1", "a=ice-ufrag:one", "a=ice-pwd:" + pwd1},
           {"m=application 9 UDP/DTLS/SCTP webrtc-datachannel", "a=mid:2", "a=ice-ufrag:two", "a=ice-pwd:" + pwd1}});
  sdp_fit::shareBundleCredentials(own.msg);
  EXPECT_EQ(own.attr(1, "ice-ufrag"), "zero");
  EXPECT_EQ(own.attr(1, "ice-pwd"), pwd0);
  EXPECT_EQ(own.attr(2, "ice-ufrag"), "two");
  EXPECT_EQ(gst_sdp_media_attributes_len(own.media(1)), 3u) << "replaced, not added";

  // The group names its first section, whatever the order of the m-lines; a section
  // without credentials of its own inherits the session's.
  Sdp tagged({{"a=group:BUNDLE 1 0", "a=ice-ufrag:sess", "a=ice-pwd:" + pwdS},
              {"m=audio 9 UDP/TLS/RTP/SAVPF 96", "a=mid:0", "a=ice-ufrag:zero", "a=ice-pwd:" + pwd0},
              {"m=video 9 UDP/TLS/RTP/SAVPF 97", "a=mid:1"}});
  sdp_fit::shareBundleCredentials(tagged.msg);
  EXPECT_EQ(tagged.attr(0, "ice-ufrag"), "sess");
  EXPECT_EQ(tagged.attr(0, "ice-pwd"), pwdS);
  EXPECT_EQ(tagged.attr(1, "ice-ufrag"), "") << "an inheriting section is left alone";
}

}  // namespace
