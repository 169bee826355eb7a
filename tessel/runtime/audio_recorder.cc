/*
 * Records sound through a plugin, with one plugin recorder for each object that has made a call.
 * Requests pass through call(), which adds the id, sets used_ and hands back the plugin's reply
 * for the caller to interpret. The destructor and dispose() send a release only if used_ is set
 * and disposed_ is not.
 */
#include "runtime/audio_recorder.h"

#include <glib.h>

#include <atomic>
#include <utility>

namespace audio_recorder {

namespace {

using json = channel::json;

std::string nextId() {
  static std::atomic<uint64_t> n{0};
  return "ar-" + std::to_string(++n);
}

// The coroutine owns its channel and id, since the recorder is being destroyed when this starts. A
// PlatformError is only logged, as no caller is left to receive it.
Task<void> releaseQuietly(channel::MethodChannel ch, std::string recorderId) {
  try {
    json args = {{"recorderId", std::move(recorderId)}};
    co_await ch.invoke("dispose", std::move(args));
  } catch (const channel::PlatformError& e) {
    g_debug("audio_recorder: release failed: %s", e.what());
  }
}

}  // namespace

AudioRecorder::AudioRecorder(kvembed::Messenger* own) : id_(nextId()), channel_(kChannel, own) {}

AudioRecorder::~AudioRecorder() {
  if (used_ && !disposed_) detach(releaseQuietly(channel_, id_));
}

Task<json> AudioRecorder::call(std::string method, json args) {
  if (disposed_) throw channel::PlatformError("disposed", "The recorder was disposed");
  args["recorderId"] = id_;
  // Marked before the reply is known, so a refused request still leads to a release later.
  used_ = true;
  co_return co_await channel_.invoke(std::move(method), std::move(args));
}

Task<bool> AudioRecorder::hasPermission() {
  json reply = co_await call("hasPermission", json::object());
  // A reply that is not a boolean, null included, counts as no permission.
  co_return reply.is_boolean() && reply.get<bool>();
}

Task<bool> AudioRecorder::isEncoderSupported(std::string encoder) {
  json args = {{"encoder", std::move(encoder)}};
  json reply = co_await call("isEncoderSupported", std::move(args));
  co_return reply.is_boolean() && reply.get<bool>();
}

Task<void> AudioRecorder::start(Config config, std::string path) {
  json args = {{"path", std::move(path)},         {"encoder", config.encoder},
               {"bitRate", config.bitRate},       {"sampleRate", config.sampleRate},
               {"numChannels", config.numChannels}, {"levelIntervalMs", config.levelIntervalMs}};
  co_await call("start", std::move(args));
}

Task<std::optional<std::string>> AudioRecorder::stop() {
  json reply = co_await call("stop", json::object());
  if (!reply.is_object()) co_return std::nullopt;
  auto p = reply.find("path");
  // A reply of {"path": ""} gives nullopt, just as a missing or non-text path does.
  if (p == reply.end() || !p->is_string() || p->get<std::string>().empty()) co_return std::nullopt;
  co_return p->get<std::string>();
}

Task<void> AudioRecorder::cancel() { co_await call("cancel", json::object()); }

Task<void> AudioRecorder::dispose() {
  if (disposed_) co_return;
  if (!used_) {
    disposed_ = true;
    co_return;
  }
  json args = {{"recorderId", id_}};
  // Raised before the await, so a repeated dispose() sends nothing, even if this one fails.
  disposed_ = true;
  co_await channel_.invoke("dispose", std::move(args));
}

channel::Subscription AudioRecorder::onLevel(std::function<void(double)> fn) const {
  // The caller owns this subscription, and dispose() does not end it. The callback holds its own
  // copy of the id, so it does not refer back to the recorder.
  return channel_.listen([id = id_, fn = std::move(fn)](const json& e) {
    if (!e.is_object()) return;
    auto rid = e.find("recorderId");
    auto kind = e.find("event");
    auto db = e.find("dbfs");
    if (rid == e.end() || *rid != id || kind == e.end() || *kind != "level" || db == e.end() || !db->is_number()) return;
    fn(db->get<double>());
  });
}

}  // namespace audio_recorder
