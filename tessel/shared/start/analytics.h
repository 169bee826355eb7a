// The app's own usage counter: pages record named events with a few properties; the
// events travel in batches (10 at once, or 30 s after the first) to POST /events/batch.
// Only a signed-in user's events are kept; guests send nothing, and the queue is
// dropped when the session ends. No device identifier goes with them. A batch that
// fails is lost.
#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>
#include <set>
#include <string>

#include "runtime/timer.h"
#include "shared/client/api_client.h"

class Analytics {
 public:
  using Json = nlohmann::ordered_json;

  static constexpr size_t kBatchSize = 10;
  static constexpr auto kFlushDelay = std::chrono::seconds(30);

  static Analytics& instance();

  // Keeps a handle on `client`'s session for the batches and makes resetSession the
  // client's session-cleared hook (replacing whatever was there).
  void init(ApiClient& client);

  // Records an event; dropped while nobody is signed in.
  static void track(const std::string& name, Json props = Json::object());
  // Records "impression_shop" with `props` the first time `key` is seen since the last reset.
  static void trackOnce(const std::string& key, Json props);
  // Forgets the seen keys, the pending flush and the queue.
  static void resetSession();

  size_t queued() const { return queue_.size(); }
  bool flushing() const { return flushing_; }
  bool flushPending() const { return timer_.active(); }

#ifdef KV_TEST_HOOKS
  // Drops the client and everything queued or seen (a fresh process).
  void resetForTests();
#endif

 private:
  Analytics() = default;
  void record(Json event);
  // A full queue goes now; otherwise a delayed flush is started unless one is pending.
  void moveQueue();
  void flush();
  // Sends one batch; afterwards, what queued meanwhile goes on its way.
  static Task<void> send(ApiClient api, Json batch);
  bool signedIn() const { return client_ && client_->signedIn(); }

  std::optional<ApiClient> client_;
  std::deque<Json> queue_;
  timer::Handle timer_;
  bool flushing_ = false;
  std::set<std::string> seen_;
};
