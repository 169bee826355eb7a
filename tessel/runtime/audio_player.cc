/*
 * Plays sound by sending method calls, tagged with the object's id, to a plugin that holds the
 * real player. The playback methods go through call(), which adds the id and sets used_. Together
 * used_ and disposed_ tell dispose() and the destructor whether the plugin still has a player to
 * release. Events of different players share one channel, so listen() filters them by id.
 */
#include "runtime/audio_player.h"

#include <glib.h>

#include <atomic>
#include <memory>
#include <utility>

namespace audio_player {

namespace {

using json = channel::json;

std::string nextId() {
  static std::atomic<uint64_t> n{0};
  return "ap-" + std::to_string(++n);
}

// The dispose of a player whose owner went without it.
Task<void> releaseQuietly(channel::MethodChannel ch, std::string playerId) {
  // This runs detached and can outlive the player, so the channel and id are taken by value.
  try {
    json args = {{"playerId", std::move(playerId)}};
    co_await ch.invoke("dispose", std::move(args));
  } catch (const channel::PlatformError& e) {
    g_debug("audio_player: release failed: %s", e.what());
  }
}

std::string base64(const std::vector<uint8_t>& bytes) {
  // GLib allocates the encoded text, so it is copied and then released with g_free. Three bytes
  // become four characters.
  gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

}  // namespace

AudioPlayer::AudioPlayer(kvembed::Messenger* own) : id_(nextId()), channel_(kChannel, own) {}

AudioPlayer::~AudioPlayer() {
  if (used_ && !disposed_) detach(releaseQuietly(channel_, id_));
}

Task<void> AudioPlayer::call(std::string method, json args) {
  if (disposed_) throw channel::PlatformError("disposed", "The player was disposed");
  args["playerId"] = id_;
  // Set before the send, so even a first call that fails leaves a release owed to the plugin.
  used_ = true;
  co_await channel_.invoke(std::move(method), std::move(args));
}

Task<void> AudioPlayer::play(std::string url) {
  json args = {{"url", std::move(url)}};
  return call("play", std::move(args));
}

Task<void> AudioPlayer::playBytes(std::vector<uint8_t> bytes, std::string mimeType) {
  json args = {{"bytes", base64(bytes)}, {"mimeType", std::move(mimeType)}};
  return call("playBytes", std::move(args));
}

Task<void> AudioPlayer::pause() { return call("pause", json::object()); }
Task<void> AudioPlayer::resume() { return call("resume", json::object()); }
Task<void> AudioPlayer::stop() { return call("stop", json::object()); }

Task<void> AudioPlayer::seek(int64_t positionMs) {
  json args = {{"positionMs", positionMs}};
  return call("seek", std::move(args));
}

Task<void> AudioPlayer::setRate(double rate) {
  json args = {{"rate", rate}};
  return call("setRate", std::move(args));
}

Task<void> AudioPlayer::setLoop(bool loop) {
  json args = {{"loop", loop}};
  return call("setLoop", std::move(args));
}

Task<void> AudioPlayer::dispose() {
  if (disposed_) co_return;
  events_.cancel();
  if (!used_) {
    disposed_ = true;
    co_return;
  }
  json args = {{"playerId", id_}};
  // Set before the await: a second dispose() meanwhile returns at once, and other calls are
  // refused. The message goes straight to the channel because call() would now throw.
  disposed_ = true;
  co_await channel_.invoke("dispose", std::move(args));
}

void AudioPlayer::listen(std::function<void(const Event&)> fn) {
  // Assigning cancels the previous subscription, so a player has one listener at a time.
  events_ = channel_.listen([id = id_, fn = std::move(fn)](const json& e) {
    if (!e.is_object()) return;
    auto pid = e.find("playerId");
    auto kind = e.find("event");
    if (pid == e.end() || *pid != id || kind == e.end() || !kind->is_string()) return;
    Event ev;
    ev.kind = kind->get<std::string>();
    // Both keys fill the same field, and durationMs wins if both are present. Fractions are cut
    // off: 1500.7 becomes 1500.
    for (const char* key : {"positionMs", "durationMs"}) {
      auto it = e.find(key);
      if (it != e.end() && it->is_number()) ev.ms = static_cast<int64_t>(it->get<double>());
    }
    auto message = e.find("message");
    if (message != e.end() && message->is_string()) ev.message = message->get<std::string>();
    fn(ev);
  });
}

}  // namespace audio_player
