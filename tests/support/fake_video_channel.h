// Stands in for the video-player plugin on a test's messenger: the probe says yes, opens
// answer at once (or are held, or fail for listed addresses), every call is recorded,
// and the test scripts the player's events (state, buffering, position, ended, error).
#pragma once

#include <kvembed/channel.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fake_video_channel {

struct Call {
  std::string method;
  kvembed::json args;
};

class Channel {
 public:
  explicit Channel(kvembed::Messenger& plugins) : plugins_(plugins) {}

  // Answers of the plugin.
  bool playable = true;
  int64_t durationMs = 60000;
  std::set<std::string> failingUrls;  // their open fails
  bool holdOpens = false;             // opens wait for releaseOpens()
  bool holdSeeks = false;             // seeks wait for releaseSeeks()

  std::vector<Call> calls;
  // The calls of one method, in order.
  std::vector<Call> callsOf(const std::string& method) const;
  // The player ids opened and not disposed.
  std::vector<std::string> livePlayers() const;
  std::string lastOpened() const;

  // Answers every held open, in order.
  void releaseOpens();
  void releaseSeeks();
  void playing(const std::string& playerId, bool on);
  void buffering(const std::string& playerId, int percent);
  void position(const std::string& playerId, int64_t ms);
  void ended(const std::string& playerId);
  void error(const std::string& playerId, const std::string& message);

  void handle(const std::string& method, const kvembed::json& args, kvembed::MethodResult r);

 private:
  void event(const std::string& playerId, kvembed::json e);
  void answerOpen(const kvembed::json& args, kvembed::MethodResult& r);
  kvembed::Messenger& plugins_;
  std::vector<std::pair<kvembed::json, kvembed::MethodResult>> held_, heldSeeks_;
};

// Serves the video channel on `plugins` until the channel goes.
std::shared_ptr<Channel> install(kvembed::Messenger& plugins);

}  // namespace fake_video_channel
