// The AI tests' fixture over a signed-in test (state tests) or a page window test: two
// bots of the user's own on the fake platform, a chat-completions server of the user's
// own on loopback, the secure store chosen per test (an in-memory Secret Service, or
// none) and the debug log captured.
#pragma once

#include <string>
#include <vector>

#include "app/ai/local_model.h"
#include "area_ai.h"
#include "fake_model_server.h"
#include "runtime/prefs.h"
#include "support/signed_in.h"

namespace ai_fixture {
// Starts capturing debug lines (cleared) with the in-memory Secret Service on and the
// run's own key empty.
void begin();
void end();
void withoutSecureStore();
std::vector<std::string> logLines();
// The preference file's bytes as they are on disk.
std::string prefsFile();
}  // namespace ai_fixture

template <class Base>
class AiFixture : public Base {
 protected:
  AiFixture() {
    ai_fixture::begin();
    serverBot = addBot("早安机器人", "server");
    clientBot = addBot("夜宵搭子", "client");
  }
  ~AiFixture() override { ai_fixture::end(); }

  area_ai::Model& ai() { return this->fp.template model<area_ai::Model>(); }
  // A bot of the signed-in user; returns its id.
  int64_t addBot(const std::string& name, const std::string& mode, bool active = true) {
    const int64_t id = this->fp.nextId();
    ai().bots[this->me.id].push_back({{"user_id", id}, {"name", name}, {"username", "b" + std::to_string(id) + "_bot"},
                                      {"persona", "说话简短,爱吐槽价格"}, {"topics", "夜宵"}, {"mode", mode},
                                      {"posts_per_day", 2}, {"replies_per_day", 5}, {"posts", 3}, {"active", active}});
    return id;
  }
  void withoutSecureStore() { ai_fixture::withoutSecureStore(); }
  // The local model pointed at the loopback server.
  void saveModel(const std::string& key = "") {
    test_loop::await(LocalModel(model.endpoint(), "qwen2.5:7b", key).save(prefs::instance()));
  }
  std::vector<std::string> logLines() const { return ai_fixture::logLines(); }
  std::string prefsFile() const { return ai_fixture::prefsFile(); }
  // How often the service was asked for a bot's task.
  size_t pulls(int64_t bot) const {
    return this->fp.requestsTo("GET", "/ai/v1/bots/" + std::to_string(bot) + "/task").size();
  }

  fake::ModelServer model;
  int64_t serverBot = 0, clientBot = 0;
};

using AiTest = AiFixture<SignedInTest>;
