// The app side of the named channels to the native plugins: method calls that a
// coroutine awaits, plugin events, and the plugins' calls to the application. Tests put
// fake handlers on a Messenger of their own and hand it to setMessenger.
#pragma once

#include <kvembed/args.h>
#include <kvembed/channel.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "runtime/task.h"

namespace channel {

using json = nlohmann::json;

// The messenger every MethodChannel talks through (the view's, or a test's). Not owned.
void setMessenger(kvembed::Messenger* m);
kvembed::Messenger* messenger();
// Changes with every setMessenger: what was learnt from the plugins before is stale.
uint64_t messengerGeneration();

// The registry the plugins publish video frames into (the view's, or a test's). Not owned.
void setFrames(kvembed::FrameRegistry* f);
kvembed::FrameRegistry* frames();

// An error reply from a plugin (or from the channel layer: no messenger, no handler).
class PlatformError : public std::exception {
 public:
  PlatformError(std::string code, std::string message, json details = nullptr);
  const char* what() const noexcept override { return what_.c_str(); }

  std::string code;
  std::string message;
  json details;

 private:
  std::string what_;
};

// Code of the error thrown when no messenger is set.
inline constexpr const char* kNoMessenger = "no_messenger";

// An event listener; dropping or cancelling it stops the events.
class Subscription {
 public:
  Subscription() = default;
  // Generation 0: a caller's own messenger, not the global one.
  Subscription(kvembed::Messenger* m, uint64_t generation, uint64_t token);
  Subscription(Subscription&& o) noexcept;
  Subscription& operator=(Subscription&& o) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();

  void cancel();
  bool active() const { return token_ != 0; }

 private:
  kvembed::Messenger* m_ = nullptr;
  uint64_t generation_ = 0;
  uint64_t token_ = 0;
};

// Answers one call of the plugin side with its value. Throwing answers an error: a
// PlatformError with its own code and message, std::invalid_argument with
// kvembed::kBadArguments, anything else with kvembed::kHandlerFailed.
using CallHandler = std::function<json(const std::string& method, const json& args)>;

class MethodChannel {
 public:
  // `own`: a messenger of the caller's (which outlives the channel) in place of the
  // global one, so one process can speak to two plugins (a test's two call sides).
  explicit MethodChannel(std::string name, kvembed::Messenger* own = nullptr);
  const std::string& name() const { return name_; }

  // Calls `method` on the plugin; throws PlatformError on an error reply.
  Task<json> invoke(std::string method, json args = nullptr) const;
  // Plugin events on this channel, in order, from the main loop.
  [[nodiscard]] Subscription listen(std::function<void(const json&)> fn) const;
  // The plugin side's calls on this channel go to `handler`, one at a time in the order
  // made; null removes it (later calls are answered kvembed::kNotImplemented). Set on
  // the current messenger; without one nothing is set.
  void setMethodCallHandler(CallHandler handler) const;

 private:
  kvembed::Messenger* current() const;

  std::string name_;
  kvembed::Messenger* own_ = nullptr;
};

// Native views embedded in the window (a map). The embedding makes a view of a type
// from its creation parameters and answers the view's id; nothing on this desktop
// serves the channel, so creation fails with kvembed::kNotImplemented.
inline constexpr const char* kPlatformViews = "kvembed/platform_views";
// "create" {viewType, params} → the id.
Task<int64_t> createPlatformView(std::string viewType, json params);
// "dispose" {id}: the view is gone from the window.
Task<void> disposePlatformView(int64_t id);

}  // namespace channel
