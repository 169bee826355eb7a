// The socket opener's callbacks: a handler that throws is logged and the socket goes on.
// And the fake platform's hostile mode, which the app is walked under by hand.
#include "shared/client/web_socket.h"

#include <stdexcept>

#include "shared/models/format_error.h"
#include "support/json_mutation.h"
#include "support/signed_in.h"
#include "support/warnings.h"

namespace {

TEST_F(PlatformTest, SocketHandlersThatThrowCostOnlyThatCall) {
  fp.socket("/ws/t", {.onOpen = [](fake::SocketConn& c) {
                        c.sendText(R"({"user":{"username":5}})");
                        c.sendText("second");
                      }});
  WarningWatch log("unhandled error in a socket's");
  std::vector<std::string> texts;
  bool closed = false;
  web_socket::Handlers h;
  h.onOpen = [] { throw std::runtime_error("open"); };
  h.onText = [&](std::string_view t) {
    texts.emplace_back(t);
    if (texts.size() == 1) throw FormatError("`username` is neither a text nor null");
  };
  h.onClosed = [&] {
    closed = true;
    throw std::runtime_error("closed");
  };
  auto socket = web_socket::open(api, "/ws/t", std::move(h));
  ASSERT_TRUE(socket);
  ASSERT_TRUE(test_loop::runUntil([&] { return texts.size() == 2; }));
  EXPECT_EQ(texts[1], "second");
  EXPECT_TRUE(socket->isOpen());
  EXPECT_TRUE(socket->send("still here"));
  ASSERT_TRUE(test_loop::runUntil([&] { return !fp.sockets("/ws/t")[0]->received().empty(); }));

  fp.sockets("/ws/t")[0]->close();
  ASSERT_TRUE(test_loop::runUntil([&] { return closed; }));
  EXPECT_EQ(log.count(), 3) << testing::PrintToString(log.seen());
}

// The fake-platform program's --set username=5: every reply and every socket frame gets
// the wrong-typed field at any depth, in its own member order; other bodies pass.
TEST_F(PlatformTest, EveryReplyModeChangesRepliesAndFrames) {
  using Json = json_mutation::Json;
  fp.everyReply = [](Json& j) { json_mutation::setEvery(j, "username", 5); };
  fp.route("GET", "/t/space", [](fake::Request&) {
    return fake::Reply::orderedJson(Json::parse(R"({"z":1,"user":{"username":"up","name":"阿"},
                                                   "items":[{"owner":{"username":null}}]})"));
  });
  EXPECT_EQ(run(api.requestJson("GET", "/t/space")).dump(),
            R"({"z":1,"user":{"username":5,"name":"阿"},"items":[{"owner":{"username":5}}]})");

  fp.socket("/ws/t", {.onOpen = [](fake::SocketConn& c) {
                        c.send({{"type", "message"}, {"from", {{"username", "a"}}}});
                        c.sendText("plain");
                      }});
  std::vector<std::string> texts;
  web_socket::Handlers h;
  h.onText = [&](std::string_view t) { texts.emplace_back(t); };
  auto socket = web_socket::open(api, "/ws/t", std::move(h));
  ASSERT_TRUE(test_loop::runUntil([&] { return texts.size() == 2; }));
  EXPECT_EQ(texts[0], R"({"from":{"username":5},"type":"message"})");
  EXPECT_EQ(texts[1], "plain");
}

}  // namespace
