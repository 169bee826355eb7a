#include "app/chat/realtime.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "app/chat/store.h"
#include "runtime/lifecycle.h"
#include "shared/client/api_client.h"
#include "shared/client/web_socket.h"

namespace chat {

ChatRealtime::ChatRealtime(ChatStore& store) : store_(store), lastFrameAt_(kv_clock::now()) {}

ChatRealtime::~ChatRealtime() { stop(); }

std::mt19937& ChatRealtime::_jitter() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

void ChatRealtime::seedJitter(uint32_t seed) { _jitter().seed(seed); }

int64_t ChatRealtime::retryDelayMs(int attempts) {
  const int64_t base = std::min<int64_t>(int64_t{1} << std::min(attempts, 5), 30);
  const double r = std::uniform_real_distribution<double>(0.0, 1.0)(_jitter());
  return std::llround(static_cast<double>(base) * 1000.0 * (0.5 + r));
}

void ChatRealtime::start() {
  if (running_) return;
  running_ = true;
  lifecycle_ = lifecycle::state().listen([this] { _onLifecycle(); });
  _connect();
}

void ChatRealtime::stop() {
  running_ = false;
  lifecycle_.disconnect();
  _teardown();
  retryTimer_.cancel();
  attempts_ = 0;
  // A later run (another account, or the same chat ids anew) starts without held notices.
  typingSentAt_.clear();
}

void ChatRealtime::_connect() {
  if (!running_ || !store_.api || !store_.client || !store_.client->token()) return;
  store_.onConnState(ConnState::connecting);
  web_socket::Handlers h;
  h.onOpen = [this] {
    // libsoup has no channel before the handshake: auth is the first frame after it.
    const Json auth = {{"t", "auth"},
                       {"token", store_.client && store_.client->token() ? *store_.client->token() : ""},
                       {"device", "user-desktop"},
                       {"app", "user"},
                       {"foreground", foreground_}};
    send(auth);
  };
  h.onText = [this](std::string_view text) { _onData(text); };
  h.onOther = [this] { lastFrameAt_ = kv_clock::now(); };
  h.onClosed = [this] { _onClosed(); };
  socket_ = web_socket::open(*store_.client, "/ws/v2", std::move(h));
  if (!socket_) {
    _scheduleRetry();
    return;
  }
  lastFrameAt_ = kv_clock::now();
  pingTimer_ = timer::every(kPingEvery, [this] { send(Json{{"t", "ping"}}); });
  watchdog_ = timer::every(kWatchEvery, [this] {
    if (kv_clock::now() - lastFrameAt_ > kSilenceLimit) _onClosed();
  });
}

void ChatRealtime::_onData(std::string_view text) {
  lastFrameAt_ = kv_clock::now();
  if (store_.handleEventText(text)) return;
  const Json frame = Json::parse(text, nullptr, false);
  if (frame.is_discarded() || !frame.is_object()) return;
  const Json& t = lenient::at(frame, "t");
  if (t == Json("ready")) {
    attempts_ = 0;
    store_.onConnState(ConnState::online);
    if (store_.openChatId) view(store_.openChatId);
    detach(store_.onReady());
  } else if (t == Json("pong")) {
  } else {
    store_.handleFrame(frame);
  }
}

void ChatRealtime::_onClosed() {
  if (!socket_) return;
  _teardown();
  store_.onConnState(ConnState::offline);
  _scheduleRetry();
}

void ChatRealtime::_teardown() {
  pingTimer_.cancel();
  watchdog_.cancel();
  if (socket_) {
    // No callback of this connection arrives after close(), even when it is called
    // from one of them.
    socket_->close();
    socket_.reset();
  }
}

void ChatRealtime::_scheduleRetry() {
  if (!running_) return;
  retryTimer_.cancel();
  const int64_t delay = retryDelayMs(attempts_);
  attempts_ += 1;
  retryTimer_ = timer::after(std::chrono::milliseconds(delay), [this] { _connect(); });
}

void ChatRealtime::reconnectNow() {
  if (!running_ || socket_) return;
  retryTimer_.cancel();
  attempts_ = 0;
  _connect();
}

bool ChatRealtime::send(const Json& frame) {
  if (!socket_) return false;
  return socket_->send(frame.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool ChatRealtime::view(std::optional<int64_t> chatId) {
  const Json frame = {{"t", "view"}, {"chat_id", chatId ? Json(*chatId) : Json()}};
  return send(frame);
}

void ChatRealtime::typing(int64_t chatId, const std::string& action) {
  const WallTime now = kv_clock::now();
  auto it = typingSentAt_.find(chatId);
  if (action != "cancel" && it != typingSentAt_.end() && now - it->second < std::chrono::milliseconds(3000)) return;
  typingSentAt_[chatId] = now;
  send(Json{{"t", "typing"}, {"chat_id", chatId}, {"action", action}});
}

void ChatRealtime::onOtherFrame(const Json& frame) {
  const std::vector<Listener> copy = listeners;
  for (const auto& l : copy)
    if (l && *l) (*l)(frame);
}

void ChatRealtime::removeListener(const Listener& listener) { std::erase(listeners, listener); }

void ChatRealtime::_onLifecycle() {
  const bool fg = lifecycle::foreground();
  if (fg == foreground_) return;
  foreground_ = fg;
  send(Json{{"t", "state"}, {"foreground", fg}});
  if (fg) {
    reconnectNow();
    detach(store_.sync());
  }
}

}  // namespace chat
