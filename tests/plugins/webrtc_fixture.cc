/*
 * Sets up WebRTC calls inside one test process, between two plugin endpoints or between a plain
 * webrtcbin and one endpoint. Media is opened first, then offer and answer are exchanged, and
 * candidates are relayed from inside the wait for both ends to connect. Cursors into the event
 * logs and the candidate list keep a candidate from being passed on twice. The webrtcbin side is
 * called back on GStreamer's threads, so its candidates sit behind a mutex and its counters are
 * atomic. The SDP helpers at the end cut descriptions apart and put them together again.
 */
#include "webrtc_fixture.h"

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "support/main_loop.h"

namespace webrtc_fixture {

using plugin_fixture::nowMs;

// The Endpoint base is built before `c` and destroyed after it, so the client can use the
// messenger for its whole life.
Side::Side(webrtc_plugin::Settings s) : Endpoint(std::move(s)), c(messenger, KV_WEBRTC_CHANNEL) {}

// Must run before an offer or answer is made, so that the description covers the added tracks.
void Side::open(const json& media) {
  peer = c.ok("createPeerConnection", {{"configuration", {{"iceServers", json::array()}, {"sdpSemantics", "unified-plan"}}}})["peerId"];
  json got = c.ok("getUserMedia", {{"constraints", media}});
  stream = got["streamId"];
  tracks = got["tracks"];
  for (const auto& t : tracks) c.ok("addTrack", {{"peerId", peer}, {"trackId", t["id"]}, {"streamIds", {stream}}});
}

std::string Side::trackOf(const char* kind) const {
  for (const auto& t : tracks)
    if (t["kind"] == kind) return t["id"];
  return "";
}

// Searches the whole log, so it stays true once the peer has connected, even if the connection
// drops later.
bool Side::connected() const {
  for (const auto& e : c.events)
    if (e.value("event", "") == "connectionState" && e["state"] == "connected") return true;
  return false;
}

static std::vector<json> eventsOf(const plugin_fixture::Client& c, const char* name, const char* key) {
  std::vector<json> out;
  for (const auto& e : c.events)
    if (e.value("event", "") == name) out.push_back(key != nullptr ? e[key] : e);
  return out;
}

std::vector<json> Side::remoteTracks() const { return eventsOf(c, "track", "track"); }

std::vector<json> Side::errors() const { return eventsOf(c, "error", nullptr); }

// The order is fixed: an answer can be made only once the remote offer is set, and setting it as
// the local description starts candidate gathering.
std::string Side::answerOffer(const std::string& offer) {
  c.ok("setRemoteDescription", {{"peerId", peer}, {"sdp", offer}, {"type", "offer"}});
  json made = c.ok("createAnswer", {{"peerId", peer}, {"constraints", {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", true}}}});
  // The expectation inside ok() doesn't stop the test, so a failed createAnswer may leave no
  // object here; the answer is then "".
  answer = made.is_object() ? made.value("sdp", "") : "";
  c.ok("setLocalDescription", {{"peerId", peer}, {"sdp", answer}, {"type", "answer"}});
  return answer;
}

static void relay(Side& from, Side& to, bool byMid) {
  for (; from.relayed < from.c.events.size(); ++from.relayed) {
    const json& e = from.c.events[from.relayed];
    if (e.value("event", "") != "iceCandidate") continue;
    // ok() below runs the main loop, which can append to this log and move its storage. The
    // candidate is therefore copied first, and the loop goes by index and reads the size afresh.
    json cand = e["candidate"];
    json args{{"peerId", to.peer}, {"candidate", cand["candidate"]}};
    if (byMid) args["sdpMid"] = cand["sdpMid"];
    else args["sdpMLineIndex"] = cand["sdpMLineIndex"];
    to.c.ok("addCandidate", args);
  }
}

json media(bool video) {
  return {{"audio", true}, {"video", video ? json{{"facingMode", "user"}, {"width", 160}, {"height", 120}} : json(false)}};
}

long long call(Side& a, Side& b, bool video, bool answerVideo, const std::function<std::string(std::string)>& editOffer) {
  a.open(media(video));
  // `b` captures video only when the call has it and the answer should too. `a` still offers to
  // receive video whenever `video` is set, which gives a one-way picture when `answerVideo` is
  // false.
  b.open(media(video && answerVideo));
  const long long t0 = nowMs();
  json offer = a.c.ok("createOffer", {{"peerId", a.peer}, {"constraints", {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", video}}}});
  a.c.ok("setLocalDescription", {{"peerId", a.peer}, {"sdp", offer["sdp"]}, {"type", "offer"}});
  const std::string sdp = offer["sdp"];
  // `a` has already set the unedited offer as its own description; the edit changes just what `b`
  // sees.
  const std::string answer = b.answerOffer(editOffer ? editOffer(sdp) : sdp);
  a.c.ok("setRemoteDescription", {{"peerId", a.peer}, {"sdp", answer}, {"type", "answer"}});
  test_loop::runUntil(
      [&] {
        // Candidates keep arriving while the loop runs, so they are relayed on each check rather
        // than once.
        relay(a, b, true);
        relay(b, a, false);
        return a.connected() && b.connected();
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(a.connected() && b.connected()) << "the peers did not connect";
  return nowMs() - t0;
}

// ---- a bare webrtcbin ----

// Waits for a webrtcbin promise; returns its reply's description under `field`, if any.
static GstWebRTCSessionDescription* settle(GstElement* webrtc, const char* signal, GstWebRTCSessionDescription* arg, const char* field) {
  GstPromise* promise = gst_promise_new();
  // The null stands for create-offer's options; the two set signals take a description in that
  // place.
  if (arg != nullptr)
    g_signal_emit_by_name(webrtc, signal, arg, promise);
  else
    g_signal_emit_by_name(webrtc, signal, nullptr, promise);
  GstWebRTCSessionDescription* out = nullptr;
  // Blocks the calling thread without running the main loop. That works because webrtcbin answers
  // the promise from a thread of its own.
  if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED && field != nullptr) {
    const GstStructure* reply = gst_promise_get_reply(promise);
    // This hands out a copy, so the description outlives the promise and the caller has to free
    // it.
    if (reply != nullptr) gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &out, nullptr);
  }
  gst_promise_unref(promise);
  return out;
}

Offerer::Offerer(Setup s) {
  gst_init(nullptr, nullptr);
  std::string desc =
      "webrtcbin name=w bundle-policy=max-bundle "
      "audiotestsrc is-live=true wave=sine volume=0.5 ! audioconvert ! audioresample ! opusenc ! rtpopuspay pt=" +
      std::to_string(s.opus) + " ! w. ";
  // The audio branch is linked first, so its transceiver comes first in the list; the codec choice
  // below relies on that order. With `vp8` at 0 there is no second transceiver.
  if (s.vp8 != 0)
    desc += "videotestsrc is-live=true pattern=ball ! video/x-raw,width=160,height=120,framerate=30/1 ! videoconvert ! "
            "vp8enc deadline=1 ! rtpvp8pay pt=" + std::to_string(s.vp8) + " ! w.";
  GError* err = nullptr;
  pipeline_ = gst_parse_launch(desc.c_str(), &err);
  if (err != nullptr) {
    ADD_FAILURE() << err->message;
    g_error_free(err);
  }
  webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "w");
  // The numbers and the extra codecs a browser would offer, set before the encoders run.
  const std::string audio = "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,"
                            "minptime=(string)10,useinbandfec=(string)1,payload=" + std::to_string(s.opus) +
                            ";application/x-rtp,media=audio,encoding-name=PCMU,clock-rate=8000,payload=0"
                            ";application/x-rtp,media=audio,encoding-name=PCMA,clock-rate=8000,payload=8";
  const std::string video = "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=" + std::to_string(s.vp8);
  GArray* transceivers = nullptr;
  g_signal_emit_by_name(webrtc_, "get-transceivers", &transceivers);
  for (guint i = 0; i < transceivers->len; ++i) {
    GstCaps* caps = gst_caps_from_string((i == 0 ? audio : video).c_str());
    g_object_set(g_array_index(transceivers, GstWebRTCRTPTransceiver*, i), "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
  }
  g_array_unref(transceivers);
  // Fires on a webrtcbin thread, hence the lock. The text belongs to the signal, so it is stored
  // as a copy until exchangeCandidates() picks it up.
  g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(+[](GstElement*, guint mline, gchar* cand, gpointer self) {
                     auto* o = static_cast<Offerer*>(self);
                     std::lock_guard lk(o->mu_);
                     o->candidates_.emplace_back(mline, cand);
                   }),
                   this);
  g_signal_connect(webrtc_, "pad-added", G_CALLBACK(padAdded), this);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

Offerer::~Offerer() {
  // Callbacks are cut off first, and the NULL state then stops the streaming threads, whose probes
  // write to this object's counters. The references go last.
  g_signal_handlers_disconnect_by_data(webrtc_, this);
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(webrtc_);
  gst_object_unref(pipeline_);
}

// Decodes an incoming stream and counts what comes out of the decoder.
void Offerer::padAdded(GstElement*, GstPad* pad, gpointer self) {
  // Sink pads are announced here too; incoming media arrives on source pads.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  auto* o = static_cast<Offerer*>(self);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  const bool audio = g_strcmp0(gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"), "audio") == 0;
  gst_caps_unref(caps);
  // TRUE exposes the queue's unlinked input as a pad of the bin named "sink", which is what gets
  // linked below.
  GstElement* bin = gst_parse_bin_from_description(
      audio ? "queue ! rtpopusdepay ! opusdec ! fakesink name=out sync=false" : "queue ! rtpvp8depay ! vp8dec ! fakesink name=out sync=false",
      TRUE, nullptr);
  GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
  GstPad* sink = gst_element_get_static_pad(out, "sink");
  // Sitting behind the decoder, the probe counts decoded buffers, not received packets. It runs on
  // a streaming thread, so the counters are atomic.
  gst_pad_add_probe(
      sink, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo*, gpointer counter) {
        ++*static_cast<std::atomic<int>*>(counter);
        return GST_PAD_PROBE_OK;
      },
      audio ? &o->audio_ : &o->video_, nullptr);
  gst_object_unref(sink);
  gst_object_unref(out);
  gst_bin_add(GST_BIN(o->pipeline_), bin);
  // The bin is brought to the pipeline's state before linking, so that the first packets don't
  // meet an element that isn't running yet.
  gst_element_sync_state_with_parent(bin);
  GstPad* binSink = gst_element_get_static_pad(bin, "sink");
  gst_pad_link(pad, binSink);
  gst_object_unref(binSink);
}

std::string Offerer::offer() {
  GstWebRTCSessionDescription* offer = settle(webrtc_, "create-offer", nullptr, "offer");
  if (offer == nullptr) {
    ADD_FAILURE() << "webrtcbin made no offer";
    return "";
  }
  // Setting the description also starts gathering, so candidates may be stored before this method
  // returns. The description remains ours to free.
  settle(webrtc_, "set-local-description", offer, nullptr);
  gchar* text = gst_sdp_message_as_text(offer->sdp);
  std::string sdp = text;
  g_free(text);
  gst_webrtc_session_description_free(offer);
  return sdp;
}

void Offerer::accept(const std::string& answer) {
  GstSDPMessage* msg = nullptr;
  gst_sdp_message_new_from_text(answer.c_str(), &msg);
  // The description takes over `msg`, so freeing the description frees both.
  GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, msg);
  settle(webrtc_, "set-remote-description", desc, nullptr);
  gst_webrtc_session_description_free(desc);
}

void Offerer::exchangeCandidates(Side& with) {
  std::vector<std::pair<guint, std::string>> fresh;
  {
    // New candidates are copied out under the lock, which is let go before ok() runs the main
    // loop; otherwise webrtcbin's callback would wait for it all that time. With three stored and
    // `sent_` at 1, the second and third are passed on and `sent_` becomes 3.
    std::lock_guard lk(mu_);
    fresh.assign(candidates_.begin() + long(sent_), candidates_.end());
    sent_ = candidates_.size();
  }
  for (const auto& [mline, cand] : fresh)
    with.c.ok("addCandidate", {{"peerId", with.peer}, {"candidate", cand}, {"sdpMLineIndex", mline}});
  for (; with.relayed < with.c.events.size(); ++with.relayed) {
    const json& e = with.c.events[with.relayed];
    if (e.value("event", "") != "iceCandidate") continue;
    const std::string cand = e["candidate"]["candidate"];
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", e["candidate"]["sdpMLineIndex"].get<guint>(), cand.c_str());
  }
}

// Asks for the present state, so unlike Side::connected() it turns false again when the connection
// is lost.
bool Offerer::connected() const {
  GstWebRTCPeerConnectionState st = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc_, "connection-state", &st, nullptr);
  return st == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
}

long long answerCall(Offerer& o, Side& b, const json& media) {
  b.open(media);
  const long long t0 = nowMs();
  const std::string offer = o.offer();
  // The offer is already the local description here, as webrtcbin needs before it can take the
  // answer.
  o.accept(b.answerOffer(offer));
  test_loop::runUntil(
      [&] {
        o.exchangeCandidates(b);
        return o.connected() && b.connected();
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(o.connected() && b.connected()) << "the peers did not connect";
  return nowMs() - t0;
}

// ---- SDP text ----

std::vector<std::string> sections(const std::string& sdp) {
  // Starts with one empty part, so [0] is the session part even when the text opens with "m=".
  std::vector<std::string> out(1);
  size_t start = 0;
  while (start < sdp.size()) {
    size_t end = sdp.find('\n', start);
    // The line break stays with its line, and a last line without one runs to the end of the text.
    // No byte is lost, so joined() gives back the original text.
    end = end == std::string::npos ? sdp.size() : end + 1;
    if (sdp.compare(start, 2, "m=") == 0) out.emplace_back();
    out.back() += sdp.substr(start, end - start);
    start = end;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

// The match includes the closing "\r\n", so the section must use SDP's own line ends. "sendrecv"
// is SDP's default when no direction is given.
std::string direction(const std::string& section) {
  for (const char* d : {"sendrecv", "sendonly", "recvonly", "inactive"})
    if (section.find(std::string("a=") + d + "\r\n") != std::string::npos) return d;
  return "sendrecv";
}

}  // namespace webrtc_fixture
