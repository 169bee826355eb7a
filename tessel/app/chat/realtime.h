// The app's realtime channel: one WebSocket to /ws/v2 on the API origin while a user is
// signed in. It authenticates with the first frame after the handshake, pings every
// 25 s, drops a connection silent for more than 60 s (checked every 10 s), reconnects
// with jittered exponential backoff, hands chat frames to the store and every other
// frame to its listeners, and sends the client's own notices (view, typing, state).
#pragma once

#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/chat/models.h"
#include "runtime/timer.h"

namespace web_socket {
class Socket;
}

namespace chat {

class ChatStore;

class ChatRealtime {
 public:
  using Listener = std::shared_ptr<std::function<void(const Json&)>>;

  explicit ChatRealtime(ChatStore& store);
  ~ChatRealtime();

  void start();
  void stop();
  void reconnectNow();
  bool send(const Json& frame);
  bool view(std::optional<int64_t> chatId);
  void typing(int64_t chatId, const std::string& action = "typing");
  void onOtherFrame(const Json& frame);
  // Receivers of frames the store does not handle (call signalling).
  std::vector<Listener> listeners;
  void removeListener(const Listener& listener);

  bool running() const { return running_; }
  bool connected() const { return socket_ != nullptr; }
  int attempts() const { return attempts_; }
  bool foreground() const { return foreground_; }
  WallTime lastFrameAt() const { return lastFrameAt_; }
  // The delay before the next reconnect after `attempts` losses, in milliseconds.
  static int64_t retryDelayMs(int attempts);
  // Tests: a known jitter sequence.
  static void seedJitter(uint32_t seed);

  static constexpr auto kPingEvery = std::chrono::seconds(25);
  static constexpr auto kWatchEvery = std::chrono::seconds(10);
  static constexpr auto kSilenceLimit = std::chrono::seconds(60);

 private:
  void _connect();
  void _onData(std::string_view text);
  void _onClosed();
  void _teardown();
  void _scheduleRetry();
  void _onLifecycle();
  static std::mt19937& _jitter();

  ChatStore& store_;
  std::unique_ptr<web_socket::Socket> socket_;
  timer::Handle pingTimer_, retryTimer_, watchdog_;
  int attempts_ = 0;
  bool running_ = false;
  bool foreground_ = true;
  WallTime lastFrameAt_;
  std::unordered_map<int64_t, WallTime> typingSentAt_;
  sigc::connection lifecycle_;
};

}  // namespace chat
