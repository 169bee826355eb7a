/*
 * Plays sound for callers who name their players, with one GStreamer playbin per player. Calls
 * arrive through the method table, find or create the player and change its phase; pipeline
 * messages then move it on from loading to playing, paused, completed or failed. A play call is
 * answered late, by whichever comes first of preroll, failure, stop, replacement or disposal,
 * while progress goes out as events. Bus and ticker callbacks refer directly to the player, so
 * both are shut down before its pipeline is dropped.
 */
#include "audio_player/audio_player_plugin.h"
#include "audio_player/video_player_channel.h"

#include <kvembed/channel.h>

#include <cmath>
#include <optional>

#include "support/plugin_support.h"

namespace audio_player_plugin {
namespace {

using namespace plugin_support;
using kvembed::MethodResult;

// Idle and Failed need the source opened again; Stopped is still open, paused and rewound to the
// start.
enum class Phase { Idle, Loading, Playing, Paused, Completed, Stopped, Failed };

struct Player {
  std::string id;
  std::string uri;
  GstElement* pipeline = nullptr;
  BusWatch bus;
  Timeout ticker;
  Phase phase = Phase::Idle;
  bool loop = false;
  bool wantPlaying = true;  // cleared by a pause while the source opens
  double rate = 1.0;
  // A seek asked for before preroll; prerolled() applies it, and a new source clears it.
  std::optional<gint64> pendingSeekNs;
  // Empty while resume() reopens a source, since that call has already been answered.
  std::optional<MethodResult> pendingPlay;
  gint64 durationNs = -1;

  ~Player() {
    ticker.cancel();
    bus.reset();
    dropPipeline(pipeline);
    if (pendingPlay) pendingPlay->error("disposed", "the player was disposed");
  }
  // The phases in which the open pipeline can take a seek at once.
  bool prerolled() const { return phase == Phase::Playing || phase == Phase::Paused || phase == Phase::Completed || phase == Phase::Stopped; }
};

// Requires exactly one slash, at neither end: "audio/wav" passes, "audio/" and "a/b/c" do not.
// Semicolons and commas are refused, so the type cannot add fields to the data URI built from it.
bool mimeTypeValid(const std::string& m) {
  if (m.empty() || m.size() > 100) return false;
  int slashes = 0;
  for (char c : m) {
    if (c == '/') ++slashes;
    else if (!g_ascii_isalnum(c) && c != '.' && c != '+' && c != '-' && c != '_') return false;
  }
  return slashes == 1 && m.front() != '/' && m.back() != '/';
}

// Checks the alphabet only, not the length or the place of the padding; line breaks and the URL
// variant's "-" and "_" are refused.
bool base64Valid(const std::string& b) {
  if (b.empty()) return false;
  for (char c : b)
    if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=') return false;
  return true;
}

class AudioPlayer {
 public:
  AudioPlayer(kvembed::Messenger& m, Settings s) : settings_(std::move(s)), table_(m, KV_AUDIO_PLAYER_CHANNEL) {
    table_.add("play", [this](const json& a, MethodResult& r) { playUri(a, toUri(text(a, "url")), r); });
    table_.add("playBytes", [this](const json& a, MethodResult& r) {
      const std::string mime = text(a, "mimeType"), bytes = text(a, "bytes");
      if (!mimeTypeValid(mime)) throw ArgError("\"mimeType\" is not a MIME type");
      if (!base64Valid(bytes)) throw ArgError("\"bytes\" must be non-empty base64");
      playUri(a, "data:" + mime + ";base64," + bytes, r);
    });
    table_.add("pause", [this](const json& a, MethodResult& r) { pause(player(a)); r.success(); });
    table_.add("resume", [this](const json& a, MethodResult& r) { resume(player(a)); r.success(); });
    table_.add("stop", [this](const json& a, MethodResult& r) { stop(player(a)); r.success(); });
    table_.add("seek", [this](const json& a, MethodResult& r) {
      // Negative positions become 0; 1500 ms becomes 1,500,000,000 ns.
      seek(player(a), static_cast<gint64>(std::max(0.0, number(a, "positionMs")) * GST_MSECOND));
      r.success();
    });
    table_.add("setRate", [this](const json& a, MethodResult& r) {
      setRate(player(a), rate(a));
      r.success();
    });
    table_.add("setLoop", [this](const json& a, MethodResult& r) {
      // Read only at end of stream, so a change during playback takes effect when the current pass
      // ends.
      player(a).loop = flag(a, "loop", false);
      r.success();
    });
    table_.addDispose(players_);
    table_.serve();
  }

 private:
  static std::string toUri(const std::string& url) {
    if (!url.empty() && url.front() == '/') {
      gchar* u = g_filename_to_uri(url.c_str(), nullptr, nullptr);
      if (u == nullptr) throw ArgError("\"url\" is not a usable path");
      std::string out = u;
      g_free(u);
      return out;
    }
    if (!gst_uri_is_valid(url.c_str())) throw ArgError("\"url\" is not a URL or an absolute path");
    return url;
  }

  // Creates the player on first use, so a rate or loop setting sent before the first play is kept
  // for it.
  Player& player(const json& a) {
    const std::string id = text(a, "playerId");
    if (id.empty()) throw ArgError("\"playerId\" must not be empty");
    auto& slot = players_[id];
    if (!slot) {
      slot = std::make_unique<Player>();
      slot->id = id;
    }
    return *slot;
  }

  void emit(const Player& p, const char* event, json extra = json::object()) {
    extra["playerId"] = p.id;
    extra["event"] = event;
    table_.send(std::move(extra));
  }

  // Replaces the source but keeps the player's rate and loop setting; a seek still waiting
  // belonged to the old source and is dropped.
  void playUri(const json& a, std::string uri, MethodResult& r) {
    ensureGst();
    Player& p = player(a);
    if (p.pendingPlay) p.pendingPlay->error("superseded", "another source was started");
    p.pendingPlay.reset();
    p.ticker.cancel();
    p.bus.reset();
    dropPipeline(p.pipeline);
    p.uri = std::move(uri);
    p.pendingSeekNs.reset();
    p.durationNs = -1;
    p.pipeline = buildPipeline();
    load(p);
    // The copy shares the call's state and keeps it alive; without it the call would be answered
    // as dropped when the handler returns.
    p.pendingPlay = r;
  }

  GstElement* buildPipeline() {
    GstElement* pb = make("playbin", "play_failed");
    g_object_set(pb, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    // Keeps the pitch when the rate changes (voice at 1.5x and 2x).
    if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr)) g_object_set(pb, "audio-filter", tempo, nullptr);
    if (!settings_.audioSink.empty()) {
      try {
        g_object_set(pb, "audio-sink", binFrom(settings_.audioSink, "play_failed"), nullptr);
      } catch (...) {
        // No player owns the playbin yet, so it has to be released here before the error goes on.
        gst_object_unref(pb);
        throw;
      }
    }
    return pb;
  }

  // Opens the player's source paused; it starts playing once prerolled.
  void load(Player& p) {
    g_object_set(p.pipeline, "uri", p.uri.c_str(), nullptr);
    p.bus = BusWatch(p.pipeline, [this, &p](GstMessage* m) { onBus(p, m); });
    p.phase = Phase::Loading;
    // Forgets a pause made during an earlier load, which would otherwise hold this one back.
    p.wantPlaying = true;
    // A failure here also posts its reason on the bus, where the watch answers it.
    gst_element_set_state(p.pipeline, GST_STATE_PAUSED);
  }

  void onBus(Player& p, GstMessage* m) {
    switch (GST_MESSAGE_TYPE(m)) {
      case GST_MESSAGE_ERROR: fail(p, messageText(m)); break;
      case GST_MESSAGE_ASYNC_DONE:
        // Flushing seeks end in this message too; the phase check lets only the one that finishes
        // loading through.
        if (p.phase == Phase::Loading) prerolled(p);
        break;
      case GST_MESSAGE_DURATION_CHANGED: reportDuration(p); break;
      case GST_MESSAGE_EOS: ended(p); break;
      default: break;
    }
  }

  void fail(Player& p, const std::string& message) {
    // Read before the phase is overwritten: it decides whether the failure answers the waiting
    // play call or goes out as an event.
    const bool loading = p.phase == Phase::Loading;
    p.ticker.cancel();
    p.phase = Phase::Failed;
    p.bus.reset();  // no stale message of this run may follow
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    if (loading && p.pendingPlay) {
      p.pendingPlay->error("play_failed", message);
      p.pendingPlay.reset();
    } else {
      emit(p, "error", {{"message", message}});
    }
  }

  void prerolled(Player& p) {
    reportDuration(p);
    // GStreamer takes the rate as part of a seek, so a rate of 1.5 set before playing needs a seek
    // even to position 0.
    if (p.pendingSeekNs || p.rate != 1.0) doSeek(p, p.pendingSeekNs.value_or(0));
    p.pendingSeekNs.reset();
    if (p.wantPlaying) {
      play(p);
    } else {
      p.phase = Phase::Paused;
    }
    // The call succeeds even if a pause during loading left the player paused.
    if (p.pendingPlay) p.pendingPlay->success();
    p.pendingPlay.reset();
  }

  void play(Player& p) {
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    p.phase = Phase::Playing;
    // The ticker runs only in the Playing phase; each path out of that phase cancels it.
    p.ticker.start(settings_.positionIntervalMs, [this, &p] {
      reportPosition(p);
      return true;
    });
  }

  void reportDuration(Player& p) {
    gint64 d = -1;
    // An unchanged duration is not reported again.
    if (!gst_element_query_duration(p.pipeline, GST_FORMAT_TIME, &d) || d < 0 || d == p.durationNs) return;
    p.durationNs = d;
    emit(p, "duration", {{"durationMs", d / GST_MSECOND}});
  }

  void reportPosition(Player& p) {
    gint64 pos = -1;
    if (gst_element_query_position(p.pipeline, GST_FORMAT_TIME, &pos) && pos >= 0) emit(p, "position", {{"positionMs", pos / GST_MSECOND}});
  }

  void ended(Player& p) {
    if (p.phase != Phase::Playing) return;
    if (p.loop) {
      // The flushing seek clears the end of stream and the pipeline plays on, so a looping pass
      // emits no "complete".
      doSeek(p, 0);
      return;
    }
    p.ticker.cancel();
    p.phase = Phase::Completed;
    gst_element_set_state(p.pipeline, GST_STATE_PAUSED);
    // The last tick can fall short of the end: with ticks every 200 ms, a 1150 ms clip may last
    // have reported about 1000.
    if (p.durationNs > 0) emit(p, "position", {{"positionMs", p.durationNs / GST_MSECOND}});
    emit(p, "complete");
  }

  // Always carries the player's current rate, which is why setRate() can work by seeking to the
  // present position. The flush discards sound already queued at the old place or rate.
  void doSeek(Player& p, gint64 ns) {
    gst_element_seek(p.pipeline, p.rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, ns,
                     GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  }

  static void requireSource(const Player& p) {
    if (p.uri.empty()) throw CodedError("no_source", "nothing has been played on this player");
  }

  void pause(Player& p) {
    // Loading cannot be paused yet, so the wish is noted for prerolled().
    if (p.phase == Phase::Loading) p.wantPlaying = false;
    if (p.phase != Phase::Playing) return;
    p.ticker.cancel();
    gst_element_set_state(p.pipeline, GST_STATE_PAUSED);
    p.phase = Phase::Paused;
    reportPosition(p);
  }

  void resume(Player& p) {
    requireSource(p);
    switch (p.phase) {
      case Phase::Loading: p.wantPlaying = true; break;
      case Phase::Paused: play(p); break;
      case Phase::Completed:
      case Phase::Stopped:
        // A completed pipeline rests at its end, so it must be rewound before it can play again.
        doSeek(p, 0);
        play(p);
        break;
      case Phase::Failed:
      case Phase::Idle: load(p); break;
      case Phase::Playing: break;
    }
  }

  void stop(Player& p) {
    if (p.pendingPlay) p.pendingPlay->error("stopped", "the player was stopped");
    p.pendingPlay.reset();
    p.ticker.cancel();
    // An open source stays open and is rewound, so resume need not load it again; one still
    // loading or failed is shut down instead.
    if (p.prerolled()) {
      gst_element_set_state(p.pipeline, GST_STATE_PAUSED);
      doSeek(p, 0);
      p.phase = Phase::Stopped;
    } else if (p.pipeline != nullptr) {
      p.bus.reset();
      gst_element_set_state(p.pipeline, GST_STATE_NULL);
      p.phase = Phase::Idle;  // resume opens the source again
    }
  }

  void seek(Player& p, gint64 ns) {
    requireSource(p);
    if (!p.prerolled()) {
      // Only the latest request survives: seeks to 1000 and then 5000 ms while loading start
      // playback at 5000.
      p.pendingSeekNs = ns;
      return;
    }
    doSeek(p, ns);
    // Resume would restart a completed or stopped player from 0; as Paused it continues from the
    // position sought.
    if (p.phase == Phase::Completed || p.phase == Phase::Stopped) p.phase = Phase::Paused;
    if (p.phase == Phase::Playing) reportPosition(p);
  }

  void setRate(Player& p, double rate) {
    p.rate = rate;
    // In the other phases storing the rate is enough, because the seek made by prerolled() or
    // resume() picks it up.
    if (p.phase != Phase::Playing && p.phase != Phase::Paused) return;
    gint64 pos = 0;
    gst_element_query_position(p.pipeline, GST_FORMAT_TIME, &pos);
    doSeek(p, std::max<gint64>(pos, 0));
  }

  Settings settings_;
  MethodTable table_;
  // Declared last and so destroyed first: players go while the table their callbacks send through
  // still exists.
  std::map<std::string, std::unique_ptr<Player>> players_;
};

}  // namespace

// The handle hides the type, yet dropping its last copy still runs the AudioPlayer destructor.
// Sound needs no frame registry.
std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry*, Settings settings) {
  return std::make_shared<AudioPlayer>(messenger, std::move(settings));
}

}  // namespace audio_player_plugin

void audio_player_plugin_register_with_registrar(KvPluginRegistrar* registrar) {
  kvembed::Messenger& messenger = *kv_plugin_registrar_get_messenger(registrar);
  kvembed::FrameRegistry* frames = kv_plugin_registrar_get_frames(registrar);
  plugin_support::keepForProcess(audio_player_plugin::attach(messenger, frames, {}));
  // Video plays on the same GStreamer as the sound: one library serves both channels.
  plugin_support::keepForProcess(video_player_channel::attach(messenger, frames, {}));
}
