// The bots page's state against the fake service: loading, the actions and their toasts
// and dialogs, and the one runner it holds.
#include <gtest/gtest.h>

#include "ai_fixture.h"
#include "app/ai/ai_bots_state.h"
#include "runtime/prefs.h"

namespace {

using fake::ModelServer;
using Json = AiBotsState::Json;

// The signals are connected before any test runs an action, so both vectors hold what was shown in
// the order it was shown. The handlers write into this object, which is why the destructor closes
// the state first: its body runs while the vectors still exist.
class AiBotsStateTest : public AiTest {
 protected:
  AiBotsStateTest() : state(AiBotsState::create(api, prefs::instance())) {
    state->toast.connect([this](const std::string& t) { toasts.push_back(t); });
    state->dialog.connect([this](const BotDialog& d) { dialogs.push_back(d); });
  }
  ~AiBotsStateTest() override { state->close(); }
  void go(Task<void> t) { test_loop::await(std::move(t)); }
  // Needs a load that succeeded, since the list is dereferenced unchecked. The result points into
  // that list, so look the bot up again after a reload instead of keeping the pointer.
  const Json* bot(int64_t id) const {
    for (const auto& b : *state->bots())
      if (ai_bots_state::botId(b) == id) return &b;
    return nullptr;
  }
  // Taken before and after an action, this count tells whether the action reloaded the list.
  size_t listLoads() const { return fp.requestsTo("GET", "/ai/v1/bots").size(); }

  std::shared_ptr<AiBotsState> state;
  std::vector<std::string> toasts;
  std::vector<BotDialog> dialogs;
};

TEST_F(AiBotsStateTest, LoadsBotsThenLimitsThenTheLocalModel) {
  saveModel();
  go(state->load());
  // Only the AI service's paths are kept, so other requests the fake recorded can't disturb the
  // expected order.
  std::vector<std::string> order;
  for (const auto& r : fp.requests())
    if (r.path.rfind("/ai/v1/", 0) == 0) order.push_back(r.path);
  EXPECT_EQ(order, (std::vector<std::string>{"/ai/v1/bots", "/ai/v1/limits"}));
  ASSERT_TRUE(state->bots());
  EXPECT_EQ(state->bots()->size(), 2u);
  // Two bots come from the fixture and the limit of three from the fake service; without limits
  // the heading drops the count.
  EXPECT_EQ(ai_bots_state::heading(state->limits()), "我的机器人 2/3");
  EXPECT_EQ(ai_bots_state::heading(std::nullopt), "我的机器人");
  EXPECT_TRUE(state->local().ok());
  EXPECT_EQ(state->error(), "");

  const Json& b = *bot(clientBot);
  EXPECT_EQ(ai_bots_state::statsLine(b), "@" + b["username"].get<std::string>() + " · 发过 3 条");
  EXPECT_EQ(ai_bots_state::modeLine(b), "本机模型 · 每天发 2 条、回 5 条");
  EXPECT_EQ(ai_bots_state::modeLine(*bot(serverBot)), "公网地址 · 每天发 2 条、回 5 条");
}

// The first failure stops the load: the local model comes after the service, so its rows
// stay unfilled even with settings stored; a later success clears the error.
TEST_F(AiBotsStateTest, AFailingServiceStopsTheLoad) {
  saveModel();
  for (const char* path : {"/ai/v1/bots", "/ai/v1/limits"}) {
    SCOPED_TRACE(path);
    // A fresh state for each path, so nothing an earlier round loaded can hide what this failure
    // left unfilled.
    auto s = AiBotsState::create(api, prefs::instance());
    // The fault answers once, so the second load below meets a healthy service.
    fp.fault("GET", path, fake::Fault::reply(503, R"({"detail":"机器人服务维护中"})").times(1));
    go(s->load());
    EXPECT_EQ(s->error(), "机器人服务维护中");
    // This holds for the limits path too: there the bot list had already been answered, yet it is
    // not shown without the limits.
    EXPECT_FALSE(s->bots());
    EXPECT_FALSE(s->limits());
    EXPECT_FALSE(s->local().ok());
    go(s->load());
    EXPECT_EQ(s->error(), "");
    EXPECT_TRUE(s->local().ok());
    s->close();
  }
}

TEST_F(AiBotsStateTest, CreateSendsTheTrimmedFieldsAndAsksForTheModel) {
  go(state->load());
  // The spaces around the four texts must be gone from the body. The 2 posts and 5 replies are not
  // passed here; the state adds them.
  go(state->create({" 小厨娘 ", " chef_bot ", " 爱做饭 ", " 做饭,夜宵 ", "client"}));
  EXPECT_EQ(fp.requestsTo("POST", "/ai/v1/bots").back().body,
            R"({"name":"小厨娘","username":"chef_bot","persona":"爱做饭","topics":"做饭,夜宵","mode":"client","posts_per_day":2,"replies_per_day":5})");
  EXPECT_EQ(state->bots()->size(), 3u) << "the toast comes after the reload";
  // The reminder needs both conditions: the bot is in client mode and no local model has been
  // saved yet.
  EXPECT_EQ(toasts, std::vector<std::string>{"建好了。还要填本机模型的地址它才说得出话"});

  // The device checks nothing: the service's refusal is the toast, and nothing reloads.
  ai().bots[me.id].pop_back();
  // With the new bot taken out again the user has two of three, so the refusal below is about the
  // username and not the limit.
  const size_t loads = listLoads();
  go(state->create({"小厨", "chef", "", "", "server"}));
  EXPECT_EQ(toasts.back(), "Corvane号必须以 bot 结尾");
  EXPECT_EQ(listLoads(), loads);

  saveModel();
  // The model was saved without telling the state and no load is called in between, so create has
  // to notice it by itself. The two toasts counted are the earlier reminder and the refusal.
  go(state->create({"小厨", "chef2_bot", "", "", "client"}));
  EXPECT_EQ(toasts.size(), 2u) << "a usable model: no reminder";
  // The bot just created was the third, so this one meets the service's limit.
  go(state->create({"第四个", "four_bot", "", "", "server"}));
  EXPECT_EQ(toasts.back(), "机器人数量已达上限");
}

TEST_F(AiBotsStateTest, ToggleShowsTheServiceStateAfterTheReload) {
  go(state->load());
  go(state->toggle(clientBot, false));
  EXPECT_EQ(fp.requestsTo("PATCH", "/ai/v1/bots/" + std::to_string(clientBot)).back().body, R"({"active":false})");
  EXPECT_FALSE((*bot(clientBot))["active"].get<bool>());

  fp.fault("PATCH", "/ai/v1/bots/{bot}", fake::Fault::reply(500, R"({"detail":"改不了"})").times(1));
  // A refused change must not reload: the count stays and the bot keeps the inactive state from
  // the toggle before.
  const size_t loads = listLoads();
  go(state->toggle(clientBot, true));
  EXPECT_EQ(toasts.back(), "改不了");
  EXPECT_EQ(listLoads(), loads);
  EXPECT_FALSE((*bot(clientBot))["active"].get<bool>());
}

TEST_F(AiBotsStateTest, ProbeAnswersAsADialog) {
  go(state->load());
  // No error gives the model's answer, an error text becomes the dialog's body, and an empty error
  // falls back to a fixed text.
  struct Case {
    std::optional<std::string> error;
    BotDialog want;
  } cases[] = {{std::nullopt, {"模型答上来了", "你好,我在。"}},
               {"连不上你填的地址", {"没答上来", "连不上你填的地址"}},
               {"", {"没答上来", "不知道为什么"}}};
  // The order matters: the test never clears the error it sets for the bot, so the case without
  // one has to come first.
  for (const auto& c : cases) {
    if (c.error) ai().probeError[serverBot] = *c.error;
    go(state->probe(serverBot));
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().title, c.want.title);
    EXPECT_EQ(dialogs.back().body, c.want.body);
  }
  // A probe that ran and failed is a dialog, but a request the service refuses is a toast.
  go(state->probe(999999));
  EXPECT_EQ(toasts.back(), "机器人不存在");
}

TEST_F(AiBotsStateTest, OneRunnerAtATime) {
  // In place before the runner starts, so the test decides when its 30 seconds have passed.
  test_loop::VirtualClock clock;
  saveModel();
  go(state->load());
  // Added on the service after the load, so the state's list doesn't hold it; running a bot needs
  // only its id.
  const int64_t second = addBot("第二个", "client");
  state->run(clientBot);
  ASSERT_TRUE(state->runner());
  EXPECT_EQ(state->runner()->botUserId(), clientBot);
  // Waiting for the post alone is not enough: the service records it before the runner has ended
  // its tick, and the line count below needs the finished log.
  ASSERT_TRUE(test_loop::runUntil([&] { return !ai().posted[clientBot].empty() && !state->runner()->busy(); }));
  EXPECT_EQ(ai_bots_state::runnerStatus(*state->runner()), "这一页开着的时候它才说话。每 30 秒问一次");

  // The same bot again stops it and keeps its log.
  state->run(clientBot);
  EXPECT_EQ(ai_bots_state::runnerStatus(*state->runner()), "停着");
  EXPECT_EQ(state->runner()->steps().front().text, "停了");
  // The four lines are the start, the task taken, the answer posted and the stop.
  EXPECT_EQ(state->runner()->steps().size(), 4u);

  state->run(clientBot);
  // Here the first bot is running again, so this replaces a live runner and not a stopped one.
  state->run(second);
  EXPECT_EQ(state->runner()->botUserId(), second);
  // The newest line is at the front, so the start line at the back means nothing was carried over
  // from the first bot's log.
  EXPECT_EQ(state->runner()->steps().back().text, "开始了。这一页开着的时候它才说话") << "a fresh log";
  ASSERT_TRUE(test_loop::runUntil([&] { return !ai().posted[second].empty(); }));
  const size_t firstPulls = pulls(clientBot), secondPulls = pulls(second);
  // 31 seconds cross the 30 second mark once, hence exactly one more pull for the second bot.
  test_loop::advance(std::chrono::seconds(31), {std::chrono::seconds(5), std::chrono::milliseconds(5)});
  EXPECT_EQ(pulls(clientBot), firstPulls) << "the replaced runner no longer ticks";
  EXPECT_EQ(pulls(second), secondPulls + 1);

  // Deleting the running bot ends its runner before the list reloads.
  go(state->remove(second));
  EXPECT_EQ(state->runner(), nullptr);
  // The reload after the removal leaves the fixture's two bots.
  EXPECT_EQ(state->bots()->size(), 2u);
}

TEST_F(AiBotsStateTest, TryLocalAsksTheModelAndShowsTheAnswer) {
  go(state->load());
  go(state->tryLocal());
  EXPECT_EQ(toasts, std::vector<std::string>{"先填地址和模型名"});
  EXPECT_TRUE(model.requests().empty());

  go(state->saveLocal(LocalModel(model.endpoint(), "qwen2.5:7b", "")));
  model.push(ModelServer::answer("“晴,二十度。”"));
  go(state->tryLocal());
  // The toast goes out before the question and stays the last one, because the answer arrives as a
  // dialog.
  EXPECT_EQ(toasts.back(), "正在问本机模型…");
  EXPECT_EQ(model.requests().back().jsonBody()["messages"],
            nlohmann::json::parse(R"([{"role":"user","content":"用一句话说说今天天气"}])"));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "本机模型答上来了");
  EXPECT_EQ(dialogs[0].body, "晴,二十度。");

  model.push(ModelServer::raw(500, "boom"));
  go(state->tryLocal());
  EXPECT_EQ(dialogs.back().title, "没答上来");
  EXPECT_EQ(dialogs.back().body, "HTTP 500 boom");
}

// After the page closed, replies change nothing and show nothing; its runner is gone.
TEST_F(AiBotsStateTest, RepliesAfterCloseAreDropped) {
  saveModel();
  go(state->load());
  // With no task to fetch, the runner never asks the model, so the held reply pushed below is left
  // for tryLocal.
  ai().taskless = true;
  state->run(clientBot);
  model.push(ModelServer::hold());
  Task<void> trying = state->tryLocal();
  // The question must have reached the model before the page closes; otherwise no late reply would
  // be tested.
  ASSERT_TRUE(test_loop::runUntil([&] { return model.held() == 1; }));
  // Drops the toast that tryLocal shows at once, so whatever is found later came after this point.
  toasts.clear();
  Task<void> probing = state->probe(serverBot);
  Task<void> toggling = state->toggle(serverBot, false);
  const size_t loads = listLoads();
  int changes = 0;
  // Connected before close, so a change announced by close itself would be counted as well.
  state->changed.connect([&] { ++changes; });
  state->close();
  EXPECT_EQ(state->runner(), nullptr);
  model.releaseHeld(ModelServer::answer("晚了"));
  go(std::move(probing));
  go(std::move(trying));
  go(std::move(toggling));
  EXPECT_TRUE(dialogs.empty());
  // The message is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_EQ(toasts.size(), 0u) << toasts.front();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(listLoads(), loads) << "no reload after close";
  // The fixture adds the server bot first, so it is at index 0.
  EXPECT_FALSE(ai().bots[me.id][0]["active"].get<bool>()) << "the write the user started still went out";
}

}  // namespace
