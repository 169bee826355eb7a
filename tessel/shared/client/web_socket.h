// The client layer's WebSocket opener, on the API origin (ApiClient::wsBaseUrl() plus a
// path), through libsoup. The connection counts from open(): a pending handshake is the
// connection, and close() ends it as well as an open socket. libsoup's own keepalive is
// off (callers keep their sockets alive with frames of their own). No callback arrives
// after close() or after the object is gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ApiClient;

namespace web_socket {

struct Handlers {
  std::function<void()> onOpen;                    // the handshake completed
  std::function<void(std::string_view)> onText;    // a text message
  std::function<void()> onOther;                   // any other message (binary)
  std::function<void()> onClosed;                  // failed handshake, close, error or drop
};

class Socket {
 public:
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Writes one text message; false unless the socket is open.
  bool send(const std::string& text);
  bool isOpen() const;
  // Ends the handshake or the connection; no handler runs afterwards.
  void close();

  struct State;

 private:
  friend std::unique_ptr<Socket> open(const ApiClient&, const std::string&, Handlers);
  explicit Socket(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Starts the handshake to wsBaseUrl() + `path`. Null when the URL cannot be used (the
// caller treats that as an immediate failure).
std::unique_ptr<Socket> open(const ApiClient& api, const std::string& path, Handlers handlers);

}  // namespace web_socket
