// WebSocket endpoints: an area's socket sees the handshake and the client's frames, and
// pushes frames back.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "fake_platform.h"
#include "support/main_loop.h"

namespace {

using fake::FakePlatform;
using nlohmann::json;

// A client socket opened with libsoup; collects what it receives.
struct ClientSocket {
  SoupSession* session = soup_session_new();
  SoupWebsocketConnection* conn = nullptr;
  GError* error = nullptr;
  bool finished = false;
  bool closed = false;
  std::vector<std::string> received;

  // Runs the main loop until onConnected has fired, so that conn or error is settled by the time a
  // test looks. The callbacks keep `this`, which is why the object must stay at one address.
  explicit ClientSocket(const std::string& url) {
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    soup_session_websocket_connect_async(session, msg, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr, onConnected, this);
    g_object_unref(msg);
    test_loop::runUntil([&] { return finished; });
  }
  // Closes with the normal code 1000 if still open and gives the closing handshake up to two
  // seconds. The handlers carry `this` as their data, so they are disconnected before the
  // references go; otherwise a late signal could write into a dead object.
  ~ClientSocket() {
    if (conn) {
      if (soup_websocket_connection_get_state(conn) == SOUP_WEBSOCKET_STATE_OPEN) soup_websocket_connection_close(conn, 1000, nullptr);
      test_loop::runUntil([&] { return closed; }, std::chrono::seconds(2));
      g_signal_handlers_disconnect_by_data(conn, this);
      g_object_unref(conn);
    }
    g_clear_error(&error);
    g_object_unref(session);
  }
  // A refused handshake leaves conn null and fills error; finished is raised in both cases so that
  // the constructor's wait ends.
  static void onConnected(GObject* src, GAsyncResult* res, gpointer data) {
    auto* self = static_cast<ClientSocket*>(data);
    self->conn = soup_session_websocket_connect_finish(SOUP_SESSION(src), res, &self->error);
    self->finished = true;
    if (!self->conn) return;
    g_signal_connect(self->conn, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* b, gpointer d) {
                       gsize n = 0;
                       // The payload is stored with its length, so a NUL byte inside would not cut
                       // it. An empty frame may give a null data pointer, hence the fallback to an
                       // empty string.
                       const char* p = static_cast<const char*>(g_bytes_get_data(b, &n));
                       static_cast<ClientSocket*>(d)->received.emplace_back(p ? p : "", n);
                     }),
                     self);
    g_signal_connect(self->conn, "closed",
                     G_CALLBACK(+[](SoupWebsocketConnection*, gpointer d) { static_cast<ClientSocket*>(d)->closed = true; }), self);
  }
};

TEST(FakePlatformSockets, RoundTripWithHandshakeDetailsAndServerPush) {
  FakePlatform p;
  p.socket("/ws/orders/{no}", {
                                  .onOpen =
                                      [&p](fake::SocketConn& c) {
                                        // The refusal comes after the upgrade: a client with a bad
                                        // token does get a connection, then a close with 4401.
                                        // With a good token the order number from the path is sent
                                        // back, N42 in this test.
                                        auto token = c.request().queryValue("token");
                                        if (!token || !p.userForToken(*token)) return c.close(4401, "unauthorized");
                                        c.send({{"type", "order_status"}, {"order_no", c.request().param("no")}});
                                      },
                                  .onText = [](fake::SocketConn& c, const std::string& text) { c.sendText("echo:" + text); },
                              });
  auto [user, token] = p.signedInUser();
  // Declared after the platform, so it is destroyed first and the server is still there to answer
  // its close.
  ClientSocket client(p.wsOrigin() + "/ws/orders/N42?token=" + token);
  ASSERT_NE(client.conn, nullptr) << (client.error ? client.error->message : "");
  ASSERT_TRUE(test_loop::runUntil([&] { return client.received.size() == 1; }));
  EXPECT_EQ(json::parse(client.received[0]), json({{"type", "order_status"}, {"order_no", "N42"}}));

  soup_websocket_connection_send_text(client.conn, R"({"t":"ping"})");
  ASSERT_TRUE(test_loop::runUntil([&] { return client.received.size() == 2; }));
  EXPECT_EQ(client.received[1], R"(echo:{"t":"ping"})");

  ASSERT_EQ(p.requests().size(), 1u);  // the handshake is recorded like any request
  EXPECT_EQ(p.requests()[0].rawQuery, "token=" + token);
  // Sockets are looked up by the registered pattern, while path() gives the address the client
  // really asked for.
  auto conns = p.sockets("/ws/orders/{no}");
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0]->path(), "/ws/orders/N42");
  EXPECT_EQ(conns[0]->received(), std::vector<std::string>{R"({"t":"ping"})"});
  EXPECT_EQ(conns[0]->receivedJson()[0]["t"], "ping");

  // The return value counts the sockets reached: one on this pattern, none on a pattern without
  // connections.
  EXPECT_EQ(p.broadcast("/ws/orders/{no}", {{"type", "rider_assigned"}}), 1);
  EXPECT_EQ(p.broadcast("/ws/v2", {{"t", "ev"}}), 0);
  ASSERT_TRUE(test_loop::runUntil([&] { return client.received.size() == 3; }));
  EXPECT_EQ(json::parse(client.received[2])["type"], "rider_assigned");
}

TEST(FakePlatformSockets, RefusesUnknownPathsAndClosesOnAreaRequest) {
  FakePlatform p;
  p.socket("/ws/orders/{no}", {.onOpen = [&p](fake::SocketConn& c) {
                                 auto token = c.request().queryValue("token");
                                 if (!token || !p.userForToken(*token)) c.close(4401, "unauthorized");
                               }});
  ClientSocket unknown(p.wsOrigin() + "/ws/nowhere");
  EXPECT_EQ(unknown.conn, nullptr);  // the handshake itself fails

  ClientSocket badToken(p.wsOrigin() + "/ws/orders/N1?token=nope");
  ASSERT_NE(badToken.conn, nullptr);
  // The handshake was accepted, so the refusal shows once the close has come in through the main
  // loop.
  ASSERT_TRUE(test_loop::runUntil([&] { return badToken.closed; }));
  EXPECT_EQ(soup_websocket_connection_get_close_code(badToken.conn), 4401);
}

}  // namespace
