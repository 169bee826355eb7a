// Named channels between the application and the native plugins.
// App -> plugin: asynchronous method calls with JSON arguments and results; errors
// carry a code and a message. Plugin -> app: events, delivered in order on the main
// loop, and method calls the application answers the same way (a native view that
// reports taps and camera moves and wants each report acknowledged).
// Everything here is used on the GLib main thread, except FrameRegistry::publish.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvembed {

using json = nlohmann::json;

struct MethodError {
  std::string code;
  std::string message;
  json details;  // null when none
};

// Codes used by the layer itself.
inline constexpr const char* kNotImplemented = "not_implemented";  // no such method or channel
inline constexpr const char* kHandlerFailed = "handler_failed";    // the handler threw
inline constexpr const char* kNoReply = "no_reply";                // dropped without a reply

struct Reply {
  bool ok = false;
  json value;         // when ok
  MethodError error;  // when not ok
};

// The one-shot answer to a method call. Copies share one answer; the first answer
// wins; the last copy dropped without answering answers kNoReply.
class MethodResult {
 public:
  struct State;
  explicit MethodResult(std::shared_ptr<State> s);
  void success(json value = nullptr);
  void error(std::string code, std::string message, json details = nullptr);
  void notImplemented();
  bool answered() const;

 private:
  std::shared_ptr<State> s_;
};

using MethodHandler = std::function<void(const std::string& method, const json& args, MethodResult result)>;
using ReplyCallback = std::function<void(Reply)>;
using EventListener = std::function<void(const json& event)>;

class Messenger {
 public:
  Messenger();
  ~Messenger();
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  // Plugin side. A null handler removes the channel's handler.
  void setMethodHandler(const std::string& channel, MethodHandler handler);
  bool hasHandler(const std::string& channel) const;
  // Queued; listeners get events in the order sent, from the main loop.
  void sendEvent(const std::string& channel, json event);

  // Plugin side: calls the application's handler on `channel`. As with invoke, the
  // reply arrives later from the main loop; calls reach the handler in the order made.
  void invokeApp(const std::string& channel, const std::string& method, json args, ReplyCallback onReply);

  // App side. The reply always arrives later, from the main loop, never inside invoke.
  void invoke(const std::string& channel, const std::string& method, json args, ReplyCallback onReply);
  // Returns a token for unlisten.
  uint64_t listen(const std::string& channel, EventListener listener);
  void unlisten(uint64_t token);
  // Answers the plugin side's calls on `channel`; a null handler removes it. A call
  // without a handler is answered kNotImplemented; a throwing handler, with an error.
  void setAppMethodHandler(const std::string& channel, MethodHandler handler);
  bool hasAppHandler(const std::string& channel) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Video frames published by id (a call's local or remote video) for the app to draw.
struct Frame {
  int width = 0;
  int height = 0;
  int stride = 0;               // bytes per row
  std::vector<uint8_t> pixels;  // Cairo ARGB32 (premultiplied, native endian)
  uint64_t seq = 0;             // set by publish
  // Every pixel opaque (its alpha byte unused: Cairo's RGB24), so drawing is a copy.
  bool opaque = false;
  // Pixels held elsewhere instead (a decoder's mapped buffer), kept alive by `hold`; a
  // publisher hands them on without a copy.
  const uint8_t* external = nullptr;
  std::shared_ptr<const void> hold;

  const uint8_t* data() const { return external != nullptr ? external : pixels.data(); }
  size_t size() const { return external != nullptr ? size_t(stride) * size_t(height) : pixels.size(); }
};

class FrameRegistry {
 public:
  FrameRegistry();
  ~FrameRegistry();
  // May be called from any thread; subscribers are told on the main loop.
  void publish(const std::string& id, Frame frame);
  void remove(const std::string& id);
  std::shared_ptr<const Frame> latest(const std::string& id) const;
  uint64_t subscribe(const std::string& id, std::function<void()> onFrame);
  void unsubscribe(uint64_t token);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kvembed
