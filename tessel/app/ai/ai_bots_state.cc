/*
 * Holds the data of the bots page and carries out its actions. load() fetches the bots, the limits
 * and the local model settings; creating, switching or deleting a bot ends in another load().
 * Failed requests for those actions are shown as toasts, and the answers of model tests as
 * dialogs. At most one BotRunner is held at a time: run() starts, stops or replaces it, and
 * dropRunner() lets it go.
 */
#include "app/ai/ai_bots_state.h"

#include <glib.h>

#include <cstdio>

#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"

namespace ai_bots_state {

using Json = AiBotsState::Json;

std::string heading(const std::optional<Json>& limits) {
  // Before the first successful load there are no counts to show; with 2 of 5 bots the title ends
  // in "2/5".
  if (!limits) return "我的机器人";
  return "我的机器人 " + std::to_string(lenient::integerOr(*limits, "mine")) + "/" +
         std::to_string(lenient::integerOr(*limits, "per_user"));
}

std::string statsLine(const Json& bot) {
  // Built by appending: GCC 12 warns falsely on "x" + std::string in a release build.
  return std::string("@").append(lenient::textOr(bot, "username")).append(" · 发过 ")
      .append(std::to_string(lenient::integerOr(bot, "posts"))).append(" 条");
}

// Everything but "client", a missing mode included, is shown as a public address.
bool clientMode(const Json& bot) { return lenient::textOr(bot, "mode") == "client"; }

int64_t botId(const Json& bot) { return lenient::integerOr(bot, "user_id"); }

std::string modeLine(const Json& bot) {
  return std::string(clientMode(bot) ? "本机模型" : "公网地址") + " · 每天发 " +
         std::to_string(lenient::integerOr(bot, "posts_per_day")) + " 条、回 " +
         std::to_string(lenient::integerOr(bot, "replies_per_day")) + " 条";
}

std::string stepLine(const RunStep& step) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(step.time.time_since_epoch()).count();
  GDateTime* t = g_date_time_new_from_unix_local(secs);
  char hm[8] = "--:--";
  // GLib returns null for a time it cannot represent, and the dashes then stay. The hour is in the
  // computer's local zone.
  if (t) {
    std::snprintf(hm, sizeof hm, "%02d:%02d", g_date_time_get_hour(t), g_date_time_get_minute(t));
    g_date_time_unref(t);
  }
  return std::string(hm) + "  " + step.text;
}

std::string runnerStatus(const BotRunner& runner) {
  return runner.running() ? "这一页开着的时候它才说话。每 30 秒问一次" : "停着";
}

}  // namespace ai_bots_state

std::shared_ptr<AiBotsState> AiBotsState::create(ApiClient& api, prefs::Store& prefs) {
  // The coroutines call shared_from_this(), which needs the object to be owned by a shared_ptr
  // from the start.
  return std::shared_ptr<AiBotsState>(new AiBotsState(api, prefs));
}

AiBotsState::~AiBotsState() { dropRunner(); }

void AiBotsState::say(const std::string& text) {
  if (mounted()) toast.emit(text);
}

void AiBotsState::show(BotDialog d) {
  if (mounted()) dialog.emit(std::move(d));
}

void AiBotsState::dropRunner() {
  // Disconnected before dispose(), so that a change signalled while the runner shuts down no
  // longer reaches this object.
  runnerChanged_.disconnect();
  if (runner_) runner_->dispose();
  runner_.reset();
}

void AiBotsState::close() {
  dropRunner();
  unmount();
}

Task<void> AiBotsState::load() {
  auto self = shared_from_this();
  // A newer load() makes this ticket stale. If the older request finishes last, its result or its
  // error is dropped and does not cover the newer one.
  const Ticket ticket = newGeneration();
  try {
    ApiClient scoped = api_.within(cancelScope());
    // The three results wait in locals until all have arrived, so a failure at the limits leaves
    // the old bots on screen and not a mix.
    std::vector<Json> bots = co_await scoped.aiBots();
    Json limits = co_await scoped.aiLimits();
    LocalModel local = co_await LocalModel::load(prefs_);
    if (!isCurrent(ticket)) co_return;
    bots_ = std::move(bots);
    limits_ = std::move(limits);
    local_ = std::move(local);
    error_.clear();
  } catch (...) {
    if (isCancelled(std::current_exception()) || !isCurrent(ticket)) co_return;
    error_ = api_errors::messageOf(std::current_exception());
  }
  changed.emit();
}

Task<void> AiBotsState::create(NewBot bot) {
  auto self = shared_from_this();
  if (!mounted()) co_return;
  const std::string mode = bot.mode;
  std::string name = text::trim(bot.name), username = text::trim(bot.username), persona = text::trim(bot.persona),
              topics = text::trim(bot.topics);
  try {
    co_await api_.createAiBot(std::move(name), std::move(username), std::move(persona), std::move(topics), mode);
  } catch (...) {
    say(api_errors::messageOf(std::current_exception()));
    co_return;
  }
  if (!mounted()) co_return;
  co_await load();
  // Judged after load(), which has just read the local settings again; a bot in another mode needs
  // no local model.
  if (mode == "client" && !local_.ok()) say("建好了。还要填本机模型的地址它才说得出话");
}

Task<void> AiBotsState::toggle(int64_t botId, bool active) {
  auto self = shared_from_this();
  Json change{{"active", active}};
  try {
    co_await api_.patchAiBot(botId, std::move(change));
  } catch (...) {
    say(api_errors::messageOf(std::current_exception()));
    co_return;
  }
  if (mounted()) co_await load();
}

Task<void> AiBotsState::probe(int64_t botId) {
  auto self = shared_from_this();
  Json reply;
  try {
    reply = co_await api_.aiProbeBot(botId);
  } catch (...) {
    say(api_errors::messageOf(std::current_exception()));
    co_return;
  }
  // The request itself succeeded here: a model that did not answer is a normal reply with ok
  // false, and gets a dialog where a failed request gets a toast.
  const bool ok = lenient::flag(reply, "ok");
  std::string body = ok ? lenient::textOr(reply, "reply") : lenient::textOr(reply, "error");
  if (!ok && body.empty()) body = "不知道为什么";  // an empty reason says as little as none
  show(BotDialog{ok ? "模型答上来了" : "没答上来", std::move(body)});
}

Task<void> AiBotsState::remove(int64_t botId) {
  auto self = shared_from_this();
  try {
    co_await api_.deleteAiBot(botId);
  } catch (...) {
    say(api_errors::messageOf(std::current_exception()));
    co_return;
  }
  // Done before the mounted check, so the runner of a deleted bot is dropped even when the page
  // has gone.
  if (runner_ && runner_->botUserId() == botId) dropRunner();
  if (mounted()) {
    // Shows the dropped runner at once, without waiting for the reload.
    changed.emit();
    co_await load();
  }
}

void AiBotsState::run(int64_t botId) {
  if (!mounted()) return;
  // A second call for the same bot toggles its runner and keeps the object; another bot's id
  // replaces the runner.
  if (runner_ && runner_->botUserId() == botId) {
    if (runner_->running()) runner_->stop();
    else runner_->start();
    return;
  }
  dropRunner();
  runner_ = BotRunner::create(api_, prefs_, botId);
  // The handler holds a bare this, which is why the destructor also goes through dropRunner().
  // Connecting before start() lets the page hear the first change.
  runnerChanged_ = runner_->changed.connect([this] {
    if (mounted()) changed.emit();
  });
  runner_->start();
}

Task<void> AiBotsState::saveLocal(LocalModel model) {
  auto self = shared_from_this();
  if (!mounted()) co_return;
  co_await model.save(prefs_);
  if (!mounted()) co_return;
  // Replaced only after the save has finished, so the page shows settings that have been stored.
  local_ = std::move(model);
  changed.emit();
}

Task<void> AiBotsState::tryLocal() {
  auto self = shared_from_this();
  if (local_.endpoint().empty() || local_.model().empty()) {
    say("先填地址和模型名");
    co_return;
  }
  say("正在问本机模型…");
  // A copy, so that saving other settings during the wait does not change the model being asked.
  const LocalModel model = local_;
  std::string prompt = "用一句话说说今天天气";
  const Completion c = co_await model.complete(std::move(prompt));
  // Success is judged by the text alone: an empty answer is shown as a failure, with the error as
  // its body.
  if (!c.text.empty()) show(BotDialog{"本机模型答上来了", c.text});
  else show(BotDialog{"没答上来", c.error});
}
