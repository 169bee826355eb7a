#include "audio_player/video_player_channel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

#include "support/frame_publish.h"
#include "support/plugin_support.h"

namespace video_player_channel {
namespace {

using namespace plugin_support;
using kvembed::MethodResult;

std::atomic<int> g_live{0};

bool isWebUri(const char* uri) {
  const char* scheme = uri != nullptr ? g_uri_peek_scheme(uri) : nullptr;  // interned, lower case
  return scheme != nullptr && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
}

// A playlist may name its segments with any URI; only web sources may start. The error
// is the pipeline's own: an adaptive demuxer would take its source's for a fragment to
// retry.
void refuseLocalSources(GstBin* pipeline, GstBin*, GstElement* el, gpointer) {
  if (!GST_IS_URI_HANDLER(el) || gst_uri_handler_get_uri_type(GST_URI_HANDLER(el)) != GST_URI_SRC) return;
  gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(el));
  const bool web = isWebUri(uri);
  g_free(uri);
  if (web) return;
  gst_element_set_locked_state(el, TRUE);
  GST_ELEMENT_ERROR(pipeline, RESOURCE, NOT_FOUND, ("only http and https addresses are played"), (nullptr));
}

// The audio output when the caller names none. Looked up once: probing devices is slow.
const std::string& defaultAudioSink() {
  static const std::string sink = [] {
    GstDeviceMonitor* mon = gst_device_monitor_new();
    gst_device_monitor_add_filter(mon, "Audio/Sink", nullptr);
    GList* devices = gst_device_monitor_get_devices(mon);
    const bool any = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(mon);
    if (any) return std::string("autoaudiosink");
    g_debug("video_player: no audio output on this machine; sound runs into a clocked fakesink");
    return std::string("fakesink sync=true");
  }();
  return sink;
}

// A decoder for these caps is installed.
bool canDecode(const char* caps) {
  GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO,
                                                     GST_RANK_MARGINAL);
  GstCaps* c = gst_caps_from_string(caps);
  GList* fit = gst_element_factory_list_filter(all, c, GST_PAD_SINK, FALSE);
  const bool found = fit != nullptr;
  gst_plugin_feature_list_free(fit);
  gst_plugin_feature_list_free(all);
  gst_caps_unref(c);
  return found;
}

enum class Phase { Opening, Ready, Failed };

struct Player {
  std::string id, frameId;
  uint64_t serial = 0;
  kvembed::FrameRegistry* frames = nullptr;
  GstElement* pipeline = nullptr;
  GstElement* appsink = nullptr;  // owned by the pipeline
  BusWatch bus;
  Timeout ticker;
  Phase phase = Phase::Opening;
  bool wantPlaying = false;
  bool ended = false;
  bool reportedPlaying = false;
  bool running = false;  // the pipeline was last asked for PLAYING
  std::atomic<bool> held{true};  // the same, as the streaming thread reads it: asked to stand still
  bool unsticking = false;       // a seek to stop sinks that play on in PAUSED is under way
  int netPercent = 100;
  int reportedPercent = 100;
  double rate = 1.0;
  gint64 durationNs = -1;
  std::optional<MethodResult> pendingOpen;
  std::vector<MethodResult> pendingSeeks;  // answered when the flushing seek settles
  std::atomic<int> width{0}, height{0};
  FramePool pool;  // the shown frames' pixels, used on the streaming thread

  ~Player() {
    ticker.cancel();
    bus.reset();
    dropPipeline(pipeline);
    if (frames != nullptr) frames->remove(frameId);
    if (pendingOpen) pendingOpen->error("disposed", "the player was disposed");
    for (auto& r : pendingSeeks) r.error("disposed", "the player was disposed");
  }
};

class VideoPlayerChannel {
 public:
  VideoPlayerChannel(kvembed::Messenger& m, kvembed::FrameRegistry* frames, Settings s)
      : settings_(std::move(s)), frames_(frames), table_(m, KV_VIDEO_PLAYER_CHANNEL) {
    table_.add("probe", [](const json&, MethodResult& r) { r.success(probe()); });
    table_.add("open", [this](const json& a, MethodResult& r) { open(a, r); });
    table_.add("play", [this](const json& a, MethodResult& r) {
      play(player(a));
      r.success();
    });
    table_.add("pause", [this](const json& a, MethodResult& r) {
      pause(player(a));
      r.success();
    });
    table_.add("seek", [this](const json& a, MethodResult& r) {
      Player& p = ready(a);
      const double ms = number(a, "positionMs");
      if (!std::isfinite(ms)) throw ArgError("\"positionMs\" must be a number");
      gint64 ns = static_cast<gint64>(std::clamp(ms, 0.0, 1e12) * GST_MSECOND);  // far beyond any video, still in range
      if (p.durationNs > 0) ns = std::min(ns, p.durationNs);
      if (ns < p.durationNs || p.durationNs <= 0) p.ended = false;
      seek(p, ns, r);
    });
    table_.add("setRate", [this](const json& a, MethodResult& r) {
      Player& p = player(a);
      p.rate = rate(a);
      if (p.phase != Phase::Ready) {
        r.success();  // applied once the source is open
        return;
      }
      seek(p, position(p), r);
    });
    table_.add("setVolume", [this](const json& a, MethodResult& r) {
      const double v = number(a, "volume");
      if (!std::isfinite(v) || v < 0 || v > 1) throw ArgError("\"volume\" must be within 0 and 1");
      Player& p = player(a);
      g_object_set(p.pipeline, "volume", v, nullptr);
      r.success();
    });
    table_.addDispose(players_);
    table_.serve();
  }

 private:
  static json probe() {
    ensureGst();
    json missing = json::array();
    for (const char* e : {"playbin", "souphttpsrc", "videoconvert", "appsink", "scaletempo"})
      if (GstElementFactory* f = gst_element_factory_find(e))
        gst_object_unref(f);
      else
        missing.push_back(e);
    if (!canDecode("video/x-vp8")) missing.push_back("VP8 decoder");
    if (!canDecode("video/x-h264, stream-format=(string)byte-stream, alignment=(string)au")) missing.push_back("H.264 decoder");
    return {{"playable", missing.empty()}, {"missing", missing}};
  }

  Player& player(const json& a) {
    auto it = players_.find(text(a, "playerId"));
    if (it == players_.end()) throw CodedError("no_player", "no such player");
    return *it->second;
  }

  Player& ready(const json& a) {
    Player& p = player(a);
    if (p.phase != Phase::Ready) throw CodedError("not_ready", "the player is not open");
    return p;
  }

  void emit(const Player& p, const char* event, json extra = json::object()) {
    extra["playerId"] = p.id;
    extra["event"] = event;
    table_.send(std::move(extra));
  }

  void open(const json& a, MethodResult& r) {
    const std::string id = text(a, "playerId"), url = text(a, "url"), frameId = text(a, "frameId");
    if (id.empty() || frameId.empty()) throw ArgError("\"playerId\" and \"frameId\" must not be empty");
    if (!isWebUri(url.c_str()) || !gst_uri_is_valid(url.c_str()))
      throw CodedError("refused_url", "only http and https addresses are played");
    ensureGst();
    players_.erase(id);  // a second open of one id replaces the first
    auto p = std::make_shared<Player>();
    p->id = id;
    p->frameId = frameId;
    p->frames = frames_;
    p->serial = ++serial_;
    p->pipeline = buildPipeline(*p);
    g_object_set(p->pipeline, "uri", url.c_str(), nullptr);
    std::weak_ptr<Player> weak = p;
    p->bus = BusWatch(p->pipeline, [this, weak](GstMessage* m) {
      if (auto pl = weak.lock()) onBus(*pl, m);
    });
    p->pendingOpen = r;
    players_[id] = p;
    // A failure here also posts its reason on the bus, where the watch answers it.
    gst_element_set_state(p->pipeline, GST_STATE_PAUSED);
  }

  GstElement* buildPipeline(Player& p) {
    GstElement* pb = make("playbin", "open_failed");
    ++g_live;
    g_object_weak_ref(G_OBJECT(pb), [](gpointer, GObject*) { --g_live; }, nullptr);
    // The sink bin takes the decoders' own formats; playbin's converter would only pass through.
    g_object_set(pb, "flags", kPlayFlagVideo | kPlayFlagAudio | kPlayFlagSoftVolume | kPlayFlagNativeVideo, nullptr);
    g_signal_connect(pb, "deep-element-added", G_CALLBACK(refuseLocalSources), nullptr);
    try {
      // Keeps the pitch at other rates.
      if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr)) g_object_set(pb, "audio-filter", tempo, nullptr);
      const std::string& audio = settings_.audioSink.empty() ? defaultAudioSink() : settings_.audioSink;
      g_object_set(pb, "audio-sink", binFrom(audio, "open_failed"), nullptr);
      // Planar 4:2:0 (what VP8 and H.264 decode to) goes to the sink as it is and is
      // converted there (publishConverted); videoconvert only handles other formats.
      GstElement* video = binFrom(
          "videoconvert ! appsink name=frames caps=\"video/x-raw,format=I420;video/x-raw,format=YV12;video/x-raw,format=BGRx\" "
          "qos=true enable-last-sample=false",
          "open_failed");
      g_object_set(pb, "video-sink", video, nullptr);
      p.appsink = gst_bin_get_by_name(GST_BIN(video), "frames");
      gst_object_unref(p.appsink);  // the bin keeps it
    } catch (...) {
      gst_object_unref(pb);
      throw;
    }
    kvembed::FrameRegistry* frames = frames_;
    const std::string frameId = p.frameId;
    Player* raw = &p;  // the pipeline stops (and with it this callback) before the player goes
    std::weak_ptr<bool> alive = alive_;
    onSamples(
        p.appsink,
        [this, frames, frameId, raw, alive, id = p.id, serial = p.serial](GstSample* s) {
          GstVideoInfo info;
          if (!videoInfoOf(s, info)) return;
          const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
          publishConverted(frames, frameId, s, raw->pool);
          if (raw->held.load() && rendersWhilePaused(raw->appsink)) {
            onMain([this, alive, id, serial] {
              if (alive.expired()) return;
              auto it = players_.find(id);
              if (it != players_.end() && it->second->serial == serial) unstick(*it->second);
            });
          }
          if (raw->width.exchange(w) == w && raw->height.exchange(h) == h) return;
          onMain([this, alive, id, serial, w, h] {
            if (alive.expired()) return;
            auto it = players_.find(id);
            if (it == players_.end() || it->second->serial != serial || it->second->phase != Phase::Ready) return;
            emit(*it->second, "size", {{"width", w}, {"height", h}});
          });
        },
        true);
    return pb;
  }

  void onBus(Player& p, GstMessage* m) {
    if (p.phase == Phase::Failed) return;
    switch (GST_MESSAGE_TYPE(m)) {
      case GST_MESSAGE_ERROR: fail(p, messageText(m)); break;
      case GST_MESSAGE_EOS:
        if (p.phase == Phase::Opening)
          fail(p, "the stream ended before its first picture");
        else
          ended(p);
        break;
      case GST_MESSAGE_BUFFERING: {
        gint percent = 100;
        gst_message_parse_buffering(m, &percent);
        p.netPercent = percent;
        if (p.phase == Phase::Ready) apply(p);
        reportBuffering(p);
        break;
      }
      case GST_MESSAGE_ASYNC_DONE:
        p.unsticking = false;
        if (p.phase == Phase::Opening)
          opened(p);
        else if (!p.pendingSeeks.empty())
          seeked(p);
        break;
      case GST_MESSAGE_DURATION_CHANGED: queryDuration(p); break;
      default: break;
    }
  }

  void opened(Player& p) {
    p.phase = Phase::Ready;
    queryDuration(p);
    if (p.rate != 1.0) doSeek(p, 0);
    if (GstPad* pad = gst_element_get_static_pad(p.appsink, "sink")) {
      if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, caps)) {
          p.width = GST_VIDEO_INFO_WIDTH(&info);
          p.height = GST_VIDEO_INFO_HEIGHT(&info);
        }
        gst_caps_unref(caps);
      }
      gst_object_unref(pad);
    }
    json answer = {{"durationMs", p.durationNs > 0 ? p.durationNs / GST_MSECOND : 0},
                   {"width", p.width.load()},
                   {"height", p.height.load()}};
    if (p.pendingOpen) p.pendingOpen->success(std::move(answer));
    p.pendingOpen.reset();
    apply(p);
    reportBuffering(p);
  }

  void fail(Player& p, const std::string& message) {
    const bool opening = p.phase == Phase::Opening;
    p.phase = Phase::Failed;
    p.ticker.cancel();
    p.bus.reset();  // nothing stale of this run may follow
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    for (auto& r : std::exchange(p.pendingSeeks, {})) r.error("failed", message);
    if (opening && p.pendingOpen) {
      p.pendingOpen->error("open_failed", message);
      p.pendingOpen.reset();
      return;
    }
    if (p.reportedPlaying) {
      p.reportedPlaying = false;
      emit(p, "state", {{"playing", false}});
    }
    emit(p, "error", {{"message", message}});
  }

  // Puts the pipeline where the caller wants it: playing only when asked, not at the end
  // and not short of data.
  void apply(Player& p) {
    const bool run = p.wantPlaying && !p.ended && p.netPercent >= 100;
    if (run != p.running) {
      p.running = run;
      p.held = !run;
      gst_element_set_state(p.pipeline, run ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }
    if (run && !p.ticker.active()) {
      p.ticker.start(settings_.positionIntervalMs, [this, &p] {
        reportPosition(p);
        return true;
      });
    } else if (!run) {
      p.ticker.cancel();
    }
    const bool playing = p.wantPlaying && !p.ended;
    if (playing != p.reportedPlaying) {
      p.reportedPlaying = playing;
      emit(p, "state", {{"playing", playing}});
    }
  }

  // A sink that still held its preroll picture when PAUSED came (a pause right behind a
  // play) takes that as prerolled and renders on, in time, picture and sound: a flushing
  // seek to where it is makes it preroll and stand still.
  static bool rendersWhilePaused(GstElement* sink) {
    GST_OBJECT_LOCK(sink);
    const bool steady = GST_STATE(sink) == GST_STATE_PAUSED && GST_STATE_PENDING(sink) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(sink);
    return steady;  // a preroll comes while a state change is pending
  }

  void unstick(Player& p) {
    if (p.phase != Phase::Ready || p.running || p.unsticking || !p.pendingSeeks.empty()) return;
    p.unsticking = doSeek(p, position(p));
  }

  void reportBuffering(Player& p) {
    const int percent = p.pendingSeeks.empty() ? p.netPercent : 0;
    if (percent == p.reportedPercent) return;
    p.reportedPercent = percent;
    emit(p, "buffering", {{"percent", percent}});
  }

  void queryDuration(Player& p) {
    gint64 d = -1;
    if (gst_element_query_duration(p.pipeline, GST_FORMAT_TIME, &d) && d > 0) p.durationNs = d;
  }

  static gint64 position(Player& p) {
    gint64 pos = 0;
    if (!gst_element_query_position(p.pipeline, GST_FORMAT_TIME, &pos) || pos < 0) pos = 0;
    return pos;
  }

  void reportPosition(Player& p) {
    emit(p, "position", {{"positionMs", position(p) / GST_MSECOND}, {"durationMs", std::max<gint64>(p.durationNs, 0) / GST_MSECOND}});
  }

  void ended(Player& p) {
    if (p.ended) return;
    p.ended = true;
    apply(p);
    if (p.durationNs > 0) emit(p, "position", {{"positionMs", p.durationNs / GST_MSECOND}, {"durationMs", p.durationNs / GST_MSECOND}});
    emit(p, "ended");
  }

  bool doSeek(Player& p, gint64 ns) {
    return gst_element_seek(p.pipeline, p.rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            GST_SEEK_TYPE_SET, ns, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  }

  void seek(Player& p, gint64 ns, MethodResult& r) {
    if (!doSeek(p, ns)) throw CodedError("seek_failed", "the stream refused the seek");
    p.pendingSeeks.push_back(r);
    reportBuffering(p);
    apply(p);
  }

  void seeked(Player& p) {
    const gint64 pos = position(p);
    for (auto& r : std::exchange(p.pendingSeeks, {})) r.success({{"positionMs", pos / GST_MSECOND}});
    reportBuffering(p);
    emit(p, "position", {{"positionMs", pos / GST_MSECOND}, {"durationMs", std::max<gint64>(p.durationNs, 0) / GST_MSECOND}});
  }

  void play(Player& p) {
    if (p.phase == Phase::Failed) throw CodedError("failed", "the player failed; open it again");
    if (p.phase == Phase::Ready && p.ended) {
      p.ended = false;
      doSeek(p, 0);  // playing again from the start, as a finished video does
    }
    p.wantPlaying = true;
    if (p.phase == Phase::Ready) apply(p);
  }

  void pause(Player& p) {
    p.wantPlaying = false;
    if (p.phase != Phase::Ready) return;
    apply(p);
    reportPosition(p);
  }

  Settings settings_;
  kvembed::FrameRegistry* frames_;
  MethodTable table_;
  std::map<std::string, std::shared_ptr<Player>> players_;
  uint64_t serial_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // outlived by callbacks queued on the main loop
};

}  // namespace

std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry* frames, Settings settings) {
  return std::make_shared<VideoPlayerChannel>(messenger, frames, std::move(settings));
}

int livePipelines() { return g_live.load(); }

}  // namespace video_player_channel
