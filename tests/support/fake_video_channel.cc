/*
 * Keeps a log of player calls and answers them from switches the test sets, such as playable,
 * holdOpens and failingUrls. Calls enter through handle, and events leave through event, which
 * stamps the player id on them. The log is also the source for livePlayers and lastOpened, so
 * clearing calls changes what they report.
 */
#include "support/fake_video_channel.h"

#include <algorithm>

#include "runtime/video_player.h"

namespace fake_video_channel {

using json = kvembed::json;

std::vector<Call> Channel::callsOf(const std::string& method) const {
  std::vector<Call> out;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [&](const Call& c) { return c.method == method; });
  return out;
}

// Replays the log in order. An open counts even when it is held or refused, until a dispose with
// the same id follows.
std::vector<std::string> Channel::livePlayers() const {
  std::vector<std::string> live;
  for (const Call& c : calls) {
    const std::string id = c.args.value("playerId", "");
    if (c.method == "open") live.push_back(id);
    if (c.method == "dispose") std::erase(live, id);
  }
  return live;
}

std::string Channel::lastOpened() const {
  const auto opens = callsOf("open");
  return opens.empty() ? "" : opens.back().args.value("playerId", "");
}

void Channel::event(const std::string& playerId, json e) {
  e["playerId"] = playerId;
  plugins_.sendEvent(video_player::kChannel, std::move(e));
}

void Channel::playing(const std::string& playerId, bool on) { event(playerId, {{"event", "state"}, {"playing", on}}); }
void Channel::buffering(const std::string& playerId, int percent) {
  event(playerId, {{"event", "buffering"}, {"percent", percent}});
}
void Channel::position(const std::string& playerId, int64_t ms) {
  event(playerId, {{"event", "position"}, {"positionMs", ms}, {"durationMs", durationMs}});
}
void Channel::ended(const std::string& playerId) { event(playerId, {{"event", "ended"}}); }
void Channel::error(const std::string& playerId, const std::string& message) {
  event(playerId, {{"event", "error"}, {"message", message}});
}

// failingUrls and durationMs are read when the answer is given, so a test can still change the
// outcome of a held open.
void Channel::answerOpen(const json& args, kvembed::MethodResult& r) {
  if (failingUrls.contains(args.value("url", ""))) {
    r.error("open_failed", "could not open");
    return;
  }
  r.success({{"durationMs", durationMs}, {"width", 1280}, {"height", 720}});
}

void Channel::releaseOpens() {
  // The exchange empties the queue before any reply goes out. holdOpens stays as it was, so later
  // opens are held again while it is set.
  for (auto& [args, r] : std::exchange(held_, {})) answerOpen(args, r);
}

void Channel::releaseSeeks() {
  // A seek is answered with the position it asked for, or 0 if it named none.
  for (auto& [args, r] : std::exchange(heldSeeks_, {})) r.success({{"positionMs", args.value("positionMs", int64_t{0})}});
}

void Channel::handle(const std::string& method, const json& args, kvembed::MethodResult r) {
  calls.push_back({method, args});
  const std::string id = args.is_object() ? args.value("playerId", "") : "";
  if (method == "probe") {
    r.success({{"playable", playable}});
  } else if (method == "open") {
    if (holdOpens) held_.emplace_back(args, std::move(r));
    else answerOpen(args, r);
  } else if (method == "seek") {
    if (holdSeeks) heldSeeks_.emplace_back(args, std::move(r));
    else r.success({{"positionMs", args.value("positionMs", int64_t{0})}});
  } else if (method == "play" || method == "pause") {
    // The reply is sent before the state event, so the caller's request is answered ahead of the
    // change it caused.
    r.success();
    playing(id, method == "play");
  } else {
    r.success();  // setRate, setVolume, dispose
  }
}

std::shared_ptr<Channel> install(kvembed::Messenger& plugins) {
  auto channel = std::make_shared<Channel>(plugins);
  // The messenger's handler holds only a weak pointer, so the returned shared_ptr decides how long
  // the channel lives. After it is dropped, calls are answered with "gone".
  std::weak_ptr<Channel> weak = channel;
  plugins.setMethodHandler(video_player::kChannel,
                           [weak](const std::string& method, const json& args, kvembed::MethodResult r) {
                             if (auto c = weak.lock()) c->handle(method, args, std::move(r));
                             else r.error("gone", "no video channel");
                           });
  return channel;
}

}  // namespace fake_video_channel
