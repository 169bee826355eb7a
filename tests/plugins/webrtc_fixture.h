// Two peers in one process, each an endpoint (webrtc_peer.h) driven through its channel,
// with a signalling relay; and a bare webrtcbin standing in for another client's stack.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <mutex>

#include "plugin_fixture.h"
#include "webrtc_peer.h"

namespace webrtc_fixture {

using json = nlohmann::json;

using webrtc_peer::testSources;

struct Side : webrtc_peer::Endpoint {
  explicit Side(webrtc_plugin::Settings s = testSources());
  plugin_fixture::Client c;
  std::string peer, stream;
  json tracks = json::array();
  size_t relayed = 0;  // own candidates already passed on
  std::string answer;  // the last answer it made

  void open(const json& media);  // peer connection, capture, tracks added
  json stats() { return c.ok("getStats", {{"peerId", peer}}); }
  std::string trackOf(const char* kind) const;
  bool connected() const;
  std::vector<json> remoteTracks() const;
  std::vector<json> errors() const;
  // Answers `offer` (setRemoteDescription, createAnswer, setLocalDescription).
  std::string answerOffer(const std::string& offer);
};

json media(bool video);

// Offer from `a`, answer from `b`, trickled candidates both ways (a's by sdpMid only,
// b's by m-line index only) until both are connected. `editOffer` rewrites the offer
// on its way to `b`. Returns ms from the offer's creation to connected, both sides
// having opened their media before.
long long call(Side& a, Side& b, bool video, bool answerVideo, const std::function<std::string(std::string)>& editOffer = {});

// Another client's stack: webrtcbin offering a tone (and test video) under the payload
// numbers it is given, decoding whatever comes back.
class Offerer {
 public:
  struct Setup {
    int opus = 111;
    int vp8 = 0;  // 0: no video
  };
  explicit Offerer(Setup s);
  ~Offerer();
  Offerer(const Offerer&) = delete;
  Offerer& operator=(const Offerer&) = delete;

  std::string offer();  // made and set as the local description
  void accept(const std::string& answer);
  void exchangeCandidates(Side& with);
  bool connected() const;
  int decoded(const char* kind) const { return kind[0] == 'a' ? audio_.load() : video_.load(); }

 private:
  static void padAdded(GstElement*, GstPad* pad, gpointer self);
  GstElement* pipeline_ = nullptr;
  GstElement* webrtc_ = nullptr;
  std::atomic<int> audio_{0}, video_{0};
  std::mutex mu_;
  std::vector<std::pair<guint, std::string>> candidates_;
  size_t sent_ = 0;
};

// Offer from `o` answered by `b` (which opens `media` first), candidates trickled by
// m-line index until both are connected. Returns ms as call() does.
long long answerCall(Offerer& o, Side& b, const json& media);

// An SDP cut before each "m=" line: [0] is the session part, [i] the i-th media section.
std::vector<std::string> sections(const std::string& sdp);
std::string joined(const std::vector<std::string>& parts);
// The direction attribute of a media section ("sendrecv" when it has none).
std::string direction(const std::string& section);

}  // namespace webrtc_fixture
