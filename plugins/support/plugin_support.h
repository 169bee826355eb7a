// Small pieces the three GStreamer plugins share: argument reading, the method
// table, hopping back onto the main loop, and reading errors off a bus.
// Header-only so each plugin library carries its own copy.
#pragma once

#include <gst/gst.h>
#include <kvembed/channel.h>
#include <kvembed/kvembed.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plugin_support {

using json = nlohmann::json;

// playbin's "flags" bits the players choose from.
constexpr guint kPlayFlagVideo = 1 << 0;
constexpr guint kPlayFlagAudio = 1 << 1;
constexpr guint kPlayFlagSoftVolume = 1 << 4;
// No converting elements of playbin's own before the video sink (which converts itself).
constexpr guint kPlayFlagNativeVideo = 1 << 6;

// A bad or missing argument; answered as "bad_args" with the message.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure with its own code, answered as such.
struct CodedError : std::runtime_error {
  CodedError(std::string c, const std::string& message) : std::runtime_error(message), code(std::move(c)) {}
  std::string code;
};

inline const json& field(const json& args, const char* key) {
  static const json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

inline std::string text(const json& args, const char* key) {
  const json& v = field(args, key);
  if (!v.is_string()) throw ArgError(std::string("\"") + key + "\" must be a text");
  return v.get<std::string>();
}

inline std::optional<std::string> optText(const json& args, const char* key) {
  const json& v = field(args, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw ArgError(std::string("\"") + key + "\" must be a text");
  return v.get<std::string>();
}

inline double number(const json& args, const char* key) {
  const json& v = field(args, key);
  if (!v.is_number()) throw ArgError(std::string("\"") + key + "\" must be a number");
  return v.get<double>();
}

inline std::optional<double> optNumber(const json& args, const char* key) {
  if (field(args, key).is_null()) return std::nullopt;
  return number(args, key);
}

// A playback rate: above 0 and at most 8.
inline double rate(const json& args) {
  const double r = number(args, "rate");
  if (!(r > 0 && r <= 8)) throw ArgError("\"rate\" must be above 0 and at most 8");
  return r;
}

inline bool flag(const json& args, const char* key, bool fallback) {
  const json& v = field(args, key);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) throw ArgError(std::string("\"") + key + "\" must be true or false");
  return v.get<bool>();
}

inline void ensureGst() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
  if (!ok) throw CodedError("gst_unavailable", "GStreamer could not be initialised");
}

// Serves a channel from a table of methods. Each handler answers its result (now or
// later); a throw answers it with an error so no call is left hanging.
class MethodTable {
 public:
  using Handler = std::function<void(const json& args, kvembed::MethodResult& result)>;

  MethodTable(kvembed::Messenger& messenger, std::string channel) : messenger_(messenger), channel_(std::move(channel)) {}
  ~MethodTable() { messenger_.setMethodHandler(channel_, nullptr); }
  MethodTable(const MethodTable&) = delete;
  MethodTable& operator=(const MethodTable&) = delete;

  void add(const std::string& method, Handler h) { handlers_[method] = std::move(h); }

  void serve() {
    messenger_.setMethodHandler(channel_, [this](const std::string& method, const json& args, kvembed::MethodResult result) {
      auto it = handlers_.find(method);
      if (it == handlers_.end()) {
        result.notImplemented();
        return;
      }
      try {
        it->second(args, result);
      } catch (const ArgError& e) {
        result.error("bad_args", e.what());
      } catch (const CodedError& e) {
        result.error(e.code, e.what());
      } catch (const std::exception& e) {
        result.error("failed", e.what());
      }
    });
  }

  void send(json event) { messenger_.sendEvent(channel_, std::move(event)); }

  // "dispose" {playerId}: drops that player of `players` (a map by id) with all it holds.
  template <class Players>
  void addDispose(Players& players) {
    add("dispose", [&players](const json& args, kvembed::MethodResult& result) {
      players.erase(text(args, "playerId"));
      result.success();
    });
  }

 private:
  kvembed::Messenger& messenger_;
  std::string channel_;
  std::map<std::string, Handler> handlers_;
};

// Runs `fn` later on the default main context, from any thread. Always deferred
// (never inline), so a signal raised inside a main-loop call cannot re-enter it.
inline void onMain(std::function<void()> fn) {
  auto* box = new std::function<void()>(std::move(fn));
  GSource* src = g_idle_source_new();
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      src,
      [](gpointer p) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(p))();
        } catch (const std::exception& e) {
          g_warning("plugin callback failed: %s", e.what());
        }
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(src, nullptr);
  g_source_unref(src);
}

// The text of an error or warning message.
inline std::string messageText(GstMessage* msg) {
  GError* err = nullptr;
  gchar* dbg = nullptr;
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
    gst_message_parse_error(msg, &err, &dbg);
  else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_WARNING)
    gst_message_parse_warning(msg, &err, &dbg);
  std::string out = err != nullptr ? err->message : "unknown error";
  if (err != nullptr) g_error_free(err);
  g_free(dbg);
  return out;
}

// Builds a bin from a description such as "audiotestsrc is-live=true", ghosting
// its unlinked pads. Throws CodedError(code) when it does not parse.
inline GstElement* binFrom(const std::string& description, const char* code) {
  GError* err = nullptr;
  GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &err);
  if (bin == nullptr) {
    std::string m = err != nullptr ? err->message : "cannot build " + description;
    if (err != nullptr) g_error_free(err);
    throw CodedError(code, m);
  }
  if (err != nullptr) g_error_free(err);
  return bin;
}

inline GstElement* make(const char* factory, const char* code) {
  GstElement* e = gst_element_factory_make(factory, nullptr);
  if (e == nullptr) throw CodedError(code, std::string("GStreamer element \"") + factory + "\" is not installed");
  return e;
}

// Where the desktop has no microphone or camera, builds with test sources stand these in.
inline constexpr const char* kToneSource = "audiotestsrc is-live=true wave=sine freq=440 volume=0.3";
inline constexpr const char* kPatternSource = "videotestsrc is-live=true pattern=smpte horizontal-speed=2";

// The first capture device of a class ("Audio/Source", "Video/Source"), as an element;
// when the machine has none, `standIn` (a description) or else a clear error.
inline GstElement* deviceSource(const char* deviceClass, const char* what, const std::string& standIn = "") {
  GstDeviceMonitor* mon = gst_device_monitor_new();
  gst_device_monitor_add_filter(mon, deviceClass, nullptr);
  GList* devices = gst_device_monitor_get_devices(mon);
  GstElement* el = nullptr;
  for (GList* l = devices; l != nullptr && el == nullptr; l = l->next) el = gst_device_create_element(GST_DEVICE(l->data), nullptr);
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(mon);
  if (el == nullptr && !standIn.empty()) return binFrom(standIn, "no_device");
  if (el == nullptr) throw CodedError("no_device", std::string("no ") + what + " found");
  return el;
}

// A main-loop watch on a pipeline's bus that lives as long as this object.
class BusWatch {
 public:
  BusWatch() = default;
  BusWatch(GstElement* pipeline, std::function<void(GstMessage*)> onMessage) {
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_flushing(bus, TRUE);  // drops what an earlier run left queued
    gst_bus_set_flushing(bus, FALSE);
    auto* box = new std::function<void(GstMessage*)>(std::move(onMessage));
    id_ = gst_bus_add_watch_full(
        bus, G_PRIORITY_DEFAULT,
        [](GstBus*, GstMessage* m, gpointer p) -> gboolean {
          (*static_cast<std::function<void(GstMessage*)>*>(p))(m);
          return G_SOURCE_CONTINUE;
        },
        box, [](gpointer p) { delete static_cast<std::function<void(GstMessage*)>*>(p); });
    bus_ = bus;
  }
  ~BusWatch() { reset(); }
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;
  BusWatch(BusWatch&& o) noexcept : bus_(std::exchange(o.bus_, nullptr)), id_(std::exchange(o.id_, 0)) {}
  BusWatch& operator=(BusWatch&& o) noexcept {
    if (this != &o) {
      reset();
      bus_ = std::exchange(o.bus_, nullptr);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  void reset() {
    if (id_ != 0) g_source_remove(id_);
    if (bus_ != nullptr) gst_object_unref(bus_);
    bus_ = nullptr;
    id_ = 0;
  }

 private:
  GstBus* bus_ = nullptr;
  guint id_ = 0;
};

// A GLib timeout on the main loop that is removed with this object.
class Timeout {
 public:
  Timeout() = default;
  ~Timeout() { cancel(); }
  Timeout(const Timeout&) = delete;
  Timeout& operator=(const Timeout&) = delete;
  // Repeats while `fn` returns true.
  void start(unsigned ms, std::function<bool()> fn) {
    cancel();
    fn_ = std::move(fn);
    id_ = g_timeout_add(ms, [](gpointer p) -> gboolean {
      auto* self = static_cast<Timeout*>(p);
      const guint current = g_source_get_id(g_main_current_source());
      auto keep = self->fn_;  // fn may cancel or restart this timeout
      const bool again = keep();
      if (self->id_ != current) return G_SOURCE_REMOVE;
      if (again) return G_SOURCE_CONTINUE;
      self->id_ = 0;
      return G_SOURCE_REMOVE;
    }, this);
  }
  void cancel() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
  }
  bool active() const { return id_ != 0; }

 private:
  guint id_ = 0;
  std::function<bool()> fn_;
};

// Tears a pipeline down to NULL and drops it.
inline void dropPipeline(GstElement*& pipeline) {
  if (pipeline == nullptr) return;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  pipeline = nullptr;
}

// Keeps a plugin registered through the runner alive for the rest of the process,
// as the runner's view is: its channels must answer until the program ends.
inline void keepForProcess(std::shared_ptr<void> handle) {
  static auto* kept = new std::vector<std::shared_ptr<void>>();
  kept->push_back(std::move(handle));
}

}  // namespace plugin_support
