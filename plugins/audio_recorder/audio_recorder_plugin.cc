/*
 * Records a microphone to a file through a GStreamer pipeline made for each recording, and serves
 * the start, stop and cancel calls of a message channel. A call finds its Recorder by id; start
 * checks the arguments, builds the chain from source to filesink and sets it playing. The answers
 * to start and stop are kept in the Recorder and given later, when onBus sees the pipeline playing
 * or at end of stream, or when an error or a deadline comes first. Phase decides what a call or
 * bus message means, so it has to change together with the pipeline and the pending answers.
 */
#include "audio_recorder/audio_recorder_plugin.h"

#include <glib/gstdio.h>
#include <kvembed/channel.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

#include "support/plugin_support.h"

namespace audio_recorder_plugin {
namespace {

using namespace plugin_support;
using kvembed::MethodResult;

// In order of preference: aacEncoder takes the first one installed.
constexpr const char* kAacEncoders[] = {"voaacenc", "avenc_aac", "fdkaacenc"};

// gst_element_factory_find returns a reference, so it is released here; the name returned is a
// string literal and needs no freeing.
const char* aacEncoder() {
  for (const char* name : kAacEncoders) {
    if (GstElementFactory* f = gst_element_factory_find(name)) {
      gst_object_unref(f);
      return name;
    }
  }
  return nullptr;
}

bool hasFactory(const char* name) {
  GstElementFactory* f = gst_element_factory_find(name);
  if (f != nullptr) gst_object_unref(f);
  return f != nullptr;
}

// AAC needs both an encoder and the MP4 muxer, since buildPipeline puts one after the other.
// Unknown names give false rather than an error.
bool encoderSupported(const std::string& encoder) {
  if (encoder == "aacLc") return aacEncoder() != nullptr && hasFactory("mp4mux");
  if (encoder == "wav") return hasFactory("wavenc");
  return false;
}

// Level readings are dB; digital silence is -inf, which JSON cannot carry.
double finiteDb(double db) { return std::isfinite(db) ? std::max(db, -160.0) : -160.0; }

struct Options {
  std::string path, encoder;
  int bitRate = 48000, sampleRate = 44100, channels = 1;
  unsigned levelIntervalMs = 100;

  // Throws on the first bad value, before any pipeline exists. The encoder check also means that
  // buildPipeline gets a non-null name from aacEncoder.
  static Options from(const json& a) {
    Options o;
    o.path = text(a, "path");
    if (!g_path_is_absolute(o.path.c_str())) throw ArgError("\"path\" must be an absolute path");
    o.encoder = text(a, "encoder");
    if (o.encoder != "aacLc" && o.encoder != "wav") throw ArgError("\"encoder\" must be \"aacLc\" or \"wav\"");
    if (!encoderSupported(o.encoder)) throw CodedError("unsupported", "no encoder for " + o.encoder + " is installed");
    o.bitRate = static_cast<int>(optNumber(a, "bitRate").value_or(o.bitRate));
    o.sampleRate = static_cast<int>(optNumber(a, "sampleRate").value_or(o.sampleRate));
    o.channels = static_cast<int>(optNumber(a, "numChannels").value_or(o.channels));
    // Negative values are raised to 0 before the cast, because converting a negative double to
    // unsigned is undefined. So -5 becomes 0, which leaves the level element out, while 5 is
    // refused below as too short.
    o.levelIntervalMs = static_cast<unsigned>(std::max(0.0, optNumber(a, "levelIntervalMs").value_or(o.levelIntervalMs)));
    if (o.bitRate < 8000 || o.bitRate > 512000) throw ArgError("\"bitRate\" must be 8000 to 512000");
    if (o.sampleRate < 8000 || o.sampleRate > 96000) throw ArgError("\"sampleRate\" must be 8000 to 96000");
    if (o.channels < 1 || o.channels > 2) throw ArgError("\"numChannels\" must be 1 or 2");
    if (o.levelIntervalMs != 0 && o.levelIntervalMs < 10) throw ArgError("\"levelIntervalMs\" must be 0 or at least 10");
    return o;
  }
};

// Idle to Starting in start, to Recording when the pipeline reports PLAYING, to Stopping in stop,
// and back to Idle through teardown.
enum class Phase { Idle, Starting, Recording, Stopping };

// Bus, deadline and pad probe callbacks hold the address of this object or of its fields, so it
// must not move while a pipeline exists. The map therefore stores it behind a unique_ptr.
struct Recorder {
  std::string id, path;
  GstElement* pipeline = nullptr;
  BusWatch bus;
  Timeout deadline;
  Phase phase = Phase::Idle;
  std::optional<MethodResult> pendingStart, pendingStop;
  // Atomic because the pad probe adds to it on a streaming thread while onBus reads it.
  std::atomic<gint64> recordedNs{0};  // audio that reached the encoder

  // Disposing of a recorder in the middle of a recording deletes its file and answers its open
  // calls, just as cancel does.
  ~Recorder() { discard(); }

  // Leaves the file and the pending answers alone; callers settle those. failStop and the error
  // path of a running recording use it directly to keep what was written.
  void teardown() {
    deadline.cancel();
    bus.reset();
    dropPipeline(pipeline);
    phase = Phase::Idle;
  }
  // Stops and deletes whatever was being written; open calls learn why.
  void discard() {
    // Read before teardown drops the pipeline. Without a pipeline nothing is unlinked, since path
    // may still name an earlier recording that was finished.
    const bool hadFile = pipeline != nullptr;
    teardown();
    if (hadFile) g_unlink(path.c_str());
    if (pendingStart) pendingStart->error("cancelled", "the recording was cancelled");
    if (pendingStop) pendingStop->success(nullptr);
    pendingStart.reset();
    pendingStop.reset();
  }
};

class AudioRecorder {
 public:
  AudioRecorder(kvembed::Messenger& m, Settings s) : settings_(std::move(s)), table_(m, KV_AUDIO_RECORDER_CHANNEL) {
    table_.add("hasPermission", [](const json&, MethodResult& r) { r.success(true); });
    table_.add("isEncoderSupported", [](const json& a, MethodResult& r) {
      ensureGst();
      r.success(encoderSupported(text(a, "encoder")));
    });
    table_.add("start", [this](const json& a, MethodResult& r) {
      ensureGst();
      start(recorder(a), Options::from(a), r);
    });
    table_.add("stop", [this](const json& a, MethodResult& r) { stop(recorder(a), r); });
    table_.add("cancel", [this](const json& a, MethodResult& r) {
      recorder(a).discard();
      r.success();
    });
    table_.add("dispose", [this](const json& a, MethodResult& r) {
      recorders_.erase(text(a, "recorderId"));
      r.success();
    });
    table_.serve();
  }

 private:
  // Creates the recorder on first use, for stop and cancel too; a new one is Idle, so those calls
  // simply succeed.
  Recorder& recorder(const json& a) {
    const std::string id = text(a, "recorderId");
    if (id.empty()) throw ArgError("\"recorderId\" must not be empty");
    auto& slot = recorders_[id];
    if (!slot) {
      slot = std::make_unique<Recorder>();
      slot->id = id;
    }
    return *slot;
  }

  GstElement* source() {
    if (!settings_.audioSource.empty()) return binFrom(settings_.audioSource, "no_device");
    return deviceSource("Audio/Source", "microphone", settings_.audioStandIn);
  }

  // Returns a pipeline the caller owns, not yet started. The source is made first, so if it throws
  // there is no pipeline to release.
  GstElement* buildPipeline(Recorder& rec, const Options& o) {
    GstElement* src = source();
    GstElement* pipe = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipe), src);
    std::vector<GstElement*> chain{src};
    // Each element goes into the bin as soon as it is made, so releasing the pipeline in the catch
    // block frees all those made so far. The chain keeps the order for linking.
    auto add = [&](const char* factory) {
      GstElement* e = make(factory, "unsupported");
      gst_bin_add(GST_BIN(pipe), e);
      chain.push_back(e);
      return e;
    };
    try {
      add("queue");
      add("audioconvert");
      add("audioresample");
      GstElement* caps = add("capsfilter");
      // Fixes the format after conversion and resampling, so the encoder gets 16-bit samples at
      // the requested rate and channel count whatever the source delivers.
      GstCaps* c = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, o.sampleRate, "channels",
                                       G_TYPE_INT, o.channels, nullptr);
      g_object_set(caps, "caps", c, nullptr);
      gst_caps_unref(c);
      GstPad* pad = gst_element_get_static_pad(caps, "src");
      // Sums buffer durations behind the capsfilter; this is where durationMs comes from. At 44100
      // Hz a buffer of 441 frames lasts 10,000,000 ns, so a hundred of them make 1000 ms. The
      // probe writes into rec, which must outlive the pipeline.
      gst_pad_add_probe(
          pad, GST_PAD_PROBE_TYPE_BUFFER,
          [](GstPad*, GstPadProbeInfo* info, gpointer p) {
            GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
            if (GST_BUFFER_DURATION_IS_VALID(b)) static_cast<std::atomic<gint64>*>(p)->fetch_add(GST_BUFFER_DURATION(b));
            return GST_PAD_PROBE_OK;
          },
          &rec.recordedNs, nullptr);
      gst_object_unref(pad);
      if (o.levelIntervalMs > 0) {
        GstElement* level = add("level");
        // The property is a 64-bit count of nanoseconds, and a variadic call does not convert its
        // arguments, hence the guint64. The default 100 ms becomes 100,000,000.
        g_object_set(level, "interval", guint64(o.levelIntervalMs) * GST_MSECOND, "post-messages", TRUE, nullptr);
      }
      if (o.encoder == "aacLc") {
        GstElement* enc = add(aacEncoder());
        g_object_set(enc, "bitrate", o.bitRate, nullptr);
        add("mp4mux");
      } else {
        add("wavenc");
      }
      g_object_set(add("filesink"), "location", o.path.c_str(), nullptr);
      for (size_t i = 1; i < chain.size(); ++i)
        if (!gst_element_link(chain[i - 1], chain[i])) throw CodedError("start_failed", "the recording chain does not link");
    } catch (...) {
      gst_object_unref(pipe);
      throw;
    }
    return pipe;
  }

  // Returns before the recording runs; r is answered by onBus or failStart. Errors thrown here go
  // back through the call itself.
  void start(Recorder& rec, const Options& o, MethodResult& r) {
    ensureGst();
    if (rec.phase != Phase::Idle) throw CodedError("busy", "this recorder is already recording");
    rec.path = o.path;
    rec.recordedNs = 0;
    // May throw. The phase is still Idle and no answer is pending, so the recorder can be started
    // again.
    rec.pipeline = buildPipeline(rec, o);
    rec.bus = BusWatch(rec.pipeline, [this, &rec](GstMessage* m) { onBus(rec, m); });
    rec.phase = Phase::Starting;
    rec.pendingStart = r;
    rec.deadline.start(settings_.startTimeoutMs, [&rec] {
      failStart(rec, "the microphone did not start in time");
      return false;
    });
    if (gst_element_set_state(rec.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      // The reason is taken straight from the bus, because failStart tears down the watch that
      // would have delivered it. The extra bus reference and the message are released only after
      // the text has been used.
      GstBus* bus = gst_element_get_bus(rec.pipeline);
      GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
      failStart(rec, m != nullptr ? messageText(m) : "the microphone could not be opened");
      if (m != nullptr) gst_message_unref(m);
      gst_object_unref(bus);
    }
  }

  static void failStart(Recorder& rec, const std::string& message) {
    // Taken out before discard, which would otherwise answer the call with "cancelled" instead of
    // the real reason.
    auto pending = std::move(rec.pendingStart);
    rec.pendingStart.reset();
    rec.discard();
    if (pending) pending->error("start_failed", message);
  }

  void stop(Recorder& rec, MethodResult& r) {
    switch (rec.phase) {
      case Phase::Idle: r.success(nullptr); return;
      case Phase::Starting:
        // Nothing has been recorded yet: discard deletes the file and answers the waiting start
        // with "cancelled", and stop itself gets null.
        rec.discard();
        r.success(nullptr);
        return;
      case Phase::Stopping: throw CodedError("busy", "the recording is already stopping");
      case Phase::Recording: break;
    }
    // Set before the end of stream is sent, since onBus ignores that message in any other phase.
    rec.phase = Phase::Stopping;
    rec.pendingStop = r;
    rec.deadline.start(settings_.stopTimeoutMs, [&rec] {
      failStop(rec, "the recording did not finish in time");
      return false;
    });
    // The end of stream lets the muxer write its index before the file is closed.
    gst_element_send_event(rec.pipeline, gst_event_new_eos());
  }

  // Like failStart, but through teardown instead of discard, so the file is not unlinked.
  static void failStop(Recorder& rec, const std::string& message) {
    auto pending = std::move(rec.pendingStop);
    rec.pendingStop.reset();
    rec.teardown();  // the partial file stays: nothing the user said is thrown away
    if (pending) pending->error("stop_failed", message);
  }

  void onBus(Recorder& rec, GstMessage* m) {
    switch (GST_MESSAGE_TYPE(m)) {
      case GST_MESSAGE_STATE_CHANGED:
        // Every element in the bin posts its own state changes; only the pipeline's own tells that
        // the whole chain is running. Its steps through READY and PAUSED are passed over.
        if (GST_MESSAGE_SRC(m) == GST_OBJECT(rec.pipeline) && rec.phase == Phase::Starting) {
          GstState now;
          gst_message_parse_state_changed(m, nullptr, &now, nullptr);
          if (now == GST_STATE_PLAYING) {
            rec.deadline.cancel();
            rec.phase = Phase::Recording;
            rec.pendingStart->success(json{{"path", rec.path}});
            rec.pendingStart.reset();
          }
        }
        break;
      case GST_MESSAGE_ELEMENT: level(rec, m); break;
      case GST_MESSAGE_EOS:
        if (rec.phase == Phase::Stopping) {
          // The answer is moved out and the pipeline dropped before replying, so the caller hears
          // of the file only after teardown. The division cuts to whole milliseconds:
          // 2,345,678,901 ns gives 2345.
          auto pending = std::move(rec.pendingStop);
          rec.pendingStop.reset();
          rec.teardown();
          pending->success(json{{"path", rec.path}, {"durationMs", rec.recordedNs.load() / GST_MSECOND}});
        }
        break;
      case GST_MESSAGE_ERROR: failed(rec, messageText(m)); break;
      default: break;
    }
  }

  // While a start or stop is waiting, the error becomes its answer. In a running recording no call
  // is open, so it goes out as an event.
  void failed(Recorder& rec, const std::string& message) {
    switch (rec.phase) {
      case Phase::Starting: failStart(rec, message); break;
      case Phase::Stopping: failStop(rec, message); break;
      case Phase::Recording:
        rec.teardown();  // keeps the part already written
        table_.send({{"recorderId", rec.id}, {"event", "error"}, {"message", message}});
        break;
      case Phase::Idle: break;
    }
  }

  // Reports the loudest channel: peaks of -12 and -6 dB give -6. If all are -inf, peak stays at
  // -G_MAXDOUBLE and finiteDb raises it to -160.
  void level(Recorder& rec, GstMessage* m) {
    const GstStructure* s = gst_message_get_structure(m);
    if (rec.phase != Phase::Recording || s == nullptr || !gst_structure_has_name(s, "level")) return;
    const GValue* peaks = gst_structure_get_value(s, "peak");
    if (peaks == nullptr) return;
    double peak = -G_MAXDOUBLE;
    // The level element posts its peaks as a GValueArray, a type GLib has deprecated, so the
    // warnings are silenced just around its use.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* arr = static_cast<GValueArray*>(g_value_get_boxed(peaks));
    for (guint i = 0; arr != nullptr && i < arr->n_values; ++i) peak = std::max(peak, g_value_get_double(g_value_array_get_nth(arr, i)));
    G_GNUC_END_IGNORE_DEPRECATIONS
    table_.send({{"recorderId", rec.id}, {"event", "level"}, {"dbfs", finiteDb(peak)}});
  }

  Settings settings_;
  MethodTable table_;
  // Declared last and so destroyed first: recorders still open are discarded while the settings
  // and the method table exist.
  std::map<std::string, std::unique_ptr<Recorder>> recorders_;
};

}  // namespace

std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry*, Settings settings) {
  return std::make_shared<AudioRecorder>(messenger, std::move(settings));
}

Settings registeredSettings() {
  Settings s;
#ifdef KV_TEST_SOURCES
  s.audioStandIn = plugin_support::kToneSource;
#endif
  return s;
}

}  // namespace audio_recorder_plugin

void audio_recorder_plugin_register_with_registrar(KvPluginRegistrar* registrar) {
  plugin_support::keepForProcess(audio_recorder_plugin::attach(*kv_plugin_registrar_get_messenger(registrar),
                                                               kv_plugin_registrar_get_frames(registrar),
                                                               audio_recorder_plugin::registeredSettings()));
}
