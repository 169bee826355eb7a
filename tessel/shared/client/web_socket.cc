/*
 * Opens a WebSocket through libsoup and turns its signals into the owner's handler calls. open()
 * starts the handshake, connected() stores the connection and hooks up the signals, and from then
 * on messages go to onText or onOther. The Socket owns State, while libsoup's callbacks hold weak
 * references, so a late callback finds either nothing or `ended` set. An ending goes through
 * teardown(), directly from close() or by way of lost(), which also calls onClosed.
 */
#include "shared/client/web_socket.h"

#include <libsoup/soup.h>

#include "runtime/guarded.h"
#include "shared/client/api_client.h"

namespace web_socket {

struct Socket::State {
  Handlers handlers;
  GCancellable* cancel = g_cancellable_new();
  SoupWebsocketConnection* conn = nullptr;
  std::vector<gulong> signals;
  bool ended = false;

  ~State() { g_object_unref(cancel); }

  // Leaves the connection without telling anyone.
  void teardown() {
    ended = true;
    g_cancellable_cancel(cancel);
    if (conn) {
      // Handlers go before the close below, so a close started on this side does not come back as
      // a "closed" signal and reach lost().
      for (gulong id : signals) g_signal_handler_disconnect(conn, id);
      signals.clear();
      if (soup_websocket_connection_get_state(conn) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      }
      g_object_unref(conn);
      conn = nullptr;
    }
  }
  // The connection ended by itself: tell the owner once.
  void lost() {
    // An error may be followed by "closed"; the second one stops here. teardown() sets `ended`
    // first, so onClosed runs once and already sees a closed socket.
    if (ended) return;
    teardown();
    if (handlers.onClosed) guarded::run("a socket's close", handlers.onClosed);
  }
};

namespace {

// Sockets have a session of their own: long-lived connections never take one of the
// API's connections, and its I/O timeout stays off as the API's does.
SoupSession* socketSession() {
  static SoupSession* session = soup_session_new_with_options("timeout", 0, "idle-timeout", 0, nullptr);
  return session;
}

using StateRef = std::weak_ptr<Socket::State>;

void onMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
  // The locked reference keeps State alive through the handler, even if that handler destroys the
  // Socket.
  auto state = static_cast<StateRef*>(data)->lock();
  if (!state || state->ended) return;
  if (type != SOUP_WEBSOCKET_DATA_TEXT) {
    if (state->handlers.onOther) guarded::run("a socket's message", state->handlers.onOther);
    return;
  }
  gsize n = 0;
  const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &n));
  // One frame that its reader cannot take costs that frame; the socket stays.
  if (state->handlers.onText)
    guarded::run("a socket's message", [&] { state->handlers.onText(std::string_view(p ? p : "", n)); });
}

void onClosedSignal(SoupWebsocketConnection*, gpointer data) {
  if (auto state = static_cast<StateRef*>(data)->lock()) state->lost();
}

void onError(SoupWebsocketConnection*, GError*, gpointer data) {
  if (auto state = static_cast<StateRef*>(data)->lock()) state->lost();
}

// GLib calls this when a signal's closure is freed, so the weak reference made for that signal
// goes with it.
void freeRef(gpointer data, GClosure*) { delete static_cast<StateRef*>(data); }

void connected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
  GError* err = nullptr;
  SoupWebsocketConnection* conn = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &err);
  auto state = ref->lock();
  // The owner left during the handshake. A connection that was completed all the same has no
  // holder, so it is closed and released here.
  if (!state || state->ended) {
    if (conn) {
      soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
      g_object_unref(conn);
    }
    g_clear_error(&err);
    return;
  }
  if (!conn) {
    g_debug("socket handshake failed: %s", err ? err->message : "?");
    g_clear_error(&err);
    state->lost();
    return;
  }
  state->conn = conn;
  soup_websocket_connection_set_keepalive_interval(conn, 0);
  auto connect = [&](const char* signal, GCallback cb) {
    state->signals.push_back(g_signal_connect_data(conn, signal, cb, new StateRef(state), freeRef, GConnectFlags(0)));
  };
  connect("message", G_CALLBACK(onMessage));
  connect("closed", G_CALLBACK(onClosedSignal));
  connect("error", G_CALLBACK(onError));
  // Runs last, with conn stored and the signals connected, so onOpen can already send.
  if (state->handlers.onOpen) guarded::run("a socket's open", state->handlers.onOpen);
}

}  // namespace

Socket::Socket(std::shared_ptr<State> state) : state_(std::move(state)) {}

Socket::~Socket() { close(); }

bool Socket::isOpen() const {
  return !state_->ended && state_->conn &&
         soup_websocket_connection_get_state(state_->conn) == SOUP_WEBSOCKET_STATE_OPEN;
}

bool Socket::send(const std::string& text) {
  if (!isOpen()) return false;
  soup_websocket_connection_send_text(state_->conn, text.c_str());
  return true;
}

void Socket::close() {
  if (!state_->ended) state_->teardown();
}

std::unique_ptr<Socket> open(const ApiClient& api, const std::string& path, Handlers handlers) {
  std::string url = api.wsBaseUrl() + path;
  // The handshake is an HTTP request: libsoup takes its URL in the http form.
  if (url.starts_with("wss://")) url.replace(0, 3, "https");
  else if (url.starts_with("ws://")) url.replace(0, 2, "http");
  // Keeps percent escapes as written, so an encoded "%2F" in the path is not turned into a
  // separator.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return nullptr;
  SoupMessage* msg = soup_message_new_from_uri("GET", uri);
  g_uri_unref(uri);
  if (!msg) return nullptr;
  auto state = std::make_shared<Socket::State>();
  state->handlers = std::move(handlers);
  // The callback gets a weak reference on the heap, which connected() frees on each of its paths;
  // a strong one would keep State alive past its Socket.
  soup_session_websocket_connect_async(socketSession(), msg, nullptr, nullptr, G_PRIORITY_DEFAULT, state->cancel,
                                       &connected, new StateRef(state));
  g_object_unref(msg);
  return std::unique_ptr<Socket>(new Socket(state));
}

}  // namespace web_socket
