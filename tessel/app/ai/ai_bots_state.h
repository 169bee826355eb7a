// The AI bots page's state: the bots and limits from the service, the device-only local
// model, and at most one runner driving a client-mode bot while the page is open.
// Toasts and dialogs go out as signals, only while the page is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/bot_runner.h"
#include "app/ai/local_model.h"
#include "runtime/screen_state.h"
#include "shared/models/json_keys.h"

class ApiClient;
namespace prefs {
class Store;
}

// A dialog the page shows: a title over a selectable body and "知道了".
struct BotDialog {
  std::string title;
  std::string body;
};

// What the create dialog hands over, as typed.
struct NewBot {
  std::string name, username, persona, topics;
  std::string mode = "client";
};

class AiBotsState : public ScreenState {
 public:
  using Json = json_keys::Json;

  static std::shared_ptr<AiBotsState> create(ApiClient& api, prefs::Store& prefs);
  ~AiBotsState() override;

  const std::optional<std::vector<Json>>& bots() const { return bots_; }
  const std::optional<Json>& limits() const { return limits_; }
  const std::string& error() const { return error_; }
  const LocalModel& local() const { return local_; }
  // The page's runner, if any.
  const BotRunner* runner() const { return runner_.get(); }

  Task<void> load();
  Task<void> create(NewBot bot);
  Task<void> toggle(int64_t botId, bool active);
  Task<void> probe(int64_t botId);
  // After the page asked; disposes the bot's runner.
  Task<void> remove(int64_t botId);
  void run(int64_t botId);
  Task<void> saveLocal(LocalModel model);
  Task<void> tryLocal();
  // The page has closed: the runner goes, later replies are dropped.
  void close();

  sigc::signal<void(std::string)> toast;
  sigc::signal<void(BotDialog)> dialog;

 private:
  AiBotsState(ApiClient& api, prefs::Store& prefs) : api_(api), prefs_(prefs) {}
  void say(const std::string& text);
  void show(BotDialog d);
  void dropRunner();

  ApiClient& api_;
  prefs::Store& prefs_;
  std::optional<std::vector<Json>> bots_;
  std::optional<Json> limits_;
  std::string error_;
  LocalModel local_;
  std::shared_ptr<BotRunner> runner_;
  sigc::connection runnerChanged_;
};

// The texts of the page, from the service's records.
namespace ai_bots_state {
// "我的机器人" before the limits are loaded, then "我的机器人 1/3".
std::string heading(const std::optional<AiBotsState::Json>& limits);
// "@name_bot · 发过 3 条".
std::string statsLine(const AiBotsState::Json& bot);
// "本机模型 · 每天发 2 条、回 5 条".
std::string modeLine(const AiBotsState::Json& bot);
bool clientMode(const AiBotsState::Json& bot);
int64_t botId(const AiBotsState::Json& bot);
// "09:05  发出去了:…".
std::string stepLine(const RunStep& step);
// The runner's status line.
std::string runnerStatus(const BotRunner& runner);
}  // namespace ai_bots_state
