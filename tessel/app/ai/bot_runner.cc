/*
 * Works through one bot's writing tasks, a pass at a time. start() arms a repeating timer and runs
 * the first pass at once; tick() asks the service for a task, puts it to the local model and
 * submits the answer. Outcomes and failures go through _say() into a capped log, and notify()
 * tells listeners to read the state again.
 */
#include "app/ai/bot_runner.h"

#include <glib.h>

#include <optional>

#include "app/ai/local_model.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"

std::shared_ptr<BotRunner> BotRunner::create(ApiClient& api, prefs::Store& prefs, int64_t botUserId) {
  return std::shared_ptr<BotRunner>(new BotRunner(api, prefs, botUserId));
}

void BotRunner::notify() { changed.emit(); }

void BotRunner::start() {
  if (timer_.active()) return;
  std::weak_ptr<BotRunner> weak = weak_from_this();
  // The timer holds a weak pointer: a strong one would make a cycle through timer_ and keep the
  // runner alive.
  timer_ = timer::every(kPeriod, [weak] {
    if (auto self = weak.lock()) detach(self->tick());
  });
  _say("开始了。这一页开着的时候它才说话");
  detach(tick());
}

void BotRunner::stop() {
  timer_.cancel();
  timer_ = timer::Handle();
  _say("停了");
}

void BotRunner::dispose() {
  timer_.cancel();
  timer_ = timer::Handle();
  changed.clear();
}

void BotRunner::_say(std::string text, bool ok) {
  log_.insert(log_.begin(), RunStep{kv_clock::now(), std::move(text), ok});
  if (log_.size() > kLogLimit) log_.resize(kLogLimit);
  notify();
}

Task<void> BotRunner::tick() {
  if (busy_) co_return;
  // Alive to the end of the tick, even when the page lets go of it meanwhile.
  std::shared_ptr<BotRunner> self = shared_from_this();
  busy_ = true;
  notify();
  try {
    const std::optional<lenient::Json> task = co_await api_.aiPullTask(botUserId_);
    if (task) {
      _say(std::string("领到一件活儿:") + (lenient::textOr(*task, "kind") == "reply" ? "回一条" : "发一条"));
      // Loaded anew for each task, so settings saved meanwhile count without a restart.
      const LocalModel model = co_await LocalModel::load(prefs_);
      if (!model.ok()) {
        _say("本机模型还没填地址 —— 这件活儿五分钟后过期,填好再来", false);
      } else {
        const Completion answer =
            co_await model.complete(lenient::textOr(*task, "prompt"), lenient::textOr(*task, "system"));
        if (answer.text.empty()) {
          _say("本机模型没答上来:" + answer.error, false);
        } else {
          const std::optional<std::string> taskId = lenient::text(*task, "task_id");
          if (!taskId) throw ApiException(0, "这件活儿没有编号");
          const lenient::Json posted = co_await api_.aiSubmitTask(botUserId_, *taskId, answer.text);
          _say("发出去了:" + lenient::textOr(posted, "text"));
        }
      }
    }
  } catch (...) {
    _say(api_errors::messageOf(std::current_exception()), false);
  }
  // Reached after a failure too, since the handler above swallows it; otherwise one error would
  // block later ticks.
  busy_ = false;
  notify();
}
