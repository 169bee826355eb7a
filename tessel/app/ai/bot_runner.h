// Drives one client-mode bot while the bots page is open: every 30 s it pulls a writing
// task from the service, asks the local model and posts the answer back, keeping a short
// log for the page. Nothing of it is persisted.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/kv_clock.h"
#include "runtime/task.h"
#include "runtime/timer.h"

class ApiClient;
namespace prefs {
class Store;
}

// One line of the log.
struct RunStep {
  kv_clock::WallTime time;
  std::string text;
  bool ok = true;
};

class BotRunner : public std::enable_shared_from_this<BotRunner> {
 public:
  static constexpr kv_clock::Duration kPeriod = std::chrono::seconds(30);
  static constexpr size_t kLogLimit = 20;

  // `api` and `prefs` outlive the runner (the run's client and store).
  static std::shared_ptr<BotRunner> create(ApiClient& api, prefs::Store& prefs, int64_t botUserId);

  int64_t botUserId() const { return botUserId_; }
  bool running() const { return timer_.active(); }
  bool busy() const { return busy_; }
  // Newest first.
  std::vector<RunStep> steps() const { return log_; }

  // After every change; released by dispose().
  sigc::signal<void()> changed;

  void start();
  void stop();
  // Stops without a line and lets go of the listeners. A tick in progress still ends.
  void dispose();
  // One pass of work; never throws. A tick while another runs does nothing.
  Task<void> tick();
  void _say(std::string text, bool ok = true);

 private:
  BotRunner(ApiClient& api, prefs::Store& prefs, int64_t botUserId)
      : api_(api), prefs_(prefs), botUserId_(botUserId) {}
  void notify();

  ApiClient& api_;
  prefs::Store& prefs_;
  int64_t botUserId_;
  timer::Handle timer_;
  bool busy_ = false;
  std::vector<RunStep> log_;
};
