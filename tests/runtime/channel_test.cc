/*
 * Drives the app's side of method channels against a messenger in the same process, with fake
 * handlers in place of plugins. Calls go out through MethodChannel::invoke as tasks and come back
 * as a value or a thrown PlatformError; events and plugin calls travel the other way to listeners
 * and app handlers. Delivery goes through the main loop, so tests await a task or run the loop
 * until a result shows. The channels find the messenger through one global pointer, which must be
 * cleared before the messenger is destroyed.
 */
#include "runtime/channel.h"

#include <gtest/gtest.h>

#include "runtime/timer.h"
#include "support/main_loop.h"

namespace {

using channel::json;
using channel::MethodChannel;
using channel::PlatformError;

class Channel : public testing::Test {
 protected:
  void SetUp() override {
    messenger_ = std::make_unique<kvembed::Messenger>();
    channel::setMessenger(messenger_.get());
  }
  // Runs before the members are destroyed, so the global pointer never refers to a freed
  // messenger.
  void TearDown() override { channel::setMessenger(nullptr); }

  // Awaits the call and returns the error it threw.
  static PlatformError errorOf(Task<json> call) {
    try {
      test_loop::await(std::move(call));
    } catch (const PlatformError& e) {
      return e;
    }
    ADD_FAILURE() << "the call did not fail";
    // Lets the caller's own comparisons run on after the failure is recorded.
    return PlatformError("", "");
  }

  std::unique_ptr<kvembed::Messenger> messenger_;
};

TEST_F(Channel, InvokeCarriesArgumentsAndResults) {
  std::vector<std::string> seen;
  messenger_->setMethodHandler("fake/echo", [&](const std::string& method, const json& args, kvembed::MethodResult r) {
    seen.push_back(method);
    r.success({{"method", method}, {"args", args}});
  });
  MethodChannel ch("fake/echo");
  const json reply = test_loop::await(ch.invoke("ping", {{"n", 1}, {"s", "文"}}));
  EXPECT_EQ(reply, (json{{"method", "ping"}, {"args", {{"n", 1}, {"s", "文"}}}}));
  // A call without arguments reaches the handler as null, not as an empty object.
  EXPECT_EQ(test_loop::await(ch.invoke("none")), (json{{"method", "none"}, {"args", nullptr}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"ping", "none"}));
}

TEST_F(Channel, ErrorRepliesBecomePlatformErrors) {
  // Each method name picks one way for a call to fail, and each must reach the caller with its own
  // code. A handler that throws does not break the messenger: the calls after it are still
  // answered.
  messenger_->setMethodHandler("fake/p", [](const std::string& method, const json&, kvembed::MethodResult r) {
    if (method == "deny") r.error("denied", "Not allowed", {{"why", 3}});
    if (method == "throw") throw std::runtime_error("boom");
    if (method == "unknown") r.notImplemented();
    // "drop": the result goes away unanswered
  });
  MethodChannel ch("fake/p");
  const PlatformError denied = errorOf(ch.invoke("deny"));
  EXPECT_EQ(denied.code, "denied");
  EXPECT_EQ(denied.message, "Not allowed");
  EXPECT_EQ(denied.details, (json{{"why", 3}}));
  // what() joins code and message, so a log line shows both.
  EXPECT_STREQ(denied.what(), "denied: Not allowed");

  EXPECT_EQ(errorOf(ch.invoke("throw")).code, kvembed::kHandlerFailed);
  EXPECT_EQ(errorOf(ch.invoke("unknown")).code, kvembed::kNotImplemented);
  EXPECT_EQ(errorOf(ch.invoke("drop")).code, kvembed::kNoReply);
  // A channel without a handler gives the same code as a method that its handler does not know.
  EXPECT_EQ(errorOf(MethodChannel("fake/nobody").invoke("x")).code, kvembed::kNotImplemented);

  channel::setMessenger(nullptr);
  EXPECT_EQ(errorOf(ch.invoke("deny")).code, channel::kNoMessenger);
}

TEST_F(Channel, LateAnswersArriveAndAGoneMessengerFailsTheCall) {
  // On the virtual clock the 30 seconds below pass in one advance instead of real time.
  kv_clock::useVirtual(kv_clock::WallTime{});
  std::vector<kvembed::MethodResult> held;
  messenger_->setMethodHandler("fake/slow", [&](const std::string&, const json&, kvembed::MethodResult r) {
    // Keeping a copy of the result holds the call open after the handler returns. If it were
    // dropped, the call would end with kNoReply.
    held.push_back(r);
  });
  MethodChannel ch("fake/slow");
  auto call = ch.invoke("wait");
  // The handler runs from the loop, so the test waits until it has stored the result before it
  // checks that the call is still open.
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == 1; }));
  EXPECT_FALSE(call.done());
  auto answer = timer::after(std::chrono::seconds(30), [&] { held[0].success(7); });
  kv_clock::advance(std::chrono::seconds(30));
  EXPECT_EQ(test_loop::await(std::move(call)), 7);

  auto orphan = ch.invoke("wait");
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == 2; }));
  // The pointer is cleared first and the messenger destroyed second, while held[1] is still
  // unanswered.
  channel::setMessenger(nullptr);
  messenger_.reset();
  held.clear();  // answering is impossible now: the call must still finish
  EXPECT_EQ(errorOf(std::move(orphan)).code, kvembed::kNoReply);
  // The clock is shared by the whole process, so later tests would otherwise get the virtual one.
  kv_clock::useReal();
}

TEST_F(Channel, EventsInOrderUntilTheSubscriptionEnds) {
  MethodChannel ch("fake/events");
  std::vector<json> got, other;
  auto sub = ch.listen([&](const json& e) { got.push_back(e); });
  auto otherSub = MethodChannel("fake/other").listen([&](const json& e) { other.push_back(e); });
  EXPECT_TRUE(sub.active());
  for (int i = 0; i < 5; ++i) messenger_->sendEvent("fake/events", {{"i", i}});
  messenger_->sendEvent("fake/other", "x");
  // Sent events are delivered by the loop, so both lists are awaited before the order is checked.
  ASSERT_TRUE(test_loop::runUntil([&] { return got.size() == 5 && other.size() == 1; }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i]["i"], i);

  // Moving hands the registration over: the old object becomes inactive, and only `moved` can end
  // it.
  channel::Subscription moved = std::move(sub);
  EXPECT_FALSE(sub.active());
  moved.cancel();
  messenger_->sendEvent("fake/events", "late");
  // This event is sent after "late" and serves as a marker. Once it has arrived, "late" would have
  // arrived too, so a count still at 5 shows that the cancelled listener was not called.
  messenger_->sendEvent("fake/other", "y");
  ASSERT_TRUE(test_loop::runUntil([&] { return other.size() == 2; }));
  EXPECT_EQ(got.size(), 5u);

  // A subscription outliving its messenger ends without touching it.
  channel::setMessenger(nullptr);
  messenger_.reset();
  otherSub.cancel();
  // Listening without a messenger gives an inactive subscription instead of throwing.
  EXPECT_FALSE(MethodChannel("fake/events").listen([](const json&) {}).active());
}

TEST_F(Channel, PluginCallsAreAnsweredByTheAppHandler) {
  MethodChannel ch("fake/map_1");
  std::vector<std::string> seen;
  // What the handler returns is the reply. A PlatformError keeps its own code,
  // std::invalid_argument becomes kBadArguments, and the runtime_error becomes kHandlerFailed; the
  // messages are passed on unchanged.
  ch.setMethodCallHandler([&](const std::string& method, const json& args) -> json {
    seen.push_back(method);
    if (method == "platform") throw PlatformError("state", "not ready", {{"id", 1}});
    if (method == "shape") throw std::invalid_argument("position must be a list");
    if (method == "other") throw std::runtime_error("broken");
    return args;
  });
  struct Case {
    const char* method;
    bool ok;
    const char* code;
    const char* message;
  } cases[] = {
      {"echo", true, "", ""},
      {"platform", false, "state", "not ready"},
      {"shape", false, kvembed::kBadArguments, "position must be a list"},
      {"other", false, kvembed::kHandlerFailed, "broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    std::optional<kvembed::Reply> reply;
    // Calls in the plugin's direction, into the app. `reply` is declared anew for each row, so an
    // answer to an earlier row cannot satisfy the wait.
    messenger_->invokeApp("fake/map_1", c.method, {{"v", 1.5}}, [&](kvembed::Reply r) { reply = std::move(r); });
    ASSERT_TRUE(test_loop::runUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(reply->value, (json{{"v", 1.5}}));
    } else {
      EXPECT_EQ(reply->error.code, c.code);
      EXPECT_EQ(reply->error.message, c.message);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"echo", "platform", "shape", "other"}));

  // A null handler takes the registration away, so the messenger no longer lists the channel.
  ch.setMethodCallHandler(nullptr);
  EXPECT_FALSE(messenger_->hasAppHandler("fake/map_1"));
}

TEST_F(Channel, PlatformViewsAreCreatedByTheEmbeddingOrNotAtAll) {
  // The lambda wraps the call in a Task<json>, the type that errorOf takes. It captures nothing,
  // so the coroutine does not depend on the closure, which is gone after this statement.
  EXPECT_EQ(errorOf([]() -> Task<json> { co_return co_await channel::createPlatformView("t/view", {}); }()).code,
            kvembed::kNotImplemented);

  json created;
  messenger_->setMethodHandler(channel::kPlatformViews, [&](const std::string& method, const json& args,
                                                            kvembed::MethodResult r) {
    // Keeps the last arguments under the method's name; the null value turns into an object on the
    // first write.
    created[method] = args;
    // Only "t/view" gets an integer id. "t/other" gets the text "seven", a successful reply that
    // createPlatformView must still turn into an error.
    if (method == "create") r.success(args["viewType"] == "t/view" ? json(7) : json("seven"));
    else r.success();
  });
  EXPECT_EQ(test_loop::await(channel::createPlatformView("t/view", {{"zoom", 17.0}})), 7);
  EXPECT_EQ(created["create"], (json{{"viewType", "t/view"}, {"params", {{"zoom", 17.0}}}}));
  // An id that is not an integer is no id.
  EXPECT_THROW(test_loop::await(channel::createPlatformView("t/other", nullptr)), PlatformError);
  test_loop::await(channel::disposePlatformView(7));
  EXPECT_EQ(created["dispose"], (json{{"id", 7}}));
}

}  // namespace
