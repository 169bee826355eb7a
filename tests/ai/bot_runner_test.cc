// The bot runner on the virtual clock, against the fake service and a loopback model.
#include <gtest/gtest.h>

#include "ai_fixture.h"
#include "app/ai/bot_runner.h"
#include "runtime/prefs.h"
#include "runtime/timer.h"

namespace {

using fake::ModelServer;

// The clock is a member, so it exists before the constructor body creates the runner. The listener
// counts into this object, hence the dispose in the destructor.
class BotRunnerTest : public AiTest {
 protected:
  BotRunnerTest() {
    runner = BotRunner::create(api, prefs::instance(), clientBot);
    runner->changed.connect([this] { ++notified; });
  }
  ~BotRunnerTest() override { runner->dispose(); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& s : runner->steps()) out.push_back(s.text);
    return out;
  }
  // True once no tick is under way. A failed tick ends this way too, so callers check the log for
  // the outcome.
  bool idle() {
    return test_loop::runUntil([&] { return !runner->busy(); });
  }
  void advance(std::chrono::seconds d) {
    test_loop::advance(d, {std::chrono::seconds(5), std::chrono::milliseconds(5), std::chrono::milliseconds(30)});
  }

  test_loop::VirtualClock clock;
  std::shared_ptr<BotRunner> runner;
  int notified = 0;
};

TEST_F(BotRunnerTest, StartPullsAnswersAndPostsThenEveryThirtySeconds) {
  saveModel();
  model.push(ModelServer::answer("「夜宵来碗粉」"));
  ai().queued[clientBot].push_back({{"task_id", "r1"}, {"kind", "reply"}, {"prompt", "回他"}, {"system", "简短"}});
  runner->start();
  const size_t timers = timer::pendingVirtual();
  runner->start();  // already running: no second timer, no line
  EXPECT_EQ(timer::pendingVirtual(), timers);
  ASSERT_TRUE(idle());
  // Newest first, so read it from the end: started, took a reply task, posted. The corner brackets
  // around the model's answer are gone from the posted text.
  EXPECT_EQ(texts(), (std::vector<std::string>{"发出去了:夜宵来碗粉", "领到一件活儿:回一条", "开始了。这一页开着的时候它才说话"}));
  EXPECT_EQ(ai().posted[clientBot], std::vector<std::string>{"夜宵来碗粉"});
  // The task's system text goes ahead of the prompt as the first message.
  EXPECT_EQ(model.requests().back().jsonBody()["messages"][0]["content"], "简短");
  EXPECT_TRUE(runner->running());
  EXPECT_GT(notified, 0);

  // The settings are read afresh each tick: a key saved now is sent on the next one.
  model.requiredKey = "sk-2";
  // The runner was created before this save and the model now insists on the new key, so a runner
  // using remembered settings would fail to post the second answer.
  saveModel("sk-2");
  advance(std::chrono::seconds(30));
  ASSERT_TRUE(idle());
  EXPECT_EQ(pulls(clientBot), 2u);
  // Index 0 is the posted line and index 1 the task line. The queued reply was used up, so the
  // service hands out a post task this time.
  EXPECT_EQ(texts()[1], "领到一件活儿:发一条");
  EXPECT_EQ(model.requests().back().header("authorization"), "Bearer sk-2");
  EXPECT_EQ(ai().posted[clientBot].size(), 2u);
}

// Each failure is one red line; a task without work adds none.
TEST_F(BotRunnerTest, FailuresAreOneLineEachAndNoWorkIsSilent) {
  ai().taskless = true;
  test_loop::await(runner->tick());
  // The test calls tick directly, without start, so not even a start line is expected.
  EXPECT_TRUE(runner->steps().empty());
  ai().taskless = false;

  test_loop::await(runner->tick());  // nothing saved yet
  // Taking the task is logged as a good line first; the failure is a second line above it.
  ASSERT_EQ(runner->steps().size(), 2u);
  EXPECT_EQ(texts()[0], "本机模型还没填地址 —— 这件活儿五分钟后过期,填好再来");
  EXPECT_FALSE(runner->steps()[0].ok);
  EXPECT_TRUE(runner->steps()[1].ok);

  saveModel();
  model.push(ModelServer::answer("   "));
  test_loop::await(runner->tick());
  EXPECT_EQ(texts()[0], "本机模型没答上来:模型回了空");

  // The id is a number and not text, which counts as having no id.
  ai().queued[clientBot].push_back({{"task_id", 7}, {"kind", "post"}});
  test_loop::await(runner->tick());
  EXPECT_EQ(texts()[0], "这件活儿没有编号");

  fp.fault("GET", "/ai/v1/bots/{bot}/task", fake::Fault::reply(503, R"({"detail":"服务忙"})").times(1));
  test_loop::await(runner->tick());
  EXPECT_EQ(texts()[0], "服务忙");
  EXPECT_FALSE(runner->steps()[0].ok);
  // None of the failures above may have led to a post.
  EXPECT_TRUE(ai().posted[clientBot].empty());
}

TEST_F(BotRunnerTest, TicksWhileTheModelIsSlowAreSkipped) {
  saveModel();
  model.push(ModelServer::hold());
  runner->start();
  ASSERT_TRUE(test_loop::runUntil([&] { return model.held() == 1; }));
  // The ticks due at 30 and 60 seconds fall while the first question is still open.
  advance(std::chrono::seconds(60));
  EXPECT_EQ(pulls(clientBot), 1u) << "a tick while busy pulls nothing";
  EXPECT_EQ(runner->steps().size(), 2u);
  // This makes 91 seconds, past the model's limit of 90. The next 30 lead to 121 and cross only
  // the tick at 120, so the total becomes two pulls.
  advance(std::chrono::seconds(31));
  ASSERT_TRUE(test_loop::runUntil([&] { return runner->steps().size() == 3; }));
  EXPECT_EQ(texts()[0], "本机模型没答上来:本机模型 90 秒没有回话");
  advance(std::chrono::seconds(30));
  EXPECT_EQ(pulls(clientBot), 2u);
}

TEST_F(BotRunnerTest, LogKeepsTwentyNewestFirstAndStopKeepsIt) {
  for (int i = 0; i < 25; ++i) runner->_say("第" + std::to_string(i) + "行", i % 2 == 0);
  ASSERT_EQ(runner->steps().size(), 20u);
  EXPECT_EQ(runner->steps().front().text, "第24行");
  EXPECT_EQ(runner->steps().back().text, "第5行");

  ai().taskless = true;
  runner->start();
  ASSERT_TRUE(idle());
  runner->stop();
  EXPECT_FALSE(runner->running());
  EXPECT_EQ(texts()[0], "停了");
  EXPECT_EQ(texts()[1], "开始了。这一页开着的时候它才说话");
  // The start and stop lines went in at the front, so two more old lines dropped off the end.
  EXPECT_EQ(runner->steps().size(), 20u);
  const size_t before = pulls(clientBot);
  // Long enough for three ticks, had the timer survived the stop.
  advance(std::chrono::seconds(90));
  EXPECT_EQ(pulls(clientBot), before);
}

// A tick under way when the runner is disposed still posts its answer, but no listener hears of it.
TEST_F(BotRunnerTest, DisposedMidTickStillPostsAndTellsNoOne) {
  saveModel();
  model.push(ModelServer::hold());
  runner->start();
  ASSERT_TRUE(test_loop::runUntil([&] { return model.held() == 1; }));
  runner->dispose();
  EXPECT_FALSE(runner->running());
  const int heard = notified;
  // Lets the test watch the runner's lifetime without prolonging it. Once the test's own pointer
  // is reset, only the tick under way keeps the runner alive.
  std::weak_ptr<BotRunner> weak = runner;
  runner.reset();  // the page let go of it
  model.releaseHeld(ModelServer::answer("晚安"));
  ASSERT_TRUE(test_loop::runUntil([&] { return ai().posted[clientBot].size() == 1; }));
  EXPECT_EQ(ai().posted[clientBot][0], "晚安");
  EXPECT_TRUE(test_loop::runUntil([&] { return weak.expired(); })) << "the tick lets go of it when it ends";
  EXPECT_EQ(notified, heard);
  advance(std::chrono::seconds(60));
  EXPECT_EQ(pulls(clientBot), 1u);
  // The fixture's destructor calls dispose through this pointer, so it must not stay null.
  runner = BotRunner::create(api, prefs::instance(), clientBot);
}

}  // namespace
