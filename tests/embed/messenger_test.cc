/*
 * Checks the message passing between an application and its plugins: calls with one reply, in both
 * directions, and events sent to listeners. A reply comes from the main loop and not inside the
 * call, and a handler answers through a MethodResult at once or later. An exception, a missing
 * handler or a result dropped unanswered becomes an error reply with a code. The tests therefore
 * run the loop before they look at what was recorded.
 */
#include <kvembed/args.h>
#include <kvembed/channel.h>

#include <thread>

#include "embed/channel_call.h"
#include "support/main_loop.h"

using kvembed::json;
using kvembed::Messenger;
using kvembed::MethodResult;
using kvembed::Reply;

namespace {

using channel_call::call;

TEST(Messenger, AnswersAsynchronouslyWithTheHandlersValue) {
  Messenger m;
  m.setMethodHandler("t/echo", [](const std::string& method, const json& args, MethodResult r) {
    r.success(json{{"method", method}, {"args", args}});
  });
  EXPECT_TRUE(m.hasHandler("t/echo"));
  Reply r = call(m, "t/echo", "ping", json{{"n", 1}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, (json{{"method", "ping"}, {"args", {{"n", 1}}}}));
}

TEST(Messenger, ErrorsCarryCodeMessageAndDetails) {
  Messenger m;
  m.setMethodHandler("t/h", [](const std::string& method, const json& args, MethodResult r) {
    if (method == "fail") return r.error("boom", "it broke", json{{"why", "test"}});
    // The arguments are null here, so requiredString throws, and the messenger reports that as
    // kBadArguments and not as kHandlerFailed. The cast drops the value, since the handler returns
    // nothing.
    if (method == "bad") return (void)kvembed::args::requiredString(args, "url");
    if (method == "throw") throw std::runtime_error("handler exploded");
    if (method == "throwInt") throw 42;
    r.notImplemented();
  });
  struct Case {
    const char* channel;
    const char* method;
    const char* code;
    // Searched for inside the message. A thrown int carries no text to pass on, so the message
    // names channel and method, as it names the channel when there is no handler.
    const char* messagePart;
  } cases[] = {
      {"t/h", "fail", "boom", "it broke"},
      {"t/h", "other", kvembed::kNotImplemented, ""},
      {"t/none", "x", kvembed::kNotImplemented, "t/none"},
      {"t/h", "throw", kvembed::kHandlerFailed, "handler exploded"},
      {"t/h", "throwInt", kvembed::kHandlerFailed, "t/h.throwInt"},
      {"t/h", "bad", kvembed::kBadArguments, "'url' is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + "." + c.method);
    Reply r = call(m, c.channel, c.method);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, c.code);
    EXPECT_NE(r.error.message.find(c.messagePart), std::string::npos) << r.error.message;
  }
  EXPECT_EQ(call(m, "t/h", "fail").error.details, (json{{"why", "test"}}));
}

TEST(Messenger, LaterAnswerArrivesAndDroppedResultAnswersNoReply) {
  Messenger m;
  std::vector<MethodResult> kept;
  m.setMethodHandler("t/later", [&](const std::string& method, const json&, MethodResult r) {
    // A kept copy holds the call open after the handler returns; once the last copy is gone
    // unanswered, the caller gets kNoReply.
    if (method == "keep") kept.push_back(r);
    // "drop": the result goes out of scope unanswered
  });
  Reply dropped = call(m, "t/later", "drop");
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.error.code, kvembed::kNoReply);

  std::optional<Reply> reply;
  m.invoke("t/later", "keep", nullptr, [&](Reply r) { reply = std::move(r); });
  ASSERT_TRUE(test_loop::runUntil([&] { return kept.size() == 1; }));
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_FALSE(reply.has_value());
  // Copies share one answer: success on this one makes kept[0] answered, and the error below has
  // no effect.
  MethodResult copy = kept[0];
  copy.success("first");
  EXPECT_TRUE(kept[0].answered());
  kept[0].error("late", "ignored");  // the first answer wins
  // Destroying the answered results must not send a kNoReply after the real reply.
  kept.clear();
  ASSERT_TRUE(test_loop::runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->value, "first");
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_TRUE(reply->ok) << "a second reply was delivered";
}

TEST(Messenger, RemovedHandlerAndDestroyedMessengerAnswerNothingStale) {
  auto m = std::make_unique<Messenger>();
  m->setMethodHandler("t/x", [](const std::string&, const json&, MethodResult r) { r.success(1); });
  m->setMethodHandler("t/x", nullptr);
  EXPECT_FALSE(m->hasHandler("t/x"));
  EXPECT_EQ(call(*m, "t/x", "m").error.code, kvembed::kNotImplemented);

  bool replied = false;
  m->setMethodHandler("t/y", [](const std::string&, const json&, MethodResult r) { r.success(1); });
  m->invoke("t/y", "m", nullptr, [&](Reply) { replied = true; });
  // Destroyed before the loop has run, so the queued call must vanish with it and never reach the
  // reply callback.
  m.reset();
  test_loop::spin(std::chrono::milliseconds(30));
  EXPECT_FALSE(replied);
}

TEST(Messenger, EventsArriveInOrderOnTheMainLoop) {
  Messenger m;
  std::vector<std::string> seen;
  const auto mainThread = std::this_thread::get_id();
  bool offMain = false;
  auto record = [&](const std::string& tag) {
    // The tag is copied because the listener outlives this call of record; the rest is captured by
    // reference and lives as long as the test.
    return [&, tag](const json& e) {
      if (std::this_thread::get_id() != mainThread) offMain = true;
      seen.push_back(tag + ":" + e.get<std::string>());
    };
  };
  m.listen("t/a", record("a1"));
  const uint64_t a2 = m.listen("t/a", record("a2"));
  m.listen("t/b", record("b"));
  m.sendEvent("t/a", "1");
  m.sendEvent("t/b", "2");
  m.sendEvent("t/a", "3");
  EXPECT_TRUE(seen.empty()) << "delivered inside sendEvent";
  // Events 1 and 3 reach two listeners each and event 2 reaches one, which makes five entries.
  // Listeners run in the order they were added, events in the order they were sent.
  ASSERT_TRUE(test_loop::runUntil([&] { return seen.size() == 5; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a1:1", "a2:1", "b:2", "a1:3", "a2:3"}));

  // From another thread, and with a listener that unlistens itself mid-stream.
  seen.clear();
  m.unlisten(a2);
  m.listen("t/c", [&](const json& e) {
    seen.push_back("c:" + e.get<std::string>());
    // Thrown after the entry is recorded; the end event that follows must still arrive.
    if (e == "throw") throw std::runtime_error("listener failure stays contained");
  });
  std::thread worker([&] {
    for (int i = 0; i < 50; i++) m.sendEvent("t/c", std::to_string(i));
    m.sendEvent("t/c", "throw");
    m.sendEvent("t/a", "end");
  });
  worker.join();
  ASSERT_TRUE(test_loop::runUntil([&] { return !seen.empty() && seen.back() == "a1:end"; }));
  // 50 numbers, the throw entry and a1:end.
  ASSERT_EQ(seen.size(), 52u);
  for (int i = 0; i < 50; i++) EXPECT_EQ(seen[i], "c:" + std::to_string(i));
  EXPECT_FALSE(offMain);
}

}  // namespace

namespace {

// A plugin's call to the application, run until its reply comes.
Reply callApp(Messenger& m, const std::string& channel, const std::string& method, json args = nullptr) {
  // Works as channel_call::call does, but in the other direction, through invokeApp. If no reply
  // comes, the test is marked failed and a default Reply is returned, so the caller can go on.
  std::optional<Reply> reply;
  m.invokeApp(channel, method, std::move(args), [&](Reply r) { reply = std::move(r); });
  EXPECT_FALSE(reply.has_value()) << "answered inside invokeApp";
  EXPECT_TRUE(test_loop::runUntil([&] { return reply.has_value(); })) << channel << "." << method;
  return reply.value_or(Reply{});
}

TEST(Messenger, PluginCallsReachTheAppHandlerInOrderAndItsAnswersGoBack) {
  Messenger m;
  std::vector<std::string> seen;
  m.setAppMethodHandler("t/app", [&](const std::string& method, const json& args, MethodResult r) {
    seen.push_back(method);
    if (method == "bad") return (void)kvembed::args::requiredString(args, "id");
    if (method == "throw") throw std::runtime_error("decoder failed");
    if (method == "deny") return r.error("denied", "no", json{{"n", 2}});
    r.success(args);
  });
  EXPECT_TRUE(m.hasAppHandler("t/app"));
  EXPECT_FALSE(m.hasHandler("t/app")) << "app and plugin handlers are kept apart";

  Reply ok = callApp(m, "t/app", "echo", json{{"lat", 30.5}, {"n", 3}});
  ASSERT_TRUE(ok.ok);
  // The kind of number must survive both ways: 30.5 stays floating-point and 3 stays an integer.
  EXPECT_TRUE(ok.value["lat"].is_number_float());
  EXPECT_TRUE(ok.value["n"].is_number_integer());

  struct Case {
    const char* method;
    const char* code;
  } cases[] = {{"bad", kvembed::kBadArguments}, {"throw", kvembed::kHandlerFailed}, {"deny", "denied"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Reply r = callApp(m, "t/app", c.method);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, c.code);
  }
  // A plugin-side handler on the same name does not answer the plugin's own calls.
  m.setMethodHandler("t/plugin", [](const std::string&, const json&, MethodResult r) { r.success(1); });
  // The handler was set for calls from the application, so a call from the plugin finds none.
  EXPECT_EQ(callApp(m, "t/plugin", "x").error.code, kvembed::kNotImplemented);

  // Many calls in a row reach the handler in the order they were made.
  seen.clear();
  int replies = 0;
  // All twenty are queued before the loop runs, so the replies show that none is lost and seen
  // shows their order.
  for (int i = 0; i < 20; ++i) m.invokeApp("t/app", std::string("m").append(std::to_string(i)), nullptr, [&](Reply) { ++replies; });
  ASSERT_TRUE(test_loop::runUntil([&] { return replies == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[i], std::string("m").append(std::to_string(i)));

  m.setAppMethodHandler("t/app", nullptr);
  EXPECT_FALSE(m.hasAppHandler("t/app"));
  EXPECT_EQ(callApp(m, "t/app", "echo").error.code, kvembed::kNotImplemented);
}

}  // namespace
