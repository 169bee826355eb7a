/*
 * Serves microphone and camera capture and peer connections over a method channel, on top of
 * GStreamer's webrtcbin. A capture pipeline hands its samples to a Feed, which copies them into
 * the appsrc of each connection where the track is negotiated; incoming streams are decoded into a
 * sound sink or published as frames. Signals and promises from webrtcbin arrive on other threads
 * and are posted to the main loop before they touch the maps of peers and tracks. A track has to
 * be added before the description that is to carry it is made, and its encoder starts once both
 * descriptions let it be sent.
 */
#include "webrtc/webrtc_plugin.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#include <kvembed/channel.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "support/frame_publish.h"
#include "support/plugin_support.h"
#include "webrtc/ice_servers.h"
#include "webrtc/sdp_fit.h"

namespace webrtc_plugin {
namespace {

using namespace plugin_support;
using kvembed::MethodResult;

// What each kind is sent as. The payload number is only what our own offers use: a
// remote offer's number replaces it (webrtcbin pairs a sending transceiver with an
// offered section only when their caps meet, number included), and the payloader
// sends under whatever number was agreed. Opus is two-channel on the wire whatever
// the capture (RFC 7587), so its caps name the channels as the offers do.
struct Codec {
  // Holds no payload number; rtpCaps() adds the one in force.
  const char* caps;
  const char* name;
  int clockRate;
  int ourPayload;
};
constexpr Codec kOpus{"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2", "OPUS", 48000, 111};
constexpr Codec kVp8{"application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000", "VP8", 90000, 96};

// Whatever is not "audio" is treated as video, here and in kindOf().
const Codec& codecOf(const std::string& kind) { return kind == "audio" ? kOpus : kVp8; }

// The parsed caps are new and unshared, so they can be changed in place. The caller owns the
// result and must unref it.
GstCaps* rtpCaps(const Codec& codec, int payload) {
  GstCaps* caps = gst_caps_from_string(codec.caps);
  gst_caps_set_simple(caps, "payload", G_TYPE_INT, payload, nullptr);
  return caps;
}
// Used at both ends of the audio feed: the capture converts to it and addTrack() declares it on
// the appsrc. Feed passes on bare buffers without caps, so the two must stay the same or the
// encoder would misread the samples.
constexpr const char* kCaptureAudioCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

// What a peer connection has sent and received; written from streaming threads.
struct Counters {
  std::atomic<uint64_t> outAudio{0}, outVideo{0}, inAudio{0}, inVideo{0};
  // The floor, which the probe in linkIncoming() also writes for a buffer of pure silence.
  std::atomic<double> inAudioPeakDb{-160.0};
  std::atomic<int> inVideoWidth{0}, inVideoHeight{0};
};

// Counts a received video sample and keeps its size.
void countFrame(GstSample* sample, Counters* counters) {
  GstVideoInfo info;
  // A sample whose format cannot be read is not counted, and the last known size stays.
  if (counters == nullptr || !videoInfoOf(sample, info)) return;
  counters->inVideo++;
  counters->inVideoWidth = GST_VIDEO_INFO_WIDTH(&info);
  counters->inVideoHeight = GST_VIDEO_INFO_HEIGHT(&info);
}

// A capture's buffers on their way to the peer connections that send them.
struct Feed {
  struct Sink {
    // Holds a reference of its own, taken in add() and given back in remove() or the destructor.
    GstElement* appsrc;
    // Also tells whose sink this is: a peer has one Counters object, and remove() compares the
    // pointer.
    std::shared_ptr<Counters> counters;
    std::shared_ptr<const std::atomic<bool>> negotiated;  // nothing is pushed or counted before
  };
  std::string trackId, kind;
  kvembed::FrameRegistry* frames = nullptr;
  // Set from a channel call and read on the capture's streaming threads, hence atomic.
  std::atomic<bool> enabled{true};
  std::atomic<bool> started{false};
  std::function<void()> onStarted;  // posts to the main loop; set before the capture runs
  // Guards `sinks`, which the main loop changes while a streaming thread walks through it.
  std::mutex mu;
  std::vector<Sink> sinks;

  ~Feed() {
    for (auto& s : sinks) gst_object_unref(s.appsrc);
  }
  void add(GstElement* appsrc, std::shared_ptr<Counters> c, std::shared_ptr<const std::atomic<bool>> negotiated) {
    std::lock_guard lk(mu);
    sinks.push_back({GST_ELEMENT(gst_object_ref(appsrc)), std::move(c), std::move(negotiated)});
  }
  void remove(const std::shared_ptr<Counters>& c) {
    std::lock_guard lk(mu);
    // erase_if applies the predicate once to each element, so giving back the reference inside it
    // happens exactly once per sink.
    std::erase_if(sinks, [&](Sink& s) {
      if (s.counters != c) return false;
      gst_object_unref(s.appsrc);
      return true;
    });
  }
  void push(GstSample* sample) {
    // Comes before the checks below, so a capture counts as started at its first sample even if
    // the track is disabled or no connection takes it. The exchange makes the callback run once.
    if (!started.exchange(true) && onStarted) onStarted();
    GstBuffer* buf = gst_sample_get_buffer(sample);
    // Read once, so that one sample is treated alike for all sinks even if the flag flips
    // meanwhile.
    const bool on = enabled;
    if (buf == nullptr || (kind == "video" && !on)) return;
    // Held during the pushes as well, so once remove() has returned nothing more reaches that
    // peer's appsrc.
    std::lock_guard lk(mu);
    for (auto& s : sinks) {
      if (!*s.negotiated) continue;
      GstBuffer* out;
      if (on) {
        // Each sink needs its own buffer, because the time stamps are rewritten below and the push
        // gives the buffer away. The copy shares the sample memory, so it is cheap.
        out = gst_buffer_copy(buf);
      } else {  // a muted microphone keeps sending, as silence
        const gsize size = gst_buffer_get_size(buf);
        out = gst_buffer_new_allocate(nullptr, size, nullptr);
        // Zero bytes are silence in signed 16-bit samples. The length is kept, so the encoder gets
        // sound at the usual pace.
        gst_buffer_memset(out, 0, 0, size);
        GST_BUFFER_DURATION(out) = GST_BUFFER_DURATION(buf);
      }
      GST_BUFFER_PTS(out) = GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;  // the sending pipeline stamps its own time
      (kind == "audio" ? s.counters->outAudio : s.counters->outVideo)++;
      // The appsrc takes ownership of `out`, so there is no unref here.
      gst_app_src_push_buffer(GST_APP_SRC(s.appsrc), out);
    }
  }
  // Fed from the second branch of the video capture and independent of `sinks`, so the user's own
  // picture shows without a connection.
  void preview(GstSample* sample) {
    if (enabled) publishFrame(frames, trackId, sample);
  }
};

struct LocalTrack {
  std::string id, kind, streamId;
  int width = 0, height = 0;
  std::shared_ptr<Feed> feed;
  GstElement* pipeline = nullptr;
  BusWatch bus;
  // The bus watch goes first, so that errors raised by the teardown are not reported as a failed
  // track. The frame entry goes after the pipeline, because a late preview sample would publish
  // under the same id again.
  ~LocalTrack() {
    bus.reset();
    dropPipeline(pipeline);
    if (feed && feed->frames != nullptr && kind == "video") feed->frames->remove(id);
  }
  json toJson() const { return {{"id", id}, {"kind", kind}, {"enabled", feed->enabled.load()}}; }
};

// What the streaming threads of a peer connection may touch.
struct PeerShared {
  std::string id;
  std::string audioSink;
  kvembed::FrameRegistry* frames = nullptr;
  // Shared, because the feeds of sent tracks and the callbacks of received video hold it as well.
  std::shared_ptr<Counters> counters = std::make_shared<Counters>();
  // Numbers incoming streams for their ids; it is atomic because linkIncoming() runs on
  // webrtcbin's threads.
  std::atomic<int> remoteSeq{0};
  std::function<void(json what)> report;  // posts to the main loop, in order
};

// A local track on a peer connection, sent only where negotiation lets it be. Its
// encoding branch stays stopped until then: a running payloader fixes its caps, payload
// number included, and webrtcbin then refuses an offer that numbers the codec otherwise.
struct Sender {
  std::string trackId, kind;
  GstElement* branch = nullptr;
  GstElement* payloader = nullptr;
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  // Written by settle() on the main loop and read by Feed::push(), which has its own share of the
  // flag and so does not depend on the Sender still being there.
  std::shared_ptr<std::atomic<bool>> negotiated = std::make_shared<std::atomic<bool>>(false);
  bool started = false;
  bool reported = false;  // the application was told it is not sent
  // Any of the three may still be null when addTrack() gives up halfway.
  ~Sender() {
    for (gpointer o : {gpointer(branch), gpointer(payloader), gpointer(transceiver)})
      if (o != nullptr) gst_object_unref(o);
  }
};

struct Peer;

// A call waiting for webrtcbin; `then` runs on the main loop when it succeeded.
struct Pending {
  // Kept here until finishOp() answers it, or ~Peer() does if the connection closes first.
  MethodResult result;
  std::function<void(Peer&)> then;
};

struct Peer {
  std::string id;
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;  // owned by the pipeline
  BusWatch bus;
  std::shared_ptr<PeerShared> shared;
  std::map<uint64_t, Pending> pending;
  std::vector<std::unique_ptr<Sender>> senders;
  json remoteTracks = json::array();

  ~Peer() {
    // The handlers were connected with this bare pointer as their data. They must be off before
    // `shared` is released, and the same pointer is what finds them.
    if (webrtc != nullptr) g_signal_handlers_disconnect_by_data(webrtc, shared.get());
    bus.reset();
    dropPipeline(pipeline);
    // Each caller still gets an answer. A promise that completes later finds no peer in finishOp()
    // and is dropped.
    for (auto& [op, w] : pending) w.result.error("closed", "the peer connection was closed");
  }
};

const char* stateName(GstWebRTCPeerConnectionState s) {
  switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return "new";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return "connecting";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return "connected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return "disconnected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return "failed";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return "closed";
  }
  // Reached for a value outside the enumeration.
  return "new";
}

GstWebRTCKind kindOf(const std::string& kind) {
  return kind == "audio" ? GST_WEBRTC_KIND_AUDIO : GST_WEBRTC_KIND_VIDEO;
}

// The "mid" of m-line `index` in a description property of webrtcbin, or of the
// m-line carrying `mid`: both ways of naming a media section.
struct MediaLines {
  // A copy owned by this object, or null when there is no such description yet. Sections returned
  // by media() point into it and must not be used after the object is gone.
  GstWebRTCSessionDescription* desc = nullptr;
  MediaLines(GstElement* webrtc, const char* property) { g_object_get(webrtc, property, &desc, nullptr); }
  ~MediaLines() {
    if (desc != nullptr) gst_webrtc_session_description_free(desc);
  }
  const GstSDPMedia* media(guint index) const {
    return desc != nullptr && index < gst_sdp_message_medias_len(desc->sdp) ? gst_sdp_message_get_media(desc->sdp, index) : nullptr;
  }
  // Gives nothing in three cases: no description, an index past the last section, or a section
  // without a "mid".
  std::optional<std::string> midAt(guint index) const {
    const GstSDPMedia* m = media(index);
    const char* mid = m != nullptr ? gst_sdp_media_get_attribute_val(m, "mid") : nullptr;
    if (mid == nullptr) return std::nullopt;
    return std::string(mid);
  }
  std::optional<guint> indexOf(const std::string& mid) const {
    for (guint i = 0; desc != nullptr && i < gst_sdp_message_medias_len(desc->sdp); ++i)
      if (midAt(i) == mid) return i;
    return std::nullopt;
  }
};

// On success `*out` belongs to the caller. On failure it is freed and set to null before the
// throw, so the caller has nothing to clean up. A description that parses but has no media section
// is refused too.
std::string sdpText(const std::string& sdpArg, GstSDPMessage** out) {
  gst_sdp_message_new(out);
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdpArg.data()), sdpArg.size(), *out) != GST_SDP_OK ||
      gst_sdp_message_medias_len(*out) == 0) {
    gst_sdp_message_free(*out);
    *out = nullptr;
    throw ArgError("\"sdp\" is not a session description with media");
  }
  return sdpArg;
}

GstWebRTCSDPType sdpType(const std::string& t) {
  if (t == "offer") return GST_WEBRTC_SDP_TYPE_OFFER;
  if (t == "answer") return GST_WEBRTC_SDP_TYPE_ANSWER;
  if (t == "pranswer") return GST_WEBRTC_SDP_TYPE_PRANSWER;
  throw ArgError("\"type\" must be \"offer\", \"answer\" or \"pranswer\"");
}

class Webrtc {
 public:
  Webrtc(kvembed::Messenger& m, kvembed::FrameRegistry* frames, Settings s)
      : settings_(std::move(s)), frames_(frames), table_(m, KV_WEBRTC_CHANNEL) {
    table_.add("getUserMedia", [this](const json& a, MethodResult& r) { getUserMedia(field(a, "constraints"), r); });
    table_.add("trackSetEnabled", [this](const json& a, MethodResult& r) {
      // An unknown track raises "not_found" here, whereas "trackStop" answers success for one that
      // is already gone.
      track(text(a, "trackId")).feed->enabled = flag(a, "enabled", true);
      r.success();
    });
    table_.add("trackStop", [this](const json& a, MethodResult& r) {
      stopTrack(text(a, "trackId"));
      r.success();
    });
    table_.add("streamDispose", [this](const json& a, MethodResult& r) {
      auto it = streams_.find(text(a, "streamId"));
      // An unknown stream is answered with success, so disposing twice does no harm.
      if (it != streams_.end()) {
        for (const auto& t : it->second) stopTrack(t);
        streams_.erase(it);
      }
      r.success();
    });
    table_.add("createPeerConnection", [this](const json& a, MethodResult& r) {
      r.success(json{{"peerId", createPeer(field(field(a, "configuration"), "iceServers"))}});
    });
    table_.add("addTrack", [this](const json& a, MethodResult& r) {
      addTrack(peer(a), track(text(a, "trackId")));
      r.success();
    });
    table_.add("createOffer", [this](const json& a, MethodResult& r) { createOffer(peer(a), field(a, "constraints"), r); });
    table_.add("createAnswer", [this](const json& a, MethodResult& r) {
      Peer& p = peer(a);
      g_signal_emit_by_name(p.webrtc, "create-answer", nullptr, promiseFor(p, r, "answer"));
    });
    table_.add("setLocalDescription", [this](const json& a, MethodResult& r) { setDescription(peer(a), a, "set-local-description", r); });
    table_.add("setRemoteDescription", [this](const json& a, MethodResult& r) { setDescription(peer(a), a, "set-remote-description", r); });
    table_.add("addCandidate", [this](const json& a, MethodResult& r) {
      addCandidate(peer(a), a);
      r.success();
    });
    table_.add("getStats", [this](const json& a, MethodResult& r) { r.success(stats(peer(a))); });
    table_.add("close", [this](const json& a, MethodResult& r) {
      close(text(a, "peerId"));
      r.success();
    });
    // These calls get a definite error, so the application can tell that the feature is absent.
    for (const char* m : {"switchCamera", "setSpeakerphoneOn"})
      table_.add(m, [](const json&, MethodResult& r) { r.error("unsupported", "not available on this desktop"); });
    table_.serve();
  }

  ~Webrtc() {
    // Left to the members' own order, the reverse of their declaration, captures would go before
    // connections. Here the peers go first and answer their pending calls, then the open capture
    // requests, then the tracks.
    peers_.clear();
    gums_.clear();
    tracks_.clear();
  }

 private:
  // ---- capture ----

  struct Gum {
    // Answered once: trackStarted() and failGum() both take the request out of gums_ in the same
    // step.
    MethodResult result;
    std::string streamId;
    // Ids of tracks that have not delivered a first sample; the request succeeds when the set runs
    // empty.
    std::set<std::string> waiting;
    Timeout deadline;
  };

  GstElement* captureSource(const std::string& kind) {
    const std::string& desc = kind == "audio" ? settings_.audioSource : settings_.videoSource;
    if (!desc.empty()) return binFrom(desc, "no_device");
    return kind == "audio" ? deviceSource("Audio/Source", "microphone", settings_.audioStandIn)
                           : deviceSource("Video/Source", "camera", settings_.videoStandIn);
  }

  std::unique_ptr<LocalTrack> openTrack(const std::string& kind, const std::string& streamId, const json& video) {
    auto t = std::make_unique<LocalTrack>();
    t->id = "track" + std::to_string(++seq_);
    t->kind = kind;
    t->streamId = streamId;
    t->feed = std::make_shared<Feed>();
    t->feed->trackId = t->id;
    t->feed->kind = kind;
    t->feed->frames = frames_;
    std::string rest;
    if (kind == "audio") {
      rest = std::string("queue ! audioconvert ! audioresample ! ") + kCaptureAudioCaps + " ! appsink name=feed sync=false";
    } else {
      const auto dim = [&](const char* key, int fallback) {
        const json& v = field(video, key);
        // Only a plain number is taken: 4000 becomes 1920, 5 becomes 16, and an object such as
        // {"ideal": 1280} falls back to the default.
        return std::clamp(v.is_number() ? v.get<int>() : fallback, 16, 1920);
      };
      t->width = dim("width", 640);
      t->height = dim("height", 480);
      // The tee splits the picture in two, and each branch has its own queue so that neither waits
      // for the other. The preview branch drops old pictures when it falls behind. The exact size
      // is forced because addTrack() declares the same width and height on the appsrc.
      rest = "videoconvert ! videoscale ! videorate ! video/x-raw,format=I420,width=" + std::to_string(t->width) +
             ",height=" + std::to_string(t->height) +
             ",framerate=30/1 ! tee name=t t. ! queue ! appsink name=feed sync=false "
             "t. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGRA ! "
             "appsink name=preview sync=false drop=true max-buffers=1";
    }
    GstElement* src = captureSource(kind);
    GstElement* bin = nullptr;
    try {
      bin = binFrom(rest, "no_device");
    } catch (...) {
      // The source has no bin to own it yet, so it must be released by hand if the second half
      // cannot be built.
      gst_object_unref(src);
      throw;
    }
    t->pipeline = gst_pipeline_new(nullptr);
    gst_bin_add_many(GST_BIN(t->pipeline), src, bin, nullptr);
    // Source and bin belong to the pipeline by now, so the throw needs no cleanup here: the
    // LocalTrack destructor drops them.
    if (!gst_element_link(src, bin)) throw CodedError("no_device", "the " + kind + " source gives nothing usable");
    // The sample callbacks hold the feed weakly, so the pipeline does not keep it alive and a
    // sample that comes after the track is gone is ignored.
    std::weak_ptr<Feed> weak = t->feed;
    GstElement* feedSink = gst_bin_get_by_name(GST_BIN(bin), "feed");
    onSamples(feedSink, [weak](GstSample* s) {
      if (auto f = weak.lock()) f->push(s);
    });
    gst_object_unref(feedSink);
    // Present for video only; the audio pipeline has no such element.
    if (GstElement* prev = gst_bin_get_by_name(GST_BIN(bin), "preview")) {
      onSamples(prev, [weak](GstSample* s) {
        if (auto f = weak.lock()) f->preview(s);
      });
      gst_object_unref(prev);
    }
    return t;
  }

  // Returns without an answer in the normal case. The reply comes from trackStarted() when each
  // track has delivered a sample, or from failGum() on an error or at the deadline.
  void getUserMedia(const json& c, MethodResult& r) {
    ensureGst();
    const json& audio = field(c, "audio");
    const json& video = field(c, "video");
    const bool wantAudio = audio.is_object() || (audio.is_boolean() && audio.get<bool>());
    const bool wantVideo = video.is_object() || (video.is_boolean() && video.get<bool>());
    if (!wantAudio && !wantVideo) throw ArgError("ask for audio, video or both");
    const std::string streamId = "stream" + std::to_string(++seq_);
    std::vector<std::unique_ptr<LocalTrack>> opened;  // closed again if any fails to open
    if (wantAudio) opened.push_back(openTrack("audio", streamId, video));
    if (wantVideo) opened.push_back(openTrack("video", streamId, video));
    const uint64_t gumId = ++seq_;
    std::unique_ptr<Gum> gum(new Gum{r, streamId, {}, {}});
    auto& ids = streams_[streamId];
    for (auto& t : opened) {
      const std::string id = t->id;
      gum->waiting.insert(id);
      ids.push_back(id);
      // Called on a streaming thread. The posted step checks `alive` before it uses `this`, and
      // carries the id instead of a pointer because the track may be closed by then.
      t->feed->onStarted = [alive = std::weak_ptr<int>(alive_), this, id] {
        onMain([alive, this, id] {
          if (alive.lock()) trackStarted(id);
        });
      };
      t->bus = BusWatch(t->pipeline, [this, id](GstMessage* m) {
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) trackFailed(id, messageText(m));
      });
      tracks_[id] = std::move(t);
    }
    gum->deadline.start(settings_.captureTimeoutMs, [this, gumId] {
      failGum(gumId, "the device did not deliver in time");
      return false;
    });
    // Registered before any pipeline starts, because trackStarted() and failGum() look the request
    // up there.
    gums_[gumId] = std::move(gum);
    for (const auto& id : ids) {
      if (gst_element_set_state(tracks_[id]->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        failGum(gumId, "the device could not be opened");
        // Must leave at once: failGum() has erased the stream entry that `ids` refers to.
        return;
      }
    }
  }

  void trackStarted(const std::string& id) {
    for (auto it = gums_.begin(); it != gums_.end(); ++it) {
      Gum& g = *it->second;
      // With audio and video waiting as track2 and track3, the first sample of track2 leaves
      // {track3} and nothing is answered; that of track3 empties the set and the call succeeds.
      if (g.waiting.erase(id) == 0 || !g.waiting.empty()) continue;
      // A track that failed after its first sample, while another was still awaited, is no longer
      // in tracks_ and is left out of the answer.
      json tracks = json::array();
      for (const auto& t : streams_[g.streamId])
        if (auto ti = tracks_.find(t); ti != tracks_.end()) tracks.push_back(ti->second->toJson());
      g.result.success(json{{"streamId", g.streamId}, {"tracks", tracks}});
      gums_.erase(it);
      return;
    }
  }

  void failGum(uint64_t gumId, const std::string& message) {
    auto it = gums_.find(gumId);
    if (it == gums_.end()) return;
    // Taken out before the erase, since the stream id and the result are still needed below.
    auto gum = std::move(it->second);
    gums_.erase(it);
    if (auto s = streams_.find(gum->streamId); s != streams_.end()) {
      // Tracks of the request that had already started are closed too, so no half-opened stream is
      // left behind.
      for (const auto& t : s->second) tracks_.erase(t);
      streams_.erase(s);
    }
    gum->result.error("no_device", message);
  }

  // A failure has two outcomes. While the track's first sample is awaited, the whole request
  // fails; later, the track alone is stopped and the application gets a "trackEnded" event.
  void trackFailed(const std::string& id, const std::string& message) {
    for (auto& [gid, g] : gums_)
      if (g->waiting.count(id) != 0) {
        failGum(gid, message);
        return;
      }
    stopTrack(id);
    table_.send({{"event", "trackEnded"}, {"trackId", id}, {"message", message}});
  }

  LocalTrack& track(const std::string& id) {
    auto it = tracks_.find(id);
    if (it == tracks_.end()) throw CodedError("not_found", "no live track " + id);
    return *it->second;
  }

  // The id stays listed in streams_; lookups of ids from there accept that the track is gone.
  void stopTrack(const std::string& id) { tracks_.erase(id); }

  // ---- peer connections ----

  Peer& peer(const json& a) {
    auto it = peers_.find(text(a, "peerId"));
    if (it == peers_.end()) throw CodedError("closed", "no open peer connection " + text(a, "peerId"));
    return *it->second;
  }

  std::string createPeer(const json& iceServers) {
    ensureGst();
    auto p = std::make_unique<Peer>();
    p->id = "pc" + std::to_string(++seq_);
    p->shared = std::make_shared<PeerShared>();
    p->shared->id = p->id;
    p->shared->audioSink = settings_.audioSink.empty() ? "autoaudiosink" : settings_.audioSink;
    p->shared->frames = frames_;
    // Knows the peer by id only. A report that reaches the main loop after the connection was
    // closed finds no entry and is dropped.
    p->shared->report = [alive = std::weak_ptr<int>(alive_), this, id = p->id](json what) {
      onMain([alive, this, id, what] {
        if (alive.lock()) reported(id, what);
      });
    };
    p->pipeline = gst_pipeline_new(nullptr);
    p->webrtc = make("webrtcbin", "unsupported");
    gst_bin_add(GST_BIN(p->pipeline), p->webrtc);
    // All media share one transport, which is why the sections of a remote bundle have to agree on
    // their ICE credentials before they are applied.
    g_object_set(p->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    const auto ice = ice_servers::translate(iceServers);
    if (ice.stun) g_object_set(p->webrtc, "stun-server", ice.stun->c_str(), nullptr);
    // There can be several TURN servers, each added by its own signal, whereas the STUN server is
    // a single property.
    for (const auto& turn : ice.turn) {
      gboolean ok = FALSE;
      g_signal_emit_by_name(p->webrtc, "add-turn-server", turn.c_str(), &ok);
    }
    // Connected before the pipeline starts, so that no early state change is missed.
    connectSignals(*p);
    const std::string id = p->id;
    p->bus = BusWatch(p->pipeline, [this, id](GstMessage* m) {
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
        table_.send({{"event", "error"}, {"peerId", id}, {"code", "failed"}, {"message", messageText(m)}});
    });
    // webrtcbin has to be running before it can work on offers and answers, so the pipeline plays
    // even with no media in it. If that fails, the throw destroys `p`, which never reached peers_.
    if (gst_element_set_state(p->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      throw CodedError("failed", "the peer connection could not start");
    peers_[id] = std::move(p);
    return id;
  }

  // Post from webrtcbin's threads to the main loop, for a peer that may be gone by then.
  void toPeer(const std::string& id, std::function<void(Peer&)> fn) {
    onMain([alive = std::weak_ptr<int>(alive_), this, id, fn = std::move(fn)] {
      if (!alive.lock()) return;
      auto it = peers_.find(id);
      if (it != peers_.end()) fn(*it->second);
    });
  }

  void connectSignals(Peer& p) {
    // Passed to the handlers as a bare pointer with no reference; ~Peer() disconnects them before
    // the object goes.
    PeerShared* sh = p.shared.get();
    struct Ctx {
      static void candidate(GstElement*, guint mline, gchar* cand, gpointer d) {
        auto* s = static_cast<PeerShared*>(d);
        s->report(json{{"what", "candidate"}, {"candidate", cand}, {"mline", mline}});
      }
      static void state(GstElement* w, GParamSpec*, gpointer d) {
        GstWebRTCPeerConnectionState st;
        g_object_get(w, "connection-state", &st, nullptr);
        static_cast<PeerShared*>(d)->report(json{{"what", "state"}, {"state", stateName(st)}});
      }
      // Sink pads are announced as well when addTrack() requests them. Those carry our own media,
      // so only source pads lead to a decoder.
      static void padAdded(GstElement* w, GstPad* pad, gpointer d) {
        if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC) linkIncoming(w, pad, static_cast<PeerShared*>(d));
      }
    };
    g_signal_connect(p.webrtc, "on-ice-candidate", G_CALLBACK(Ctx::candidate), sh);
    g_signal_connect(p.webrtc, "notify::connection-state", G_CALLBACK(Ctx::state), sh);
    g_signal_connect(p.webrtc, "pad-added", G_CALLBACK(Ctx::padAdded), sh);
  }

  // Decodes an incoming RTP stream (on webrtcbin's streaming thread).
  static void linkIncoming(GstElement* webrtc, GstPad* pad, PeerShared* sh) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // The pad may not have fixed its caps yet; what it could produce still names the media kind.
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    const gchar* media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
    // Copied before the caps are released, because the string belongs to them.
    const std::string kind = media != nullptr ? media : "";
    gst_caps_unref(caps);
    std::string desc;
    // The second stream of peer pc1, a video, becomes "pc1-video-2". Streams of other kinds use up
    // a number as well.
    const std::string trackId = sh->id + "-" + (kind.empty() ? "other" : kind) + "-" + std::to_string(++sh->remoteSeq);
    if (kind == "audio")
      desc = "queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1 ! identity name=tap ! " +
             sh->audioSink;
    else if (kind == "video")
      desc = "queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRA ! appsink name=out sync=false drop=true max-buffers=2";
    else
      desc = "fakesink";
    GstElement* bin;
    try {
      bin = binFrom(desc, "failed");
    } catch (const std::exception& e) {
      // Runs inside a C signal handler, which an exception must not leave. The stream stays
      // unlinked and no "track" event is sent for it.
      g_warning("cannot receive %s: %s", kind.c_str(), e.what());
      return;
    }
    auto counters = sh->counters;
    if (GstElement* tap = gst_bin_get_by_name(GST_BIN(bin), "tap")) {
      GstPad* tp = gst_element_get_static_pad(tap, "src");
      gst_pad_add_probe(
          tp, GST_PAD_PROBE_TYPE_BUFFER,
          [](GstPad*, GstPadProbeInfo* info, gpointer d) {
            // A bare pointer is enough: PeerShared keeps the counters, and ~Peer() drops the
            // pipeline before that member is released.
            auto* c = static_cast<Counters*>(d);
            GstMapInfo map;
            GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
            if (gst_buffer_map(b, &map, GST_MAP_READ)) {
              // The loudest sample of the buffer, widened to int first because -32768 has no
              // positive counterpart in 16 bits. A peak of 16384 gives 20*log10(0.5), about -6 dB;
              // full scale gives 0. Zero is handled apart, as its logarithm is minus infinity.
              int peak = 0;
              const auto* s = reinterpret_cast<const int16_t*>(map.data);
              for (gsize i = 0; i < map.size / 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
              gst_buffer_unmap(b, &map);
              c->inAudioPeakDb = peak == 0 ? -160.0 : 20.0 * std::log10(peak / 32768.0);
              c->inAudio++;
            }
            return GST_PAD_PROBE_OK;
          },
          counters.get(), nullptr);
      gst_object_unref(tp);
      gst_object_unref(tap);
    }
    if (GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out")) {
      kvembed::FrameRegistry* frames = sh->frames;
      // Captures what it needs by value and not `sh`; the shared pointer keeps the counters alive
      // for as long as the callback exists.
      onSamples(out, [frames, trackId, counters](GstSample* s) {
        countFrame(s, counters.get());
        publishFrame(frames, trackId, s);
      });
      gst_object_unref(out);
    }
    GstObject* parent = gst_element_get_parent(webrtc);
    gst_bin_add(GST_BIN(parent), bin);
    gst_object_unref(parent);
    // An added bin does not start by itself. It is brought up to the pipeline's state before the
    // link, so that it is ready when the first packet comes.
    gst_element_sync_state_with_parent(bin);
    GstPad* sink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    // A stream of another kind is linked to a fakesink, so that its data has somewhere to go, but
    // the application is not told of it.
    if (kind == "audio" || kind == "video") sh->report(json{{"what", "track"}, {"id", trackId}, {"kind", kind}});
  }

  // Everything webrtcbin reports comes here on the main loop, in order.
  void reported(const std::string& peerId, const json& ev) {
    auto it = peers_.find(peerId);
    if (it == peers_.end()) return;  // closed meanwhile: dropped
    Peer& p = *it->second;
    const std::string what = ev["what"].get<std::string>();
    if (what == "candidate") {
      const guint mline = ev["mline"].get<guint>();
      // The application may want the section's name while webrtcbin gives only its index. If no
      // name is found, "sdpMid" is null and the index is still sent.
      MediaLines lines(p.webrtc, "local-description");
      const auto mid = lines.midAt(mline);
      const std::string cand = ev["candidate"].get<std::string>();
      // An empty candidate marks the end of gathering and is not passed on.
      if (cand.empty()) return;
      table_.send({{"event", "iceCandidate"},
                   {"peerId", peerId},
                   {"candidate", {{"candidate", cand}, {"sdpMid", mid ? json(*mid) : json()}, {"sdpMLineIndex", mline}}}});
    } else if (what == "state") {
      table_.send({{"event", "connectionState"}, {"peerId", peerId}, {"state", ev["state"]}});
    } else {
      const json track{{"id", ev["id"]}, {"kind", ev["kind"]}};
      // The list grows with each track, so the second "track" event describes the remote stream
      // with both of its tracks.
      p.remoteTracks.push_back(track);
      table_.send({{"event", "track"},
                   {"peerId", peerId},
                   {"track", track},
                   {"streams", json::array({{{"id", peerId + "-remote"}, {"tracks", p.remoteTracks}}})}});
    }
  }

  void addTrack(Peer& p, LocalTrack& t) {
    // One sink per track and peer is also what Feed::remove() counts on, since it finds sinks by
    // the peer's counters.
    if (std::any_of(p.senders.begin(), p.senders.end(), [&](const auto& s) { return s->trackId == t.id; }))
      throw CodedError("invalid_state", "the track is already sent on this connection");
    // The names "src" and "pay" are looked up further down. The buffers arrive without time
    // stamps, so the appsrc stamps them with do-timestamp as they come in.
    std::string desc;
    if (t.kind == "audio")
      desc = std::string("appsrc name=src is-live=true format=time do-timestamp=true caps=\"") + kCaptureAudioCaps +
             "\" ! queue ! audioconvert ! audioresample ! opusenc ! rtpopuspay name=pay";
    else
      desc = "appsrc name=src is-live=true format=time do-timestamp=true caps=\"video/x-raw,format=I420,width=" +
             std::to_string(t.width) + ",height=" + std::to_string(t.height) +
             ",framerate=30/1\" ! queue ! videoconvert ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=60 "
             "target-bitrate=600000 error-resilient=partitions ! rtpvp8pay name=pay picture-id-mode=15-bit";
    GstElement* bin = binFrom(desc, "failed");
    // Locked before it joins the running pipeline, so that no state change of the parent starts
    // it; settle() lifts the lock.
    gst_element_set_locked_state(bin, TRUE);
    gst_bin_add(GST_BIN(p.pipeline), bin);
    auto sender = std::make_unique<Sender>();
    sender->trackId = t.id;
    sender->kind = t.kind;
    // A reference besides the pipeline's, because settle() reaches the branch through the Sender.
    sender->branch = GST_ELEMENT(gst_object_ref(bin));
    sender->payloader = gst_bin_get_by_name(GST_BIN(bin), "pay");
    GstCaps* caps = rtpCaps(codecOf(t.kind), codecOf(t.kind).ourPayload);
    // Requesting the pad with these caps makes webrtcbin create or pick the transceiver that is
    // read from the pad just below.
    GstPad* sinkPad = gst_element_request_pad(p.webrtc, gst_element_get_pad_template(p.webrtc, "sink_%u"), nullptr, caps);
    gst_caps_unref(caps);
    if (sinkPad != nullptr) g_object_get(sinkPad, "transceiver", &sender->transceiver, nullptr);
    GstPad* srcPad = gst_element_get_static_pad(bin, "src");
    const bool linked = sender->transceiver != nullptr && gst_pad_link(srcPad, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(srcPad);
    if (sinkPad != nullptr) {
      // Releasing takes the pad off webrtcbin again; the unref after it gives back our own
      // reference, which is due in both cases.
      if (!linked) gst_element_release_request_pad(p.webrtc, sinkPad);
      gst_object_unref(sinkPad);
    }
    if (!linked) {
      gst_bin_remove(GST_BIN(p.pipeline), bin);
      throw CodedError("failed", "the track could not be attached");
    }
    // Fixed codecs on the transceiver: the offer must not wait for the encoder's caps.
    sendAs(*sender, codecOf(t.kind).ourPayload);
    GstElement* appsrc = gst_bin_get_by_name(GST_BIN(bin), "src");
    // Done after the last step that can fail, so a track that was not attached leaves no sink in
    // the feed. Samples are skipped until `negotiated` turns true.
    t.feed->add(appsrc, p.shared->counters, sender->negotiated);
    gst_object_unref(appsrc);
    p.senders.push_back(std::move(sender));
  }

  // One payload number on the transceiver's codecs and on the payloader, so that the
  // description and the packets agree.
  static void sendAs(Sender& s, int payload) {
    guint current = 0;
    g_object_get(s.payloader, "pt", &current, nullptr);
    GstCaps* caps = rtpCaps(codecOf(s.kind), payload);
    g_object_set(s.transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    // A renegotiation that keeps the number leaves the payloader alone.
    if (current == guint(payload)) return;
    g_object_set(s.payloader, "pt", guint(payload), nullptr);
    GstPad* src = gst_element_get_static_pad(s.payloader, "src");
    gst_pad_mark_reconfigure(src);  // a payloader already under way takes the new number
    gst_object_unref(src);
  }

  void createOffer(Peer& p, const json& constraints, MethodResult& r) {
    // Receive-only transceivers stand in for the "offer to receive" options.
    for (const char* kind : {"audio", "video"}) {
      const std::string key = std::string("offerToReceive") + (kind[0] == 'a' ? "Audio" : "Video");
      // Any transceiver of the kind will do, including one made by addTrack(), so a second offer
      // does not add another media section.
      if (flag(constraints, key.c_str(), false) && !hasTransceiver(p, kind)) {
        GstCaps* caps = rtpCaps(codecOf(kind), codecOf(kind).ourPayload);
        GstWebRTCRTPTransceiver* tr = nullptr;
        g_signal_emit_by_name(p.webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &tr);
        gst_caps_unref(caps);
        // The signal returns a reference that is ours to drop; webrtcbin keeps its own.
        if (tr != nullptr) gst_object_unref(tr);
      }
    }
    g_signal_emit_by_name(p.webrtc, "create-offer", nullptr, promiseFor(p, r, "offer"));
  }

  static bool hasTransceiver(Peer& p, const std::string& kind) {
    GArray* arr = nullptr;
    g_signal_emit_by_name(p.webrtc, "get-transceivers", &arr);
    bool found = false;
    for (guint i = 0; arr != nullptr && i < arr->len && !found; ++i) {
      GstWebRTCKind k = GST_WEBRTC_KIND_UNKNOWN;
      g_object_get(g_array_index(arr, GstWebRTCRTPTransceiver*, i), "kind", &k, nullptr);
      found = k == kindOf(kind);
    }
    if (arr != nullptr) g_array_unref(arr);
    return found;
  }

  void setDescription(Peer& p, const json& a, const char* signal, MethodResult& r) {
    GstSDPMessage* msg = nullptr;
    // Read before the text is parsed, so that a wrong type throws while there is no message to
    // free.
    const GstWebRTCSDPType type = sdpType(text(a, "type"));
    sdpText(text(a, "sdp"), &msg);
    if (std::string_view(signal) == "set-remote-description") {
      sdp_fit::shareBundleCredentials(msg);
      if (type == GST_WEBRTC_SDP_TYPE_OFFER) takeOfferedNumbers(p, msg);
    }
    // The description takes ownership of `msg`, so freeing it at the end frees both.
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, msg);
    // The reply field is null because success brings no value. settle() runs after each
    // description that was applied and decides by itself whether the negotiation is complete.
    g_signal_emit_by_name(p.webrtc, signal, desc, promiseFor(p, r, nullptr, [this](Peer& q) { settle(q); }));
    gst_webrtc_session_description_free(desc);
  }

  // A transceiver has a "mid" once a media section is assigned to it. Without one the track can
  // still be paired with an offered section, and its number may still change.
  static bool carried(const Sender& s) {
    gchar* mid = nullptr;
    g_object_get(s.transceiver, "mid", &mid, nullptr);
    g_free(mid);
    return mid != nullptr;
  }

  // Before a remote offer is applied, each track that no section carries yet takes the
  // number the offer gives its codec in the first section of its kind that would take
  // our media, as webrtcbin pairs them: otherwise webrtcbin answers it receive-only.
  static void takeOfferedNumbers(Peer& p, const GstSDPMessage* offer) {
    std::set<const Sender*> placed;
    for (guint i = 0; i < gst_sdp_message_medias_len(offer); ++i) {
      const GstSDPMedia* m = gst_sdp_message_get_media(offer, i);
      if (!sdp_fit::receives(m)) continue;
      // Two offered video sections numbered 100 and 101, with two free cameras, give the first
      // camera 100 and the second 101: `placed` keeps the first from being taken again.
      for (auto& s : p.senders) {
        if (placed.count(s.get()) != 0 || g_strcmp0(s->kind.c_str(), gst_sdp_media_get_media(m)) != 0 || carried(*s)) continue;
        const Codec& c = codecOf(s->kind);
        if (const auto pt = sdp_fit::payloadFor(m, c.name, c.clockRate)) {
          sendAs(*s, *pt);
          placed.insert(s.get());
        }
        // One sender is tried per section. If the section does not list its codec, the sender is
        // not marked as placed and gets its turn at the next section.
        break;
      }
    }
  }

  // After each negotiation every track goes out under the number agreed for its
  // section, or the application hears that it is not sent at all (until a later
  // negotiation sends it). The direction is read off both descriptions: webrtcbin's
  // transceivers do not keep the negotiated one.
  void settle(Peer& p) {
    GstWebRTCSignalingState state = GST_WEBRTC_SIGNALING_STATE_CLOSED;
    g_object_get(p.webrtc, "signaling-state", &state, nullptr);
    // After an offer alone the state is not stable, so nothing is decided. When we offer, setting
    // the local description stops here, and setting the remote answer gets through.
    if (state != GST_WEBRTC_SIGNALING_STATE_STABLE) return;
    MediaLines local(p.webrtc, "current-local-description"), remote(p.webrtc, "current-remote-description");
    for (auto& s : p.senders) {
      gchar* mid = nullptr;
      g_object_get(s->transceiver, "mid", &mid, nullptr);
      // The index found in our description serves for the other one too, since an answer keeps the
      // offer's order of media sections.
      const auto index = mid != nullptr ? local.indexOf(mid) : std::nullopt;
      g_free(mid);
      const GstSDPMedia* ours = index ? local.media(*index) : nullptr;
      const GstSDPMedia* theirs = index ? remote.media(*index) : nullptr;
      // Both sides must allow it: ours must not be receive-only or inactive, theirs must not be
      // send-only or inactive, and neither may be rejected.
      const bool sends = ours != nullptr && theirs != nullptr && sdp_fit::sends(ours) && sdp_fit::receives(theirs);
      const Codec& c = codecOf(s->kind);
      const auto pt = sends ? sdp_fit::payloadFor(ours, c.name, c.clockRate) : std::nullopt;
      if (pt) {
        // The order matters: the number is set first, then the branch starts, and only then does
        // `negotiated` let the feed push. Otherwise a started payloader could fix its caps with
        // the old number.
        sendAs(*s, *pt);
        // The branch is started once and then keeps running. If a later negotiation stops the
        // track, clearing `negotiated` cuts off its buffers and a further one can resume it.
        if (!std::exchange(s->started, true)) {
          gst_element_set_locked_state(s->branch, FALSE);
          gst_element_sync_state_with_parent(s->branch);
        }
      }
      *s->negotiated = pt.has_value();
      if (pt) {
        s->reported = false;
        continue;
      }
      // The event is sent once per stretch of not being sent; the flag is cleared above when the
      // track goes out again.
      if (std::exchange(s->reported, true)) continue;
      table_.send({{"event", "error"},
                   {"peerId", p.id},
                   {"code", "track_not_sent"},
                   {"trackId", s->trackId},
                   {"kind", s->kind},
                   {"message", "the other side takes no " + s->kind + " from this track"}});
    }
  }

  void addCandidate(Peer& p, const json& a) {
    const std::string cand = text(a, "candidate");
    if (cand.empty()) return;  // the end of the remote candidates
    std::optional<guint> index;
    // The index wins over "sdpMid" when both are given. A negative or non-integer index counts as
    // absent.
    if (const json& i = field(a, "sdpMLineIndex"); i.is_number_integer() && i.get<int>() >= 0) index = i.get<guint>();
    MediaLines remote(p.webrtc, "remote-description");
    // Checked even when an index was given, as a candidate belongs to a section of the remote
    // description.
    if (remote.desc == nullptr) throw CodedError("invalid_state", "no remote description yet");
    if (!index) {
      const auto mid = optText(a, "sdpMid");
      if (!mid) throw ArgError("give \"sdpMid\" or \"sdpMLineIndex\"");
      index = remote.indexOf(*mid);
      if (!index) throw ArgError("no media section has \"sdpMid\" " + *mid);
    }
    g_signal_emit_by_name(p.webrtc, "add-ice-candidate", *index, cand.c_str());
  }

  // A promise whose answer comes back to `r` on the main loop, unless the peer
  // was closed first (then `r` was answered "closed" and the late answer is dropped).
  GstPromise* promiseFor(Peer& p, MethodResult& r, const char* replyField, std::function<void(Peer&)> then = {}) {
    const uint64_t op = ++seq_;
    // Entered before the promise is handed out, because webrtcbin may answer from its own thread
    // at any moment.
    p.pending.emplace(op, Pending{r, std::move(then)});
    struct Box {
      Webrtc* self;
      std::weak_ptr<int> alive;
      std::string peerId;
      uint64_t op;
      const char* field;
    };
    // Owned by the promise, whose destroy function deletes it.
    auto* box = new Box{this, alive_, p.id, op, replyField};
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer d) {
          auto* b = static_cast<Box*>(d);
          std::optional<std::string> error;
          json value;
          // The callback runs once the promise has changed state, so the wait does not block and
          // only tells a reply from an interruption.
          if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
            error = "the operation was interrupted";
          } else if (const GstStructure* reply = gst_promise_get_reply(promise)) {
            GError* err = nullptr;
            GstWebRTCSessionDescription* desc = nullptr;
            if (gst_structure_has_field(reply, "error") && gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr)) {
              error = err->message;
              g_error_free(err);
            } else if (b->field != nullptr && gst_structure_get(reply, b->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr)) {
              gchar* sdp = gst_sdp_message_as_text(desc->sdp);
              value = {{"sdp", sdp}, {"type", b->field}};
              g_free(sdp);
              gst_webrtc_session_description_free(desc);
            }
          }
          // An offer or answer without a description is a failure. For the two set calls the field
          // is null, and a reply without an error means success.
          if (b->field != nullptr && value.is_null() && !error) error = std::string("no ") + b->field + " was made";
          // Copied out of the box, which can be gone with the promise before the main loop gets to
          // the posted step. `self` is used there only if `alive` still holds.
          Webrtc* self = b->self;
          const std::string peerId = b->peerId;
          const uint64_t op = b->op;
          onMain([alive = b->alive, self, peerId, op, value, error] {
            if (alive.lock()) self->finishOp(peerId, op, value, error);
          });
        },
        box, [](gpointer d) { delete static_cast<Box*>(d); });
  }

  void finishOp(const std::string& peerId, uint64_t op, const json& value, const std::optional<std::string>& error) {
    auto it = peers_.find(peerId);
    if (it == peers_.end()) return;
    auto pit = it->second->pending.find(op);
    if (pit == it->second->pending.end()) return;
    // Moved out of the map before anything is answered, so that ~Peer() cannot answer the same
    // call a second time.
    Pending done = std::move(pit->second);
    it->second->pending.erase(pit);
    if (error) {
      done.result.error("failed", *error);
      return;
    }
    // Comes before the reply: when the application hears of success, its tracks are settled and
    // any "track_not_sent" event was sent earlier.
    if (done.then) done.then(*it->second);
    done.result.success(value);
  }

  json stats(Peer& p) {
    // The counters are read one after another while streaming threads go on writing, so the
    // figures need not belong to the same instant.
    const Counters& c = *p.shared->counters;
    return {{"outboundAudio", {{"buffers", c.outAudio.load()}}},
            {"outboundVideo", {{"frames", c.outVideo.load()}}},
            {"inboundAudio", {{"buffers", c.inAudio.load()}, {"peakDb", c.inAudioPeakDb.load()}}},
            {"inboundVideo", {{"frames", c.inVideo.load()}, {"width", c.inVideoWidth.load()}, {"height", c.inVideoHeight.load()}}}};
  }

  void close(const std::string& id) {
    auto it = peers_.find(id);
    // Closing an unknown or already closed connection does nothing, and the call still succeeds.
    if (it == peers_.end()) return;
    auto p = std::move(it->second);
    peers_.erase(it);
    // Closing always lets go of the microphone and camera it was sending.
    for (const auto& s : p->senders) {
      // The peer's sink leaves the feed before the track is stopped. Stopping ends the capture
      // itself, so another connection that sends the same track gets nothing more from it either.
      if (auto ti = tracks_.find(s->trackId); ti != tracks_.end()) ti->second->feed->remove(p->shared->counters);
      stopTrack(s->trackId);
    }
    // Calls still waiting are answered "closed" here, after the peer has left the map.
    p.reset();
  }

  Settings settings_;
  kvembed::FrameRegistry* frames_;
  MethodTable table_;
  // Posted steps hold it weakly. When this object is destroyed they can no longer lock it and
  // return without touching `this`; the number inside is never read.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // One counter for all ids: a first request for audio and video makes stream1, track2 and track3,
  // and the request itself is number 4.
  uint64_t seq_ = 0;
  std::map<std::string, std::unique_ptr<Peer>> peers_;
  std::map<std::string, std::unique_ptr<LocalTrack>> tracks_;
  // Track ids by stream, in the order opened; a listed track may have been stopped since.
  std::map<std::string, std::vector<std::string>> streams_;
  std::map<uint64_t, std::unique_ptr<Gum>> gums_;
};

}  // namespace

// The caller gets an untyped handle. It still runs the right destructor, so letting go of it
// closes connections and captures.
std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry* frames, Settings settings) {
  return std::make_shared<Webrtc>(messenger, frames, std::move(settings));
}

Settings registeredSettings() {
  Settings s;
#ifdef KV_TEST_SOURCES
  s.audioStandIn = plugin_support::kToneSource;
  s.videoStandIn = plugin_support::kPatternSource;
#endif
  return s;
}

}  // namespace webrtc_plugin

void webrtc_plugin_register_with_registrar(KvPluginRegistrar* registrar) {
  // The plugin object has no other owner here, so the handle is passed on to be kept.
  plugin_support::keepForProcess(webrtc_plugin::attach(*kv_plugin_registrar_get_messenger(registrar),
                                                       kv_plugin_registrar_get_frames(registrar),
                                                       webrtc_plugin::registeredSettings()));
}
